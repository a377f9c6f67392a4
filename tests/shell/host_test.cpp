// The web view host against the stand-in runtime: creation flags and settings, the resources
// under app://ui, creations abandoned half-way, and a teardown that releases every object.
#include "app/library/apps_store.h"
#include "app/library/data_folder.h"
#include "app/library/icon_cache.h"
#include "app/shell/popup_state.h"
#include "app/shell/ui_protocol.h"
#include "app/shell/web_host.h"
#include "app/webview2/webview2_interfaces.h"
#include "tests/app/library_test_support.h"
#include "tests/shell/shell_fakes.h"
#include "tests/shell/standin_client.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tarvex {
namespace {

using namespace test;

std::wstring scanWindowExe; // an executable with an icon
std::wstring iconlessFile;  // a DLL without one
std::wstring pageFolder;    // the source folder of the page's files

// Answers the message boxes of this process with OK and keeps their texts.
class MessageBoxWatcher {
public:
    MessageBoxWatcher() : thread([this] { Watch(); }) {}
    ~MessageBoxWatcher() {
        stop = true;
        thread.join();
    }
    std::vector<std::wstring> Texts() {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }

private:
    void Watch() {
        while (!stop) {
            HWND box = FindWindowW(L"#32770", L"Tarvex");
            if (box) {
                DWORD pid = 0;
                GetWindowThreadProcessId(box, &pid);
                if (pid == GetCurrentProcessId()) {
                    wchar_t text[256] = {};
                    GetDlgItemTextW(box, 0xFFFF, text, 256);
                    {
                        std::lock_guard<std::mutex> guard(lock);
                        texts.push_back(text);
                    }
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                    Sleep(100);
                }
            }
            Sleep(10);
        }
    }
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::wstring> texts;
    std::thread thread;
};

std::string ReadPageFile(const wchar_t* name) { return test::ReadFile(pageFolder + L"\\" + name); }

class HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"tarvex.HostTest";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"Tarvex", WS_POPUP, 0, 0, 340, 420,
                                 nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        ASSERT_NE(StandInModule(), nullptr) << "stand-in runtime not loaded";
        test::ResetShell();
        Popup().window = window;
        ResetStandIn();
        data = std::make_unique<test::ScopedDataFolder>();
    }
    void TearDown() override {
        TearDownWebView();
        PumpBriefly();
        while (CompleteHeld(E_ABORT)) {
        }
        data.reset();
        test::ResetShell();
    }
    // Opens the popup's web view and waits for the controller.
    void Open() {
        Popup().popupWanted = true;
        CreateWebView();
        ASSERT_TRUE(PumpUntil([] { return HasWebViewController(); }));
    }
    static HWND window;
    std::unique_ptr<test::ScopedDataFolder> data;
};
HWND HostTest::window = nullptr;

TEST_F(HostTest, CreatesAnInPrivateControllerWithTheSchemeAndSettings) {
    Open();
    const StandInRecord r = Record();
    EXPECT_EQ(r.environmentCreations, 1);
    EXPECT_EQ(std::wstring(r.userDataFolder), DataFolder() + L"\\webview");
    EXPECT_STRNE(Narrow(r.targetVersion).c_str(), "") << "the options' default target version";
    EXPECT_STREQ(Narrow(r.browserArguments).c_str(), "");
    EXPECT_EQ(r.schemeCount, 1u);
    EXPECT_STREQ(Narrow(r.schemeName).c_str(), "app");
    EXPECT_TRUE(r.treatAsSecure);
    EXPECT_TRUE(r.hasAuthorityComponent);
    EXPECT_EQ(r.allowedOrigins, 0u);
    EXPECT_EQ(r.controllerCreationsWithOptions, 1);
    EXPECT_EQ(r.controllerCreations, 0);
    EXPECT_TRUE(r.inPrivate);
    EXPECT_EQ(r.parentWindow, window);
    EXPECT_TRUE(r.visible);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&r.bounds, &client));
    // Turned off; the rest keep the runtime's defaults.
    EXPECT_FALSE(r.defaultContextMenus);
    EXPECT_FALSE(r.statusBar);
    EXPECT_FALSE(r.zoomControl);
    EXPECT_FALSE(r.devTools);
    EXPECT_TRUE(r.script);
    EXPECT_TRUE(r.webMessages);
    EXPECT_TRUE(r.scriptDialogs);
    EXPECT_TRUE(r.hostObjects);
    EXPECT_TRUE(r.errorPage);
    EXPECT_EQ(r.filters, 1);
    EXPECT_STREQ(Narrow(r.filter).c_str(), "app://ui/*");
    EXPECT_EQ(r.filterContext, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    EXPECT_EQ(r.navigations, 1);
    EXPECT_STREQ(Narrow(r.navigated).c_str(), "app://ui/index.html");
    EXPECT_FALSE(Popup().creationInProgress);
}

