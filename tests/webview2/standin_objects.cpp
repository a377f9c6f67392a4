/*
 * Plays the WebView2 runtime inside the test process, with COM objects that record what the
 * program does and raise the events a page would raise. CreateEnvironment schedules a completion
 * that hands an Environment to the program's handler; its controller calls schedule another, which
 * builds a Controller and its WebView and opens them on the bridge. Page events then enter through
 * WebView's Request, Message, Navigation and NewWindow, which run the program's handlers and read
 * the outcome from the event arguments. Settings and calls land in the one shared record that the
 * tests read, so it describes the latest use and not one object. Objects start with one reference,
 * owned by whoever created them.
 */
#include "tests/webview2/standin_objects.h"

#include "tests/webview2/standin_bridge.h"

#include <cwchar>

namespace standin {
namespace {

// The copy is COM task memory, which the caller frees with CoTaskMemFree.
HRESULT ReturnString(const std::wstring& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = tarvex::CoTaskString(text.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A filter like "app://ui/*": a prefix with one trailing wildcard, or an exact address.
bool FilterMatches(const std::wstring& filter, const std::wstring& uri) {
    if (!filter.empty() && filter.back() == L'*') return uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0;
    return filter == uri;
}

// The whole stream from its start.
std::string ReadAll(IStream* stream) {
    std::string bytes;
    if (!stream) return bytes;
    // Rewinds first, because a program that has just written the stream leaves its position at the
    // end, where a read would find nothing.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    char buffer[65536];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(buffer, sizeof(buffer), &read);
        // Bytes are kept before the result is judged, so a last read that both delivers and fails
        // is not lost.
        if (read) bytes.append(buffer, read);
        if (FAILED(hr) || read == 0) break;
    }
    return bytes;
}

// Takes over the creation reference of the environment it is given, and so frees the environment
// even if Complete never runs.
class EnvironmentCompletion final : public Completion {
public:
    EnvironmentCompletion(Environment* environment, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
        : environment(environment), handler(handler) {}
    ~EnvironmentCompletion() override {
        if (environment) environment->Release();
    }
    void Complete(HRESULT result) override {
        if (FAILED(result)) {
            // The environment goes before the handler is told, so a handler that checks sees no
            // live environment after a failure. The pointer is cleared so the destructor doesn't
            // release it again.
            environment->Release();
            environment = nullptr;
            handler.object->Invoke(result, nullptr);
            return;
        }
        // The handler must add its own reference to keep the environment; this one ends with the
        // completion.
        handler.object->Invoke(S_OK, environment);
    }

private:
    Environment* environment;
    Held<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler;
};

class ControllerCompletion final : public Completion {
public:
    ControllerCompletion(Environment* environment, HWND parent,
                         ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
        : environment(environment), parent(parent), handler(handler) {
        // The program may release its environment before the completion runs, so the completion
        // keeps it alive.
        environment->AddRef();
    }
    ~ControllerCompletion() override { environment->Release(); }
    void Complete(HRESULT result) override {
        if (FAILED(result)) {
            handler.object->Invoke(result, nullptr);
            return;
        }
        // The controller is made only now, on the thread that runs the completion; BridgeOpen,
        // called in its constructor, depends on that being the UI thread.
        auto* controller = new Controller(environment, parent);
        handler.object->Invoke(S_OK, controller);
        // Drops the creation reference. If the handler kept none of its own, the controller is
        // destroyed here and its page is closed.
        controller->Release();
    }

private:
    Environment* environment;
    HWND parent;
    Held<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler;
};

} // namespace

// Settings. The runtime's defaults are all on.
Settings::Settings() {
    // The flags live in the shared record and not in this object, so each new web view turns all
    // nine on again. After StandInReset they read FALSE until a view is made.
    StandInRecord& r = Shared().record;
    r.script = r.webMessages = r.scriptDialogs = r.statusBar = r.devTools = r.defaultContextMenus = r.hostObjects =
        r.zoomControl = r.errorPage = TRUE;
}
// The cast to the interface matters: the result travels as void*, and the object's own address
// need not be that of the interface. An unknown id gives null. The other Find methods work the
// same way.
void* Settings::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2Settings) ? static_cast<ICoreWebView2Settings*>(this) : nullptr;
}

// Response.
Response::Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
    : content(content), status(status), reason(Copy(reason)), headers(Copy(headers)) {
    // Shares the program's stream and does not copy it; the bytes are read after the handlers have
    // run. Null stands for an empty body.
    if (content) content->AddRef();
}
Response::~Response() {
    if (content) content->Release();
}
HRESULT Response::get_Content(IStream** out) {
    if (!out) return E_POINTER;
    *out = content;
    // The caller gets a reference of its own and must release it.
    if (content) content->AddRef();
    return S_OK;
}
HRESULT Response::put_Content(IStream* value) {
    // The new stream is referenced before the old one is released, so putting back the same stream
    // can't destroy it in between.
    if (value) value->AddRef();
    if (content) content->Release();
    content = value;
    return S_OK;
}
// Headers are kept as the plain text the program gave; no header collection is offered.
HRESULT Response::get_Headers(IUnknown**) { return E_NOTIMPL; }
HRESULT Response::get_StatusCode(int* out) {
    if (!out) return E_POINTER;
    *out = status;
    return S_OK;
}
HRESULT Response::put_StatusCode(int value) {
    status = value;
    return S_OK;
}
HRESULT Response::get_ReasonPhrase(LPWSTR* out) { return ReturnString(reason, out); }
HRESULT Response::put_ReasonPhrase(LPCWSTR value) {
    reason = Copy(value);
    return S_OK;
}
void* Response::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2WebResourceResponse) ? static_cast<ICoreWebView2WebResourceResponse*>(this)
                                                                 : nullptr;
}

