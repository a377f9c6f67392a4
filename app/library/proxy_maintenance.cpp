#include "app/library/proxy_maintenance.h"

#include "app/library/boost_installer.h"
#include "app/library/data_folder.h"
#include "app/library/elevation.h"
#include "app/library/file_hash.h"
#include "app/library/folder_access.h"
#include "app/library/folder_files.h"
#include "app/library/folder_tree.h"
#include "app/library/game_folder.h"
#include "app/library/path_util.h"
#include "app/library/proxy_files.h"
#include "app/library/version_info.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>

namespace tarvex {
namespace {

constexpr DWORD kHeaderBytes = 1024;
constexpr DWORD kMinimumHeaderBytes = 64;
constexpr uint32_t kPeOffsetField = 60;
constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kMachineX86 = 0x14C;

bool IsProxyFileName(const std::wstring& lowerName) {
    for (const wchar_t* name : kProxyFileNames) {
        if (lowerName == name) return true;
    }
    return false;
}

// "x64" or "Win32" from the open file's PE header; empty when it is not an x64 or x86 image.
std::wstring BuildFolderOf(HANDLE file) {
    unsigned char header[kHeaderBytes];
    DWORD got = 0;
    OVERLAPPED start{};
    const bool read = ReadFile(file, header, kHeaderBytes, &got, &start) != 0;
    if (!read || got < kMinimumHeaderBytes || header[0] != 'M' || header[1] != 'Z') return {};
    uint32_t peOffset = 0;
    std::memcpy(&peOffset, header + kPeOffsetField, sizeof(peOffset));
    if (peOffset > got || got - peOffset < 6) return {};
    if (std::memcmp(header + peOffset, "PE\0\0", 4) != 0) return {};
    uint16_t machine = 0;
    std::memcpy(&machine, header + peOffset + 4, sizeof(machine));
    if (machine == kMachineX64) return L"x64";
    if (machine == kMachineX86) return L"Win32";
    return {};
}

// The source for the open file named `name` in a game's folder, empty when it is none of ours.
std::wstring SourceForOpen(HANDLE file, const std::wstring& name) {
    const std::wstring lowerName = LowerCase(name);
    if (!IsProxyFileName(lowerName) || !IsOurOpenFile(file)) return {};
    const std::wstring build = BuildFolderOf(file);
    const std::wstring folder = ProxyFolder();
    if (build.empty() || folder.empty()) return {};
    return folder + L"\\" + build + L"\\" + lowerName;
}

std::wstring QuotedPaths(const std::vector<std::wstring>& paths) {
    std::wstring text;
    for (const std::wstring& path : paths) text += L" \"" + path + L"\"";
    return text;
}

} // namespace

std::wstring ProxySourceFor(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const std::wstring source = SourceForOpen(file, FileNameOf(path));
    CloseHandle(file);
    return source;
}

std::wstring RefreshProxy(const std::wstring& path) {
    // The elevated "--update" run writes these paths: the folder is judged and written like every
    // other game folder (never a system folder, where a proxy would load into Windows' programs).
    CheckedFolder folder;
    if (OpenCheckedFolder(DirectoryOf(path), folder) != FolderRefusal::None) return kRefreshNotOurs;
    const std::wstring name = FileNameOf(path);
    DWORD error = 0;
    HANDLE file = OpenFolderFileToJudge(folder, name, error);
    if (file == INVALID_HANDLE_VALUE) return kRefreshNotOurs;
    const std::wstring source = SourceForOpen(file, name);
    if (source.empty() || !PathExists(source)) {
        CloseHandle(file);
        return kRefreshNotOurs;
    }
    const std::wstring sourceHash = FileSha256Hex(source);
    const bool upToDate = sourceHash.empty() || OpenFileSha256Hex(file) == sourceHash;
    CloseHandle(file);
    if (upToDate) return {};
    return CopyIntoFolder(folder, source, name) == ReplaceResult::Done ? std::wstring() : kRefreshInUse;
}

void RefreshInstalledProxies(const std::vector<AppEntry>& snapshot) {
    std::set<std::wstring> doneFolders;
    std::vector<std::wstring> needElevation;
    for (const AppEntry& entry : snapshot) {
        const std::wstring folder = DirectoryOf(entry.exe);
        if (folder.empty() || !doneFolders.insert(LowerCase(folder)).second) continue;
        for (const wchar_t* name : kProxyFileNames) {
            const std::wstring path = folder + L"\\" + name;
            const std::wstring source = ProxySourceFor(path);
            if (source.empty() || !PathExists(source)) continue;
            const std::wstring sourceHash = FileSha256Hex(source);
            // A source that cannot be read gives nothing to compare with.
            if (sourceHash.empty() || FileSha256Hex(path) == sourceHash) continue;
            if (ProbeFolder(folder) == FolderAccess::NeedsElevation) needElevation.push_back(path);
            else RefreshProxy(path);
        }
    }
    // Exit code and a declined prompt alike are left alone: the old copies stay until the next start.
    if (!needElevation.empty()) RunElevated(L"--update" + QuotedPaths(needElevation), nullptr);
}

int RunUpdateVerb(const std::vector<std::wstring>& arguments) {
    int result = 0;
    for (size_t i = 2; i < arguments.size(); ++i) {
        if (!RefreshProxy(arguments[i]).empty()) result = 1;
    }
    return result;
}

int UninstallAll() {
    std::vector<AppEntry> apps;
    bool listRead = false;
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        ClearApps();
        LoadApps();
        listRead = AppsLoaded();
        apps = AppsList();
    }
    // Without the list no game's boost can be found: that is a failure, and the data folder
    // (with the list) stays.
    int failures = listRead ? 0 : 1;
    std::set<std::wstring> doneFolders;
    for (const AppEntry& entry : apps) {
        if (!doneFolders.insert(LowerCase(DirectoryOf(entry.exe))).second) continue;
        if (EvaluateSupport(entry).state != kSupportInstalled) continue;
        if (!TurnBoostOff(entry, nullptr).empty()) ++failures;
    }
    if (failures == 0) DeleteFolderTree(DataFolder());
    return failures;
}

} // namespace tarvex
