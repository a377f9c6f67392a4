// The page protocol: JsonString, the three messages to the page, and every verb from the page
// with its workers, against recording stand-ins for the modules around it.
#include "app/library/icon_cache.h"
#include "app/library/path_util.h"
#include "app/shell/explorer.h"
#include "app/shell/popup_state.h"
#include "app/shell/ui_messages.h"
#include "app/shell/ui_protocol.h"
#include "app/window_messages.h"
#include "tests/shell/shell_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvex {
namespace {

using test::ResetShell;
using test::Shell;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The window the workers post to; its procedure hands the results to the protocol as the popup
// window's procedure does.
int quitMessages = 0;
LRESULT CALLBACK ResultWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MSG_BOOST_RESULT: HandleBoostResults(); return 0;
    case MSG_CHECK_RESULT: HandleCheckResults(); return 0;
    case MSG_QUIT: ++quitMessages; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND MakeResultWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ResultWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"tarvex.ProtocolTest";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                           windowClass.hInstance, nullptr);
}

// Dispatches the window's messages until the condition holds or 10 s have passed.
template <class Condition>
bool PumpUntil(Condition condition) {
    const ULONGLONG end = GetTickCount64() + 10000;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(1);
    }
    return true;
}

// Lets queued messages arrive that should not change anything.
void PumpBriefly() {
    const ULONGLONG end = GetTickCount64() + 200;
    PumpUntil([&] { return GetTickCount64() > end; });
}

AppEntry Entry(const std::wstring& exe, const std::wstring& title = L"") {
    AppEntry entry;
    entry.exe = exe;
    entry.title = title;
    entry.api = L"D3D11";
    entry.lastSeen = 1700000000;
    return entry;
}

void AddApp(const AppEntry& entry) {
    std::lock_guard<std::mutex> lock(appsMutex);
    AppsList().push_back(entry);
}

SupportStatus Support(int32_t state, const std::wstring& category = L"", const std::wstring& text = L"") {
    SupportStatus status;
    status.state = state;
    status.category = category;
    status.text = text;
    return status;
}

class ProtocolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Popup().window = MakeResultWindow(); }
    void SetUp() override {
        ASSERT_NE(Popup().window, nullptr);
        ResetShell();
        quitMessages = 0;
    }
    void TearDown() override { ResetShell(); }
    // A loaded page that has seen its first apps message.
    void ReadyPage() {
        HandleWebMessage(L"ready");
        Shell().posted.clear();
    }
};

TEST(JsonStringTest, EncodesEachUnitByTheTable) {
    struct Case {
        std::wstring input;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"", L"\"\""},
        {L"plain text", L"\"plain text\""},
        {L"a\tb", L"\"a\\tb\""},
        {L"a\nb", L"\"a\\nb\""},
        {L"a\rb", L"\"ab\""},
        {L"\r\n", L"\"\\n\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"C:\\Games\\x.exe", L"\"C:\\\\Games\\\\x.exe\""},
        {std::wstring(1, L'\x01'), L"\"\\u0001\""},
        {std::wstring(1, L'\0'), L"\"\\u0000\""},
        {L"\x1f\x0b\x08\x0c", L"\"\\u001f\\u000b\\u0008\\u000c\""},
        {L"\x7f", L"\"\x7f\""},
        {L"/", L"\"/\""},
        {L"caf\x00e9 \x65e5\x672c \xd83c\xdfae", L"\"caf\x00e9 \x65e5\x672c \xd83c\xdfae\""},
        // Half a surrogate pair is escaped; a whole pair passes.
        {std::wstring(1, L'\xd83c'), L"\"\\ud83c\""},
        {std::wstring(1, L'\xdfae'), L"\"\\udfae\""},
        {L"a\xd83c" L"b", L"\"a\\ud83cb\""},
        {L"\xdfae\xd83c", L"\"\\udfae\\ud83c\""},
        {L"\xd83c\xd83c\xdfae", L"\"\\ud83c\xd83c\xdfae\""},
        {L"\xd83c\xdfae\xdfae", L"\"\xd83c\xdfae\\udfae\""},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.input), c.expected) << Narrow(c.input);
}

TEST_F(ProtocolTest, AppsMessageFramingIsExact) {
    EXPECT_EQ(AppsMessage({}, false, false), L"{\"type\":\"apps\",\"autostart\":false,\"apps\":[],\"build\":7}");
    EXPECT_EQ(AppsMessage({}, true, true),
              L"{\"type\":\"apps\",\"autostart\":true,\"apps\":[],\"build\":7,\"update\":true}");
}

