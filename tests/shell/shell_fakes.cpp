/*
 * Answers the popup, autostart, updater, boost and Explorer functions from one shared FakeShell,
 * noting calls there for a test to check. Tests set answers and read records through Shell(), and
 * return to a known start with ResetShell(). That call replaces the object, so a reference taken
 * before a reset must not be used after it. The update check and the boost functions lock
 * workerLock around their records.
 */
#include "tests/shell/shell_fakes.h"

#include "app/library/path_util.h"
#include "app/shell/autostart.h"
#include "app/shell/explorer.h"
#include "app/shell/popup_state.h"
#include "app/shell/updater.h"

namespace tarvex {

namespace {
PopupState popupState;
test::FakeShell* shell = new test::FakeShell();
} // namespace

PopupState& Popup() { return popupState; }
void OpenPopup() {}
void ShowPopup() { ++shell->showCalls; }
void HidePopup() { ++shell->hideCalls; }
void PlacePopup() { ++shell->placeCalls; }

bool IsAutostartEnabled() { return shell->autostart; }
void SetAutostart(bool on) {
    shell->autostartSets.push_back(on);
    shell->autostart = on;
}

std::wstring CheckForUpdate() {
    std::lock_guard<std::mutex> lock(shell->workerLock);
    ++shell->checkCalls;
    return shell->checkResult;
}
bool InstallUpdate() {
    ++shell->installUpdateCalls;
    return shell->installUpdateResult;
}
bool UpdateReady() { return shell->updateReady; }

SupportStatus EvaluateSupport(const AppEntry& entry) {
    // The key is the lower-cased exe, so a test must store its entries in lower case or they are
    // never found.
    const auto found = shell->support.find(LowerCase(entry.exe));
    return found == shell->support.end() ? SupportStatus{} : found->second;
}
std::wstring TurnBoostOn(const AppEntry& entry, HWND window) {
    // Waits before taking workerLock. A worker held at the gate therefore blocks neither the test
    // nor another worker that needs the lock.
    if (shell->boostGate) WaitForSingleObject(shell->boostGate, INFINITE);
    std::lock_guard<std::mutex> lock(shell->workerLock);
    shell->boostCalls.push_back(L"on " + entry.exe);
    shell->boostWindow = window;
    return shell->boostMessage;
}
std::wstring TurnBoostOff(const AppEntry& entry, HWND window) {
    if (shell->boostGate) WaitForSingleObject(shell->boostGate, INFINITE);
    std::lock_guard<std::mutex> lock(shell->workerLock);
    shell->boostCalls.push_back(L"off " + entry.exe);
    shell->boostWindow = window;
    return shell->boostMessage;
}

void ShowInExplorer(const std::wstring& path) { shell->explorerPaths.push_back(path); }

namespace test {

FakeShell& Shell() { return *shell; }

void ResetShell() {
    // The popup state is wiped but its window handle is carried over, since the window itself is
    // not destroyed here.
    HWND window = popupState.window;
    // The fake owns the gate once a test has set it. No worker may still be waiting on it or using
    // the old object at this point.
    if (shell->boostGate) CloseHandle(shell->boostGate);
    delete shell;
    shell = new FakeShell();
    popupState = PopupState{};
    popupState.window = window;
    std::lock_guard<std::mutex> lock(appsMutex);
    ClearApps();
}

} // namespace test
} // namespace tarvex
