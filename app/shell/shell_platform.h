// The few system calls of the window and tray code that a test must be able to watch or drive:
// the notification area and its icon's place, the modal tray menu, the window's composition
// attributes and the clocks behind the click rule and the fades.
// The program uses the system's; tests put recorders and a simulated clock in their place.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>

namespace tarvex {

struct ShellPlatform {
    BOOL(WINAPI* notifyIcon)(DWORD message, PNOTIFYICONDATAW data);
    // Shows the menu at the point, owned by the window; the chosen command or 0.
    UINT (*trackMenu)(HMENU menu, POINT at, HWND owner);
    uint64_t (*tickMs)(); // GetTickCount64
    uint64_t (*nowNs)();  // a monotonic nanosecond clock
    void (*waitFrame)();  // waits for the next composition (DwmFlush)
    HRESULT(WINAPI* notifyIconRect)(const NOTIFYICONIDENTIFIER* identifier, RECT* rect);
    HRESULT(WINAPI* setWindowAttribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size); // DWM
};

// The one instance; starts with the system's functions.
ShellPlatform& Platform();

} // namespace tarvex
