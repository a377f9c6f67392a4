// What the window code asked of the web host and the page protocol, recorded by the tests'
// stand-ins for those modules (fake_web_host.cpp).
#pragma once

#include <string>
#include <vector>

namespace tarvex::testing {

struct WebHostCalls {
    int createWebView = 0;
    int tearDownWebView = 0;
    int resizeWebView = 0;
    int focusWebView = 0;
    std::vector<bool> sendApps; // the force argument of each SendApps
    int boostResults = 0;
    std::vector<std::wstring> checkResults;
    bool controllerExists = false; // what HasWebViewController answers
};

WebHostCalls& WebHost();

} // namespace tarvex::testing
