// The popup window and its tray icon, driven through the real window procedure with the web
// host replaced by a recorder, the notification area recorded and a simulated tick clock.
#include "fake_web_host.h"
#include "shell_test_support.h"

#include "app/shell/popup_placement.h"
#include "app/shell/popup_state.h"
#include "app/shell/popup_window.h"
#include "app/shell/shell_platform.h"
#include "app/shell/tray_icon.h"
#include "app/window_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace tarvex {
namespace {

using testing::NotifyCalls;
using testing::WebHost;

// Moves only when a test changes it, so the 400 ms rule can be checked to the millisecond without
// waiting. It starts far enough above 0 that a first click is not taken for one just after a hide.
uint64_t simulatedTick = 100000;
uint64_t SimulatedTick() {
    return simulatedTick;
}

// What the tray menu showed, and the command the "user" picks.
struct MenuItem {
    UINT id;
    bool separator;
    std::wstring text;
};
std::vector<MenuItem> menuItems;
// 0 means that the menu was closed without a choice.
UINT menuChoice = 0;
int menuShown = 0;

// Takes the place of the call that shows the menu. It reads the items from the real menu handle
// and returns at once, so no modal menu loop waits for a user.
UINT RecordMenu(HMENU menu, POINT, HWND) {
    ++menuShown;
    menuItems.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[64] = {};
        // A fresh structure for each item, because GetMenuItemInfoW writes the length of the text
        // back into cch, which would shrink the buffer size for the next one.
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 64;
        GetMenuItemInfoW(menu, i, TRUE, &info);
        menuItems.push_back({info.wID, (info.fType & MFT_SEPARATOR) != 0, text});
    }
    return menuChoice;
}

// The composition attributes the window code set: attribute, value (both 4 bytes wide).
std::vector<std::pair<DWORD, DWORD>> windowAttributes;
HRESULT WINAPI RecordWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
    DWORD word = 0;
    memcpy(&word, value, size < sizeof(word) ? size : sizeof(word));
    // A value that is not 4 bytes wide is noted as 0xFFFFFFFF, so passing the wrong size fails the
    // comparison even when the first bytes look right.
    windowAttributes.push_back({attribute, size == sizeof(DWORD) ? word : 0xFFFFFFFFu});
    return S_OK;
}

bool quitSeen = false;

// Empties the queue of this thread. A WM_QUIT is remembered and does not end the loop, so the
// messages behind it are still dispatched.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitSeen = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Dispatches messages for the given real time, or until the condition holds.
template <typename Condition> bool PumpUntil(DWORD ms, Condition done) {
    // Uses the real clock, not the simulated one, because window timers run in real time.
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        Pump();
        if (done())
            return true;
        // Sleeps until a message arrives, but for 10 ms at most, so the condition is also looked
        // at again when the queue stays empty.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    // One last round after the deadline, so that a message which arrived during the final wait
    // still counts.
    Pump();
    return done();
}

// A WM_QUIT was posted since the test began (the message loop would end).
bool QuitPosted() {
    MSG message;
    // Pump may have taken the WM_QUIT out of the queue already, so the flag is the answer and this
    // look only adds to it. It dispatches nothing.
    if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        quitSeen = true;
    return quitSeen;
}

// The recorder keeps one bool for each request to send the apps. This counts those whose force
// flag equals the argument.
int SentAppsCount(bool force) {
    int count = 0;
    for (bool f : WebHost().sendApps)
        count += f == force;
    return count;
}

