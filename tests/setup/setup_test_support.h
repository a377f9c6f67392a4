// What the tests of the setup program share: where a per-user install puts things in this Wine
// prefix, a clean slate, files compared byte for byte, registry values, shortcuts, other
// processes' command lines and windows, and the setup's wizard and message boxes.
#pragma once

#include "tests/app/library_test_support.h"
#include "tests/common/wait_for.h"

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::setup_test {

inline constexpr const wchar_t* kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvex";
inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The switches the program's updater starts the setup with.
inline constexpr const wchar_t* kUpdaterSwitches = L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-";

std::wstring InstallFolder();    // LocalAppData\Programs\Tarvex
std::wstring DataFolder();       // LocalAppData\tarvex
std::wstring ShortcutPath();     // the user's Start-menu programs\Tarvex.lnk
std::wstring InstalledProgram(); // InstallFolder()\tarvex.exe

using test::WaitFor;

bool Exists(const std::wstring& path);

// Ends every Tarvex of this prefix and removes all an install or the program leaves: the install
// and data folders, the shortcut, the Uninstall key and the Run value.
void CleanSlate();

// Every file below the folder by its relative path, with its bytes.
std::map<std::wstring, std::string> FolderFiles(const std::wstring& folder);
// The program folder's files as a setup made from it installs them: all but the setup itself.
std::map<std::wstring, std::string> ProgramFiles(const std::wstring& programFolder);
// "" when both hold the same paths with the same bytes; else what differs, for a failure message.
std::string Differences(const std::map<std::wstring, std::string>& expected,
                        const std::map<std::wstring, std::string>& actual);

struct RegValue {
    bool found = false;
    DWORD type = 0;
    std::wstring text; // REG_SZ
    DWORD number = 0;  // REG_DWORD
};
RegValue ReadValue(HKEY root, const std::wstring& key, const wchar_t* name);
bool KeyExists(HKEY root, const std::wstring& key);
void WriteRunValue(const std::wstring& program);

// The path a shortcut points to; empty when it cannot be read.
std::wstring ShortcutTarget(const std::wstring& shortcut);

// Another process's command line (read from its process parameters) and executable path.
std::wstring CommandLineOf(DWORD pid);
std::wstring ImageOf(DWORD pid);
// The process that owns the resident program's window, 0 when none runs.
DWORD ResidentPid();

// Runs a program and waits for it: its exit code, or -1 when it did not end in time (it is then
// ended).
int RunAndWait(const std::wstring& exe, const std::wstring& arguments, DWORD ms);
int WaitExit(const test::ChildProcess& child, DWORD ms);

// The uninstaller as the uninstall entry's QuietUninstallString starts it hands the work to a
// copy of itself and ends at once. This runs such a copy in place of it and waits for its exit
// code (the copy gets the install folder with "_?=", as the uninstaller passes it).
int RunUninstallerCopy(const std::wstring& arguments, DWORD ms);

// A setup's windows: its wizard (the dialog with the Next button) and its message boxes.
HWND WizardOf(DWORD pid);
HWND MessageBoxOf(DWORD pid);
std::wstring TextOf(HWND window);
// The controls of a window, depth first, as "class: text" lines.
std::vector<std::wstring> ControlTexts(HWND window);
HWND ControlWithText(HWND window, const std::wstring& text);
// Presses a button of a dialog by its id, as a click does.
void Press(HWND dialog, int id);

// Records every visible top-level window of processes whose executable has one of the names,
// while it lives.
class WindowWatch {
  public:
    explicit WindowWatch(std::vector<std::wstring> imageNames);
    ~WindowWatch();
    // "image: class: title" of each window seen.
    std::vector<std::wstring> Seen();
    // The command lines of every process of those names seen.
    std::vector<std::wstring> CommandLines();

  private:
    void Run();
    std::vector<std::wstring> names;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::wstring> seen, commandLines;
    std::thread thread;
};

} // namespace tarvex::setup_test
