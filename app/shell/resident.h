// The resident tray program: one per logon session, from start to the end of its message loop.
#pragma once

#include <windows.h>

namespace tarvex {

inline constexpr const wchar_t* kSingleInstanceMutex = L"Local\\tarvex.SingleInstance";

// The data folder does not exist yet (checked before anything creates it).
bool IsFirstRun();

// Runs the program until its window is destroyed; a second start hands over to the first and
// returns 0 at once. The exit code.
int RunResident(HINSTANCE instance, bool openPopup);

// The one-off start-up work beside the resident program (icon folder, installed proxies); it
// tells the window when done. Provided with the program, not with the window code.
void StartMaintenanceThread(HWND window);

} // namespace tarvex
