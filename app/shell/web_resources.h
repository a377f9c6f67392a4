// What the page may load under "app://ui": its three embedded files and the game icons.
// Everything else is "Not Found"; nothing comes from the network.
#pragma once

#include "app/webview2/webview2_interfaces.h"

#include <string>

namespace tarvex {

inline constexpr const wchar_t* kPageOrigin = L"app://ui";
inline constexpr const wchar_t* kPageAddress = L"app://ui/index.html";
inline constexpr const wchar_t* kPageRequestFilter = L"app://ui/*";

// The address up to its first "?" or "#".
std::wstring CutQueryAndFragment(const std::wstring& uri);

// The response for one request (one reference for the caller), made with the environment's
// CreateWebResourceResponse; null only when the environment cannot make one.
ICoreWebView2WebResourceResponse* RespondToPageRequest(ICoreWebView2Environment* environment,
                                                       const std::wstring& uri);

} // namespace tarvex
