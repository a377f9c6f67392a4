#include "tests/common/wine_detect.h"

#include <windows.h>

namespace tarvex::test {

// Wine's ntdll exports its version; Windows' never does.
bool RunningOnWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

} // namespace tarvex::test
