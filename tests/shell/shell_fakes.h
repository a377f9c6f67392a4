// Stand-ins for the modules around the page protocol (popup window, autostart, updater, boost
// installer, Explorer), recording what the protocol asked of them and answering as a test sets.
#pragma once

#include "app/library/apps_store.h"
#include "app/library/boost_installer.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex::test {

struct FakeShell {
    // Popup window.
    int showCalls = 0;
    int hideCalls = 0;
    int placeCalls = 0;
    // Autostart: the value itself.
    bool autostart = false;
    std::vector<bool> autostartSets;
    // Updater.
    bool updateReady = false;
    bool installUpdateResult = false;
    int installUpdateCalls = 0;
    std::wstring checkResult = L"latest";
    int checkCalls = 0;
    // Installer: support by lower-cased exe (available when absent), answers of the workers.
    std::map<std::wstring, SupportStatus> support;
    std::wstring boostMessage;
    std::vector<std::wstring> boostCalls; // "on <exe>" / "off <exe>", from the workers
    HWND boostWindow = nullptr;
    // When set, each worker takes one count of this semaphore before it answers.
    HANDLE boostGate = nullptr;
    // Explorer.
    std::vector<std::wstring> explorerPaths;
    // Web host (protocol tests only): what reached the page, and teardowns.
    std::vector<std::wstring> posted;
    int teardowns = 0;

    std::mutex workerLock; // guards the fields the worker threads write
};

FakeShell& Shell();
// Back to the start values; empties the apps list and the popup state.
void ResetShell();

} // namespace tarvex::test
