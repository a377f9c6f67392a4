#include "app/library/elevation.h"

#include "app/library/boost_messages.h"
#include "app/library/proxy_files.h"

#include <objbase.h>

#include <atomic>

namespace tarvex {
namespace {

std::atomic<ElevationLauncher> launcher{nullptr};

BOOL Launch(SHELLEXECUTEINFOW* info) {
    const ElevationLauncher chosen = launcher.load();
    if (chosen) return chosen(info);
    // The shell may hand the verb to COM objects; the workers that get here have no apartment
    // of their own. A thread that already has one keeps it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const BOOL started = ShellExecuteExW(info);
    const DWORD error = GetLastError();
    if (SUCCEEDED(com)) CoUninitialize();
    SetLastError(error);
    return started;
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
