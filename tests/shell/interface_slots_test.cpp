// The method-table slot of every WebView2 method the program calls, against the runtime's
// published order: a method declared in the wrong place would call another method of the
// real runtime, which the stand-in (built from the same declarations) could never show.
#include "app/webview2/webview2_interfaces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// A pointer to a virtual member holds 1 + the byte offset of its slot (Itanium C++ ABI, which
// this compiler uses; COM interfaces without virtual destructors map one to one onto slots).
template <class Method>
ptrdiff_t Slot(Method method) {
    ptrdiff_t raw = 0;
    static_assert(sizeof(Method) >= sizeof(raw));
    memcpy(&raw, &method, sizeof(raw));
    return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

struct Case {
    const char* method;
    ptrdiff_t slot;
    ptrdiff_t expected;
};

TEST(InterfaceSlotsTest, CalledMethodsSitInThePublishedSlots) {
    const Case cases[] = {
        {"Environment.CreateCoreWebView2Controller", Slot(&ICoreWebView2Environment::CreateCoreWebView2Controller), 3},
        {"Environment.CreateWebResourceResponse", Slot(&ICoreWebView2Environment::CreateWebResourceResponse), 4},
        {"Environment10.CreateCoreWebView2ControllerOptions",
         Slot(&ICoreWebView2Environment10::CreateCoreWebView2ControllerOptions), 20},
        {"Environment10.CreateCoreWebView2ControllerWithOptions",
         Slot(&ICoreWebView2Environment10::CreateCoreWebView2ControllerWithOptions), 21},
        {"ControllerOptions.put_IsInPrivateModeEnabled", Slot(&ICoreWebView2ControllerOptions::put_IsInPrivateModeEnabled), 6},
        {"EnvironmentOptions4.SetCustomSchemeRegistrations",
         Slot(&ICoreWebView2EnvironmentOptions4::SetCustomSchemeRegistrations), 4},
        {"CustomSchemeRegistration.put_TreatAsSecure", Slot(&ICoreWebView2CustomSchemeRegistration::put_TreatAsSecure), 5},
        {"CustomSchemeRegistration.put_HasAuthorityComponent",
         Slot(&ICoreWebView2CustomSchemeRegistration::put_HasAuthorityComponent), 9},
        {"Controller.put_IsVisible", Slot(&ICoreWebView2Controller::put_IsVisible), 4},
        {"Controller.put_Bounds", Slot(&ICoreWebView2Controller::put_Bounds), 6},
        {"Controller.MoveFocus", Slot(&ICoreWebView2Controller::MoveFocus), 12},
        {"Controller.NotifyParentWindowPositionChanged",
         Slot(&ICoreWebView2Controller::NotifyParentWindowPositionChanged), 23},
        {"Controller.Close", Slot(&ICoreWebView2Controller::Close), 24},
        {"Controller.get_CoreWebView2", Slot(&ICoreWebView2Controller::get_CoreWebView2), 25},
        {"Controller4.put_AllowExternalDrop", Slot(&ICoreWebView2Controller4::put_AllowExternalDrop), 37},
        {"WebView.add_NavigationStarting", Slot(&ICoreWebView2::add_NavigationStarting), 7},
        {"WebView.add_NewWindowRequested", Slot(&ICoreWebView2::add_NewWindowRequested), 44},
        {"NavigationStartingEventArgs.get_Uri", Slot(&ICoreWebView2NavigationStartingEventArgs::get_Uri), 3},
        {"NavigationStartingEventArgs.put_Cancel", Slot(&ICoreWebView2NavigationStartingEventArgs::put_Cancel), 8},
        {"NewWindowRequestedEventArgs.put_Handled", Slot(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled), 6},
        {"WebMessageReceivedEventArgs.get_Source", Slot(&ICoreWebView2WebMessageReceivedEventArgs::get_Source), 3},
        {"WebView.get_Settings", Slot(&ICoreWebView2::get_Settings), 3},
        {"WebView.Navigate", Slot(&ICoreWebView2::Navigate), 5},
        {"WebView.PostWebMessageAsJson", Slot(&ICoreWebView2::PostWebMessageAsJson), 32},
        {"WebView.add_WebMessageReceived", Slot(&ICoreWebView2::add_WebMessageReceived), 34},
        {"WebView.add_WebResourceRequested", Slot(&ICoreWebView2::add_WebResourceRequested), 55},
        {"WebView.AddWebResourceRequestedFilter", Slot(&ICoreWebView2::AddWebResourceRequestedFilter), 57},
        {"WebView.remove_WindowCloseRequested", Slot(&ICoreWebView2::remove_WindowCloseRequested), 60},
        {"Settings.put_IsStatusBarEnabled", Slot(&ICoreWebView2Settings::put_IsStatusBarEnabled), 10},
        {"Settings.put_AreDevToolsEnabled", Slot(&ICoreWebView2Settings::put_AreDevToolsEnabled), 12},
        {"Settings.put_AreDefaultContextMenusEnabled", Slot(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled), 14},
        {"Settings.put_IsZoomControlEnabled", Slot(&ICoreWebView2Settings::put_IsZoomControlEnabled), 18},
        {"ResourceRequestedArgs.get_Request", Slot(&ICoreWebView2WebResourceRequestedEventArgs::get_Request), 3},
        {"ResourceRequestedArgs.put_Response", Slot(&ICoreWebView2WebResourceRequestedEventArgs::put_Response), 5},
        {"Request.get_Uri", Slot(&ICoreWebView2WebResourceRequest::get_Uri), 3},
        {"MessageArgs.TryGetWebMessageAsString", Slot(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString), 5},
        {"EnvironmentCompletedHandler.Invoke", Slot(&ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke), 3},
        {"ControllerCompletedHandler.Invoke", Slot(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke), 3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.method;
}

} // namespace
