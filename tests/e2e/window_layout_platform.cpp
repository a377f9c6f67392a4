// In a translation unit of its own, as a toolkit's platform back-end is: each call asks user32
// through the import table then. (The dxgi proxy redirects those imports from its start-up on,
// so a main loop that inlined these calls and kept the address it read first would be remapped
// as well: e2e_dxgi_cached_imports shows that.)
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
