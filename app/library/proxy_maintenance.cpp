#include "app/library/proxy_maintenance.h"

#include "app/library/boost_installer.h"
#include "app/library/data_folder.h"
#include "app/library/elevation.h"
#include "app/library/file_hash.h"
#include "app/library/file_replace.h"
#include "app/library/folder_access.h"
#include "app/library/folder_tree.h"
#include "app/library/path_util.h"
#include "app/library/proxy_files.h"
#include "app/library/system_folders.h"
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

// "x64" or "Win32" from the file's PE header; empty when it is not an x64 or x86 image.
std::wstring BuildFolderOf(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    unsigned char header[kHeaderBytes];
    DWORD got = 0;
    const bool read = ReadFile(file, header, kHeaderBytes, &got, nullptr) != 0;
    CloseHandle(file);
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

std::wstring QuotedPaths(const std::vector<std::wstring>& paths) {
    std::wstring text;
    for (const std::wstring& path : paths) text += L" \"" + path + L"\"";
    return text;
}

} // namespace

std::wstring ProxySourceFor(const std::wstring& path) {
    const std::wstring name = LowerCase(FileNameOf(path));
    if (!IsProxyFileName(name) || !PathExists(path) || !IsOurFile(path)) return {};
    const std::wstring build = BuildFolderOf(path);
    const std::wstring folder = ProxyFolder();
    if (build.empty() || folder.empty()) return {};
    return folder + L"\\" + build + L"\\" + name;
}

std::wstring RefreshProxy(const std::wstring& path) {
    const std::wstring source = ProxySourceFor(path);
    if (source.empty() || !PathExists(source)) return kRefreshNotOurs;
    const std::wstring sourceHash = FileSha256Hex(source);
    if (sourceHash.empty()) return {};
    if (FileSha256Hex(path) == sourceHash) return {};
    return CopyOverSafely(source, path) == ReplaceResult::Done ? std::wstring() : kRefreshInUse;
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
        const std::wstring& path = arguments[i];
        // An elevated run writes this path: never one in a system folder, where a library of a
        // proxy's name would load into the system's programs.
        if (!IsFullPath(path) || IsProtectedFolder(DirectoryOf(path))) {
            result = 1;
            continue;
        }
        if (!RefreshProxy(path).empty()) result = 1;
    }
    return result;
}

int UninstallAll() {
    std::vector<AppEntry> apps;
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        ClearApps();
        LoadApps();
        apps = AppsList();
    }
    int failures = 0;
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
