// The platform part of window-layout-d3d12, apart as a UI toolkit's Win32 back-end is: what the
// program asks user32 about its window every frame and when it reads the mouse.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarvex::samples {

// The client size the frame is laid out for (GetClientRect, every frame).
void QueryDisplaySize(HWND window, uint32_t& width, uint32_t& height);

// The cursor in client coordinates (GetCursorPos, ScreenToClient); false when it cannot be read.
bool QueryCursor(HWND window, POINT& point);

} // namespace tarvex::samples