// Gives each test a newly created popup window with the recorders in place and their records
// empty. The tests call the popup functions or send messages to the window, then read the
// recorders.
class PopupWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = Platform();
        // The replacements must be in place before the window is created, because the creation
        // already adds the tray icon and sets the composition attributes.
        Platform().notifyIcon = testing::RecordNotifyIcon;
        Platform().trackMenu = RecordMenu;
        Platform().tickMs = SimulatedTick;
        Platform().setWindowAttribute = RecordWindowAttribute;
        windowAttributes.clear();
        NotifyCalls().clear();
        WebHost() = {};
        menuItems.clear();
        menuShown = 0;
        menuChoice = 0;
        // Cleared before the creation and not after it, so that what the creation stores in the
        // state is kept.
        Popup() = PopupState{};
        quitSeen = false;
        // A window class outlives its windows, so the one from the previous test is removed here.
        // In the first test there is none, the call fails and the result does not matter.
        UnregisterClassW(kPopupClassName, GetModuleHandleW(nullptr));
        window = CreatePopupWindow(GetModuleHandleW(nullptr));
        ASSERT_NE(window, nullptr);
        Pump();
    }
    void TearDown() override {
        // Some tests destroy the window themselves. Where it still exists it goes before the
        // platform table is restored, so the removal of its icon reaches the recorder and not the
        // real notification area.
        if (IsWindow(window))
            DestroyWindow(window);
        Pump();
        // Takes a left-over WM_QUIT out of the queue, which would otherwise be seen by the next
        // test on this thread.
        QuitPosted();
        Platform() = saved;
    }

    // Shown as the page's "shown" would show it.
    void Show() {
        Popup().popupWanted = true;
        ShowPopup();
        ASSERT_TRUE(IsWindowVisible(window));
    }

    // Copies of the recorded calls with this message, in the order they were made. They stay valid
    // when the record is cleared.
    std::vector<testing::NotifyCall> Calls(DWORD message) {
        std::vector<testing::NotifyCall> result;
        for (const auto& call : NotifyCalls())
            if (call.message == message)
                result.push_back(call);
        return result;
    }

    ShellPlatform saved{};
    HWND window = nullptr;
};

// The dpi that the run was set up with, taken from the environment, or 96 when the variable is not
// set.
UINT ExpectedDpi() {
    const char* text = std::getenv("TARVEX_EXPECTED_DPI");
    return text ? static_cast<UINT>(std::atoi(text)) : 96;
}

TEST_F(PopupWindowTest, ClassAndWindowAreTheTrayPopup) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kPopupClassName, &windowClass));
    EXPECT_EQ(windowClass.style, 0u);
    EXPECT_EQ(windowClass.cbClsExtra, 0);
    EXPECT_EQ(windowClass.cbWndExtra, 0);
    EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(windowClass.lpszMenuName, nullptr);
    LOGBRUSH brush = {};
    // GetObjectW returns the number of bytes it wrote, so this also proves that the handle is a
    // real brush and not a system colour index.
    ASSERT_EQ(GetObjectW(windowClass.hbrBackground, sizeof(brush), &brush), static_cast<int>(sizeof(brush)));
    EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(brush.lbColor, RGB(21, 23, 28));
    for (const auto& [icon, metric] :
         {std::pair{windowClass.hIcon, SM_CXICON}, std::pair{windowClass.hIconSm, SM_CXSMICON}}) {
        // GetIconInfo hands out new copies of the two bitmaps, which the caller has to delete. The
        // loops over icons in this file do the same.
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << metric;
        BITMAP bitmap = {};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(metric));
        EXPECT_EQ(bitmap.bmBitsPixel, 32);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }

    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // Layered is needed for the alpha of the fades, and a tool window stays out of the taskbar and
    // the Alt+Tab list.
    EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_EQ(exStyle & (WS_EX_APPWINDOW | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE), 0);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    // WS_VISIBLE is among the forbidden bits: creating the popup must not show it.
    EXPECT_EQ(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_VISIBLE), 0);
    EXPECT_EQ(GetParent(window), nullptr);
    EXPECT_EQ(GetMenu(window), nullptr);
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_STREQ(title, L"Tarvex");

    // Created at the system dpi, before it ever sees a monitor.
    const UINT dpi = ExpectedDpi();
    // Stops here on a mismatch, since the sizes below are worked out from this dpi. At 144 dpi the
    // window is 510 x 180, at 96 dpi 340 x 120.
    ASSERT_EQ(GetDpiForSystem(), dpi) << "the Wine prefix does not run at the dpi this test was given";
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, MulDiv(340, static_cast<int>(dpi), 96));
    EXPECT_EQ(rect.bottom - rect.top, MulDiv(120, static_cast<int>(dpi), 96));
    std::printf("popup created at %u dpi: %ld x %ld\n", dpi, rect.right - rect.left, rect.bottom - rect.top);

    // Starts at a value other than the expected 0, so an alpha that was never written cannot pass.
    BYTE alpha = 99;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(flags & LWA_ALPHA, static_cast<DWORD>(LWA_ALPHA));
    EXPECT_EQ(alpha, 0);

    // Rounded corners and the page's border colour, #2e323c.
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, 2 /* DWMWCP_ROUND */},
        {34 /* DWMWA_BORDER_COLOR */, RGB(46, 50, 60)}};
    // Comparing the whole list also checks the order and that no other attribute was set during
    // the creation.
    EXPECT_EQ(windowAttributes, expected);
}