TEST_F(ProtocolTest, EntryObjectHasEveryKeyInOrder) {
    // A missing executable has no icon key.
    AppEntry entry = Entry(L"C:\\Nowhere\\Tab\tGame.exe", L"Title \"quoted\"\r\nnext");
    entry.running = true;
    entry.lastSeen = -5;
    EXPECT_EQ(AppsMessage({entry}, false, false),
              L"{\"type\":\"apps\",\"autostart\":false,\"apps\":[{\"exe\":\"C:\\\\Nowhere\\\\Tab\\tGame.exe\","
              L"\"name\":\"Tab\\tGame.exe\",\"title\":\"Title \\\"quoted\\\"\\nnext\",\"state\":\"available\","
              L"\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"\",\"running\":true,\"lastSeen\":-5,"
              L"\"icon\":\"\",\"working\":false,\"scale\":0,\"fps\":0}],\"build\":7}");
}

TEST_F(ProtocolTest, EntryIconIsTheKeyOfAnExistingExecutable) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring message = AppsMessage({Entry(self)}, false, false);
    const std::wstring key = IconKey(self);
    ASSERT_EQ(key.size(), 25u);
    EXPECT_NE(message.find(L"\"icon\":\"" + key + L"\",\"working\""), std::wstring::npos) << Narrow(message);
}

TEST_F(ProtocolTest, EntryStateReasonRestartAndMode) {
    struct Case {
        const char* label;
        std::wstring exe;
        SupportStatus support;
        bool running, boostActive, switchMode;
        std::wstring expected; // from "state" to "running" inclusive
    };
    const std::wstring plain = L"C:\\G\\game.exe";
    const std::wstring unreal = L"C:\\G\\Game-Win64-Shipping.exe";
    const Case cases[] = {
        {"available", plain, Support(kSupportAvailable), false, false, false,
         L"\"state\":\"available\",\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"\",\"running\":false"},
        {"blocked with reason", plain, Support(kSupportBlocked, L"Anti-Cheat", L"Not supported with anti-cheat"), true,
         false, false,
         L"\"state\":\"blocked\",\"reason\":\"Anti-Cheat\",\"detail\":\"Not supported with anti-cheat\","
         L"\"restart\":false,\"mode\":\"\",\"running\":true"},
        {"installed, running without the runtime", plain, Support(kSupportInstalled), true, false, false,
         L"\"state\":\"installed\",\"reason\":\"\",\"detail\":\"\",\"restart\":true,\"mode\":\"\",\"running\":true"},
        {"installed, running boosted", plain, Support(kSupportInstalled), true, true, false,
         L"\"state\":\"installed\",\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"\",\"running\":true"},
        {"installed, not running", plain, Support(kSupportInstalled), false, false, false,
         L"\"state\":\"installed\",\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"\",\"running\":false"},
        {"unreal installed, switch", unreal, Support(kSupportInstalled), true, true, true,
         L"\"state\":\"installed\",\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"switch\","
         L"\"running\":true"},
        {"unreal installed, hint", unreal, Support(kSupportInstalled), false, false, false,
         L"\"state\":\"installed\",\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"hint\","
         L"\"running\":false"},
        {"unreal not installed", unreal, Support(kSupportAvailable), true, true, true,
         L"\"state\":\"available\",\"reason\":\"\",\"detail\":\"\",\"restart\":false,\"mode\":\"\",\"running\":true"},
    };
    for (const Case& c : cases) {
        Shell().support.clear();
        Shell().support[LowerCase(c.exe)] = c.support;
        AppEntry entry = Entry(c.exe);
        entry.running = c.running;
        entry.boostActive = c.boostActive;
        entry.switchMode = c.switchMode;
        const std::wstring message = AppsMessage({entry}, false, false);
        EXPECT_NE(message.find(L"," + c.expected + L",\"lastSeen\""), std::wstring::npos)
            << c.label << ": " << Narrow(message);
    }
}