TEST_F(HostTest, WithoutTheTenthEnvironmentThePlainControllerIsUsed) {
    OfferEnvironment10(false);
    Open();
    const StandInRecord r = Record();
    EXPECT_EQ(r.controllerCreations, 1);
    EXPECT_EQ(r.controllerCreationsWithOptions, 0);
    EXPECT_STREQ(Narrow(r.navigated).c_str(), "app://ui/index.html");
}

TEST_F(HostTest, ServesThePageFilesExactly) {
    Open();
    struct Case {
        const wchar_t* uri;
        const wchar_t* file; // null: 404
        const wchar_t* headers;
    };
    const Case cases[] = {
        {L"app://ui/index.html", L"index.html", L"Content-Type: text/html; charset=utf-8"},
        {L"app://ui/app.css", L"app.css", L"Content-Type: text/css; charset=utf-8"},
        {L"app://ui/app.js", L"app.js", L"Content-Type: text/javascript; charset=utf-8"},
        {L"app://ui/index.html?reload=1#top", L"index.html", L"Content-Type: text/html; charset=utf-8"},
        {L"app://ui/app.js#x?y", L"app.js", L"Content-Type: text/javascript; charset=utf-8"},
        {L"app://ui/app.css?", L"app.css", L"Content-Type: text/css; charset=utf-8"},
        {L"app://ui/INDEX.html", nullptr, nullptr},
        {L"app://ui/Index.HTML", nullptr, nullptr},
        {L"app://ui/", nullptr, nullptr},
        {L"app://ui/?index.html", nullptr, nullptr},
        {L"app://ui/index.htm", nullptr, nullptr},
        {L"app://ui/index.html/", nullptr, nullptr},
        {L"app://ui/./index.html", nullptr, nullptr},
        {L"app://ui/ui/index.html", nullptr, nullptr},
        {L"app://ui/app.json", nullptr, nullptr},
        {L"app://ui/favicon.ico", nullptr, nullptr},
        {L"app://ui/icon/", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto response = Request(c.uri);
        ASSERT_TRUE(response->made) << Narrow(c.uri);
        if (c.file) {
            EXPECT_EQ(response->status, 200) << Narrow(c.uri);
            EXPECT_STREQ(Narrow(response->reason).c_str(), "OK");
            EXPECT_STREQ(Narrow(response->headers).c_str(), Narrow(c.headers).c_str()) << Narrow(c.uri);
            const std::string expected = ReadPageFile(c.file);
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(response->body), response->bodyLength), expected)
                << Narrow(c.uri);
        } else {
            EXPECT_EQ(response->status, 404) << Narrow(c.uri);
            EXPECT_STREQ(Narrow(response->reason).c_str(), "Not Found") << Narrow(c.uri);
            EXPECT_STREQ(Narrow(response->headers).c_str(), "") << Narrow(c.uri);
            EXPECT_EQ(response->bodyLength, 0) << Narrow(c.uri);
        }
    }
    EXPECT_EQ(Live().responses, 0) << "every response released";
}

