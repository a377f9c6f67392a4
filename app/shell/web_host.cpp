#include "app/shell/web_host.h"

#include "app/library/data_folder.h"
#include "app/shell/com_object.h"
#include "app/shell/popup_state.h"
#include "app/shell/ui_protocol.h"
#include "app/shell/web_resources.h"
#include "app/shell/web_view_options.h"
#include "app/webview2/webview2_interfaces.h"
#include "app/webview2/webview2_loader.h"

#include <cwchar>
#include <string>

namespace tarvex {
namespace {

constexpr const wchar_t* kCaption = L"Tarvex";
constexpr const wchar_t* kNotInstalled = L"Microsoft Edge WebView2 Runtime is not installed.";
constexpr const wchar_t* kNotAvailable = L"Microsoft Edge WebView2 Runtime is not available.";

// At most one of each; empty when absent. UI thread only.
ICoreWebView2Environment* environment = nullptr;
ICoreWebView2Controller* controller = nullptr;
ICoreWebView2* webView = nullptr;

template <class T>
void ReleaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

template <class T>
void Keep(T*& slot, T* object) {
    if (object) object->AddRef();
    ReleaseAndClear(slot);
    slot = object;
}

class EnvironmentCompleted final : public ComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                                    IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* created) override;
};

// Holds the environment it was started from: a teardown and a new opening may come before the
// controller arrives, and the kept controller must be served by its own environment.
class ControllerCompleted final : public ComObject<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> {
public:
    explicit ControllerCompleted(ICoreWebView2Environment* origin) : origin(origin) { origin->AddRef(); }
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* created) override;

private:
    ~ControllerCompleted() override { origin->Release(); }
    ICoreWebView2Environment* origin;
};

class ResourceRequested final : public ComObject<ICoreWebView2WebResourceRequestedEventHandler,
                                                 IID_ICoreWebView2WebResourceRequestedEventHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) override {
        if (!args) return E_POINTER;
        ICoreWebView2WebResourceRequest* request = nullptr;
        if (FAILED(args->get_Request(&request)) || !request) return S_OK;
        LPWSTR uri = nullptr;
        const HRESULT read = request->get_Uri(&uri);
        request->Release();
        if (FAILED(read) || !uri) return S_OK;
        const std::wstring address = uri;
        CoTaskMemFree(uri);
        if (ICoreWebView2WebResourceResponse* response = RespondToPageRequest(environment, address)) {
            args->put_Response(response);
            response->Release();
        }
        return S_OK;
    }
};

// Only the program's own page: "app://ui/" and below ("app://ui.example/" is another origin).
constexpr const wchar_t* kOwnPagePrefix = L"app://ui/";
bool IsOwnPage(LPCWSTR uri) { return uri && wcsncmp(uri, kOwnPagePrefix, wcslen(kOwnPagePrefix)) == 0; }

class MessageReceived final : public ComObject<ICoreWebView2WebMessageReceivedEventHandler,
                                               IID_ICoreWebView2WebMessageReceivedEventHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) override {
        if (!args) return E_POINTER;
        // A message from any other document is no command.
        LPWSTR source = nullptr;
        const bool own = SUCCEEDED(args->get_Source(&source)) && IsOwnPage(source);
        CoTaskMemFree(source);
        if (!own) return S_OK;
        LPWSTR text = nullptr;
        // Anything but a string (an object, a number) is not a command.
        if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return S_OK;
        const std::wstring message = text;
        CoTaskMemFree(text);
        HandleWebMessage(message);
        return S_OK;
    }
};

// The page never leaves the program's own origin: every other navigation is cancelled.
class NavigationStarting final : public ComObject<ICoreWebView2NavigationStartingEventHandler,
                                                  IID_ICoreWebView2NavigationStartingEventHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) override {
        if (!args) return E_POINTER;
        LPWSTR uri = nullptr;
        const bool own = SUCCEEDED(args->get_Uri(&uri)) && IsOwnPage(uri);
        CoTaskMemFree(uri);
        if (!own) args->put_Cancel(TRUE);
        return S_OK;
    }
};

// A request for a new window is answered as handled with no window: nothing opens.
class NewWindowRequested final : public ComObject<ICoreWebView2NewWindowRequestedEventHandler,
                                                  IID_ICoreWebView2NewWindowRequestedEventHandler> {
public:
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) override {
        if (!args) return E_POINTER;
        args->put_Handled(TRUE);
        return S_OK;
    }
};

template <class Handler, class Add> void AddHandler(Add add) {
    EventRegistrationToken token{};
    auto* handler = new Handler();
    add(handler, &token);
    handler->Release();
}

// Files and links dragged in from other programs would navigate or reach the page.
void RefuseExternalDrops(ICoreWebView2Controller* owner) {
    ICoreWebView2Controller4* withDrops = nullptr;
    if (FAILED(owner->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(&withDrops))) || !withDrops)
        return;
    withDrops->put_AllowExternalDrop(FALSE);
    withDrops->Release();
}

void ApplySettings(ICoreWebView2* view) {
    ICoreWebView2Settings* settings = nullptr;
    if (FAILED(view->get_Settings(&settings)) || !settings) return;
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->Release();
}

