// Starting with Windows: the "tarvex" value of the per-user Run key. The program keeps no copy
// of the choice.
#pragma once

#include <string>

namespace tarvex {

// The Run value's data: the program's quoted path and " --tray".
std::wstring AutostartCommand();
// The value exists; its content is not examined.
bool IsAutostartEnabled();
// Writes or deletes the value; failures are not reported (the next apps message shows them).
void SetAutostart(bool on);

} // namespace tarvex
