// The program's own WebView2 loader: finds the installed Evergreen runtime in the registry and
// creates environments through the runtime's client library. The interfaces themselves are
// declared by the web host; here they are only named.
#pragma once

#include <windows.h>

#include <string>

struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace tarvex {

// Where an installed runtime was found.
struct WebViewRuntime {
    std::wstring version;       // the "pv" value, e.g. "120.0.2210.91"
    std::wstring folder;        // the runtime's versioned folder
    std::wstring clientLibrary; // folder + "\EBWebView\<arch>\EmbeddedBrowserWebView.dll"
};

// The first registered runtime whose client library exists: machine-wide in the native and in
// the 32-bit registry view, then per user. False when there is none.
bool FindWebViewRuntime(WebViewRuntime& runtime);

} // namespace tarvex

// The two loader functions the program uses, with the documented signatures. Only the installed
// runtime is supported: a non-empty browser folder answers HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
// Without a runtime both answer HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
HRESULT GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
HRESULT CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