// "working" says that the boost is at work in the running game: our proxy installed and its block
// upscaling; the scale and the whole frames a second come from the block's events, 0 otherwise.
TEST_F(ProtocolTest, EntryWorkingScaleAndFrameRate) {
    struct Case {
        const char* label;
        int32_t state;
        bool running, boostActive;
        uint32_t statusMode;
        int32_t renderScale, fpsHundredths;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {"working, with a report", kSupportInstalled, true, true, 1, 62, 5985,
         L"\"working\":true,\"scale\":62,\"fps\":60"},
        {"working, rounded down", kSupportInstalled, true, true, 1, 75, 5949, L"\"working\":true,\"scale\":75,\"fps\":59"},
        {"working, no report yet", kSupportInstalled, true, true, 1, 75, 0, L"\"working\":true,\"scale\":75,\"fps\":0"},
        {"working, nothing known", kSupportInstalled, true, true, 1, 0, 0, L"\"working\":true,\"scale\":0,\"fps\":0"},
        {"exclusive fullscreen", kSupportInstalled, true, true, 2, 75, 6000, L"\"working\":false,\"scale\":0,\"fps\":0"},
        {"waiting for a restart", kSupportInstalled, true, false, 0, 0, 0, L"\"working\":false,\"scale\":0,\"fps\":0"},
        {"not running", kSupportInstalled, false, true, 1, 75, 6000, L"\"working\":false,\"scale\":0,\"fps\":0"},
        {"someone else's proxy", kSupportAvailable, true, true, 1, 75, 6000,
         L"\"working\":false,\"scale\":0,\"fps\":0"},
        {"blocked", kSupportBlocked, true, true, 1, 75, 6000, L"\"working\":false,\"scale\":0,\"fps\":0"},
    };
    const std::wstring exe = L"C:\\G\\game.exe";
    for (const Case& c : cases) {
        Shell().support.clear();
        Shell().support[LowerCase(exe)] = Support(c.state);
        AppEntry entry = Entry(exe);
        entry.running = c.running;
        entry.boostActive = c.boostActive;
        entry.statusMode = c.statusMode;
        entry.renderScale = c.renderScale;
        entry.fpsHundredths = c.fpsHundredths;
        const std::wstring message = AppsMessage({entry}, false, false);
        EXPECT_NE(message.find(L",\"icon\":\"\"," + std::wstring(c.expected) + L"}]"), std::wstring::npos)
            << c.label << ": " << Narrow(message);
    }
}

TEST_F(ProtocolTest, UpdateKeyIsSuppressedWhileABoostedGameRuns) {
    struct Case {
        const char* label;
        int32_t state;
        bool running;
        bool updateShown;
    };
    const Case cases[] = {
        {"boosted and running", kSupportInstalled, true, false},
        {"boosted, not running", kSupportInstalled, false, true},
        {"running, not boosted", kSupportAvailable, true, true},
        {"blocked and running", kSupportBlocked, true, true},
    };
    for (const Case& c : cases) {
        const std::wstring exe = L"C:\\G\\a.exe";
        Shell().support[LowerCase(exe)] = Support(c.state);
        AppEntry running = Entry(exe);
        running.running = c.running;
        const std::vector<AppEntry> apps = {Entry(L"C:\\G\\other.exe"), running};
        const std::wstring message = AppsMessage(apps, false, true);
        EXPECT_EQ(message.find(L",\"update\":true}") != std::wstring::npos, c.updateShown) << c.label;
        EXPECT_FALSE(AppsMessage(apps, false, false).find(L"\"update\"") != std::wstring::npos) << c.label;
    }
}

TEST_F(ProtocolTest, ResultAndCheckMessagesAreExact) {
    EXPECT_EQ(ResultMessage(L"C:\\G\\a.exe", true, L""),
              L"{\"type\":\"result\",\"exe\":\"C:\\\\G\\\\a.exe\",\"ok\":true,\"message\":\"\"}");
    EXPECT_EQ(ResultMessage(L"C:\\G\\a.exe", false, L"Close the game first, then try again."),
              L"{\"type\":\"result\",\"exe\":\"C:\\\\G\\\\a.exe\",\"ok\":false,"
              L"\"message\":\"Close the game first, then try again.\"}");
    EXPECT_EQ(CheckMessage(L"ready"), L"{\"type\":\"check\",\"message\":\"ready\"}");
    EXPECT_EQ(CheckMessage(L""), L"{\"type\":\"check\",\"message\":\"\"}");
}

TEST_F(ProtocolTest, ReadyAndRefreshSetThePageReadyAndAlwaysAnswer) {
    for (const wchar_t* verb : {L"ready", L"refresh"}) {
        ResetShell();
        HandleWebMessage(verb);
        EXPECT_TRUE(Popup().pageReady);
        HandleWebMessage(verb);
        // Nothing changed, yet a reloaded page gets its apps message again.
        ASSERT_EQ(Shell().posted.size(), 2u);
        EXPECT_EQ(Shell().posted[0], L"{\"type\":\"apps\",\"autostart\":false,\"apps\":[],\"build\":7}");
        EXPECT_EQ(Shell().posted[1], Shell().posted[0]);
    }
}

