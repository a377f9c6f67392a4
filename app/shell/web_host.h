// The web view that fills the popup: created on demand, torn down when the popup hides.
// UI thread only.
#pragma once

#include <windows.h>

namespace tarvex {

// Starts creating the environment and controller for the popup window.
void CreateWebView();
// Releases the web view, closes and releases the controller, releases the environment.
void TearDownWebView();
// True while a controller exists.
bool HasWebViewController();
// WM_SIZE: the controller's bounds follow the popup's client rectangle.
void ResizeWebView();
// ShowPopup: tells the controller the window moved and gives the page the focus.
void FocusWebView();
// Posts a JSON message to the page (only while the page is ready).
void PostJsonToPage(const wchar_t* json);

} // namespace tarvex
