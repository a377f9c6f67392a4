// The real user32 functions the window remapping calls. Going through these pointers, never
// through an import entry that a redirection may point back at the proxy, keeps every
// replacement from calling itself.
#pragma once

#include <windows.h>

namespace tarvex::dxgi {

struct User32 {
    decltype(&::GetClientRect) getClientRect;
    decltype(&::GetCursorPos) getCursorPos;
    decltype(&::SetCursorPos) setCursorPos;
    decltype(&::ClipCursor) clipCursor;
    decltype(&::ClientToScreen) clientToScreen;
    decltype(&::DispatchMessageA) dispatchMessageA;
    decltype(&::DispatchMessageW) dispatchMessageW;
    decltype(&::SetWindowPos) setWindowPos;
};

// Resolved from user32 on first use.
const User32& Real();

} // namespace tarvex::dxgi