TEST_F(HostTest, ServesIconsOfKnownGamesOnly) {
    {
        std::lock_guard<std::mutex> lock(appsMutex);
        AppEntry game;
        game.exe = scanWindowExe;
        AppsList().push_back(game);
        AppEntry iconless;
        iconless.exe = iconlessFile;
        AppsList().push_back(iconless);
    }
    Open();
    const std::wstring key = IconKey(scanWindowExe);
    const std::wstring iconlessKey = IconKey(iconlessFile);
    ASSERT_FALSE(key.empty());
    ASSERT_FALSE(iconlessKey.empty());
    const std::wstring unknownKey = L"0123456789abcdef-01234567";
    const std::string signature = "\x89PNG\r\n\x1a\n";
    struct Case {
        std::wstring uri;
        bool served;
    };
    const Case cases[] = {
        {L"app://ui/icon/" + key + L".png", true},
        {L"app://ui/icon/" + key + L".png?v=2#f", true},
        {L"app://ui/icon/" + key + L".png", true}, // from the cache file now
        {L"app://ui/icon/.png", false},
        {L"app://ui/icon/a.png", false},
        {L"app://ui/icon/" + key + L".PNG", false},
        {L"app://ui/icon/" + key, false},
        {L"app://ui/ICON/" + key + L".png", false},
        {L"app://ui/icon/" + unknownKey + L".png", false},
        {L"app://ui/icon/" + iconlessKey + L".png", false},
        {L"app://ui/icon/" + iconlessKey + L".png", false}, // the marker now
        {L"app://ui/icon/..%5C..%5Capps.png", false},
        {L"app://ui/icon/../../apps.tsv.png", false},
        {L"app://ui/icon/ABCDEF.png", false},
    };
    for (const Case& c : cases) {
        const auto response = Request(c.uri);
        ASSERT_TRUE(response->made) << Narrow(c.uri);
        if (c.served) {
            EXPECT_EQ(response->status, 200) << Narrow(c.uri);
            EXPECT_STREQ(Narrow(response->headers).c_str(),
                         "Content-Type: image/png\r\nCache-Control: max-age=31536000, immutable");
            ASSERT_GT(response->bodyLength, 8) << Narrow(c.uri);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(response->body), 8), signature);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(response->body), response->bodyLength),
                      test::ReadFile(IconFolder() + L"\\" + key + L".png"));
        } else {
            EXPECT_EQ(response->status, 404) << Narrow(c.uri);
            EXPECT_EQ(response->bodyLength, 0) << Narrow(c.uri);
        }
    }
}

TEST_F(HostTest, PageMessagesReachTheProtocolAndAnswersThePage) {
    Open();
    PostJsonToPage(L"{\"type\":\"early\"}");
    EXPECT_TRUE(Posted().empty()) << "nothing before the page is ready";
    SendMessageFromPage(L"\"ready\"", false); // a JSON string value, not a string message
    SendMessageFromPage(L"{\"verb\":\"ready\"}", false);
    EXPECT_FALSE(Popup().pageReady);
    EXPECT_TRUE(Posted().empty());
    SendMessageFromPage(L"ready", true);
    EXPECT_TRUE(Popup().pageReady);
    const std::vector<std::wstring> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], L"{\"type\":\"apps\",\"autostart\":false,\"apps\":[],\"build\":7}");
    SendMessageFromPage(L"shown", true);
    EXPECT_EQ(test::Shell().showCalls, 1);
    EXPECT_EQ(Live().messageArgs, 0);
}

