#include "app/shell/tray_icon.h"

#include "app/shell/popup_state.h"
#include "app/shell/shell_platform.h"
#include "app/window_messages.h"

#include <cwchar>

namespace tarvex {
namespace {

NOTIFYICONDATAW trayRecord = {};

// Copies as much as fits, always terminated.
template <size_t N> void CopyTruncated(wchar_t (&field)[N], const std::wstring& text) {
    const size_t count = text.size() < N - 1 ? text.size() : N - 1;
    wmemcpy(field, text.c_str(), count);
    field[count] = L'\0';
}

void ShowBalloon(const std::wstring& title, const std::wstring& text, DWORD flags) {
    NOTIFYICONDATAW balloon = trayRecord;
    balloon.uFlags = NIF_INFO;
    balloon.dwInfoFlags = flags;
    CopyTruncated(balloon.szInfoTitle, title);
    CopyTruncated(balloon.szInfo, text);
    Platform().notifyIcon(NIM_MODIFY, &balloon);
}

} // namespace

NOTIFYICONDATAW& TrayRecord() { return trayRecord; }

void AddTrayIcon(HWND window, HICON smallIcon) {
    trayRecord = {};
    trayRecord.cbSize = sizeof(NOTIFYICONDATAW);
    trayRecord.hWnd = window;
    trayRecord.uID = kTrayIconId;
    trayRecord.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    trayRecord.uCallbackMessage = MSG_TRAY;
    trayRecord.hIcon = smallIcon;
    CopyTruncated(trayRecord.szTip, L"Tarvex");
    trayRecord.uVersion = NOTIFYICON_VERSION_4;
    Platform().notifyIcon(NIM_ADD, &trayRecord);
    Platform().notifyIcon(NIM_SETVERSION, &trayRecord);
}

void ReaddTrayIcon() { Platform().notifyIcon(NIM_ADD, &trayRecord); }

void RemoveTrayIcon() { Platform().notifyIcon(NIM_DELETE, &trayRecord); }

void ShowFirstRunBalloon() { ShowBalloon(kFirstRunTitle, kFirstRunText, NIIF_INFO); }

void ShowNewGameBalloon(const std::wstring& name) {
    ShowBalloon(kNewGameTitle, name + kNewGameTail, NIIF_INFO | NIIF_RESPECT_QUIET_TIME);
}

void ShowTrayMenu(HWND window) {
    const HMENU menu = CreatePopupMenu();
    if (!menu) return;
    AppendMenuW(menu, MF_STRING, kMenuOpen, L"Open");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMenuExit, L"Exit");
    POINT cursor = {};
    GetCursorPos(&cursor);
    SetForegroundWindow(window);
    const UINT command = Platform().trackMenu(menu, cursor, window);
    DestroyMenu(menu);
    if (command == kMenuOpen) OpenPopup();
    else if (command == kMenuExit) DestroyWindow(window);
}

} // namespace tarvex