TEST_F(ProtocolTest, SendAppsPostsOnlyChangesUnlessForced) {
    SendApps(true);
    EXPECT_TRUE(Shell().posted.empty()) << "nothing before the page is ready";
    ReadyPage();
    SendApps(false);
    EXPECT_TRUE(Shell().posted.empty()) << "unchanged";
    SendApps(true);
    EXPECT_EQ(Shell().posted.size(), 1u) << "forced";
    AddApp(Entry(L"C:\\G\\new.exe"));
    SendApps(false);
    ASSERT_EQ(Shell().posted.size(), 2u) << "changed";
    EXPECT_NE(Shell().posted[1].find(L"new.exe"), std::wstring::npos);
}

TEST_F(ProtocolTest, ShownAndCloseReachThePopup) {
    HandleWebMessage(L"shown");
    EXPECT_EQ(Shell().showCalls, 1);
    EXPECT_EQ(Shell().hideCalls, 0);
    HandleWebMessage(L"close");
    EXPECT_EQ(Shell().hideCalls, 1);
    EXPECT_TRUE(Shell().posted.empty());
}

TEST_F(ProtocolTest, AutostartTakesOnlyTheExactOne) {
    struct Case {
        const wchar_t* message;
        bool on;
    };
    const Case cases[] = {{L"autostart\t1", true}, {L"autostart\t0", false}, {L"autostart\ttrue", false},
                          {L"autostart\t", false}, {L"autostart", false},    {L"autostart\t1 ", false},
                          {L"autostart\t11", false}};
    for (const Case& c : cases) {
        ResetShell();
        Shell().autostart = !c.on;
        ReadyPage();
        HandleWebMessage(c.message);
        ASSERT_EQ(Shell().autostartSets.size(), 1u) << Narrow(c.message);
        EXPECT_EQ(Shell().autostartSets[0], c.on) << Narrow(c.message);
        // The switch changed, so the page hears of it.
        ASSERT_EQ(Shell().posted.size(), 1u) << Narrow(c.message);
        EXPECT_NE(Shell().posted[0].find(c.on ? L"\"autostart\":true" : L"\"autostart\":false"), std::wstring::npos);
    }
    // The same state again: no new message.
    ResetShell();
    ReadyPage();
    HandleWebMessage(L"autostart\t0");
    EXPECT_TRUE(Shell().posted.empty());
}

TEST_F(ProtocolTest, HeightAcceptsOnlyTheRange) {
    struct Case {
        const wchar_t* argument;
        int32_t expected;
    };
    const Case cases[] = {
        {L"40", 120},   {L"2000", 120}, {L"41", 41},    {L"1999", 1999},  {L"300", 300},
        {L"300.7", 300}, {L"500px", 500}, {L"abc", 120}, {L"", 120},      {L"-300", 120},
        {L" 300", 120}, {L"99999999999999999999", 120}, {L"0300", 300},
    };
    for (const Case& c : cases) {
        ResetShell();
        HandleWebMessage(std::wstring(L"height\t") + c.argument);
        EXPECT_EQ(Popup().popupHeight, c.expected) << Narrow(c.argument);
        // The popup window is hidden: the new height waits for the next show.
        EXPECT_EQ(Shell().placeCalls, 0) << Narrow(c.argument);
    }
    ResetShell();
    HandleWebMessage(L"height");
    EXPECT_EQ(Popup().popupHeight, 120);
}

TEST_F(ProtocolTest, HeightPlacesAVisiblePopupOnlyWhenItChanges) {
    ShowWindow(Popup().window, SW_SHOWNOACTIVATE);
    HandleWebMessage(L"height\t120");
    EXPECT_EQ(Shell().placeCalls, 0) << "the same height";
    HandleWebMessage(L"height\t250");
    EXPECT_EQ(Shell().placeCalls, 1);
    EXPECT_EQ(Popup().popupHeight, 250);
    HandleWebMessage(L"height\t40");
    EXPECT_EQ(Shell().placeCalls, 1);
    ShowWindow(Popup().window, SW_HIDE);
}