// The view never leaves the program's page, opens no window, and takes commands only from its
// own page; external drops are switched off.
TEST_F(HostTest, ThePageStaysOnItsOwnOriginAndTakesCommandsOnlyFromIt) {
    Open();
    StandInRecord r = Record();
    EXPECT_EQ(r.navigations, 1) << "the program's own page was cancelled";
    EXPECT_EQ(r.navigationsCancelled, 0);
    EXPECT_FALSE(r.allowExternalDrop);
    EXPECT_EQ(r.externalDropSets, 1);
    const struct {
        const wchar_t* uri;
        bool allowed;
    } navigations[] = {
        {L"app://ui/index.html", true},
        {L"app://ui/index.html?view=settings#top", true},
        {L"https://example.com/", false},
        {L"http://app-ui.invalid/", false},
        {L"file:///C:/Windows/win.ini", false},
        {L"app://ui.example.com/index.html", false},
        {L"app://uiother/", false},
        {L"about:blank", false},
        {L"javascript:alert(1)", false},
        {L"", false},
    };
    for (const auto& n : navigations) {
        SCOPED_TRACE(Narrow(n.uri));
        EXPECT_EQ(NavigateFromPage(n.uri), n.allowed);
    }
    for (const wchar_t* uri : {L"https://example.com/", L"app://ui/index.html", L""}) {
        SCOPED_TRACE(Narrow(uri));
        EXPECT_FALSE(RequestNewWindow(uri)) << "a window would open";
    }
    SendMessageFrom(L"https://example.com/", L"ready");
    SendMessageFrom(L"app://ui.example.com/index.html", L"ready");
    SendMessageFrom(L"", L"ready");
    EXPECT_FALSE(Popup().pageReady) << "a command from another document was taken";
    EXPECT_TRUE(Posted().empty());
    SendMessageFrom(L"app://ui/index.html", L"ready");
    EXPECT_TRUE(Popup().pageReady);
    EXPECT_EQ(Live().messageArgs, 0);
}