void StartController() {
    HWND window = Popup().window;
    auto* handler = new ControllerCompleted(environment);
    ICoreWebView2Environment10* withOptions = nullptr;
    ICoreWebView2ControllerOptions* options = nullptr;
    HRESULT started = E_FAIL;
    if (SUCCEEDED(environment->QueryInterface(IID_ICoreWebView2Environment10, reinterpret_cast<void**>(&withOptions))) &&
        withOptions && SUCCEEDED(withOptions->CreateCoreWebView2ControllerOptions(&options)) && options) {
        // In-private: the page keeps no browsing data between openings.
        options->put_IsInPrivateModeEnabled(TRUE);
        started = withOptions->CreateCoreWebView2ControllerWithOptions(window, options, handler);
    } else {
        started = environment->CreateCoreWebView2Controller(window, handler);
    }
    if (options) options->Release();
    if (withOptions) withOptions->Release();
    handler->Release();
    if (FAILED(started)) {
        // No completion will come.
        Popup().creationInProgress = false;
        ReleaseAndClear(environment);
    }
}

HRESULT EnvironmentCompleted::Invoke(HRESULT errorCode, ICoreWebView2Environment* created) {
    if (FAILED(errorCode) || !created) {
        Popup().creationInProgress = false;
        MessageBoxW(Popup().window, kNotAvailable, kCaption, MB_ICONERROR);
        return S_OK;
    }
    if (!Popup().popupWanted) {
        // The popup closed meanwhile; what arrives is dropped.
        Popup().creationInProgress = false;
        return S_OK;
    }
    Keep(environment, created);
    StartController();
    return S_OK;
}

HRESULT ControllerCompleted::Invoke(HRESULT errorCode, ICoreWebView2Controller* created) {
    Popup().creationInProgress = false;
    if (FAILED(errorCode) || !created) {
        ReleaseAndClear(environment);
        return S_OK;
    }
    if (!Popup().popupWanted) {
        created->Close();
        ReleaseAndClear(environment);
        return S_OK;
    }
    Keep(environment, origin);
    Keep(controller, created);
    ICoreWebView2* view = nullptr;
    controller->get_CoreWebView2(&view);
    ReleaseAndClear(webView);
    webView = view;
    RECT bounds{};
    GetClientRect(Popup().window, &bounds);
    controller->put_Bounds(bounds);
    controller->put_IsVisible(TRUE);
    RefuseExternalDrops(controller);
    if (!webView) return S_OK;

    ApplySettings(webView);
    webView->AddWebResourceRequestedFilter(kPageRequestFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    // The tokens are not kept: the handlers go away with the web view.
    ICoreWebView2* page = webView;
    AddHandler<NavigationStarting>([page](auto* h, auto* t) { page->add_NavigationStarting(h, t); });
    AddHandler<NewWindowRequested>([page](auto* h, auto* t) { page->add_NewWindowRequested(h, t); });
    AddHandler<ResourceRequested>([page](auto* h, auto* t) { page->add_WebResourceRequested(h, t); });
    AddHandler<MessageReceived>([page](auto* h, auto* t) { page->add_WebMessageReceived(h, t); });
    webView->Navigate(kPageAddress);
    return S_OK;
}

} // namespace

void CreateWebView() {
    ICoreWebView2EnvironmentOptions* options = NewEnvironmentOptions();
    ICoreWebView2EnvironmentOptions4* schemes = nullptr;
    if (SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(&schemes))) &&
        schemes) {
        ICoreWebView2CustomSchemeRegistration* app = NewSchemeRegistration(L"app");
        app->put_TreatAsSecure(TRUE);
        app->put_HasAuthorityComponent(TRUE);
        schemes->SetCustomSchemeRegistrations(1, &app);
        app->Release();
        schemes->Release();
    }

    Popup().creationInProgress = true;
    const std::wstring dataFolder = DataFolder();
    const std::wstring userDataFolder = dataFolder.empty() ? std::wstring() : dataFolder + L"\\webview";
    auto* handler = new EnvironmentCompleted();
    const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, userDataFolder.empty() ? nullptr : userDataFolder.c_str(), options, handler);
    handler->Release();
    options->Release();
    if (FAILED(started)) {
        Popup().creationInProgress = false;
        MessageBoxW(Popup().window, kNotInstalled, kCaption, MB_ICONERROR);
    }
}

void TearDownWebView() {
    Popup().pageReady = false;
    ReleaseAndClear(webView);
    if (controller) controller->Close();
    ReleaseAndClear(controller);
    ReleaseAndClear(environment);
}

bool HasWebViewController() { return controller != nullptr; }

void ResizeWebView() {
    if (!controller) return;
    RECT bounds{};
    GetClientRect(Popup().window, &bounds);
    controller->put_Bounds(bounds);
}

void FocusWebView() {
    if (!controller) return;
    controller->NotifyParentWindowPositionChanged();
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void PostJsonToPage(const wchar_t* json) {
    if (!Popup().pageReady || !webView || !json) return;
    webView->PostWebMessageAsJson(json);
}

} // namespace tarvex