TEST_F(ProtocolTest, UnknownAndMalformedMessagesChangeNothing) {
    AddApp(Entry(L"C:\\G\\a.exe"));
    ReadyPage();
    const std::wstring messages[] = {
        L"", L"READY", L"Ready", L"ready ", L" ready", L"install", L"\tinstall\tC:\\G\\a.exe", L"Install\tC:\\G\\a.exe",
        L"install C:\\G\\a.exe", L"update\tnow?", L"unknown\tx", std::wstring(100000, L'x'), L"{\"type\":\"ready\"}",
    };
    for (const std::wstring& message : messages) HandleWebMessage(message);
    PumpBriefly();
    // "update" with an argument is still the update verb; the argument is not read.
    EXPECT_EQ(Shell().installUpdateCalls, 1);
    ASSERT_EQ(Shell().posted.size(), 1u) << "only the failed update's fresh apps message";
    EXPECT_EQ(Shell().showCalls + Shell().hideCalls + Shell().placeCalls, 0);
    EXPECT_TRUE(Shell().boostCalls.empty());
    EXPECT_EQ(Popup().pendingOperations, 0);
    EXPECT_EQ(Popup().popupHeight, 120);
    EXPECT_TRUE(Shell().autostartSets.empty());
    EXPECT_TRUE(Shell().explorerPaths.empty());
}

TEST_F(ProtocolTest, FolderOpensExplorerOnKnownGamesOnly) {
    AddApp(Entry(L"C:\\Games\\Some Game\\Game.exe"));
    HandleWebMessage(L"folder\tc:\\games\\some game\\game.EXE");
    HandleWebMessage(L"folder\tC:\\Games\\Other\\Game.exe");
    HandleWebMessage(L"folder\t");
    ASSERT_EQ(Shell().explorerPaths.size(), 1u);
    // The stored spelling, not the page's.
    EXPECT_EQ(Shell().explorerPaths[0], L"C:\\Games\\Some Game\\Game.exe");
    EXPECT_EQ(ExplorerSelectParameters(L"C:\\Games\\Some Game\\Game.exe"), L"/select,\"C:\\Games\\Some Game\\Game.exe\"");
}

TEST_F(ProtocolTest, InstallAndUninstallRunWorkersAndAnswer) {
    struct Case {
        const wchar_t* verb;
        std::wstring message;
        std::wstring call;
        std::wstring expected;
    };
    const std::wstring exe = L"C:\\G\\Game.exe";
    const Case cases[] = {
        {L"install", L"", L"on " + exe,
         L"{\"type\":\"result\",\"exe\":\"C:\\\\G\\\\Game.exe\",\"ok\":true,\"message\":\"\"}"},
        {L"uninstall", L"", L"off " + exe,
         L"{\"type\":\"result\",\"exe\":\"C:\\\\G\\\\Game.exe\",\"ok\":true,\"message\":\"\"}"},
        {L"install", L"Another mod is installed in this game, so the boost can't be added.", L"on " + exe,
         L"{\"type\":\"result\",\"exe\":\"C:\\\\G\\\\Game.exe\",\"ok\":false,\"message\":\"Another mod is installed "
         L"in this game, so the boost can't be added.\"}"},
        {L"uninstall", L"Close the game first, then try again.", L"off " + exe,
         L"{\"type\":\"result\",\"exe\":\"C:\\\\G\\\\Game.exe\",\"ok\":false,\"message\":\"Close the game first, "
         L"then try again.\"}"},
    };
    for (const Case& c : cases) {
        ResetShell();
        AddApp(Entry(exe));
        Shell().boostMessage = c.message;
        ReadyPage();
        Popup().popupWanted = true;
        HandleWebMessage(std::wstring(c.verb) + L"\tc:\\g\\game.exe");
        EXPECT_EQ(Popup().pendingOperations, 1) << Narrow(c.verb);
        ASSERT_TRUE(PumpUntil([] { return Popup().pendingOperations == 0; })) << Narrow(c.verb);
        ASSERT_EQ(Shell().boostCalls, std::vector<std::wstring>{c.call});
        EXPECT_EQ(Shell().boostWindow, Popup().window);
        // The result, then a fresh apps message for the still open popup.
        ASSERT_EQ(Shell().posted.size(), 2u) << Narrow(c.verb);
        EXPECT_EQ(Shell().posted[0], c.expected);
        EXPECT_EQ(Shell().posted[1].rfind(L"{\"type\":\"apps\"", 0), 0u);
        EXPECT_EQ(Shell().teardowns, 0);
    }
}

