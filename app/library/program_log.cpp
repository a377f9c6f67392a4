#include "app/library/program_log.h"

#include "app/library/data_folder.h"

#include <windows.h>

#include <cwchar>
#include <mutex>

namespace tarvex {
namespace {

constexpr LONGLONG kLogLimit = 1 << 20;

std::mutex logLock;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

} // namespace

std::wstring LogFilePath() {
    const std::wstring folder = DataFolder();
    return folder.empty() ? std::wstring() : folder + L"\\tarvex.log";
}

void LogLine(const std::wstring& text) {
    const std::wstring path = LogFilePath();
    if (path.empty()) return;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[32];
    _snwprintf(stamp, 32, L"%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
               now.wSecond);
    stamp[31] = 0;
    const std::string line = Utf8(stamp + text + L"\r\n");

    std::lock_guard<std::mutex> hold(logLock);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        ((LONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > kLogLimit)
        MoveFileExW(path.c_str(), (path + L".old").c_str(), MOVEFILE_REPLACE_EXISTING);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace tarvex
