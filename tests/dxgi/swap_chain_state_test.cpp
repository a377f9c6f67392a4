// The size map and the acceptance of the Unreal engine's buffer resizes.
#include "dxgi_test_support.h"
#include "proxy-dxgi/swapchain/published_windows.h"
#include "proxy-dxgi/swapchain/swap_chain_hooks.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

struct SwapChainStateTest : ::testing::Test {
    void SetUp() override {
        ResetProcessState();
        runtimeSettings = RuntimeSettings{};
        process.unrealRemap = true;
    }
    void TearDown() override { ResetProcessState(); }
};

} // namespace

TEST_F(SwapChainStateTest, SizeMapKeepsTheMostRecentFirstAndDropsTheOldest) {
    for (uint32_t i = 1; i <= 33; ++i) RememberSize({i * 2, i}, {i * 20, i * 10});
    // Entry 1 fell out when the 33rd arrived.
    EXPECT_FALSE(LookupRealSize({2, 1}, nullptr).has_value());
    EXPECT_EQ(LookupRealSize({4, 2}, nullptr), (Size{40, 20}));
    EXPECT_EQ(LookupRealSize({66, 33}, nullptr), (Size{660, 330}));

    // Remembering a known render size again moves it to the front with its new real size, so
    // it survives the next 31 additions.
    RememberSize({4, 2}, {44, 22});
    for (uint32_t i = 100; i < 131; ++i) RememberSize({i, i}, {i, i});
    EXPECT_EQ(LookupRealSize({4, 2}, nullptr), (Size{44, 22}));
    EXPECT_FALSE(LookupRealSize({66, 33}, nullptr).has_value());
}

TEST_F(SwapChainStateTest, SizeMapAnswersOnlyOnTheUnrealPath) {
    RememberSize({1286, 724}, {1920, 1080});
    EXPECT_EQ(LookupRealSize({1286, 724}, nullptr), (Size{1920, 1080}));
    EXPECT_FALSE(LookupRealSize({0, 724}, nullptr).has_value());
    process.unrealRemap = false;
    EXPECT_FALSE(LookupRealSize({1286, 724}, nullptr).has_value());
}

TEST_F(SwapChainStateTest, LastFakedClientStandsForTheWindowsClientSize) {
    TestWindow window(1920, 1080, 0, 0);
    const int chain = 0;
    PublishChainWindow(&chain, {window.hwnd, true, {}, {}, false, false});
    process.lastFakedClient = PackSize({1286, 724});
    EXPECT_EQ(LookupRealSize({1286, 724}, window.hwnd), (Size{1920, 1080}));
    EXPECT_FALSE(LookupRealSize({1280, 720}, window.hwnd).has_value());
    // Only a windowed chain's window stands for its client size.
    TestWindow other(1920, 1080, 10, 10);
    EXPECT_FALSE(LookupRealSize({1286, 724}, other.hwnd).has_value());
    PublishChainWindow(&chain, {window.hwnd, false, {}, {}, false, false});
    EXPECT_FALSE(LookupRealSize({1286, 724}, window.hwnd).has_value());
}

TEST_F(SwapChainStateTest, ScaledAndRememberedResizesAreAccepted) {
    runtimeSettings.renderScale = 67;
    TestWindow window(1920, 1080, 0, 0);
    EXPECT_EQ(IsScaledResize(window.hwnd, true, 1286, 724), (Size{1920, 1080}));
    RememberSize({1440, 810}, {1920, 1080});
    EXPECT_EQ(IsScaledResize(window.hwnd, true, 1440, 810), (Size{1920, 1080}));
    // A remembered size that stood for another client size does not count.
    RememberSize({1000, 500}, {1600, 900});
    EXPECT_FALSE(IsScaledResize(window.hwnd, true, 1000, 500).has_value());
    // No window, or a zero size: refused.
    EXPECT_FALSE(IsScaledResize(nullptr, true, 1286, 724).has_value());
    EXPECT_FALSE(IsScaledResize(window.hwnd, true, 0, 0).has_value());
}

TEST_F(SwapChainStateTest, FiveMismatchesInARowSwitchTheUnrealPathOff) {
    runtimeSettings.renderScale = 67;
    TestWindow window(1920, 1080, 0, 0);
    const EventMark mark;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(IsScaledResize(window.hwnd, true, 1000 + i, 600).has_value());
    EXPECT_TRUE(process.unrealRemap.load());
    EXPECT_TRUE(mark.WithCode(302).empty());
    EXPECT_FALSE(IsScaledResize(window.hwnd, true, 1100, 600).has_value());
    EXPECT_FALSE(process.unrealRemap.load());
    const auto mismatches = mark.WithCode(301);
    ASSERT_EQ(mismatches.size(), 5u);
    EXPECT_EQ(mismatches[0].words[0], 1000u);
    EXPECT_EQ(mismatches[0].words[1], 600u);
    EXPECT_EQ(mismatches[0].words[2], 1286u);
    EXPECT_EQ(mismatches[0].words[3], 724u);
    EXPECT_EQ(mark.WithCode(302).size(), 1u);
    // Off for good: even the scaled size is refused now.
    EXPECT_FALSE(IsScaledResize(window.hwnd, true, 1286, 724).has_value());
}

TEST_F(SwapChainStateTest, SmallClientsAreNeverTakenForScaledResizes) {
    TestWindow window(639, 480, 0, 0);
    const EventMark mark;
    EXPECT_FALSE(IsScaledResize(window.hwnd, true, 480, 360).has_value());
    EXPECT_TRUE(mark.WithCode(301).empty());
}
