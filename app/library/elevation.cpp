#include "app/library/elevation.h"

#include "app/library/boost_messages.h"
#include "app/library/proxy_files.h"

#include <atomic>

namespace tarvex {
namespace {

std::atomic<ElevationLauncher> launcher{nullptr};

BOOL Launch(SHELLEXECUTEINFOW* info) {
    const ElevationLauncher chosen = launcher.load();
    return chosen ? chosen(info) : ShellExecuteExW(info);
}

} // namespace

void SetElevationLauncher(ElevationLauncher replacement) { launcher.store(replacement); }

std::wstring ElevatedParameters(const std::wstring& verb, const AppEntry& entry) {
    return verb + L" \"" + entry.exe + L"\" " + entry.api + L" " + std::to_wstring(entry.bitness);
}

int RunElevated(const std::wstring& parameters, HWND window) {
    const std::wstring program = ProgramPath();
    if (program.empty()) return kElevationNotStarted;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = window;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    if (!Launch(&info)) return GetLastError() == ERROR_CANCELLED ? kElevationDeclined : kElevationNotStarted;
    // Started without a process handle (a shell that handed the file to another program):
    // nothing tells how it ended.
    if (!info.hProcess) return kElevationNotStarted;
    WaitForSingleObject(info.hProcess, kElevatedWaitMs);
    DWORD code = 0;
    const int result = GetExitCodeProcess(info.hProcess, &code) ? static_cast<int>(code) : -1;
    CloseHandle(info.hProcess);
    return result;
}

std::wstring RequestElevated(const std::wstring& verb, const AppEntry& entry, HWND window) {
    const int code = RunElevated(ElevatedParameters(verb, entry), window);
    if (code == kElevationDeclined) return kMessageNeedsYourOk;
    return MessageForExitCode(code);
}

} // namespace tarvex
