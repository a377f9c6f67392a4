// The test-only control surface of the stand-in WebView2 runtime (tests/webview2): what the
// program under test did to it, the objects still alive, and the page's side of the channel.
// Plain C types only: the stand-in and the tests are separate modules.
#pragma once

#include <windows.h>

extern "C" {

// How a creation completes: posted to the creating thread's queue as the runtime does,
// held until StandInCompleteHeld, or failed with E_FAIL. Refused makes the creation call
// itself fail.
enum StandInCompletion : int {
    kStandInPosted = 0,
    kStandInHeld = 1,
    kStandInFailed = 2,
    kStandInRefused = 3,
};

// Live objects of each kind made by the stand-in, and program handlers it still holds.
struct StandInLive {
    LONG environments;
    LONG controllerOptions;
    LONG controllers;
    LONG webViews;
    LONG settings;
    LONG requests;
    LONG requestArgs;
    LONG responses;
    LONG messageArgs;
    LONG programObjects; // program handlers and option objects the stand-in holds
};

// What the program asked for, since the last StandInReset.
struct StandInRecord {
    int environmentCreations;
    int controllerCreations;            // CreateCoreWebView2Controller
    int controllerCreationsWithOptions; // CreateCoreWebView2ControllerWithOptions
    BOOL inPrivate;                     // of the last controller options passed
    wchar_t userDataFolder[MAX_PATH];
    wchar_t browserArguments[128];
    wchar_t targetVersion[64];
    UINT32 schemeCount;
    wchar_t schemeName[32];
    BOOL treatAsSecure;
    BOOL hasAuthorityComponent;
    UINT32 allowedOrigins;
    HWND parentWindow;
    BOOL visible;
    RECT bounds;
    int boundsSets;
    int closes;
    int focusMoves;
    int focusReason;
    int positionNotifications;
    BOOL defaultContextMenus;
    BOOL statusBar;
    BOOL zoomControl;
    BOOL devTools;
    BOOL script;
    BOOL webMessages;
    BOOL scriptDialogs;
    BOOL hostObjects;
    BOOL errorPage;
    wchar_t filter[64];
    int filterContext;
    int filters;
    wchar_t navigated[128];
    int navigations;
    int messagesPosted;
    int navigationsCancelled; // navigations a NavigationStarting handler cancelled
    BOOL allowExternalDrop;   // the controller's setting (the runtime's default is TRUE)
    int externalDropSets;
};

// One response the program gave to a simulated request.
struct StandInResponse {
    BOOL made; // a response was set on the event arguments
    int status;
    wchar_t reason[64];
    wchar_t headers[256];
    int bodyLength; // the whole body's length; at most sizeof(body) bytes are copied
    BYTE body[262144];
};

__declspec(dllexport) void StandInReset();
__declspec(dllexport) void StandInSetCompletion(int environment, int controller);
// Whether QueryInterface for the tenth environment interface succeeds (default TRUE).
__declspec(dllexport) void StandInOfferEnvironment10(BOOL offer);
// Completes the oldest held creation; FALSE when none is held.
__declspec(dllexport) BOOL StandInCompleteHeld(HRESULT result);
__declspec(dllexport) void StandInGetLive(StandInLive* live);
__declspec(dllexport) void StandInGetRecord(StandInRecord* record);
// The index-th JSON message the program posted, copied into the buffer; its length, or -1.
__declspec(dllexport) int StandInPosted(int index, wchar_t* buffer, int capacity);
// A request of the page for uri, answered by the program's handlers, on the calling thread.
__declspec(dllexport) void StandInRequest(const wchar_t* uri, StandInResponse* response);
// A message from the page: a string, or (isString FALSE) some other JSON value.
__declspec(dllexport) void StandInSendMessage(const wchar_t* text, BOOL isString);
// The same from a document at `source` (the page's own is "app://ui/index.html").
__declspec(dllexport) void StandInSendMessageFrom(const wchar_t* text, BOOL isString, const wchar_t* source);
// The page starts navigating to uri (a link, a script, a redirect): the program's
// NavigationStarting handlers run; TRUE when none cancelled it (the page then shows uri).
__declspec(dllexport) BOOL StandInNavigateFromPage(const wchar_t* uri);
// The page asks for a new window for uri: the program's NewWindowRequested handlers run. TRUE
// when the runtime would open a window: a handler gave one, or none marked the request handled.
__declspec(dllexport) BOOL StandInRequestNewWindow(const wchar_t* uri);

} // extern "C"
