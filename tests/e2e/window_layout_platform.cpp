// In a translation unit of its own, as a toolkit's platform back-end is, so that each call asks
// user32 through the import table then: the dxgi proxy redirects those imports only when the
// first swap chain is made, and a function that was already running (a main loop that inlined
// these calls) may keep the address it read before (GCC does, for the 32-bit build).
#include "window_layout_platform.h"

namespace tarvex::samples {

void QueryDisplaySize(HWND window, uint32_t& width, uint32_t& height) {
    RECT client{};
    GetClientRect(window, &client);
    width = static_cast<uint32_t>(client.right - client.left);
    height = static_cast<uint32_t>(client.bottom - client.top);
}

bool QueryCursor(HWND window, POINT& point) { return GetCursorPos(&point) && ScreenToClient(window, &point); }

} // namespace tarvex::samples
