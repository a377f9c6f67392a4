// Turning a game's boost on and off: whether it may be boosted, copying our proxy into the
// game's folder, deleting it again, and asking for administrator rights when that is needed.
#pragma once

#include "app/library/apps_store.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace tarvex {

inline constexpr int32_t kSupportAvailable = 0; // can be boosted, is not
inline constexpr int32_t kSupportInstalled = 1; // one of our proxies is in the game's folder
inline constexpr int32_t kSupportBlocked = 2;   // cannot be boosted

inline constexpr const wchar_t* kCategoryAntiCheat = L"Anti-Cheat";
inline constexpr const wchar_t* kCategoryUnity = L"Unity";
inline constexpr const wchar_t* kCategoryOther = L"Other";

struct SupportStatus {
    int32_t state = kSupportAvailable;
    std::wstring text;     // the long explanation; may be empty
    std::wstring category; // "Anti-Cheat", "Unity", "Other" or empty
};

// Looks at the game's folder (reads only); whether a game is boosted is never stored.
SupportStatus EvaluateSupport(const AppEntry& entry);

// Both run on a boost worker thread; `window` owns an elevation prompt (may be null). The
// result is the message for the user, empty on success.
std::wstring TurnBoostOn(const AppEntry& entry, HWND window);
std::wstring TurnBoostOff(const AppEntry& entry, HWND window);

// The work itself, in the calling process. The game's folder is opened and judged once
// (OpenCheckedFolder) and written only through that handle; a folder that may not be written
// gives "Something went wrong. Try again.".
std::wstring InstallBoost(const std::wstring& exe, const std::wstring& api, int32_t bitness);
std::wstring UninstallBoost(const std::wstring& exe);

// Both files can be read, the first is not empty, and both hold the same bytes.
bool SameFileContents(const std::wstring& first, const std::wstring& second);
// The same for two open files (read access), compared from their first bytes.
bool SameOpenFileContents(HANDLE first, HANDLE second);

// Something, a file or a folder, exists at the path.
bool PathExists(const std::wstring& path);

} // namespace tarvex