// Request and its event arguments.
HRESULT Request::get_Uri(LPWSTR* out) { return ReturnString(uri, out); }
HRESULT Request::put_Uri(LPCWSTR value) {
    uri = Copy(value);
    return S_OK;
}
HRESULT Request::get_Method(LPWSTR* out) { return ReturnString(L"GET", out); }
// Null with S_OK tells the handler that the request carries no body, which fits the fixed GET
// above.
HRESULT Request::get_Content(IStream** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}
void* Request::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2WebResourceRequest) ? static_cast<ICoreWebView2WebResourceRequest*>(this)
                                                                : nullptr;
}

// The request object lives as long as the arguments do; a handler that wants it longer holds the
// reference get_Request gave it.
RequestArgs::RequestArgs(const std::wstring& uri) : request(new Request(uri)) {}
RequestArgs::~RequestArgs() {
    request->Release();
    if (response) response->Release();
}
HRESULT RequestArgs::get_Request(ICoreWebView2WebResourceRequest** out) {
    if (!out) return E_POINTER;
    request->AddRef();
    *out = request;
    return S_OK;
}
// Null, still with S_OK, until some handler has set a response.
HRESULT RequestArgs::get_Response(ICoreWebView2WebResourceResponse** out) {
    if (!out) return E_POINTER;
    *out = response;
    if (response) response->AddRef();
    return S_OK;
}
// The last response set wins. As with the stream, the new one is referenced before the old one is
// let go.
HRESULT RequestArgs::put_Response(ICoreWebView2WebResourceResponse* value) {
    if (value) value->AddRef();
    if (response) response->Release();
    response = value;
    return S_OK;
}
// Reports the same context for every request, whatever context the filter was registered with.
HRESULT RequestArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    if (!context) return E_POINTER;
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
    return S_OK;
}
void* RequestArgs::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2WebResourceRequestedEventArgs)
               ? static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(this)
               : nullptr;
}

// Message arguments: the runtime refuses TryGetWebMessageAsString for anything but a string.
HRESULT MessageArgs::get_Source(LPWSTR* out) { return ReturnString(source, out); }
HRESULT MessageArgs::get_WebMessageAsJson(LPWSTR* out) { return ReturnString(text, out); }
HRESULT MessageArgs::TryGetWebMessageAsString(LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The output is already null at this point, so a caller that ignores the error doesn't use a
    // stale pointer.
    if (!isString) return E_INVALIDARG;
    return ReturnString(text, out);
}
void* MessageArgs::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2WebMessageReceivedEventArgs)
               ? static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(this)
               : nullptr;
}