TEST_F(HostTest, ResizeAndFocusReachTheController) {
    ResizeWebView();
    FocusWebView();
    EXPECT_EQ(Record().boundsSets, 0) << "no controller yet";
    Open();
    SetWindowPos(window, nullptr, 0, 0, 340, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ResizeWebView();
    StandInRecord r = Record();
    EXPECT_EQ(r.bounds.right - r.bounds.left, 340);
    EXPECT_EQ(r.bounds.bottom - r.bounds.top, 300);
    FocusWebView();
    r = Record();
    EXPECT_EQ(r.positionNotifications, 1);
    EXPECT_EQ(r.focusMoves, 1);
    EXPECT_EQ(r.focusReason, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    SetWindowPos(window, nullptr, 0, 0, 340, 420, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(HostTest, TeardownReleasesEveryObject) {
    Open();
    SendMessageFromPage(L"ready", true);
    Request(L"app://ui/index.html");
    Request(L"app://ui/nothing");
    EXPECT_GT(Live().programObjects, 0) << "the handlers are held while the view lives";
    TearDownWebView();
    EXPECT_FALSE(Popup().pageReady);
    EXPECT_FALSE(HasWebViewController());
    EXPECT_EQ(Record().closes, 1);
    ExpectNothingLive("after the teardown");
    // A second teardown finds nothing to release.
    TearDownWebView();
    EXPECT_EQ(Record().closes, 1);
    // And the next opening builds everything anew.
    Open();
    EXPECT_EQ(Record().environmentCreations, 2);
    TearDownWebView();
    ExpectNothingLive("after the second teardown");
}

TEST_F(HostTest, CreationStaysInProgressUntilTheControllerArrives) {
    SetCompletion(kStandInHeld, kStandInHeld);
    Popup().popupWanted = true;
    CreateWebView();
    EXPECT_TRUE(Popup().creationInProgress);
    ASSERT_TRUE(CompleteHeld(S_OK)); // the environment
    EXPECT_TRUE(Popup().creationInProgress);
    EXPECT_EQ(Record().controllerCreationsWithOptions, 1);
    ASSERT_TRUE(CompleteHeld(S_OK)); // the controller
    EXPECT_FALSE(Popup().creationInProgress);
    EXPECT_TRUE(HasWebViewController());
    EXPECT_FALSE(CompleteHeld(S_OK)) << "one creation only";
}

TEST_F(HostTest, ClosingWhileTheEnvironmentIsCreatedReleasesWhatArrives) {
    SetCompletion(kStandInHeld, kStandInPosted);
    Popup().popupWanted = true;
    CreateWebView();
    Popup().popupWanted = false; // HidePopup
    TearDownWebView();
    ASSERT_TRUE(CompleteHeld(S_OK));
    PumpBriefly();
    EXPECT_FALSE(Popup().creationInProgress);
    EXPECT_EQ(Record().controllerCreations + Record().controllerCreationsWithOptions, 0);
    EXPECT_FALSE(HasWebViewController());
    ExpectNothingLive("after the dropped environment");
}

TEST_F(HostTest, ClosingWhileTheControllerIsCreatedReleasesWhatArrives) {
    SetCompletion(kStandInPosted, kStandInHeld);
    Popup().popupWanted = true;
    CreateWebView();
    ASSERT_TRUE(PumpUntil([] { return Record().controllerCreationsWithOptions == 1; }));
    Popup().popupWanted = false;
    TearDownWebView();
    ASSERT_TRUE(CompleteHeld(S_OK));
    PumpBriefly();
    EXPECT_FALSE(Popup().creationInProgress);
    EXPECT_FALSE(HasWebViewController());
    EXPECT_EQ(Record().closes, 1) << "the late controller is closed";
    EXPECT_EQ(Record().navigations, 0);
    ExpectNothingLive("after the dropped controller");
}

TEST_F(HostTest, ReopeningBeforeTheControllerArrivesKeepsAWorkingView) {
    SetCompletion(kStandInPosted, kStandInHeld);
    Popup().popupWanted = true;
    CreateWebView();
    ASSERT_TRUE(PumpUntil([] { return Record().controllerCreationsWithOptions == 1; }));
    Popup().popupWanted = false;
    TearDownWebView();
    // Opened again: the creation under way is still awaited, not started anew.
    Popup().popupWanted = true;
    ASSERT_TRUE(CompleteHeld(S_OK));
    EXPECT_TRUE(HasWebViewController());
    const auto response = Request(L"app://ui/index.html");
    ASSERT_TRUE(response->made);
    EXPECT_EQ(response->status, 200) << "served by the controller's own environment";
    TearDownWebView();
    ExpectNothingLive("after the teardown");
}

TEST_F(HostTest, RuntimeFailuresAreReportedAndLeaveNothing) {
    struct Case {
        const char* label;
        int environment;
        int controller;
        const wchar_t* box; // null: no message box
    };
    const Case cases[] = {
        {"refused at once", kStandInRefused, kStandInPosted, L"Microsoft Edge WebView2 Runtime is not installed."},
        {"environment failed", kStandInFailed, kStandInPosted, L"Microsoft Edge WebView2 Runtime is not available."},
        {"controller failed", kStandInPosted, kStandInFailed, nullptr},
        // No completion will come: the creation must not stay in progress for ever.
        {"controller refused at once", kStandInPosted, kStandInRefused, nullptr},
    };
    for (const Case& c : cases) {
        MessageBoxWatcher watcher;
        SetCompletion(c.environment, c.controller);
        Popup().popupWanted = true;
        CreateWebView();
        ASSERT_TRUE(PumpUntil([] { return !Popup().creationInProgress; })) << c.label;
        PumpBriefly();
        EXPECT_FALSE(HasWebViewController()) << c.label;
        ExpectNothingLive(c.label);
        const std::vector<std::wstring> boxes = watcher.Texts();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u) << c.label;
            EXPECT_EQ(boxes[0], c.box) << c.label;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.label;
        }
    }
    // The next opening tries again.
    SetCompletion(kStandInPosted, kStandInPosted);
    Open();
}

} // namespace
} // namespace tarvex

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 5) {
        fprintf(stderr, "usage: host-test <stand-in dll> <exe with icon> <dll without icon> <page folder>\n");
        return 2;
    }
    tarvex::test::standInLibrary = tarvex::test::WindowsPathFromArgument(argv[1]);
    tarvex::scanWindowExe = tarvex::test::WindowsPathFromArgument(argv[2]);
    tarvex::iconlessFile = tarvex::test::WindowsPathFromArgument(argv[3]);
    tarvex::pageFolder = tarvex::test::WindowsPathFromArgument(argv[4]);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
