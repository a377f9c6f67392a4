// Stand-ins for the web host and the page protocol, recording each call, so that the window
// and tray code runs without a browser.
#include "fake_web_host.h"

#include "app/shell/popup_state.h"
#include "app/shell/ui_protocol.h"
#include "app/shell/web_host.h"
#include "app/window_messages.h"

namespace tarvex {

namespace testing {
WebHostCalls& WebHost() {
    static WebHostCalls calls;
    return calls;
}
} // namespace testing

void CreateWebView() {
    ++testing::WebHost().createWebView;
}
void TearDownWebView() {
    ++testing::WebHost().tearDownWebView;
    Popup().pageReady = false;
}
bool HasWebViewController() {
    return testing::WebHost().controllerExists;
}
void ResizeWebView() {
    ++testing::WebHost().resizeWebView;
}
void FocusWebView() {
    ++testing::WebHost().focusWebView;
}
void PostJsonToPage(const wchar_t*) {}

std::wstring JsonString(const std::wstring& text) {
    return L"\"" + text + L"\"";
}
void HandleWebMessage(const std::wstring&) {}
void SendApps(bool force) {
    testing::WebHost().sendApps.push_back(force);
}
void HandleBoostResults() {
    ++testing::WebHost().boostResults;
}
void HandleCheckResults() {
    for (const std::wstring& result : TakeStringMessages<MSG_CHECK_RESULT>())
        testing::WebHost().checkResults.push_back(result);
}

} // namespace tarvex
