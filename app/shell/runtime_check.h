// The start-up check for the WebView2 runtime that the popup's page needs.
#pragma once

namespace tarvex {

inline constexpr const wchar_t* kRuntimeMissingText =
    L"Tarvex needs the Microsoft Edge WebView2 Runtime, a free part of Windows from Microsoft.\n\n"
    L"Open the download page now? Install the \"Evergreen Bootstrapper\", then start Tarvex again.";
inline constexpr const wchar_t* kRuntimeDownloadPage = L"https://developer.microsoft.com/microsoft-edge/webview2/";

// The loader reports a non-empty runtime version.
bool WebViewRuntimeInstalled();

// Without a runtime: asks whether to open the download page and opens it on "Yes". The program
// goes on either way.
void CheckWebViewRuntime();

} // namespace tarvex
