#include "app/library/system_folders.h"

#include "app/library/path_util.h"

#include <windows.h>

#include <vector>

namespace tarvex {
namespace {

constexpr DWORD kResolvedChars = 32768;

// "\\?\C:\x" becomes "C:\x", "\\?\UNC\server\share" becomes "\\server\share".
std::wstring WithoutLongPrefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

std::wstring FullPathOf(const std::wstring& path) {
    std::vector<wchar_t> buffer(kResolvedChars);
    const DWORD length = GetFullPathNameW(path.c_str(), kResolvedChars, buffer.data(), nullptr);
    if (length == 0 || length >= kResolvedChars) return {};
    return std::wstring(buffer.data(), length);
}

// The folder's path as the file system names it once links and short names are followed.
std::wstring ResolvedFolder(const std::wstring& folder) {
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::vector<wchar_t> buffer(kResolvedChars);
    const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), kResolvedChars, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= kResolvedChars) return {};
    return WithoutLongPrefix(std::wstring(buffer.data(), length));
}

std::wstring TrimSeparators(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

bool AtOrBelow(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty() || path.empty()) return false;
    const std::wstring p = LowerCase(TrimSeparators(path));
    const std::wstring f = LowerCase(TrimSeparators(folder));
    if (p == f) return true;
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && (p[f.size()] == L'\\' || p[f.size()] == L'/');
}

std::vector<std::wstring> ProtectedFolders() {
    std::vector<std::wstring> folders;
    for (const std::wstring& folder : {WindowsDirectory(), SystemDirectory(), SystemWow64Directory()}) {
        if (folder.empty()) continue;
        folders.push_back(folder);
        const std::wstring resolved = ResolvedFolder(folder);
        if (!resolved.empty()) folders.push_back(resolved);
    }
    return folders;
}

} // namespace

bool IsFullPath(const std::wstring& path) {
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
    return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
}

bool IsProtectedFolder(const std::wstring& folder) {
    const std::wstring full = FullPathOf(folder);
    const std::wstring resolved = ResolvedFolder(folder);
    if (full.empty() || resolved.empty()) return true;
    const std::vector<std::wstring> protectedFolders = ProtectedFolders();
    // Without the Windows folder nothing can be judged.
    if (protectedFolders.empty()) return true;
    for (const std::wstring& candidate : protectedFolders) {
        if (AtOrBelow(full, candidate) || AtOrBelow(resolved, candidate)) return true;
    }
    return false;
}

} // namespace tarvex
