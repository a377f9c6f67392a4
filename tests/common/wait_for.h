// Polls a condition every 25 ms until it holds or the time is up, for tests that wait on other
// processes and windows.
#pragma once

#include <windows.h>

namespace tarvex::test {

// Whether the condition held in time; it is tried once more at the end.
template <typename Condition> bool WaitFor(DWORD ms, Condition done) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        if (done()) return true;
        Sleep(25);
    }
    return done();
}

} // namespace tarvex::test