// Navigation and new-window arguments.
HRESULT NavigationArgs::get_Uri(LPWSTR* out) { return ReturnString(uri, out); }
HRESULT NavigationArgs::get_IsUserInitiated(BOOL* out) {
    if (!out) return E_POINTER;
    *out = TRUE;
    return S_OK;
}
HRESULT NavigationArgs::get_IsRedirected(BOOL* out) {
    if (!out) return E_POINTER;
    *out = FALSE;
    return S_OK;
}
HRESULT NavigationArgs::get_Cancel(BOOL* out) {
    if (!out) return E_POINTER;
    *out = cancel;
    return S_OK;
}
// Only stores the value. Navigation looks at it after the last handler, so a later handler can
// take back an earlier one's cancel.
HRESULT NavigationArgs::put_Cancel(BOOL value) {
    cancel = value;
    return S_OK;
}
// Every navigation has the same id, so a handler can't tell two of them apart by it.
HRESULT NavigationArgs::get_NavigationId(UINT64* out) {
    if (!out) return E_POINTER;
    *out = 1;
    return S_OK;
}
void* NavigationArgs::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2NavigationStartingEventArgs)
               ? static_cast<ICoreWebView2NavigationStartingEventArgs*>(this)
               : nullptr;
}

NewWindowArgs::~NewWindowArgs() {
    if (newWindow) newWindow->Release();
}
HRESULT NewWindowArgs::get_Uri(LPWSTR* out) { return ReturnString(uri, out); }
// Holds the window the handler offers until the arguments are destroyed; NewWindow only asks
// whether there is one.
HRESULT NewWindowArgs::put_NewWindow(ICoreWebView2* value) {
    if (value) value->AddRef();
    if (newWindow) newWindow->Release();
    newWindow = value;
    return S_OK;
}
HRESULT NewWindowArgs::get_NewWindow(ICoreWebView2** out) {
    if (!out) return E_POINTER;
    *out = newWindow;
    if (newWindow) newWindow->AddRef();
    return S_OK;
}
HRESULT NewWindowArgs::put_Handled(BOOL value) {
    handled = value;
    return S_OK;
}
HRESULT NewWindowArgs::get_Handled(BOOL* out) {
    if (!out) return E_POINTER;
    *out = handled;
    return S_OK;
}
HRESULT NewWindowArgs::get_IsUserInitiated(BOOL* out) {
    if (!out) return E_POINTER;
    *out = TRUE;
    return S_OK;
}
void* NewWindowArgs::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2NewWindowRequestedEventArgs)
               ? static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(this)
               : nullptr;
}

