// The stand-in's COM objects: environment, controller options, controller, web view, settings,
// and the request, response and message objects of the page's traffic.
#pragma once

#include "app/shell/com_object.h"
#include "tests/webview2/standin_state.h"

#include <string>
#include <vector>

namespace standin {

// The program's own reference counting serves the stand-in's objects too.
template <class Primary>
using Object = tarvex::ComObjectBase<Primary>;

// A program object the stand-in keeps a reference on, counted as held.
template <class T>
struct Held {
    T* object = nullptr;
    Held() = default;
    explicit Held(T* value) : object(value) {
        if (object) {
            object->AddRef();
            std::lock_guard<std::recursive_mutex> guard(Shared().lock);
            ++Shared().live.programObjects;
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& other) noexcept : object(other.object) { other.object = nullptr; }
    Held& operator=(Held&& other) noexcept {
        if (this != &other) {
            Reset();
            object = other.object;
            other.object = nullptr;
        }
        return *this;
    }
    ~Held() { Reset(); }
    void Reset() {
        if (!object) return;
        object->Release();
        object = nullptr;
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        --Shared().live.programObjects;
    }
};

class Settings final : public Object<ICoreWebView2Settings>, LiveCount<&StandInLive::settings> {
public:
    Settings();
#define STANDIN_SETTING(Name, field)                                                                  \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                                      \
        if (!value) return E_POINTER;                                                                 \
        *value = Shared().record.field;                                                               \
        return S_OK;                                                                                  \
    }                                                                                                 \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                                       \
        Shared().record.field = value;                                                                \
        return S_OK;                                                                                  \
    }
    STANDIN_SETTING(IsScriptEnabled, script)
    STANDIN_SETTING(IsWebMessageEnabled, webMessages)
    STANDIN_SETTING(AreDefaultScriptDialogsEnabled, scriptDialogs)
    STANDIN_SETTING(IsStatusBarEnabled, statusBar)
    STANDIN_SETTING(AreDevToolsEnabled, devTools)
    STANDIN_SETTING(AreDefaultContextMenusEnabled, defaultContextMenus)
    STANDIN_SETTING(AreHostObjectsAllowed, hostObjects)
    STANDIN_SETTING(IsZoomControlEnabled, zoomControl)
    STANDIN_SETTING(IsBuiltInErrorPageEnabled, errorPage)
#undef STANDIN_SETTING

private:
    void* Find(REFIID iid) override;
};

class Response final : public Object<ICoreWebView2WebResourceResponse>, LiveCount<&StandInLive::responses> {
public:
    Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers);
    ~Response() override;
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
    HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) override;
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override;
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

    IStream* content = nullptr;
    int status = 0;
    std::wstring reason;
    std::wstring headers;

private:
    void* Find(REFIID iid) override;
};

class Request final : public Object<ICoreWebView2WebResourceRequest>, LiveCount<&StandInLive::requests> {
public:
    explicit Request(const std::wstring& uri) : uri(uri) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(IUnknown**) override { return E_NOTIMPL; }

private:
    void* Find(REFIID iid) override;
    std::wstring uri;
};

class RequestArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs>,
                          LiveCount<&StandInLive::requestArgs> {
public:
    explicit RequestArgs(const std::wstring& uri);
    ~RequestArgs() override;
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** value) override;
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** value) override;
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

    Request* request;
    ICoreWebView2WebResourceResponse* response = nullptr;

private:
    void* Find(REFIID iid) override;
};

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs>,
                          LiveCount<&StandInLive::messageArgs> {
public:
    MessageArgs(const std::wstring& text, bool isString, const std::wstring& source)
        : text(text), isString(isString), source(source) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override;

private:
    void* Find(REFIID iid) override;
    std::wstring text;
    bool isString;
    std::wstring source;
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit NavigationArgs(const std::wstring& uri) : uri(uri) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override;
    BOOL cancel = FALSE;

private:
    void* Find(REFIID iid) override;
    std::wstring uri;
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(const std::wstring& uri) : uri(uri) {}
    ~NewWindowArgs() override;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override;
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** value) override;
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown**) override { return E_NOTIMPL; }
    BOOL handled = FALSE;
    ICoreWebView2* newWindow = nullptr;

