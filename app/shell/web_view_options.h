// The options the program passes when it creates the web view environment: the runtime's
// default values, and the "app" scheme registered as secure with an authority component.
#pragma once

#include "app/webview2/webview2_interfaces.h"

namespace tarvex {

// A new options object with default values (one reference for the caller).
ICoreWebView2EnvironmentOptions* NewEnvironmentOptions();
// A new registration of `scheme` with TreatAsSecure and HasAuthorityComponent off and no
// allowed origins (one reference for the caller).
ICoreWebView2CustomSchemeRegistration* NewSchemeRegistration(const wchar_t* scheme);

} // namespace tarvex
