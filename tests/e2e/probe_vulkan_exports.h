// Where each export of a loaded vulkan-1 proxy leads, read from the stubs its start-up wrote.
#pragma once

#include <windows.h>

// Checks every named export of `proxy` against `realLoader`: with the proxy inert each one jumps
// to the real loader's function of the same name; active, the sixteen intercepted names lead into
// the proxy and the rest to the real loader. An export the real loader lacks returns -7 from the
// proxy's own code in both. Prints one line per failed check and returns their number.
int CheckVulkanExportTargets(HMODULE proxy, HMODULE realLoader, bool inert);
