#include "app/library/boost_installer.h"

#include "app/library/anti_cheat.h"
#include "app/library/boost_messages.h"
#include "app/library/elevation.h"
#include "app/library/folder_access.h"
#include "app/library/folder_files.h"
#include "app/library/game_folder.h"
#include "app/library/module_classification.h"
#include "app/library/nt_files.h"
#include "app/library/path_util.h"
#include "app/library/proxy_files.h"
#include "app/library/version_info.h"
#include "runtime/game_identity.h"

#include <cstring>
#include <vector>

namespace tarvex {
namespace {

constexpr DWORD kCompareChunk = 65536;

std::wstring CategoryOf(const std::wstring& reason) {
    if (reason.empty()) return {};
    if (Contains(reason, L"anti-cheat")) return kCategoryAntiCheat;
    if (reason == kReasonUnity) return kCategoryUnity;
    return kCategoryOther;
}

HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ReadChunk(HANDLE file, std::vector<char>& buffer, DWORD wanted) {
    DWORD done = 0;
    while (done < wanted) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data() + done, wanted - done, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

} // namespace

bool SameOpenFileContents(HANDLE first, HANDLE second) {
    LARGE_INTEGER firstSize{}, secondSize{};
    if (!GetFileSizeEx(first, &firstSize) || !GetFileSizeEx(second, &secondSize)) return false;
    if (firstSize.QuadPart == 0 || firstSize.QuadPart != secondSize.QuadPart) return false;
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(first, start, nullptr, FILE_BEGIN) || !SetFilePointerEx(second, start, nullptr, FILE_BEGIN))
        return false;
    std::vector<char> a(kCompareChunk), b(kCompareChunk);
    for (LONGLONG left = firstSize.QuadPart; left > 0;) {
        const DWORD chunk = left < kCompareChunk ? static_cast<DWORD>(left) : kCompareChunk;
        if (!ReadChunk(first, a, chunk) || !ReadChunk(second, b, chunk)) return false;
        if (std::memcmp(a.data(), b.data(), chunk) != 0) return false;
        left -= chunk;
    }
    return true;
}

namespace {

// Empty for a path without a folder: "\\dxgi.dll" would name the root of the current drive.
std::wstring BesideExe(const std::wstring& exe, const std::wstring& name) {
    const std::wstring folder = DirectoryOf(exe);
    return folder.empty() ? std::wstring() : folder + L"\\" + name;
}

} // namespace

bool PathExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SameFileContents(const std::wstring& first, const std::wstring& second) {
    HANDLE a = OpenForReading(first);
    if (a == INVALID_HANDLE_VALUE) return false;
    HANDLE b = OpenForReading(second);
    if (b == INVALID_HANDLE_VALUE) {
        CloseHandle(a);
        return false;
    }
    const bool same = SameOpenFileContents(a, b);
    CloseHandle(b);
    CloseHandle(a);
    return same;
}

SupportStatus EvaluateSupport(const AppEntry& entry) {
    const std::wstring category = CategoryOf(entry.reason);
    for (const wchar_t* name : kProxyFileNames) {
        const std::wstring path = BesideExe(entry.exe, name);
        if (PathExists(path) && IsOurFile(path)) {
            SupportStatus status{kSupportInstalled, {}, category == kCategoryOther ? std::wstring() : category};
            if (!status.category.empty()) status.text = entry.reason;
            return status;
        }
    }
    if (!entry.reason.empty()) return {kSupportBlocked, entry.reason, category};
    if (!IsBoostableApi(entry.api)) return {kSupportBlocked, kReasonUnsupportedGraphics, kCategoryOther};
    if (PathExists(BesideExe(entry.exe, ProxyFileForApi(entry.api))))
        return {kSupportBlocked, kReasonOtherMods, kCategoryOther};
    return {};
}

std::wstring InstallBoost(const std::wstring& exe, const std::wstring& api, int32_t bitness) {
    if (!IsBoostableApi(api)) return kMessageNotSupported;
    const std::wstring name = ProxyFileForApi(api);
    const std::wstring directory = DirectoryOf(exe);
    if (directory.empty()) return kMessageCouldNotTurnOn;
    if (IsKnownAntiCheatGame(LowerCase(exe)) || IsUnityGame(exe.c_str())) return kMessageNotSupported;
    CheckedFolder folder;
    if (OpenCheckedFolder(directory, folder) != FolderRefusal::None) return kMessageSomethingWrong;
    const std::wstring source = ProxySourcePath(name, bitness);
    const bool sourceExists = PathExists(source);
    bool alreadyThere = false;
    DWORD error = 0;
    HANDLE target = OpenFolderFileToJudge(folder, name, error);
    if (target != INVALID_HANDLE_VALUE) {
        const bool ours = IsOurOpenFile(target);
        if (ours && sourceExists) {
            HANDLE input = OpenForReading(source);
            if (input != INVALID_HANDLE_VALUE) {
                alreadyThere = SameOpenFileContents(input, target);
                CloseHandle(input);
            }
        }
        CloseHandle(target);
        if (!ours) return kMessageOtherMod;
    } else if (FolderFileExists(folder, name)) {
        // There, but it cannot even be read: nothing shows it is ours.
        return kMessageOtherMod;
    }
    if (!sourceExists) return kMessageMissingFiles;
    if (alreadyThere) return {};
    switch (CopyIntoFolder(folder, source, name)) {
    case ReplaceResult::Done:
        return {};
    case ReplaceResult::InUse:
        return kMessageCloseGame;
    case ReplaceResult::Failed:
        break;
    }
    return kMessageCouldNotTurnOn;
}

std::wstring UninstallBoost(const std::wstring& exe) {
    const std::wstring directory = DirectoryOf(exe);
    if (directory.empty()) return {};
    CheckedFolder folder;
    if (OpenCheckedFolder(directory, folder) != FolderRefusal::None)
        // A folder that is gone holds no proxy; any other refusal leaves whatever is there.
        return PathExists(directory) ? kMessageSomethingWrong : std::wstring();
    for (const wchar_t* name : kProxyFileNames) {
        DWORD error = 0;
        // Judged and deleted through one handle, so the file deleted is the file found ours.
        HANDLE file = OpenFolderFile(folder, name, DELETE | GENERIC_READ, FILE_SHARE_READ, error);
        if (file == INVALID_HANDLE_VALUE) {
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
            // Held by another process: say so only when the file is ours.
            HANDLE look = OpenFolderFile(folder, name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         error);
            if (look == INVALID_HANDLE_VALUE) continue;
            const bool ours = IsOurOpenFile(look);
            CloseHandle(look);
            if (!ours) continue;
            return kMessageCloseGame;
        }
        if (!IsOurOpenFile(file)) {
            CloseHandle(file);
            continue;
        }
        error = MarkForDeletion(file);
        CloseHandle(file);
        if (error == 0) continue;
        return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? kMessageCloseGame : kMessageCouldNotTurnOff;
    }
    return {};
}

std::wstring TurnBoostOn(const AppEntry& entry, HWND window) {
    const SupportStatus status = EvaluateSupport(entry);
    if (status.state == kSupportBlocked) return status.text;
    if (ProbeFolder(DirectoryOf(entry.exe)) == FolderAccess::NeedsElevation)
        return RequestElevated(L"--install", entry, window);
    return InstallBoost(entry.exe, entry.api, entry.bitness);
}

std::wstring TurnBoostOff(const AppEntry& entry, HWND window) {
    if (ProbeFolder(DirectoryOf(entry.exe)) == FolderAccess::NeedsElevation)
        return RequestElevated(L"--uninstall", entry, window);
    return UninstallBoost(entry.exe);
}

} // namespace tarvex
