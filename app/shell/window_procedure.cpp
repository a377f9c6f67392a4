#include "app/library/apps_store.h"
#include "app/shell/popup_placement.h"
#include "app/shell/popup_state.h"
#include "app/shell/popup_window.h"
#include "app/shell/shell_platform.h"
#include "app/shell/tray_icon.h"
#include "app/shell/ui_protocol.h"
#include "app/shell/web_host.h"
#include "app/window_messages.h"

namespace tarvex {
namespace {

// Registered on the first message that reaches the default branch.
UINT taskbarCreated = 0;

void HandleTrayEvent(HWND window, UINT event) {
    PopupState& popup = Popup();
    switch (event) {
    case WM_LBUTTONUP:
        if (IsWindowVisible(window))
            HidePopup();
        else if (ClickMayOpen(Platform().tickMs(), popup.lastHideTime))
            OpenPopup();
        break;
    case NIN_BALLOONUSERCLICK:
        OpenPopup();
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        ShowTrayMenu(window);
        break;
    default:
        break;
    }
}

} // namespace

LRESULT CALLBACK PopupWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        RemoveTrayIcon();
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (HasWebViewController())
            ResizeWebView();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && Popup().pendingOperations == 0)
            HidePopup();
        return 0;
    case WM_CLOSE:
        HidePopup();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) {
            // Windows may end the process as soon as this returns, before the message loop
            // gets to its own save.
            SaveApps();
            DestroyWindow(window);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimerId)
            ShowPopup();
        return 0;
    case MSG_APPS_CHANGED:
        SendApps(false);
        return 0;
    case MSG_NEW_GAME:
        for (const std::wstring& name : TakeStringMessages<MSG_NEW_GAME>())
            ShowNewGameBalloon(name);
        return 0;
    case MSG_TRAY:
        HandleTrayEvent(window, LOWORD(lParam));
        return 0;
    case MSG_BOOST_RESULT:
        HandleBoostResults();
        return 0;
    case MSG_QUIT:
        DestroyWindow(window);
        return 0;
    case MSG_CHECK_RESULT:
        HandleCheckResults();
        return 0;
    default:
        break;
    }
    if (!taskbarCreated)
        taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    if (message == taskbarCreated) {
        ReaddTrayIcon();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace tarvex
