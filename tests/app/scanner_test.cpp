// The game scanner against real windows of helper processes under this desktop: which
// windows count, which processes are listed and how, the messages to the popup window, the
// status blocks, the 40 attempts and the scan thread.
#include "app/library/apps_store.h"
#include "app/library/game_scanner.h"
#include "app/library/path_util.h"
#include "app/library/scan_thread.h"
#include "app/library/status_readback.h"
#include "app/window_messages.h"
#include "library_test_support.h"
#include "scanner_test_support.h"
#include "runtime/status_block_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <ctime>

using namespace tarvex;
using namespace tarvex::test;

namespace {

enum { kWindowHelper = 0, kPlainDll = 1, kWindowHelper32 = 2 };

constexpr UINT kHelperLoadDirect3d11 = WM_APP + 1;

// A copy of the window helper at a chosen path, started with the arguments.
struct Program {
    Program(const std::wstring& path, const std::wstring& arguments, size_t helper = kWindowHelper) : exe(path) {
        EXPECT_TRUE(CopyTo(testFiles[helper], exe));
        child = StartWindowHelper(exe, arguments);
        EXPECT_NE(child.pid, 0u) << Narrow(exe) << " did not start";
    }
    HWND Window() const {
        const std::vector<HWND> windows = WindowsOf(child.pid);
        return windows.empty() ? nullptr : windows.front();
    }
    std::wstring exe;
    ChildProcess child;
};

struct ScannerTest : ::testing::Test {
    ScopedDataFolder data;
    TempFolder games;
    Popup popup;
};

// A status block named after another process's id, as its proxy would make it.
struct BlockFor {
    BlockFor(DWORD pid, uint32_t mode) {
        wchar_t name[64];
        _snwprintf(name, 64, kStatusNameFormat, static_cast<unsigned long>(pid), "dxgi");
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kStatusBlockSize, name);
        header = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        header[1] = kStatusBlockSize;
        header[2] = mode;
        header[0] = kStatusMagic;
    }
    ~BlockFor() {
        UnmapViewOfFile(header);
        CloseHandle(mapping);
    }
    HANDLE mapping;
    uint32_t* header;
};

} // namespace

TEST_F(ScannerTest, OnlyBigVisibleUnownedWindowsOfOtherProcessesQualify) {
    const struct {
        const char* what;
        const wchar_t* arguments;
        bool qualifies;
    } cases[] = {
        {"a normal window", L"--width 800 --height 600", true},
        {"exactly 640 x 360", L"--width 640 --height 360", true},
        {"one pixel too narrow", L"--width 639 --height 720", false},
        {"one pixel too low", L"--width 1280 --height 359", false},
        {"an owned window", L"--kind owned", false},
        {"a tool window", L"--kind tool", false},
        {"a hidden window", L"--kind hidden", false},
        {"a minimised window", L"--kind minimized", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Program program(games.Join(L"Window.exe"), c.arguments);
        const std::vector<HWND> windows = WindowsOf(program.child.pid);
        ASSERT_FALSE(windows.empty());
        const bool any = std::any_of(windows.begin(), windows.end(), QualifiesAsGameWindow);
        EXPECT_EQ(any, c.qualifies);
    }

    // A window of the scanning process itself never counts.
    HWND own = CreateWindowExW(0, L"STATIC", L"own", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 720, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(QualifiesAsGameWindow(own));
    DestroyWindow(own);
}

TEST_F(ScannerTest, AGameIsFoundAndClassifiedInOnePassAndPostedOnceAsNew) {
    Program game(games.Join(L"Space\\SpaceGame.exe"), L"--load d3d11.dll --title \"Space Game\"");
    const int64_t before = static_cast<int64_t>(_time64(nullptr));
    ScanPass();
    AppEntry entry;
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.api, L"D3D11");
    EXPECT_EQ(entry.bitness, 64);
    EXPECT_EQ(entry.reason, L"");
    EXPECT_EQ(entry.title, L"Space Game");
    EXPECT_TRUE(entry.running);
    EXPECT_FALSE(entry.boostActive);
    EXPECT_GE(entry.lastSeen, before);
    const std::vector<Posted> first = popup.Take();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().message, MSG_APPS_CHANGED);
    std::vector<std::wstring> names;
    for (const Posted& p : first) {
        if (p.message == MSG_NEW_GAME) names.push_back(p.name);
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Space Game"), 1);
    ASSERT_NE(ReadFile(data.AppsFile()).find("SpaceGame.exe\tSpace Game\t64\tD3D11\t\t"), std::string::npos)
        << "a new game is written at once";

    // Seen again: no second balloon, and no rewrite of the file for a new lastSeen alone.
    DeleteFileW(data.AppsFile().c_str());
    ScanPass();
    const std::vector<std::wstring> again = popup.NewGames();
    EXPECT_EQ(std::count(again.begin(), again.end(), L"Space Game"), 0);
    EXPECT_TRUE(ReadFile(data.AppsFile()).empty());

    // Once it stops running the file is written again.
    game.child.End();
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_FALSE(entry.running);
    EXPECT_NE(ReadFile(data.AppsFile()).find("SpaceGame.exe"), std::string::npos);
}

// Wine cannot list a 32-bit process's modules for a 64-bit one (ERROR_NOACCESS), so there the
// static imports decide, on a final attempt; on Windows the module list gives the same verdict.
TEST_F(ScannerTest, AThirtyTwoBitGameIsListedWithItsBitness) {
    Program game(games.Join(L"Retro\\Retro.exe"), L"--load d3d9.dll --title Retro", kWindowHelper32);
    ScanPass();
    AppEntry entry;
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.bitness, 32);
    EXPECT_EQ(entry.api, L"D3D9");
    EXPECT_EQ(entry.reason, L"");
}

