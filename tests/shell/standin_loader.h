// The stand-in runtime loaded into a host test, and its control surface.
#pragma once

#include "tests/webview2/standin_control.h"

#include <windows.h>

#include <string>

namespace tarvex::test {

// The client library's path, set by the test's main before the first use.
extern std::wstring standInLibrary;
HMODULE StandInModule();

// The control function `name` of the loaded stand-in.
template <class Function>
Function StandIn(const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(StandInModule(), name));
}

} // namespace tarvex::test