// Web view.
WebView::WebView() : settings(new Settings()) {}
// The environment pointer is set by the Controller, which also took the reference released here; a
// view that never got one has nothing to release.
WebView::~WebView() {
    Close();
    settings->Release();
    if (environment) environment->Release();
}
// Dropping the lists releases the program's handlers, which breaks reference cycles between them
// and the view. It can be repeated harmlessly and does not tell the bridge; Controller::Shut does
// that.
void WebView::Close() {
    closed = true;
    resourceHandlers.clear();
    messageHandlers.clear();
    navigationHandlers.clear();
    newWindowHandlers.clear();
}
void* WebView::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2) ? static_cast<ICoreWebView2*>(this) : nullptr;
}
HRESULT WebView::get_Settings(ICoreWebView2Settings** out) {
    if (!out) return E_POINTER;
    settings->AddRef();
    *out = settings;
    return S_OK;
}
HRESULT WebView::get_Source(LPWSTR* out) { return ReturnString(source, out); }
// A navigation cancelled by a handler still returns S_OK, but leaves the source, the record and
// the bridged page as they were. Only a closed view makes the call fail.
HRESULT WebView::Navigate(LPCWSTR uri) {
    if (closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // The runtime asks the NavigationStarting handlers about the program's own navigations too.
    if (!Navigation(Copy(uri))) return S_OK;
    source = Copy(uri);
    {
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        CopyInto(Shared().record.navigated, 128, uri);
        ++Shared().record.navigations;
    }
    // Sent after the record's lock is released, so a slow connection doesn't hold up a test that
    // reads the record.
    BridgeNavigate(this, source);
    return S_OK;
}
HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
    if (closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Checked before the text is stored, because a string can't be built from null.
    if (!json) return E_INVALIDARG;
    {
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        Shared().posted.push_back(json);
        ++Shared().record.messagesPosted;
    }
    BridgePost(this, json);
    return S_OK;
}
HRESULT WebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                        EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    messageHandlers.emplace_back(handler);
    // The token is the list's new length: the first handler gets 1, the second 2. Each event has
    // its own list, so tokens of different events can be equal.
    token->value = static_cast<int64_t>(messageHandlers.size());
    return S_OK;
}
HRESULT WebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                        EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    navigationHandlers.emplace_back(handler);
    token->value = static_cast<int64_t>(navigationHandlers.size());
    return S_OK;
}
HRESULT WebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                        EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    newWindowHandlers.emplace_back(handler);
    token->value = static_cast<int64_t>(newWindowHandlers.size());
    return S_OK;
}
HRESULT WebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                          EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    resourceHandlers.emplace_back(handler);
    token->value = static_cast<int64_t>(resourceHandlers.size());
    return S_OK;
}
// The view keeps every filter for matching, while the record shows the last one and how many there
// were. The context is recorded but doesn't narrow the match.
HRESULT WebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (!uri) return E_INVALIDARG;
    filters.push_back(uri);
    std::lock_guard<std::recursive_mutex> guard(Shared().lock);
    CopyInto(Shared().record.filter, 64, uri);
    Shared().record.filterContext = context;
    ++Shared().record.filters;
    return S_OK;
}

// Runs one page request through the program's handlers and copies the answer into plain C fields.
// With no matching filter, or a closed view, no handler is asked and `made` stays FALSE. Handlers
// are called in the order they were added, and the response read at the end is the one set last.
void WebView::Request(const std::wstring& uri, StandInResponse* out) {
    out->made = FALSE;
    out->status = 0;
    out->reason[0] = 0;
    out->headers[0] = 0;
    out->bodyLength = 0;
    bool filtered = false;
    for (const std::wstring& filter : filters) filtered = filtered || FilterMatches(filter, uri);
    if (!filtered || closed) return;
    // A handler may tear the view down; it lives until the event is over, as the runtime's does.
    AddRef();
    auto* args = new RequestArgs(uri);
    // The handler list may change while a handler runs.
    std::vector<ICoreWebView2WebResourceRequestedEventHandler*> handlers;
    // Each handler gets an extra reference, so one that closes the view, and thereby clears the
    // list, doesn't destroy those still to be called.
    for (auto& held : resourceHandlers) {
        held.object->AddRef();
        handlers.push_back(held.object);
    }
    for (auto* handler : handlers) {
        handler->Invoke(this, args);
        handler->Release();
    }
    // The cast is unchecked, so the response must be one that
    // Environment::CreateWebResourceResponse made.
    if (auto* response = static_cast<Response*>(args->response)) {
        out->made = TRUE;
        out->status = response->status;
        CopyInto(out->reason, 64, response->reason.c_str());
        CopyInto(out->headers, 256, response->headers.c_str());
        const std::string body = ReadAll(response->content);
        out->bodyLength = static_cast<int>(body.size());
        memcpy(out->body, body.data(), body.size() < sizeof(out->body) ? body.size() : sizeof(out->body));
    }
    // May destroy the response along with the arguments, so everything needed has been copied out
    // by now.
    args->Release();
    // Can be the view's last reference, if a handler released the others; no member may be used
    // after it.
    Release();
}

// Runs the handlers of one event with the arguments, while the list may change under them.
template <class Handler, class Args>
void Raise(ICoreWebView2* sender, std::vector<Held<Handler>>& list, Args* args) {
    // Works on a referenced copy of the list: a handler added during the event is not called for
    // it, and one removed meanwhile still is.
    std::vector<Handler*> handlers;
    for (auto& held : list) {
        held.object->AddRef();
        handlers.push_back(held.object);
    }
    for (Handler* handler : handlers) {
        handler->Invoke(sender, args);
        handler->Release();
    }
}