TEST_F(ScannerTest, ProgramsThatAreNotGamesAreNeverListed) {
    const std::wstring windowsTemp = WindowsDirectory() + L"\\Temp\\tarvex-scan-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring uiFolder = games.Join(L"Chat");
    ASSERT_TRUE(CopyTo(testFiles[kPlainDll], uiFolder + L"\\libcef.dll"));
    const struct {
        std::wstring exe;
        std::wstring arguments;
    } cases[] = {
        {games.Join(L"Browser\\Chrome.EXE"), L"--load d3d11.dll"},
        {games.Join(L"Store\\Steam.exe"), L"--load d3d11.dll"},
        {games.Join(L"Epic\\EpicGamesLauncher.exe"), L"--load d3d11.dll"},
        {games.Join(L"Shooter\\ShooterLauncher.EXE"), L"--load d3d11.dll"},
        {games.Join(L"Program Files\\WindowsApps\\Pkg\\App.exe"), L"--load d3d11.dll"},
        {games.Join(L"Microsoft\\EdgeWebView\\Host.exe"), L"--load d3d11.dll"},
        {windowsTemp + L"\\Tool.exe", L"--load d3d11.dll"},
        {uiFolder + L"\\Chat.exe", L"--load d3d11.dll --load \"" + uiFolder + L"\\libcef.dll\""},
    };
    std::vector<Program> programs;
    for (const auto& c : cases) programs.emplace_back(c.exe, c.arguments);
    ScanPass();
    for (const Program& program : programs) {
        EXPECT_FALSE(Listed(program.exe)) << Narrow(program.exe);
        ProcessInfo info;
        ASSERT_TRUE(CopyScanProcess(program.child.pid, info)) << Narrow(program.exe);
        EXPECT_TRUE(info.ignored) << Narrow(program.exe);
    }
    programs.clear();
    for (const auto& c : cases) DeleteFileW(c.exe.c_str());
    RemoveDirectoryW(windowsTemp.c_str());
}

TEST_F(ScannerTest, GamesThatCannotBeBoostedAreListedWithoutABalloon) {
    const std::wstring otherMod = games.Join(L"Modded\\dxgi.dll");
    ASSERT_TRUE(CopyTo(testFiles[kPlainDll], otherMod));
    MakeFolders(games.Join(L"Protected\\EasyAntiCheat"));
    WriteFile(games.Join(L"Unity\\Game_Data\\globalgamemanagers"));
    const struct {
        std::wstring exe;
        std::wstring arguments;
        const wchar_t* api;
        const wchar_t* reason;
    } cases[] = {
        {games.Join(L"Arena\\cs2.exe"), L"--load d3d11.dll", L"?", kReasonAntiCheat},
        {games.Join(L"Protected\\Game.exe"), L"--load d3d11.dll", L"?", kReasonAntiCheat},
        {games.Join(L"Unity\\Game.exe"), L"--load d3d11.dll", L"D3D11", kReasonUnity},
        {games.Join(L"Modded\\Game.exe"), L"--load \"" + otherMod + L"\"", L"D3D11", L"Not supported with other mods"},
        {games.Join(L"Old\\Game.exe"), L"--load d3d8.dll", L"D3D8", L"Graphics type not supported"},
    };
    std::vector<Program> programs;
    for (const auto& c : cases) programs.emplace_back(c.exe, c.arguments + L" --title Blocked");
    // A live block counts only for games that can be boosted.
    BlockFor block(programs[0].child.pid, 1);
    ScanPass();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.exe));
        AppEntry entry;
        ASSERT_TRUE(Listed(c.exe, &entry));
        EXPECT_EQ(entry.api, c.api);
        EXPECT_EQ(entry.reason, c.reason);
        EXPECT_TRUE(entry.running);
        EXPECT_FALSE(entry.boostActive);
    }
    const std::vector<std::wstring> names = popup.NewGames();
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Blocked"), 0);
}

