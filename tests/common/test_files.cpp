#include "test_files.h"

#include <windows.h>

#include <cstdio>

namespace tarvex::test {

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    wchar_t name[MAX_PATH];
    for (;;) {
        _snwprintf(name, MAX_PATH, L"%lstarvex-test-%lu-%u", base, GetCurrentProcessId(), counter++);
        if (CreateDirectoryW(name, nullptr)) break;
    }
    path = name;
}

TempFolder::~TempFolder() { RemoveTree(path); }

void MakeFolders(const std::wstring& path) {
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == L'\\') {
            const std::wstring prefix = path.substr(0, i);
            if (prefix.size() > 2) CreateDirectoryW(prefix.c_str(), nullptr);
        }
    }
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    const size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::string ReadFile(const std::wstring& path) {
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return bytes;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

std::wstring WindowsPathFromArgument(const char* argument) {
    std::wstring path;
    for (const char* p = argument; *p; ++p) path += static_cast<wchar_t>(*p == '/' ? '\\' : *p);
    // Under Wine, the Unix root is drive Z:.
    if (!path.empty() && path[0] == L'\\' && (path.size() < 2 || path[1] != L'\\')) path = L"Z:" + path;
    return path;
}

} // namespace tarvex::test
