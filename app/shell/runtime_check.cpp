#include "app/shell/runtime_check.h"

#include "app/shell/popup_window.h"
#include "app/webview2/webview2_loader.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace tarvex {

bool WebViewRuntimeInstalled() {
    LPWSTR version = nullptr;
    const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
    const bool present = SUCCEEDED(result) && version && *version;
    CoTaskMemFree(version);
    return present;
}

void CheckWebViewRuntime() {
    if (WebViewRuntimeInstalled()) return;
    if (MessageBoxW(nullptr, kRuntimeMissingText, kProgramCaption, MB_SETFOREGROUND | MB_ICONINFORMATION | MB_YESNO) ==
        IDYES)
        ShellExecuteW(nullptr, L"open", kRuntimeDownloadPage, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace tarvex