// Only asks the handlers; recording the address and showing it on the bridge is up to Navigate. A
// closed view counts as not allowed, but not as cancelled in the record.
bool WebView::Navigation(const std::wstring& uri) {
    if (closed) return false;
    AddRef();
    auto* args = new NavigationArgs(uri);
    Raise(this, navigationHandlers, args);
    // Read before the arguments are released, because that may destroy them.
    const bool allowed = !args->cancel;
    args->Release();
    Release();
    if (!allowed) {
        // The view may be gone after its Release, so only the local result and the shared record
        // are touched here.
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        ++Shared().record.navigationsCancelled;
    }
    return allowed;
}

// A handler that marks the request handled without giving a window blocks it, so the result is
// false; with no handlers at all it is true.
bool WebView::NewWindow(const std::wstring& uri) {
    if (closed) return false;
    AddRef();
    auto* args = new NewWindowArgs(uri);
    Raise(this, newWindowHandlers, args);
    // Unhandled, the runtime opens a window of its own; handled, only the one a handler gave.
    const bool opens = args->newWindow != nullptr || !args->handled;
    args->Release();
    Release();
    return opens;
}

// Passes the text on unchanged. `isString` decides whether handlers can get it through
// TryGetWebMessageAsString, and `messageSource` is the address they see as the sender, which need
// not be the view's own source.
void WebView::Message(const std::wstring& text, bool isString, const std::wstring& messageSource) {
    if (closed) return;
    AddRef();
    auto* args = new MessageArgs(text, isString, messageSource);
    // Same referenced copy as in Request, so a handler may close the view while the message is
    // being delivered.
    std::vector<ICoreWebView2WebMessageReceivedEventHandler*> handlers;
    for (auto& held : messageHandlers) {
        held.object->AddRef();
        handlers.push_back(held.object);
    }
    for (auto* handler : handlers) {
        handler->Invoke(this, args);
        handler->Release();
    }
    args->Release();
    Release();
}

// Controller.
Controller::Controller(Environment* environment, HWND parent)
    : environment(environment), webView(new WebView()), parent(parent) {
    Shared().record.allowExternalDrop = TRUE; // the runtime's default
    // Two references are taken, one for the controller and one for the web view. Each gives up its
    // own in its destructor, so a view that the program holds longer than the controller still has
    // its environment.
    environment->AddRef();
    webView->environment = environment;
    environment->AddRef();
    // The bridge stores the bare pointer without a reference, so Shut has to take it off again
    // before the view can be freed.
    BridgeOpen(webView, parent);
}
Controller::~Controller() {
    // A controller released without Close still ends its page, but that is not a Close call.
    if (!closed) Shut();
    // The view is closed and off the bridge by now. If the program still holds it, it lives on but
    // refuses to navigate or post.
    webView->Release();
    environment->Release();
}
// Each of these interfaces extends the one before, so a pointer to the newest serves for all four.
void* Controller::Find(REFIID iid) {
    if (IsEqualIID(iid, IID_ICoreWebView2Controller) || IsEqualIID(iid, IID_ICoreWebView2Controller2) ||
        IsEqualIID(iid, IID_ICoreWebView2Controller3) || IsEqualIID(iid, IID_ICoreWebView2Controller4))
        return static_cast<ICoreWebView2Controller4*>(this);
    return nullptr;
}
// External drop, visibility and bounds are kept in the shared record and not per controller: with
// two controllers, each reads back what was last set on either.
HRESULT Controller::get_AllowExternalDrop(BOOL* out) {
    if (!out) return E_POINTER;
    *out = Shared().record.allowExternalDrop;
    return S_OK;
}
HRESULT Controller::put_AllowExternalDrop(BOOL value) {
    Shared().record.allowExternalDrop = value;
    ++Shared().record.externalDropSets;
    return S_OK;
}
HRESULT Controller::get_IsVisible(BOOL* out) {
    if (!out) return E_POINTER;
    *out = Shared().record.visible;
    return S_OK;
}
HRESULT Controller::put_IsVisible(BOOL value) {
    Shared().record.visible = value;
    return S_OK;
}
HRESULT Controller::get_Bounds(RECT* out) {
    if (!out) return E_POINTER;
    *out = Shared().record.bounds;
    return S_OK;
}
// The record gets the full rectangle, position included; the bridged page learns only the new
// size.
HRESULT Controller::put_Bounds(RECT value) {
    Shared().record.bounds = value;
    ++Shared().record.boundsSets;
    BridgeBounds(webView, value);
    return S_OK;
}
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    ++Shared().record.focusMoves;
    Shared().record.focusReason = reason;
    return S_OK;
}
HRESULT Controller::get_ParentWindow(HWND* out) {
    if (!out) return E_POINTER;
    *out = parent;
    return S_OK;
}
HRESULT Controller::NotifyParentWindowPositionChanged() {
    ++Shared().record.positionNotifications;
    return S_OK;
}
// Every call is counted, so a test can see a double Close, but the shutdown itself happens once.
HRESULT Controller::Close() {
    ++Shared().record.closes;
    if (!closed) Shut();
    return S_OK;
}
void Controller::Shut() {
    // Set first, because releasing the handlers can run the program's code, and a Close coming
    // from there must not shut down a second time.
    closed = true;
    webView->Close();
    BridgeClose(webView);
}
HRESULT Controller::get_CoreWebView2(ICoreWebView2** out) {
    if (!out) return E_POINTER;
    webView->AddRef();
    *out = webView;
    return S_OK;
}