TEST_F(PopupWindowTest, TrayRecordIsAddedWithVersion4AndReaddedWhenTheTaskbarReturns) {
    // Both calls come from the creation in SetUp. The version can only be set on an icon that
    // exists, so the add comes first.
    ASSERT_EQ(NotifyCalls().size(), 2u);
    EXPECT_EQ(NotifyCalls()[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(NotifyCalls()[1].message, static_cast<DWORD>(NIM_SETVERSION));
    for (const auto& call : NotifyCalls()) {
        const NOTIFYICONDATAW& data = call.data;
        // 976 bytes is the full structure in a 64-bit program, up to and including hBalloonIcon.
        EXPECT_EQ(data.cbSize, 976u);
        EXPECT_EQ(data.hWnd, window);
        EXPECT_EQ(data.uID, 1u);
        // With version 4 the shell leaves out the standard tooltip unless NIF_SHOWTIP is given
        // too.
        EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
        EXPECT_EQ(data.uCallbackMessage, MSG_TRAY);
        EXPECT_STREQ(data.szTip, L"Tarvex");
        EXPECT_EQ(data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(data.hIcon, &info));
        BITMAP bitmap = {};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }

    NotifyCalls().clear();
    // The shell broadcasts this registered message when it has created the taskbar anew. The icons
    // added before are gone then, so each program has to add its own again.
    SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_EQ(NotifyCalls().size(), 1u);
    EXPECT_EQ(NotifyCalls()[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(NotifyCalls()[0].data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));

    // Another registered message of the default branch re-adds nothing.
    NotifyCalls().clear();
    SendMessageW(window, RegisterWindowMessageW(L"tarvex-test-other"), 0, 0);
    EXPECT_TRUE(NotifyCalls().empty());

    // Destroying the window must also take the icon away, or it would stay in the tray without an
    // owner.
    DestroyWindow(window);
    ASSERT_EQ(NotifyCalls().size(), 1u);
    EXPECT_EQ(NotifyCalls()[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_TRUE(QuitPosted()) << "destroying the window must end the message loop";
}

TEST_F(PopupWindowTest, NewGameBalloonNamesTheGameAndFreesItsText) {
    NotifyCalls().clear();
    const std::wstring longName(300, L'x');
    for (const std::wstring& name : {std::wstring(L"Road Racer"), longName}) {
        NotifyCalls().clear();
        ASSERT_TRUE(PostStringMessage<MSG_NEW_GAME>(window, name));
        Pump();
        const auto balloons = Calls(NIM_MODIFY);
        ASSERT_EQ(balloons.size(), 1u);
        const NOTIFYICONDATAW& data = balloons[0].data;
        EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_INFO));
        EXPECT_EQ(data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO | NIIF_RESPECT_QUIET_TIME));
        EXPECT_EQ(data.uID, 1u);
        EXPECT_EQ(data.hWnd, window);
        EXPECT_STREQ(data.szInfoTitle, L"Tarvex: new game found");
        const std::wstring expected = (name + L" - open Tarvex to boost it").substr(0, 255);
        EXPECT_EQ(std::wstring(data.szInfo), expected);
    }
}

// The flag must outlast a hide that hides nothing, and is used up by the first one that takes a
// visible popup away.
TEST_F(PopupWindowTest, FirstRunBalloonAtTheFirstRealHideOnly) {
    Popup().firstRun = true;
    HidePopup(); // not visible: nothing is hidden, so no balloon yet
    EXPECT_TRUE(Calls(NIM_MODIFY).empty());
    EXPECT_TRUE(Popup().firstRun);

    Show();
    HidePopup();
    EXPECT_FALSE(IsWindowVisible(window));
    auto balloons = Calls(NIM_MODIFY);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].data.uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(balloons[0].data.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    EXPECT_STREQ(balloons[0].data.szInfoTitle, L"Tarvex is running in the tray");
    EXPECT_STREQ(balloons[0].data.szInfo, L"Click the Tarvex icon by the clock to open it anytime.");
    EXPECT_FALSE(Popup().firstRun);

    Show();
    HidePopup();
    // The record is not cleared in between, so the count of 1 is the balloon of the first hide.
    EXPECT_EQ(Calls(NIM_MODIFY).size(), 1u) << "the first-run balloon shows once";
}

TEST_F(PopupWindowTest, LaterRunsNeverShowTheFirstRunBalloon) {
    Show();
    HidePopup();
    EXPECT_TRUE(Calls(NIM_MODIFY).empty());
}

TEST_F(PopupWindowTest, TrayMenuOffersOpenAndExit) {
    const struct {
        UINT choice;
        bool opens;
        bool exits;
    } cases[] = {{0, false, false}, {kMenuOpen, true, false}, {kMenuExit, false, true}};
    // Exit has to be the last case, because it destroys the window that the others send their
    // messages to.
    for (const auto& c : cases) {
        Popup().popupWanted = false;
        WebHost().createWebView = 0;
        menuChoice = c.choice;
        // A right click and a context menu request must open the same menu, so both are used among
        // the cases.
        const UINT event = c.choice == kMenuOpen ? WM_CONTEXTMENU : WM_RBUTTONUP;
        // The tray event travels in the low word of lParam. SendMessageW returns after the handler
        // has finished, so the menu has been recorded and the choice acted on by the next line.
        SendMessageW(window, MSG_TRAY, 0, MAKELPARAM(event, 0));
        ASSERT_EQ(menuShown, 1) << c.choice;
        // Set back for each case, so that the check above means exactly one menu for one event.
        menuShown = 0;
        ASSERT_EQ(menuItems.size(), 3u);
        EXPECT_EQ(menuItems[0].id, kMenuOpen);
        EXPECT_EQ(menuItems[0].text, L"Open");
        EXPECT_TRUE(menuItems[1].separator);
        EXPECT_EQ(menuItems[2].id, kMenuExit);
        EXPECT_EQ(menuItems[2].text, L"Exit");
        EXPECT_EQ(Popup().popupWanted, c.opens) << c.choice;
        EXPECT_EQ(WebHost().createWebView, c.opens ? 1 : 0) << c.choice;
        EXPECT_EQ(!IsWindow(window), c.exits) << c.choice;
    }
    EXPECT_TRUE(QuitPosted());
}

// Pressing the mouse on the icon takes the focus away and hides the popup, and the release follows
// a moment later. Without the rule that release would open the popup again. Each round hides at
// tick 100000 and then releases after the given time, for example at 100400 (ignored) and 100401
// (opens).
TEST_F(PopupWindowTest, ClickWithin400MsOfTheHideIsTheHidingClick) {
    const struct {
        uint64_t releaseAfterHide;
        bool opens;
    } cases[] = {{150, false}, {400, false}, {401, true}, {3000, true}};
    for (const auto& c : cases) {
        simulatedTick = 100000;
        Show();
        // The press deactivated the popup... here the click itself hides the visible popup.
        SendMessageW(window, MSG_TRAY, 0, MAKELPARAM(WM_LBUTTONUP, 0));
        ASSERT_FALSE(IsWindowVisible(window));
        EXPECT_EQ(Popup().lastHideTime, 100000u);
        // Set back after the hiding click, so only the second release is counted.
        WebHost().createWebView = 0;
        simulatedTick += c.releaseAfterHide;
        SendMessageW(window, MSG_TRAY, 0, MAKELPARAM(WM_LBUTTONUP, 0));
        EXPECT_EQ(Popup().popupWanted, c.opens) << c.releaseAfterHide;
        EXPECT_EQ(WebHost().createWebView, c.opens ? 1 : 0) << c.releaseAfterHide;
        // In the rounds that open, the popup is wanted but not yet visible, as the recorder loads
        // no page. This hide withdraws the wish before the next round and before the checks below.
        HidePopup();
    }
    // Other tray events do nothing.
    for (UINT event : {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK, NIN_SELECT}) {
        // For one left click the shell can send several of these beside the button release. Acting
        // on them as well would handle the same click twice.
        SendMessageW(window, MSG_TRAY, 0, MAKELPARAM(event, 0));
        EXPECT_FALSE(Popup().popupWanted) << event;
        EXPECT_EQ(menuShown, 0);
    }
    // A balloon click, or a second instance, opens it.
    SendMessageW(window, MSG_TRAY, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 0));
    EXPECT_TRUE(Popup().popupWanted);
}

// The recorder only counts the request for a web view and no page ever reports itself, so the
// timer is the one thing left that can show the popup.
TEST_F(PopupWindowTest, WithoutThePageTheTimerShowsThePopupAfter1500Ms) {
    const ULONGLONG start = GetTickCount64();
    OpenPopup();
    EXPECT_EQ(WebHost().createWebView, 1);
    EXPECT_FALSE(IsWindowVisible(window));
    // A second request while the creation runs starts no second one.
    Popup().creationInProgress = true;
    OpenPopup();
    EXPECT_EQ(WebHost().createWebView, 1);
    // The limit of 4 seconds leaves ample room above the 1500 ms on a slow machine and still ends
    // a test whose timer never fires.
    ASSERT_TRUE(PumpUntil(4000, [&] { return IsWindowVisible(window) != FALSE; }));
    const ULONGLONG elapsed = GetTickCount64() - start;
    // A little under 1500, because the tick count advances in steps of several milliseconds and
    // the timer need not agree with it exactly.
    EXPECT_GE(elapsed, 1400u);
    BYTE alpha = 0;
    GetLayeredWindowAttributes(window, nullptr, &alpha, nullptr);
    // PumpUntil looks at the window between dispatches, so the handler that showed it has returned
    // and the fade must have reached full alpha.
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(Popup().currentAlpha, 255);
    std::printf("shown by the timer after %llu ms\n", elapsed);
}

TEST_F(PopupWindowTest, LoadedPageIsShownAtOnceWithFreshApps) {
    // These two values make up a loaded page: the page has reported itself and its controller
    // exists. OpenPopup then has nothing to create or wait for.
    Popup().pageReady = true;
    WebHost().controllerExists = true;
    OpenPopup();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(WebHost().createWebView, 0);
    EXPECT_EQ(SentAppsCount(true), 1);
    EXPECT_EQ(WebHost().focusWebView, 1);
    // Showing again while visible changes nothing.
    ShowPopup();
    // The count stays at 1, so a second ShowPopup does not take the focus again.
    EXPECT_EQ(WebHost().focusWebView, 1);
}

// With no work pending, losing the activation hides the popup and tears the web view down. With
// one or two operations pending it stays visible, and an explicit close hides it but keeps the web
// view.
TEST_F(PopupWindowTest, HidingKeepsTheWebViewOnlyWhileBoostWorkRuns) {
    const struct {
        int pending;
        bool hidesOnDeactivate;
        bool tearsDown;
    } cases[] = {{0, true, true}, {1, false, false}, {2, false, false}};
    for (const auto& c : cases) {
        Show();
        Popup().pendingOperations = c.pending;
        // Set back after Show, so the count covers the two messages below and nothing earlier.
        WebHost().tearDownWebView = 0;
        SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(!IsWindowVisible(window), c.hidesOnDeactivate) << c.pending;
        // Closing always hides; the web view survives while work is pending.
        SendMessageW(window, WM_CLOSE, 0, 0);
        // WM_CLOSE must be handled as a hide. The default handling would destroy the window, and
        // with it the tray icon and the message loop.
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_FALSE(Popup().popupWanted);
        // Hiding deactivates the window, which asks for a hide again: more than one tear-down
        // may be asked for, and each after the first finds nothing left.
        EXPECT_EQ(WebHost().tearDownWebView > 0, c.tearsDown) << c.pending;
        Popup().pendingOperations = 0;
    }
}

TEST_F(PopupWindowTest, PostedMessagesReachTheirHandlers) {
    WebHost().controllerExists = false;
    SendMessageW(window, WM_SIZE, 0, 0);
    EXPECT_EQ(WebHost().resizeWebView, 0);
    WebHost().controllerExists = true;
    SendMessageW(window, WM_SIZE, 0, 0);
    EXPECT_EQ(WebHost().resizeWebView, 1);

    PostMessageW(window, MSG_APPS_CHANGED, 0, 0);
    PostMessageW(window, MSG_BOOST_RESULT, 0, 0);
    ASSERT_TRUE(PostStringMessage<MSG_CHECK_RESULT>(window, L"ready"));
    Pump();
    ASSERT_EQ(WebHost().sendApps.size(), 1u);
    EXPECT_FALSE(WebHost().sendApps[0]);
    EXPECT_EQ(WebHost().boostResults, 1);
    ASSERT_EQ(WebHost().checkResults.size(), 1u);
    EXPECT_EQ(WebHost().checkResults[0], L"ready");

    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(IsWindow(window)) << "a cancelled end of session keeps the program";
    PostMessageW(window, MSG_QUIT, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
}

TEST_F(PopupWindowTest, ShownInTheWorkAreaCornerNearestTheAnchor) {
    // Wine has no icon rectangles to give, so the cursor is the anchor; were it to answer, the
    // icon's centre would be.
    NOTIFYICONIDENTIFIER identifier = {};
    // The icon is identified by its window and number, the same pair it was added with.
    identifier.cbSize = sizeof(identifier);
    identifier.hWnd = window;
    identifier.uID = kTrayIconId;
    RECT icon = {};
    // Asks the real shell, so the expected anchor below follows whatever this system answers.
    const bool iconKnown = SUCCEEDED(Shell_NotifyIconGetRect(&identifier, &icon));
    std::printf(iconKnown ? "anchor: the icon's rectangle from the shell\n"
                          : "anchor: the cursor (the shell gives no icon rectangle)\n");

    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT work = info.rcWork;
    const UINT dpi = ExpectedDpi();
    // Each point is 5 pixels inside a corner of the work area, so the nearest corner is never in
    // doubt.
    const POINT corners[] = {{work.right - 5, work.bottom - 5},
                             {work.left + 5, work.top + 5},
                             {work.right - 5, work.top + 5},
                             {work.left + 5, work.bottom - 5}};
    for (const int32_t height : {120, 400}) {
        Popup().popupHeight = height;
        for (const POINT& corner : corners) {
            // The cursor has to be in place before Show, since the popup is placed while it is
            // being shown.
            ASSERT_TRUE(SetCursorPos(corner.x, corner.y));
            Show();
            RECT rect = {};
            GetWindowRect(window, &rect);
            POINT anchor = corner;
            if (iconKnown)
                anchor = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
            // Uses the function that the placement tests check with fixed numbers. What is tested
            // here is that the window code hands it the right anchor, work area, dpi and height.
            const PopupRect expected = PopupPlacementFor(anchor, work, dpi, height);
            EXPECT_EQ(rect.left, expected.x) << corner.x << "," << corner.y;
            EXPECT_EQ(rect.top, expected.y) << corner.x << "," << corner.y;
            EXPECT_EQ(rect.right - rect.left, MulDiv(340, static_cast<int>(dpi), 96));
            EXPECT_EQ(rect.bottom - rect.top, MulDiv(height, static_cast<int>(dpi), 96));
            EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
            // A popup that is already visible is left as it is by ShowPopup, so it has to be
            // hidden before the next corner can place it anew.
            HidePopup();
        }
    }
}

// The shell's answer for the icon's rectangle, as a test sets it; Wine's has none to give.
RECT fakeIcon = {};
bool fakeIconKnown = false;
NOTIFYICONIDENTIFIER askedIcon = {};
HRESULT WINAPI FakeIconRect(const NOTIFYICONIDENTIFIER* identifier, RECT* rect) {
    // Noted before the answer is chosen, so a test can see what was asked even when the call
    // fails.
    askedIcon = *identifier;
    if (!fakeIconKnown)
        return E_FAIL;
    *rect = fakeIcon;
    return S_OK;
}

TEST_F(PopupWindowTest, PlacedInTheCornerOfTheIconWhereverTheTaskbarIs) {
    // TearDown puts the saved platform table back, so this replacement ends with the test.
    Platform().notifyIconRect = FakeIconRect;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT work = info.rcWork;
    const int dpi = static_cast<int>(ExpectedDpi());
    // The expected corners are worked out here by hand and not with PopupPlacementFor. For a work
    // area from 0 to 1920 at 96 dpi, left is 12 and right is 1920 - 12 - 340 = 1568. The height of
    // 120 is that of a fresh popup state.
    const int w = MulDiv(340, dpi, 96), h = MulDiv(120, dpi, 96), m = MulDiv(12, dpi, 96);
    const int left = work.left + m, right = work.right - m - w;
    const int top = work.top + m, bottom = work.bottom - m - h;
    // 16-pixel icons where a taskbar on each edge puts them, just outside the work area.
    const struct {
        const char* name;
        RECT icon;
        POINT expected;
    } cases[] = {
        {"clock, taskbar at the bottom",
         {work.right - 40, work.bottom + 4, work.right - 24, work.bottom + 20},
         {right, bottom}},
        {"taskbar at the bottom, icon on the left",
         {work.left + 24, work.bottom + 4, work.left + 40, work.bottom + 20},
         {left, bottom}},
        {"taskbar at the top, clock on the right",
         {work.right - 40, work.top - 20, work.right - 24, work.top - 4},
         {right, top}},
        {"taskbar on the left, icon at the top",
         {work.left - 20, work.top + 24, work.left - 4, work.top + 40},
         {left, top}},
        {"taskbar on the right, clock at the bottom",
         {work.right + 4, work.bottom - 40, work.right + 20, work.bottom - 24},
         {right, bottom}},
    };
    fakeIconKnown = true;
    for (const auto& c : cases) {
        // The icons lie outside the work area, so the placement has to manage with an anchor
        // beyond its edges and still keep the popup inside.
        fakeIcon = c.icon;
        // The cursor in the opposite corner: only the icon may decide.
        SetCursorPos(c.expected.x == left ? work.right - 5 : work.left + 5,
                     c.expected.y == top ? work.bottom - 5 : work.top + 5);
        Show();
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, c.expected.x) << c.name;
        EXPECT_EQ(rect.top, c.expected.y) << c.name;
        EXPECT_EQ(rect.right - rect.left, w) << c.name;
        EXPECT_EQ(rect.bottom - rect.top, h) << c.name;
        HidePopup();
    }
    // Holds the question from the last round.
    EXPECT_EQ(askedIcon.cbSize, sizeof(NOTIFYICONIDENTIFIER));
    EXPECT_EQ(askedIcon.hWnd, window);
    EXPECT_EQ(askedIcon.uID, kTrayIconId);
    // The GUID must be all zero. With any other value the shell identifies the icon by it and
    // ignores the window and the number.
    EXPECT_TRUE(IsEqualGUID(askedIcon.guidItem, GUID{})) << "asked by GUID";

    // An icon in the overflow area has no rectangle: the cursor is the anchor.
    fakeIconKnown = false;
    // The last icon above stood at the lower right, so a rectangle kept from that round would put
    // the popup in the wrong corner here.
    ASSERT_TRUE(SetCursorPos(work.left + 5, work.top + 5));
    Show();
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    HidePopup();
}

#pragma pack(push, 2)
// One entry of the icon directory as stored in the resource, 14 bytes long. Without the packing
// the compiler would pad it to 16 because of the DWORD, and every entry after the first would be
// read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// Six bytes, followed directly by as many entries as count says.
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// The group of icon resource 1 in the module: eight 32-bit PNG images, each the one the system
// picks for its size.
void ExpectEightPngIcons(HMODULE module, const char* where) {
    const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(kIconResource), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr) << where;
    // The pointer leads into the mapped module. It needs no release and is valid as long as the
    // module stays loaded.
    const auto* header = static_cast<const GroupIconHeader*>(LockResource(LoadResource(module, group)));
    // Type 1 marks a group of icons; a group of cursors has type 2.
    ASSERT_EQ(header->type, 1) << where;
    ASSERT_EQ(header->count, 8) << where;
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(header + 1);
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    for (int i = 0; i < 8; ++i) {
        const int size = sizes[i];
        // The width has only one byte, so 256 does not fit and is stored as 0.
        EXPECT_EQ(entries[i].width, size == 256 ? 0 : size) << where;
        EXPECT_EQ(entries[i].bitCount, 32) << where;
        // The entry holds no pixels, only the id of a separate RT_ICON resource with the image.
        const HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), RT_ICON);
        ASSERT_NE(image, nullptr) << where << " " << size;
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
        // The PNG signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13,
        // checksum 4). With 33 bytes present, all reads below stay inside the resource.
        ASSERT_GE(SizeofResource(module, image), 33u) << where;
        static const BYTE signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_EQ(memcmp(bytes, signature, 8), 0) << where << ": " << size << " px is not a PNG image";
        // IHDR: big-endian width and height, 8 bits per channel, colour type 6 (RGBA).
        const auto be32 = [&](int at) {
            // The width starts at byte 16, after the signature and the chunk's length and type,
            // and the height at byte 20. The bytes 00 00 01 00 give 256.
            return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        };
        EXPECT_EQ(be32(16), size) << where;
        EXPECT_EQ(be32(20), size) << where;
        EXPECT_EQ(bytes[24], 8) << where;
        EXPECT_EQ(bytes[25], 6) << where;
        // The system picks the exact image for each size it asks for.
        const HICON icon = static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << where << " " << size;
        ICONINFO info = {};
        GetIconInfo(icon, &info);
        BITMAP bitmap = {};
        GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size) << where;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        // Loaded without LR_SHARED, so the icon belongs to this function and has to be destroyed
        // here.
        DestroyIcon(icon);
    }
}

TEST(IconResource, EightThirtyTwoBitPngImagesFrom16To256) {
    ExpectEightPngIcons(GetModuleHandleW(nullptr), "this test program");
}

// The window code above used this program's copy; the shipped program must carry the same group.
TEST(IconResource, TheProgramCarriesTheSameEightImages) {
    // The path comes from the command line of the test run, and without it the test fails instead
    // of being skipped.
    const std::wstring program = testing::CommandArgument(1);
    ASSERT_FALSE(program.empty()) << "usage: shell_window_test TARVEX.EXE";
    // Maps the file for its resources only, so none of the program's code runs.
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot open the program's resources";
    ExpectEightPngIcons(module, "tarvex.exe");
    // Reached even when an ASSERT in the helper fails, because that ends only the helper and not
    // this test.
    FreeLibrary(module);
}

} // namespace
} // namespace tarvex
