// The attach and detach steps every proxy library's DllMain runs: load the real system library,
// resolve the entry points the proxy stands in for, start the runtime and, once it is active,
// pin the proxy in the process.
#pragma once

#include "runtime_settings.h"

#include <windows.h>

#include <cstddef>

namespace tarvex {

// One export of the real library, resolved by name into *address (null when it is missing).
struct RealEntryPoint {
    const char* name;
    FARPROC* address;
};

struct ProxyDescription {
    const wchar_t* realFileName; // appended to the system directory: starts with a backslash
    UINT maxSystemDirectory;     // a longer system directory fails the attach
    ApiId api;
    const char* apiWord; // the status block's name
    const RealEntryPoint* entryPoints;
    size_t entryPointCount;
};

// Process attach: switches thread notifications off, loads the real library, resolves the entry
// points and runs the runtime start-up. When the runtime is active the proxy is pinned: the real
// runtime's method tables and the game's own pointers lead into it, so a FreeLibrary by the game,
// a launcher or an overlay must not unmap it. Returns the real library, or null when the attach
// must fail.
HMODULE AttachProxy(HINSTANCE instance, const ProxyDescription& proxy);

// Process detach: logs the detach event; nothing is torn down.
void DetachProxy();

// Calls through a resolved entry point with its real signature.
template <typename Fn> Fn EntryPointAs(FARPROC address) { return reinterpret_cast<Fn>(reinterpret_cast<void*>(address)); }

} // namespace tarvex
