// The program's one top-level window: the popup by the clock that hosts the page, owns the tray
// icon and receives every message the program's threads post.
#pragma once

#include <windows.h>

namespace tarvex {

inline constexpr const wchar_t* kPopupClassName = L"tarvex.Main";
inline constexpr const wchar_t* kProgramCaption = L"Tarvex";
inline constexpr UINT_PTR kShowTimerId = 1;
inline constexpr UINT kShowTimeoutMs = 1500;
inline constexpr int kIconResource = 1;

// Registers "tarvex.Main" and creates the popup window hidden and fully transparent; records it
// in Popup().window. Null when the class or window cannot be made.
HWND CreatePopupWindow(HINSTANCE instance);

// The window procedure of "tarvex.Main".
LRESULT CALLBACK PopupWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace tarvex
