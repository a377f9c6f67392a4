// The notification-area icon of the popup window, its menu and its two balloons.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace tarvex {

inline constexpr UINT kTrayIconId = 1;
inline constexpr UINT kMenuOpen = 1;
inline constexpr UINT kMenuExit = 2;

inline constexpr const wchar_t* kFirstRunTitle = L"Tarvex is running in the tray";
inline constexpr const wchar_t* kFirstRunText = L"Click the Tarvex icon by the clock to open it anytime.";
inline constexpr const wchar_t* kNewGameTitle = L"Tarvex: new game found";
inline constexpr const wchar_t* kNewGameTail = L" - open Tarvex to boost it";

// The record kept for the whole run.
NOTIFYICONDATAW& TrayRecord();

// Fills the record for the window and adds the icon (then sets version 4).
void AddTrayIcon(HWND window, HICON smallIcon);
// After an explorer restart: adds the icon again with the same record.
void ReaddTrayIcon();
void RemoveTrayIcon();

void ShowFirstRunBalloon();
void ShowNewGameBalloon(const std::wstring& name);

// The right-click menu: "Open", a separator, "Exit"; acts on the choice.
void ShowTrayMenu(HWND window);

} // namespace tarvex
