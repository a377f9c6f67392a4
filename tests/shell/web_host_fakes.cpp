// The web host as the protocol tests see it: what reaches the page, and teardowns.
#include "app/shell/popup_state.h"
#include "app/shell/web_host.h"
#include "tests/shell/shell_fakes.h"

namespace tarvex {

void PostJsonToPage(const wchar_t* json) {
    // As the real host: nothing reaches a page that is not ready.
    if (Popup().pageReady) test::Shell().posted.push_back(json);
}

void TearDownWebView() {
    Popup().pageReady = false;
    ++test::Shell().teardowns;
}

} // namespace tarvex
