// Keeping the program current: the vendor's manifest names the newest build, its setup
// program's address and digest; a verified download makes an update ready, and installing it
// starts the setup silently.
#pragma once

#include <windows.h>

#include <string>

namespace tarvex {

inline constexpr int kProgramBuild = 7;
inline constexpr size_t kManifestLimit = 1000;
inline constexpr size_t kSetupLimit = 52428800; // 50 MiB
inline constexpr DWORD kUpdateIntervalMs = 86400000;
inline constexpr const wchar_t* kSetupSwitches = L" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-";

// The manifest's three fields; each empty when its pattern does not match.
struct UpdateManifest {
    std::string build, url, sha256;
};
UpdateManifest ParseManifest(const std::string& text);

// "latest", "ready" or "" (the check failed). Checks never overlap.
std::wstring CheckForUpdate();
// Starts the verified setup silently; false when it is missing, changed or cannot start (the
// update is then no longer offered).
bool InstallUpdate();
// A verified setup of a newer build is waiting.
bool UpdateReady();

// The data folder's "tarvexsetup.exe"; empty without a data folder.
std::wstring SetupFilePath();

// The manifest address, from the build; only https addresses are used.
std::wstring ManifestAddress();
// Points the updater at another manifest (the tests' local service).
void SetManifestAddress(const std::wstring& address);

// Starts the detached thread that checks now and every 24 hours, telling the window after each
// check.
void StartUpdaterThread(HWND window);

} // namespace tarvex