TEST_F(ScannerTest, TwoProcessesOfOneGameShareOneEntry) {
    const std::wstring exe = games.Join(L"Twin\\Twin.exe");
    Program first(exe, L"--load d3d11.dll --title Twin");
    ChildProcess second = StartWindowHelper(exe, L"--load d3d11.dll --title Twin");
    ASSERT_NE(second.pid, 0u);
    ScanPass();
    const std::vector<AppEntry> apps = SnapshotApps();
    EXPECT_EQ(std::count_if(apps.begin(), apps.end(), [&](const AppEntry& e) { return SamePath(e.exe, exe); }), 1);
    const std::vector<std::wstring> names = popup.NewGames();
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Twin"), 1);

    AppEntry entry;
    first.child.End();
    ScanPass();
    ASSERT_TRUE(Listed(exe, &entry));
    EXPECT_TRUE(entry.running) << "the second process still has its window";
    second.End();
    ScanPass();
    ASSERT_TRUE(Listed(exe, &entry));
    EXPECT_FALSE(entry.running);
}

TEST_F(ScannerTest, TitlesComeFromTheWindowAndAnEmptyOneNeverErasesAStoredOne) {
    Program game(games.Join(L"Quiet\\Quiet.exe"), L"--load d3d11.dll --title \"\"");
    ScanPass();
    AppEntry entry;
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.title, L"");
    const std::vector<std::wstring> names = popup.NewGames();
    EXPECT_EQ(std::count(names.begin(), names.end(), L"Quiet.exe"), 1) << "named after the file";

    HWND window = game.Window();
    ASSERT_NE(window, nullptr);
    SetWindowTextW(window, L"Quiet Game");
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.title, L"Quiet Game");
    SetWindowTextW(window, L"");
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.title, L"Quiet Game");
}

TEST_F(ScannerTest, AProcessIsNamedByTheFirstOfItsWindowsThatHasATitle) {
    Program game(games.Join(L"Pair\\Pair.exe"), L"--load d3d11.dll --windows 2");
    // Its qualifying windows, in the order the scanner sees them.
    std::vector<HWND> windows = WindowsOf(game.child.pid);
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](HWND w) { return !QualifiesAsGameWindow(w); }),
                  windows.end());
    ASSERT_EQ(windows.size(), 2u);
    SetWindowTextW(windows[0], L"");
    SetWindowTextW(windows[1], L"Second");
    ScanPass();
    AppEntry entry;
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.title, L"Second");
    SetWindowTextW(windows[0], L"First");
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_EQ(entry.title, L"First");
}

TEST_F(ScannerTest, StatusBlocksMarkTheGameBoostedAndSwitchModeSticks) {
    Program game(games.Join(L"Boosted\\Boosted.exe"), L"--load d3d11.dll");
    AppEntry entry;
    {
        BlockFor block(game.child.pid, 1);
        ScanPass();
        ASSERT_TRUE(Listed(game.exe, &entry));
        EXPECT_TRUE(entry.boostActive);
        EXPECT_FALSE(entry.switchMode);
        EXPECT_EQ(entry.statusMode, 1u);
        EXPECT_EQ(entry.renderScale, 0) << "no event tells a scale yet";
        // A performance report in the ring: the next pass gives its scale and frame rate.
        auto* ring = reinterpret_cast<StatusBlock*>(block.header);
        ring->events[0].code = 205;
        ring->events[0].wordCount = 11;
        const uint32_t report[11] = {62, 794, 446, 1280, 720, 5990, 1500, 1500, 300, 1667, 0};
        std::copy(report, report + 11, ring->events[0].words);
        ring->eventCount = 1;
        ScanPass();
        ASSERT_TRUE(Listed(game.exe, &entry));
        EXPECT_EQ(entry.renderScale, 62);
        EXPECT_EQ(entry.fpsHundredths, 5990);
        block.header[2] = 2;
        ScanPass();
        ASSERT_TRUE(Listed(game.exe, &entry));
        EXPECT_TRUE(entry.boostActive);
        EXPECT_TRUE(entry.switchMode);
        EXPECT_EQ(entry.statusMode, 2u);
    }
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_FALSE(entry.boostActive) << "the block is gone";
    EXPECT_EQ(entry.statusMode, 0u);
    EXPECT_EQ(entry.renderScale, 0);
    EXPECT_EQ(entry.fpsHundredths, 0);
    EXPECT_TRUE(entry.switchMode);
    game.child.End();
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_FALSE(entry.running);
    EXPECT_TRUE(entry.switchMode) << "sticky after the game has ended";
}