// Controller options.
HRESULT ControllerOptions::get_ProfileName(LPWSTR* out) { return ReturnString(profile, out); }
HRESULT ControllerOptions::put_ProfileName(LPCWSTR value) {
    profile = Copy(value);
    return S_OK;
}
HRESULT ControllerOptions::get_IsInPrivateModeEnabled(BOOL* out) {
    if (!out) return E_POINTER;
    *out = inPrivate;
    return S_OK;
}
// Takes effect only when the options are passed to CreateCoreWebView2ControllerWithOptions, which
// reads the value at that moment.
HRESULT ControllerOptions::put_IsInPrivateModeEnabled(BOOL value) {
    inPrivate = value;
    return S_OK;
}
void* ControllerOptions::Find(REFIID iid) {
    return IsEqualIID(iid, IID_ICoreWebView2ControllerOptions) ? static_cast<ICoreWebView2ControllerOptions*>(this)
                                                               : nullptr;
}

// Environment.
void* Environment::Find(REFIID iid) {
    if (IsEqualIID(iid, IID_ICoreWebView2Environment)) return static_cast<ICoreWebView2Environment*>(this);
    // With the offer off, the query fails as it does on a runtime without this interface, and the
    // program can create controllers only through the first one. It is checked at each query, so a
    // pointer already obtained stays usable.
    if (IsEqualIID(iid, IID_ICoreWebView2Environment10) && Shared().offerEnvironment10) {
        return static_cast<ICoreWebView2Environment10*>(this);
    }
    return nullptr;
}
// Both creation calls end here. The parent is noted even if the creation is then refused.
HRESULT Environment::StartController(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    Shared().record.parentWindow = parent;
    // Refusal fails the call itself and the handler is never invoked. In the failed mode the call
    // returns S_OK and the handler gets the error later.
    if (Shared().controllerMode == kStandInRefused) return E_FAIL;
    Schedule(new ControllerCompletion(this, parent, handler), Shared().controllerMode);
    return S_OK;
}
HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    // Counted before the handler is checked, so calls that fail are in the count as well.
    ++Shared().record.controllerCreations;
    return StartController(parent, handler);
}
HRESULT Environment::CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** out) {
    if (!out) return E_POINTER;
    *out = new ControllerOptions();
    return S_OK;
}
HRESULT Environment::CreateCoreWebView2ControllerWithOptions(
    HWND parent, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    ++Shared().record.controllerCreationsWithOptions;
    BOOL inPrivate = FALSE;
    // Without an options object the record says FALSE, which also wipes the value left by an
    // earlier creation.
    if (options) options->get_IsInPrivateModeEnabled(&inPrivate);
    Shared().record.inPrivate = inPrivate;
    return StartController(parent, handler);
}
// The caller owns the one reference of the new response and still has to release it after
// put_Response, which adds its own.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
    if (!out) return E_POINTER;
    *out = new Response(content, status, reason, headers);
    return S_OK;
}
HRESULT Environment::get_BrowserVersionString(LPWSTR* out) { return ReturnString(L"120.0.2210.91", out); }
HRESULT Environment::get_UserDataFolder(LPWSTR* out) { return ReturnString(userDataFolder, out); }

