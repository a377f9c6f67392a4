// The popup's process-wide state, shared by the window, the web host and the page protocol.
// Touched only on the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarvex {

struct PopupState {
    HWND window = nullptr;            // the popup window, "tarvex.Main"
    bool popupWanted = false;         // set by OpenPopup, cleared by HidePopup
    bool pageReady = false;           // set by "ready"/"refresh", cleared by TearDownWebView
    bool creationInProgress = false;  // a web view environment/controller creation is under way
    uint8_t currentAlpha = 0;         // layered-window alpha last set by a fade
    bool firstRun = false;            // cleared when the first-run balloon is shown
    uint64_t lastHideTime = 0;        // GetTickCount64() at the last hide
    int32_t pendingOperations = 0;    // install/uninstall workers not yet reported
    int32_t popupHeight = 120;        // DIPs, from the page; accepted range 41 to 1999
};

// The one instance, owned by the popup window's module.
PopupState& Popup();

// Popup window operations (popup window module).
void OpenPopup();
void ShowPopup();
void HidePopup();
void PlacePopup();

} // namespace tarvex
