#include "app/library/apps_file.h"

#include "app/library/data_folder.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <io.h>

namespace tarvex {
namespace {

constexpr LONGLONG kMaximumFileBytes = 64LL << 20;
constexpr int kReplaceTries = 10;
constexpr DWORD kReplaceRetryMs = 20;
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// One line's bytes as text; false when they hold a NUL or are not UTF-8.
bool DecodeLine(const std::string& bytes, std::wstring& line) {
    if (bytes.find('\0') != std::string::npos) return false;
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, 0);
    if (size <= 0) return false;
    line.assign(size, L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                               line.data(), size) == size;
}

bool ReadWhole(HANDLE file, std::string& bytes) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart > kMaximumFileBytes) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) return false;
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return true;
}

std::wstring AppsFolderPattern() {
    const std::wstring path = AppsFilePath();
    return path.empty() ? std::wstring() : path + L".*.tmp";
}

} // namespace

std::wstring AppsFilePath() {
    const std::wstring folder = DataFolder();
    // Without a data folder the name would point at the root of the current drive.
    return folder.empty() ? std::wstring() : folder + L"\\apps.tsv";
}

AppsFileLines ReadAppsFile(const std::wstring& path) {
    AppsFileLines result;
    if (path.empty()) return result;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        result.state = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? AppsFileState::Missing
                                                                                      : AppsFileState::Unreadable;
        return result;
    }
    std::string bytes;
    const bool read = ReadWhole(file, bytes);
    CloseHandle(file);
    if (!read) {
        result.state = AppsFileState::Unreadable;
        return result;
    }
    result.state = AppsFileState::Read;
    size_t start = bytes.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        size_t last = end;
        while (last > start && bytes[last - 1] == '\r') --last;
        if (last > start) {
            std::wstring line;
            if (DecodeLine(bytes.substr(start, last - start), line) && line.size() < kAppsLineBuffer)
                result.lines.push_back(std::move(line));
            else
                ++result.unreadableLines;
        }
        start = end + 1;
    }
    return result;
}

bool WriteLinesToFile(const std::wstring& path, const std::vector<std::wstring>& lines) {
    FILE* file = _wfopen(path.c_str(), L"wt, ccs=UTF-8");
    if (!file) return false;
    bool ok = true;
    for (const std::wstring& line : lines) {
        if (fputws(line.c_str(), file) == WEOF || fputws(L"\n", file) == WEOF) {
            ok = false;
            break;
        }
    }
    // The data must be on the disk before the replace makes it the apps file.
    if (fflush(file) != 0 || _commit(_fileno(file)) != 0) ok = false;
    if (fclose(file) != 0) ok = false;
    return ok;
}

bool ReplaceWithTemporary(const std::wstring& temporary, const std::wstring& target) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        // Another writer's replace, or a scanner or backup tool reading the file, holds the
        // target for a moment; anything else, or a hold that lasts, is a failed write.
        const DWORD error = GetLastError();
        if (attempt >= kReplaceTries || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) break;
        Sleep(kReplaceRetryMs);
    }
    DeleteFileW(temporary.c_str());
    return false;
}

std::wstring AppsTemporaryPath() {
    const std::wstring path = AppsFilePath();
    if (path.empty()) return {};
    return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetCurrentThreadId()) +
           L".tmp";
}

void RemoveDeadWritersTemporaries() {
    const std::wstring pattern = AppsFolderPattern();
    if (pattern.empty()) return;
    const std::wstring folder = pattern.substr(0, pattern.rfind(L'\\'));
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // "apps.tsv.PID-TID.tmp": a writer still running keeps its temporary.
        const DWORD pid = static_cast<DWORD>(wcstoul(entry.cFileName + wcslen(L"apps.tsv."), nullptr, 10));
        HANDLE process = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
        const bool alive = process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        if (process) CloseHandle(process);
        if (!alive) DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

} // namespace tarvex
