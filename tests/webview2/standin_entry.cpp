// The stand-in WebView2 runtime's client library: the environment-creation entry point the
// loader calls, and the control surface of the tests.
#include "tests/webview2/standin_bridge.h"
#include "tests/webview2/standin_control.h"
#include "tests/webview2/standin_objects.h"

#include <cwchar>

// Neither the running-instance flag nor the runtime type affects the result; only the folder, the
// options and the handler are passed on. The C linkage keeps the exported name free of C++
// mangling for a lookup by name.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    return standin::CreateEnvironment(userDataFolder, environmentOptions, handler);
}

extern "C" {

// Leaves the counts of live objects alone, since objects made before a reset are still there after
// it.
void StandInReset() {
    std::lock_guard<std::recursive_mutex> guard(standin::Shared().lock);
    standin::Shared().record = StandInRecord{};
    standin::Shared().posted.clear();
    standin::Shared().environmentMode = kStandInPosted;
    standin::Shared().controllerMode = kStandInPosted;
    standin::Shared().offerEnvironment10 = true;
}

// The modes are read when a creation is asked for, so a change affects later creations and not
// those already scheduled.
void StandInSetCompletion(int environment, int controller) {
    standin::Shared().environmentMode = environment;
    standin::Shared().controllerMode = controller;
}

void StandInOfferEnvironment10(BOOL offer) { standin::Shared().offerEnvironment10 = offer != FALSE; }

BOOL StandInCompleteHeld(HRESULT result) { return standin::CompleteHeld(result) ? TRUE : FALSE; }

void StandInGetLive(StandInLive* live) {
    std::lock_guard<std::recursive_mutex> guard(standin::Shared().lock);
    *live = standin::Shared().live;
}

void StandInGetRecord(StandInRecord* record) {
    std::lock_guard<std::recursive_mutex> guard(standin::Shared().lock);
    *record = standin::Shared().record;
}

// The index starts at 0, in the order of posting. The result is the stored message's length even
// if the buffer is shorter, so a caller can tell that it needs more room.
int StandInPosted(int index, wchar_t* buffer, int capacity) {
    std::lock_guard<std::recursive_mutex> guard(standin::Shared().lock);
    const auto& posted = standin::Shared().posted;
    if (index < 0 || static_cast<size_t>(index) >= posted.size()) return -1;
    standin::CopyInto(buffer, static_cast<size_t>(capacity), posted[index].c_str());
    return static_cast<int>(posted[index].size());
}

// Without an open view only `made` is written and the other fields keep their old contents, so
// check `made` first. With a view, WebView::Request resets them.
void StandInRequest(const wchar_t* uri, StandInResponse* response) {
    response->made = FALSE;
    if (standin::WebView* view = standin::LatestWebView()) view->Request(standin::Copy(uri), response);
}

void StandInSendMessage(const wchar_t* text, BOOL isString) { StandInSendMessageFrom(text, isString, L"app://ui/index.html"); }

void StandInSendMessageFrom(const wchar_t* text, BOOL isString, const wchar_t* source) {
    if (standin::WebView* view = standin::LatestWebView())
        view->Message(standin::Copy(text), isString != FALSE, standin::Copy(source));
}

// FALSE has three causes: no view, a closed view, or a handler that cancelled.
BOOL StandInNavigateFromPage(const wchar_t* uri) {
    standin::WebView* view = standin::LatestWebView();
    return view && view->Navigation(standin::Copy(uri)) ? TRUE : FALSE;
}

// Without an open view the answer is FALSE, the same as for a request that a handler dealt with.
BOOL StandInRequestNewWindow(const wchar_t* uri) {
    standin::WebView* view = standin::LatestWebView();
    return view && view->NewWindow(standin::Copy(uri)) ? TRUE : FALSE;
}

} // extern "C"
