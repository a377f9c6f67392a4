#include "screen_capture.h"

#include "pixel_rows.h"

namespace tarvex::samples {
namespace {

// The window's real client size, asked of user32 itself: the dxgi proxy redirects this program's
// import of GetClientRect once it shows a game the render size as its client area, and what is
// read here is the screen, not what the game is told.
BOOL RealClientRect(HWND window, RECT* rect) {
    using Fn = BOOL(WINAPI*)(HWND, RECT*);
    static const Fn real =
        reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetClientRect")));
    return real ? real(window, rect) : GetClientRect(window, rect);
}

} // namespace

bool CaptureClientArea(HWND window, imaging::Image& image, std::string& error) {
    RECT client{};
    RealClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) {
        error = "capture: the window has no client area";
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT) != 0;
        GdiFlush();
        if (ok) image = ImageFromRows(bits, width, height, static_cast<size_t>(width) * 4, ChannelOrder::Bgra);
        SelectObject(memory, previous);
    }
    if (!ok) error = "capture: BitBlt from the screen failed (" + std::to_string(GetLastError()) + ")";
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

} // namespace tarvex::samples
