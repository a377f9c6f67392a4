// Makes the game's window look as large as the render size wherever the game asks the system
// about it, by redirecting a few user32 imports of the game executable.
#pragma once

#include "swapchain/remap_math.h"

#include <windows.h>

#include <optional>

namespace tarvex::dxgi {

// Patches the game executable's by-name import of one user32 function; false when not found.
bool RedirectImport(const char* functionName, void* replacement);

// Installs the redirections of the Unreal path (returns whether GetClientRect could be
// redirected; the others follow only then) or of the swap-chain path.
bool InstallUnrealRedirections();
void InstallSwapChainRedirections();

// The geometry of the current remapping of a chain's window (null: the steering chain's, which
// the cursor functions that name no window refer to), or nothing when none applies right now.
std::optional<RemapGeometry> GetRemapGeometry(HWND window = nullptr);

// The replacements, reachable for tests.
BOOL WINAPI RemappedGetClientRect(HWND window, LPRECT rect);
BOOL WINAPI RemappedGetCursorPos(LPPOINT point);
BOOL WINAPI RemappedSetCursorPos(int x, int y);
BOOL WINAPI RemappedClipCursor(const RECT* rect);
BOOL WINAPI RemappedClientToScreen(HWND window, LPPOINT point);
LRESULT WINAPI RemappedDispatchMessageA(const MSG* message);
LRESULT WINAPI RemappedDispatchMessageW(const MSG* message);
BOOL WINAPI RemappedSetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);

} // namespace tarvex::dxgi
