#include "app/shell/command_line.h"

#include "app/shell/popup_window.h"
#include "app/window_messages.h"

#include <cwchar>

namespace tarvex {
namespace {

constexpr DWORD kQuitWaitMs = 10000;

struct VerbName {
    const wchar_t* text;
    StartVerb verb;
};

constexpr VerbName kVerbs[] = {
    {L"--install", StartVerb::Install},
    {L"--uninstall", StartVerb::Uninstall},
    {L"--update", StartVerb::Update},
    {L"--quit", StartVerb::Quit},
    {L"--uninstall-all", StartVerb::UninstallAll},
    {L"--tray", StartVerb::Tray},
    {L"--help", StartVerb::Help},
    {L"--version", StartVerb::Version},
};

} // namespace

StartVerb VerbOf(int argc, const wchar_t* const* argv) {
    if (!argv || argc < 2 || !argv[1])
        return StartVerb::Resident;
    for (const VerbName& name : kVerbs) {
        if (wcscmp(argv[1], name.text) == 0)
            return name.verb;
    }
    return StartVerb::Resident;
}

void QuitRunningInstance() {
    const HWND window = FindWindowW(kPopupClassName, nullptr);
    if (!window)
        return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    const HANDLE process = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
    PostMessageW(window, MSG_QUIT, 0, 0);
    if (process) {
        WaitForSingleObject(process, kQuitWaitMs);
        CloseHandle(process);
    }
}

} // namespace tarvex