TEST_F(ProtocolTest, BoostRequestsForUnknownGamesGetNoAnswer) {
    AddApp(Entry(L"C:\\G\\Game.exe"));
    ReadyPage();
    for (const wchar_t* message : {L"install\t", L"uninstall\t", L"install\tC:\\G\\Other.exe", L"install\tC:\\G"}) {
        HandleWebMessage(message);
    }
    EXPECT_EQ(Popup().pendingOperations, 0);
    PumpBriefly();
    EXPECT_TRUE(Shell().boostCalls.empty());
    EXPECT_TRUE(Shell().posted.empty());
}

TEST_F(ProtocolTest, TheLastResultAfterTheHideTearsTheWebViewDown) {
    AddApp(Entry(L"C:\\G\\a.exe"));
    AddApp(Entry(L"C:\\G\\b.exe"));
    ReadyPage();
    Popup().popupWanted = true;
    Shell().boostGate = CreateSemaphoreW(nullptr, 0, 2, nullptr);
    HandleWebMessage(L"install\tC:\\G\\a.exe");
    HandleWebMessage(L"install\tC:\\G\\b.exe");
    EXPECT_EQ(Popup().pendingOperations, 2);
    // The popup hides while both run (HidePopup keeps the web view while work is pending).
    Popup().popupWanted = false;
    ReleaseSemaphore(Shell().boostGate, 1, nullptr);
    ASSERT_TRUE(PumpUntil([] { return Popup().pendingOperations == 1; }));
    EXPECT_EQ(Shell().teardowns, 0) << "one worker still runs";
    ReleaseSemaphore(Shell().boostGate, 1, nullptr);
    ASSERT_TRUE(PumpUntil([] { return Popup().pendingOperations == 0; }));
    PumpBriefly();
    EXPECT_EQ(Shell().teardowns, 1);
    EXPECT_FALSE(Popup().pageReady);
    // Both results reached the page while it was loaded; afterwards nothing more.
    size_t results = 0;
    for (const std::wstring& text : Shell().posted) results += text.rfind(L"{\"type\":\"result\"", 0) == 0;
    EXPECT_EQ(results, 2u);
}

TEST_F(ProtocolTest, ResultsForAClosedPageAreDroppedAfterTheirBookkeeping) {
    AddApp(Entry(L"C:\\G\\a.exe"));
    HandleWebMessage(L"install\tC:\\G\\a.exe");
    ASSERT_TRUE(PumpUntil([] { return Popup().pendingOperations == 0; }));
    EXPECT_TRUE(Shell().posted.empty());
    EXPECT_EQ(Shell().teardowns, 1);
}

TEST_F(ProtocolTest, CheckAnswersWithAppsFirstThenTheCheck) {
    for (const std::wstring result : {L"latest", L"ready", L""}) {
        ResetShell();
        Shell().checkResult = result;
        Shell().updateReady = result == L"ready";
        ReadyPage();
        HandleWebMessage(L"check");
        ASSERT_TRUE(PumpUntil([] { return Shell().posted.size() == 2; })) << Narrow(result);
        EXPECT_EQ(Shell().posted[0].rfind(L"{\"type\":\"apps\"", 0), 0u);
        EXPECT_EQ(Shell().posted[0].find(L"\"update\":true") != std::wstring::npos, result == L"ready");
        EXPECT_EQ(Shell().posted[1], CheckMessage(result));
    }
}

TEST_F(ProtocolTest, CheckResultForAClosedPageIsDropped) {
    HandleWebMessage(L"check");
    ASSERT_TRUE(PumpUntil([] {
        std::lock_guard<std::mutex> lock(Shell().workerLock);
        return Shell().checkCalls == 1;
    }));
    PumpBriefly();
    EXPECT_TRUE(Shell().posted.empty());
}

TEST_F(ProtocolTest, UpdateQuitsWhenTheSetupStartsElseRefreshes) {
    ReadyPage();
    Shell().installUpdateResult = true;
    HandleWebMessage(L"update");
    ASSERT_TRUE(PumpUntil([] { return quitMessages == 1; }));
    EXPECT_TRUE(Shell().posted.empty());

    Shell().installUpdateResult = false;
    HandleWebMessage(L"update");
    PumpBriefly();
    EXPECT_EQ(quitMessages, 1);
    ASSERT_EQ(Shell().posted.size(), 1u) << "a fresh apps message, forced";
    EXPECT_EQ(Shell().posted[0], L"{\"type\":\"apps\",\"autostart\":false,\"apps\":[],\"build\":7}");
}

} // namespace
} // namespace tarvex