// Reads what the program put into its options object, as the runtime does at creation.
void ReadOptions(IUnknown* unknown) {
    // Runs under the shared lock that CreateEnvironment holds. Whatever the options object doesn't
    // supply leaves its field in the record as it was.
    StandInRecord& record = Shared().record;
    if (!unknown) return;
    ICoreWebView2EnvironmentOptions* options = nullptr;
    if (SUCCEEDED(unknown->QueryInterface(IID_ICoreWebView2EnvironmentOptions, reinterpret_cast<void**>(&options)))) {
        LPWSTR text = nullptr;
        // The getters return task memory that now belongs to this side, so each string is freed
        // once copied.
        if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text)) && text) {
            CopyInto(record.browserArguments, 128, text);
            CoTaskMemFree(text);
        }
        if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&text)) && text) {
            CopyInto(record.targetVersion, 64, text);
            CoTaskMemFree(text);
        }
        options->Release();
    }
    ICoreWebView2EnvironmentOptions4* schemes = nullptr;
    // The scheme list sits on a later options interface, which a program need not implement; the
    // fields read so far stay valid without it.
    if (FAILED(unknown->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(&schemes)))) {
        return;
    }
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    if (SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &list))) {
        record.schemeCount = count;
        for (UINT32 i = 0; i < count; ++i) {
            // Only the first registration is described in the record: with two schemes schemeCount
            // is 2 and schemeName is that of the first. The loop still visits all of them to
            // release each.
            if (i == 0) {
                LPWSTR name = nullptr;
                if (SUCCEEDED(list[i]->get_SchemeName(&name)) && name) {
                    CopyInto(record.schemeName, 32, name);
                    CoTaskMemFree(name);
                }
                list[i]->get_TreatAsSecure(&record.treatAsSecure);
                list[i]->get_HasAuthorityComponent(&record.hasAuthorityComponent);
                LPWSTR* origins = nullptr;
                UINT32 originCount = 0;
                if (SUCCEEDED(list[i]->GetAllowedOrigins(&originCount, &origins))) {
                    record.allowedOrigins = originCount;
                    // The strings and the array that holds them are separate allocations, and the
                    // array has to go last.
                    for (UINT32 j = 0; j < originCount; ++j) CoTaskMemFree(origins[j]);
                    CoTaskMemFree(origins);
                }
            }
            list[i]->Release();
        }
        CoTaskMemFree(list);
    }
    schemes->Release();
}

// Records the request first, so a creation that is then refused still shows its folder and options
// to the test. The handler gets its answer through the scheduled completion, not from here.
HRESULT CreateEnvironment(PCWSTR userDataFolder, IUnknown* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    {
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        ++Shared().record.environmentCreations;
        CopyInto(Shared().record.userDataFolder, MAX_PATH, userDataFolder);
        ReadOptions(options);
    }
    // Returns before an environment exists, so a refusal leaves no live object and never calls the
    // handler.
    if (Shared().environmentMode == kStandInRefused) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    auto* environment = new Environment();
    environment->userDataFolder = Copy(userDataFolder);
    // Connects before any controller can exist, so that the first BridgeOpen already has a socket
    // to send on. Later environments reuse the outcome of the first attempt.
    BridgeConnect();
    // The completion takes over the environment's only reference, which is why it is not released
    // here.
    Schedule(new EnvironmentCompletion(environment, handler), Shared().environmentMode);
    return S_OK;
}

} // namespace standin