TEST_F(ScannerTest, AProcessWithoutGraphicsModulesIsGivenUpAfterFortyPasses) {
    Program plain(games.Join(L"Plain\\Plain.exe"), L"");
    Program vulkan(games.Join(L"Probe\\Probe.exe"), L"--load vulkan-1.dll");
    ProcessInfo info;
    for (int pass = 1; pass < kMaximumAttempts; ++pass) ScanPass();
    EXPECT_FALSE(Listed(plain.exe));
    EXPECT_FALSE(Listed(vulkan.exe)) << "a Vulkan loader without a known driver waits for the final attempt";
    ASSERT_TRUE(CopyScanProcess(plain.child.pid, info));
    EXPECT_EQ(info.attempts, kMaximumAttempts - 1);

    ScanPass(); // the 40th: final
    AppEntry entry;
    ASSERT_TRUE(Listed(vulkan.exe, &entry));
    EXPECT_EQ(entry.api, L"Vulkan");
    EXPECT_FALSE(Listed(plain.exe));

    // Given up: even a graphics module loaded now is not looked at while the window stays.
    PostMessageW(plain.Window(), kHelperLoadDirect3d11, 0, 0);
    Sleep(500);
    ScanPass();
    EXPECT_FALSE(Listed(plain.exe));
    ASSERT_TRUE(CopyScanProcess(plain.child.pid, info));
    EXPECT_EQ(info.attempts, kMaximumAttempts);

    // Its window goes away and comes back: examined afresh.
    HWND window = plain.Window();
    ShowWindow(window, SW_HIDE);
    ScanPass();
    EXPECT_FALSE(CopyScanProcess(plain.child.pid, info));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ScanPass();
    ASSERT_TRUE(Listed(plain.exe, &entry));
    EXPECT_EQ(entry.api, L"D3D11");
    ASSERT_TRUE(CopyScanProcess(plain.child.pid, info));
    EXPECT_EQ(info.attempts, 1);
}

TEST_F(ScannerTest, AMinimisedGameIsNotRunningAndIsExaminedAfreshWhenRestored) {
    Program game(games.Join(L"Mini\\Mini.exe"), L"--load d3d11.dll");
    ScanPass();
    AppEntry entry;
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_TRUE(entry.running);
    HWND window = game.Window();
    ShowWindow(window, SW_MINIMIZE);
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_FALSE(entry.running);
    ProcessInfo info;
    EXPECT_FALSE(CopyScanProcess(game.child.pid, info));
    ShowWindow(window, SW_RESTORE);
    ScanPass();
    ASSERT_TRUE(Listed(game.exe, &entry));
    EXPECT_TRUE(entry.running);
}

TEST_F(ScannerTest, WithoutAPopupWindowPassesUpdateTheListButPostNothing) {
    SetScanWindow(nullptr);
    Program game(games.Join(L"Silent\\Silent.exe"), L"--load d3d11.dll");
    ScanPass();
    EXPECT_TRUE(Listed(game.exe));
    EXPECT_TRUE(popup.Take().empty());
}

TEST_F(ScannerTest, TheScanThreadPassesAtOnceAndSaveAppsStopsItBeforeWriting) {
    Program game(games.Join(L"Threaded\\Threaded.exe"), L"--load d3d11.dll");
    StartScanThread();
    SaveApps(); // stops at once: the first pass has run before the first wait
    EXPECT_TRUE(Listed(game.exe));
    const std::vector<Posted> posted = popup.Take();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front().message, MSG_APPS_CHANGED);
    EXPECT_NE(ReadFile(data.AppsFile()).find("Threaded.exe"), std::string::npos);
    // Stopped for good: nothing more arrives.
    Sleep(200);
    EXPECT_TRUE(popup.Take().empty());
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    KeepTestFiles(argc, argv);
    if (testFiles.size() != 3) {
        fprintf(stderr, "usage: library_scanner_test WINDOW_HELPER.exe PLAIN.dll WINDOW_HELPER_32.exe\n");
        return 2;
    }
    // Under Wine the Direct3D 9 and 11 runtimes sit on wined3d: make it known as their driver,
    // as a display adapter's registry entry names the vendor's driver on Windows.
    FakeDisplayAdapter adapter({L"wined3d.dll", L"wined3d.dll", L"wined3d.dll", L"none.dll"});
    return RUN_ALL_TESTS();
}
