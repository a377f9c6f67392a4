#include "app/shell/popup_window.h"

#include "app/shell/popup_fade.h"
#include "app/shell/popup_placement.h"
#include "app/shell/popup_state.h"
#include "app/shell/shell_platform.h"
#include "app/shell/tray_icon.h"
#include "app/shell/ui_protocol.h"
#include "app/shell/web_host.h"

#include <shellapi.h>
#include <shellscalingapi.h>

namespace tarvex {
namespace {

// Newer than the system headers of the build.
constexpr DWORD kDwmWindowCornerPreference = 33; // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD kDwmBorderColor = 34;            // DWMWA_BORDER_COLOR
constexpr DWORD kDwmCornerRound = 2;             // DWMWCP_ROUND

constexpr COLORREF kBackground = RGB(21, 23, 28); // the page's background, #15171c
constexpr COLORREF kBorder = RGB(46, 50, 60);     // #2e323c

PopupState popupState;

HICON LoadProgramIcon(HINSTANCE instance, int size) {
    return static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

POINT PopupAnchor(HWND window) {
    NOTIFYICONIDENTIFIER identifier = {};
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = window;
    identifier.uID = kTrayIconId;
    RECT icon = {};
    if (SUCCEEDED(Platform().notifyIconRect(&identifier, &icon)))
        return IconCentre(icon);
    // An icon in the overflow area has no rectangle to give.
    POINT anchor = {};
    GetCursorPos(&anchor);
    return anchor;
}

} // namespace

PopupState& Popup() {
    return popupState;
}

HWND CreatePopupWindow(HINSTANCE instance) {
    const HICON smallIcon = LoadProgramIcon(instance, GetSystemMetrics(SM_CXSMICON));
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = 0;
    windowClass.lpfnWndProc = PopupWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadProgramIcon(instance, GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(kBackground);
    windowClass.lpszClassName = kPopupClassName;
    if (!RegisterClassExW(&windowClass))
        return nullptr;

    const int dpi = static_cast<int>(GetDpiForSystem());
    const HWND window =
        CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClassName, kProgramCaption,
                        WS_POPUP, 0, 0, MulDiv(kPopupWidthDips, dpi, 96),
                        MulDiv(popupState.popupHeight, dpi, 96), nullptr, nullptr, instance, nullptr);
    if (!window)
        return nullptr;
    popupState.window = window;
    SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);
    popupState.currentAlpha = 0;
    const DWORD corners = kDwmCornerRound;
    Platform().setWindowAttribute(window, kDwmWindowCornerPreference, &corners, sizeof(corners));
    const COLORREF border = kBorder;
    Platform().setWindowAttribute(window, kDwmBorderColor, &border, sizeof(border));
    AddTrayIcon(window, smallIcon);
    return window;
}

void PlacePopup() {
    const HWND window = popupState.window;
    const POINT anchor = PopupAnchor(window);
    const HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    UINT dpiX = 96, dpiY = 96;
    GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
    const PopupRect rect = PopupPlacementFor(anchor, info.rcWork, dpiX, popupState.popupHeight);
    SetWindowPos(window, HWND_TOPMOST, rect.x, rect.y, rect.width, rect.height, SWP_NOACTIVATE);
}

void OpenPopup() {
    popupState.popupWanted = true;
    if (popupState.pageReady) {
        SendApps(true);
        ShowPopup();
        return;
    }
    if (!popupState.creationInProgress)
        CreateWebView();
    SetTimer(popupState.window, kShowTimerId, kShowTimeoutMs, nullptr);
}

void ShowPopup() {
    const HWND window = popupState.window;
    KillTimer(window, kShowTimerId);
    if (!popupState.popupWanted || IsWindowVisible(window))
        return;
    PlacePopup();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    if (HasWebViewController())
        FocusWebView();
    if (popupState.currentAlpha != 255) {
        const uint8_t from = popupState.currentAlpha;
        popupState.currentAlpha = 255;
        FadeWindow(window, from, true);
    }
}

void HidePopup() {
    const HWND window = popupState.window;
    popupState.popupWanted = false;
    KillTimer(window, kShowTimerId);
    if (IsWindowVisible(window)) {
        if (popupState.currentAlpha != 0) {
            const uint8_t from = popupState.currentAlpha;
            popupState.currentAlpha = 0;
            FadeWindow(window, from, false);
        }
        ShowWindow(window, SW_HIDE);
        popupState.lastHideTime = Platform().tickMs();
        if (popupState.firstRun) {
            popupState.firstRun = false;
            ShowFirstRunBalloon();
        }
    }
    if (popupState.pendingOperations == 0)
        TearDownWebView();
}

} // namespace tarvex
