#include "app/shell/updater.h"

#include "app/library/data_folder.h"
#include "app/shell/http_get.h"
#include "app/shell/program_version.h"
#include "app/shell/sha256.h"
#include "app/shell/update_service.h"
#include "app/window_messages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

namespace tarvex {
namespace {

std::mutex checkLock;
std::mutex updateStateLock;
std::string readyDigest; // guarded by updateStateLock

std::mutex addressLock;
std::wstring manifestAddress = TARVEX_UPDATE_MANIFEST_URL;

void SetReadyDigest(const std::string& digest) {
    std::lock_guard<std::mutex> hold(updateStateLock);
    readyDigest = digest;
}

std::string ReadyDigest() {
    std::lock_guard<std::mutex> hold(updateStateLock);
    return readyDigest;
}

std::string FirstCapture(const std::string& text, const std::regex& pattern) {
    std::smatch match;
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

bool ReadHandle(HANDLE file, std::string& bytes);

// False when the file is missing, unreadable or larger than a download may be.
bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool read = ReadHandle(file, bytes);
    CloseHandle(file);
    return read;
}

// The whole content behind an open handle, at most the download limit.
bool ReadHandle(HANDLE file, std::string& bytes) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > static_cast<LONGLONG>(kSetupLimit))
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) ||
            !read)
            return false;
        done += read;
    }
    return true;
}

bool IsHttps(const std::wstring& address) {
    return address.rfind(L"https://", 0) == 0;
}

} // namespace

UpdateManifest ParseManifest(const std::string& text) {
    static const std::regex build(R"re("build"\s*:\s*(\d{1,9})\b)re");
    static const std::regex url(R"re("url"\s*:\s*"([^"]+)")re");
    static const std::regex sha256(R"re("sha256"\s*:\s*"([0-9a-f]{64})")re");
    return {FirstCapture(text, build), FirstCapture(text, url), FirstCapture(text, sha256)};
}

std::wstring ManifestAddress() {
    std::lock_guard<std::mutex> hold(addressLock);
    return manifestAddress;
}

void SetManifestAddress(const std::wstring& address) {
    std::lock_guard<std::mutex> hold(addressLock);
    manifestAddress = address;
}

std::wstring SetupFilePath() {
    const std::wstring folder = DataFolder();
    return folder.empty() ? std::wstring() : folder + L"\\tarvexsetup.exe";
}

bool UpdateReady() {
    return !ReadyDigest().empty();
}

std::wstring CheckForUpdate() {
    std::lock_guard<std::mutex> hold(checkLock);
    const std::wstring address = ManifestAddress();
    if (!IsHttps(address))
        return {};
    const UpdateManifest manifest = ParseManifest(HttpGet(address, kManifestLimit));
    if (manifest.build.empty() || manifest.url.empty() || manifest.sha256.empty())
        return {};

    const std::wstring setupPath = SetupFilePath();
    if (setupPath.empty())
        return {};

    if (std::strtol(manifest.build.c_str(), nullptr, 10) <= ProgramBuild()) {
        SetReadyDigest({});
        DeleteFileW(setupPath.c_str());
        return L"latest";
    }

    const std::wstring setupUrl(manifest.url.begin(), manifest.url.end()); // ASCII
    // The setup is started with the user's rights: it comes only from an authenticated service,
    // and one named by a plain address is not offered even when a matching file is here.
    if (!IsHttps(setupUrl)) {
        SetReadyDigest({});
        return {};
    }
    std::string present;
    // A missing file never counts as a match, even against the digest of no bytes.
    if (!ReadWholeFile(setupPath, present) || Sha256Hex(present) != manifest.sha256) {
        SetReadyDigest({});
        const std::string data = HttpGet(setupUrl, kSetupLimit);
        // An empty body is how HttpGet fails; it is never a setup program.
        if (data.empty() || Sha256Hex(data) != manifest.sha256)
            return {};
        std::ofstream file(std::filesystem::path(setupPath), std::ios::binary | std::ios::trunc);
        file.write(data.data(), static_cast<std::streamsize>(data.size()));
        file.close();
        if (!file)
            return {};
    }
    SetReadyDigest(manifest.sha256);
    return L"ready";
}

bool InstallUpdate() {
    const std::wstring setupPath = SetupFilePath();
    // Held open for reading only, so the file cannot be replaced between its check and its start.
    const HANDLE file = setupPath.empty() ? INVALID_HANDLE_VALUE
                                          : CreateFileW(setupPath.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                        nullptr, OPEN_EXISTING, 0, nullptr);
    bool started = false;
    const std::string expected = ReadyDigest();
    if (file != INVALID_HANDLE_VALUE && !expected.empty()) {
        std::string bytes;
        if (ReadHandle(file, bytes) && Sha256Hex(bytes) == expected) {
            std::wstring commandLine = L"\"" + setupPath + L"\"" + kSetupSwitches;
            STARTUPINFOW startup = {};
            startup.cb = sizeof(startup);
            PROCESS_INFORMATION process = {};
            started = CreateProcessW(setupPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &process) != FALSE;
            if (started) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
        }
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!started)
        SetReadyDigest({});
    return started;
}

void StartUpdaterThread(HWND window) {
    std::thread([window] {
        for (;;) {
            CheckForUpdate();
            PostMessageW(window, MSG_APPS_CHANGED, 0, 0);
            Sleep(kUpdateIntervalMs);
        }
    }).detach();
}

} // namespace tarvex
