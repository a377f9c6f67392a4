// The game library against the sample game with and without a live dxgi proxy beside it:
// the block's mode read back by process id, and one scan pass that finds, classifies and marks.
// Argument: the folder laid out by prepare_live_games.sh.
#include "app/library/game_scanner.h"
#include "app/library/status_readback.h"
#include "library_test_support.h"
#include "runtime/status_block_format.h"
#include "scanner_test_support.h"
#include "tools/status-dump/status_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvex;
using namespace tarvex::test;

namespace {

std::wstring Sample(const wchar_t* folder) { return testFiles[0] + L"\\" + folder + L"\\sample-d3d11.exe"; }

bool HasGameWindow(const ChildProcess& game) {
    const std::vector<HWND> windows = WindowsOf(game.pid);
    return std::any_of(windows.begin(), windows.end(), QualifiesAsGameWindow);
}

struct LiveScanTest : ::testing::Test {
    ScopedDataFolder data;
    Popup popup;
};

} // namespace

TEST(ReadStatusMode, ReadsTheModeOfALiveProxyInASampleGame) {
    ChildProcess boosted(Sample(L"Boosted"), L"--seconds 60");
    ASSERT_NE(boosted.pid, 0u);
    uint32_t mode = 0;
    // The mode turns 1 once the proxy has set up its upscaler on the game's swap chain.
    for (int wait = 0; wait < 600 && mode == 0 && boosted.Running(); ++wait) {
        Sleep(100);
        mode = ReadStatusMode(boosted.pid);
    }
    EXPECT_EQ(mode, static_cast<uint32_t>(BlockMode::Upscaling));
    const StatusSnapshot snapshot = ReadStatusSnapshot(boosted.pid, "dxgi");
    EXPECT_TRUE(snapshot.valid);
    EXPECT_EQ(snapshot.mode, mode);
    boosted.End();
    EXPECT_EQ(ReadStatusMode(boosted.pid), 0u) << "the block ends with its process";

    // The same game without the proxy, presenting frames, publishes nothing.
    ChildProcess plain(Sample(L"Plain"), L"--seconds 60");
    ASSERT_NE(plain.pid, 0u);
    for (int wait = 0; wait < 600 && !HasGameWindow(plain) && plain.Running(); ++wait) Sleep(100);
    Sleep(1000);
    ASSERT_TRUE(plain.Running());
    EXPECT_EQ(ReadStatusMode(plain.pid), 0u);
}

TEST_F(LiveScanTest, ASampleGameIsFoundInOnePassAndMarkedBoostedByItsLiveProxy) {
    const std::wstring boostedExe = Sample(L"Boosted");
    const std::wstring plainExe = Sample(L"Plain");
    ChildProcess boosted(boostedExe, L"--seconds 60");
    ChildProcess plain(plainExe, L"--seconds 60");
    ASSERT_NE(boosted.pid, 0u);
    ASSERT_NE(plain.pid, 0u);
    // Both are up with their windows, and the proxy has set up its upscaler.
    for (int wait = 0; wait < 600 && !(HasGameWindow(boosted) && HasGameWindow(plain) && ReadStatusMode(boosted.pid));
         ++wait)
        Sleep(100);

    ScanPass();
    for (const auto& [exe, boostActive] : {std::pair{boostedExe, true}, std::pair{plainExe, false}}) {
        SCOPED_TRACE(Narrow(exe));
        AppEntry entry;
        ASSERT_TRUE(Listed(exe, &entry));
        EXPECT_EQ(entry.api, L"D3D11");
        EXPECT_EQ(entry.bitness, 64);
        EXPECT_EQ(entry.reason, L"");
        EXPECT_FALSE(entry.title.empty());
        EXPECT_TRUE(entry.running);
        EXPECT_EQ(entry.boostActive, boostActive);
        EXPECT_FALSE(entry.switchMode);
        // The live proxy set its upscaler up at the start scale: the scale the popup shows.
        EXPECT_EQ(entry.statusMode, boostActive ? 1u : 0u);
        EXPECT_EQ(entry.renderScale, boostActive ? 75 : 0);
    }
    std::vector<std::wstring> names = popup.NewGames();
    AppEntry entry;
    ASSERT_TRUE(Listed(boostedExe, &entry));
    EXPECT_EQ(std::count(names.begin(), names.end(), entry.title), 2) << "one balloon per game";
    ScanPass();
    names = popup.NewGames();
    EXPECT_EQ(std::count(names.begin(), names.end(), entry.title), 0);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    KeepTestFiles(argc, argv);
    if (testFiles.size() != 1) {
        fprintf(stderr, "usage: library_live_test LIVE_GAMES_FOLDER\n");
        return 2;
    }
    // Under Wine, Direct3D 11 runs on wined3d: make it known as the display driver.
    FakeDisplayAdapter adapter({L"wined3d.dll", L"wined3d.dll", L"wined3d.dll", L"none.dll"});
    return RUN_ALL_TESTS();
}
