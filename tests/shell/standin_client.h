// The stand-in runtime (tests/webview2) as the shell tests drive it: its client library loaded
// into the test program, and typed calls of its control surface.
#pragma once

#include "tests/webview2/standin_control.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvex::test {

// The client library's path, set by the test's main before the first use.
extern std::wstring standInLibrary;
// The loaded client library; the same module the program's loader loads from that path.
HMODULE StandInModule();

void ResetStandIn();
void OfferEnvironment10(bool offer);
StandInLive Live();
StandInRecord Record();
void SetCompletion(int environment, int controller);
bool CompleteHeld(HRESULT result);
std::unique_ptr<StandInResponse> Request(const std::wstring& uri);
void SendMessageFromPage(const std::wstring& text, bool isString);
void SendMessageFrom(const std::wstring& source, const std::wstring& text);
// The page navigates: true when the program let it.
bool NavigateFromPage(const std::wstring& uri);
// The page asks for a new window: true when the runtime would open one.
bool RequestNewWindow(const std::wstring& uri);
// Every JSON message the program posted to the page, in order.
std::vector<std::wstring> Posted();

// Every object of the stand-in gone, and none of the program's held by it.
void ExpectNothingLive(const char* when);

// Dispatches this thread's messages until the condition holds or the time is up.
template <class Condition>
bool PumpUntil(Condition condition, DWORD timeoutMs = 10000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    }
    return true;
}
void PumpBriefly(DWORD ms = 100);

} // namespace tarvex::test
