#include "app/shell/shell_platform.h"

#include <dwmapi.h>

#include <chrono>

namespace tarvex {
namespace {

UINT TrackMenu(HMENU menu, POINT at, HWND owner) {
    return static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr));
}

uint64_t TickMs() {
    return GetTickCount64();
}

uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void WaitFrame() {
    // Without composition DwmFlush returns at once; a short sleep keeps the fade from spinning.
    if (FAILED(DwmFlush()))
        Sleep(1);
}

ShellPlatform platform = {Shell_NotifyIconW,    TrackMenu, TickMs, NowNs, WaitFrame, Shell_NotifyIconGetRect,
                          DwmSetWindowAttribute};

} // namespace

ShellPlatform& Platform() {
    return platform;
}

} // namespace tarvex
