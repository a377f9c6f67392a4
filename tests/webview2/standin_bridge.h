// The stand-in's link to a real browser: when TARVEX_STANDIN_BRIDGE names a port on 127.0.0.1,
// each controller is shown as a page of the headless Chromium that the test harness drives
// (tests/webview2/bridge.js); the page's requests and messages come back to the program's
// handlers on its UI thread. Without the variable every call here only keeps track of the
// web views.
#pragma once

#include <windows.h>

#include <string>

namespace standin {

class WebView;

void BridgeConnect();
void BridgeOpen(WebView* view, HWND parent);
void BridgeBounds(WebView* view, const RECT& bounds);
void BridgeNavigate(WebView* view, const std::wstring& uri);
void BridgePost(WebView* view, const std::wstring& json);
void BridgeClose(WebView* view);
// The web view of the newest controller that is not closed; null when there is none.
WebView* LatestWebView();

} // namespace standin