private:
    void* Find(REFIID iid) override;
    std::wstring uri;
};

class WebView final : public Object<ICoreWebView2>, LiveCount<&StandInLive::webViews> {
public:
    WebView();
    ~WebView() override;
    // Drops the program's handlers, as the runtime does when its controller closes.
    void Close();
    bool closed = false;
    // The page's traffic: both run the program's handlers on the calling thread.
    void Request(const std::wstring& uri, StandInResponse* out);
    void Message(const std::wstring& text, bool isString, const std::wstring& source);
    // The address the view was last navigated to.
    const std::wstring& Source() const { return source; }
    // A navigation the page starts: true when no NavigationStarting handler cancelled it.
    bool Navigation(const std::wstring& uri);
    // A new-window request: true when the runtime would open a window.
    bool NewWindow(const std::wstring& uri);

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
#define STANDIN_EVENT(Name)                                                                           \
    HRESULT STDMETHODCALLTYPE add_##Name(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override { return E_NOTIMPL; }
    STANDIN_EVENT(ContentLoading)
    STANDIN_EVENT(SourceChanged)
    STANDIN_EVENT(HistoryChanged)
    STANDIN_EVENT(NavigationCompleted)
    STANDIN_EVENT(FrameNavigationStarting)
    STANDIN_EVENT(FrameNavigationCompleted)
    STANDIN_EVENT(ScriptDialogOpening)
    STANDIN_EVENT(PermissionRequested)
    STANDIN_EVENT(ProcessFailed)
    STANDIN_EVENT(DocumentTitleChanged)
    STANDIN_EVENT(ContainsFullScreenElementChanged)
    STANDIN_EVENT(WindowCloseRequested)
#undef STANDIN_EVENT
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CapturePreview(int32_t, IStream*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return E_NOTIMPL;
    }

    ICoreWebView2Environment* environment = nullptr; // set by the controller, for responses

private:
    void* Find(REFIID iid) override;
    Settings* settings;
    std::vector<std::wstring> filters;
    std::vector<Held<ICoreWebView2WebResourceRequestedEventHandler>> resourceHandlers;
    std::vector<Held<ICoreWebView2WebMessageReceivedEventHandler>> messageHandlers;
    std::vector<Held<ICoreWebView2NavigationStartingEventHandler>> navigationHandlers;
    std::vector<Held<ICoreWebView2NewWindowRequestedEventHandler>> newWindowHandlers;
    std::wstring source;
};

class Environment;

class Controller final : public Object<ICoreWebView2Controller4>, LiveCount<&StandInLive::controllers> {
public:
    Controller(Environment* environment, HWND parent);
    ~Controller() override;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override;
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BoundsMode(int32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_BoundsMode(int32_t) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override;

private:
    void* Find(REFIID iid) override;
    void Shut();
    Environment* environment;
    WebView* webView;
    HWND parent;
    bool closed = false;
};

class ControllerOptions final : public Object<ICoreWebView2ControllerOptions>,
                                LiveCount<&StandInLive::controllerOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_ProfileName(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_ProfileName(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL value) override;
    BOOL inPrivate = FALSE;

private:
    void* Find(REFIID iid) override;
    std::wstring profile;
};

class Environment final : public Object<ICoreWebView2Environment10>, LiveCount<&StandInLive::environments> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR, IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreatePrintSettings(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(IUnknown*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessInfos(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR, IStream*, int32_t, IUnknown**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override;
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
        HWND parent, ICoreWebView2ControllerOptions* options,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(HWND, ICoreWebView2ControllerOptions*,
                                                                                 IUnknown*) override {
        return E_NOTIMPL;
    }

    std::wstring userDataFolder;

private:
    void* Find(REFIID iid) override;
    HRESULT StartController(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
};

// Creates an environment for the loader's entry point and schedules its completion.
HRESULT CreateEnvironment(PCWSTR userDataFolder, IUnknown* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

} // namespace standin
