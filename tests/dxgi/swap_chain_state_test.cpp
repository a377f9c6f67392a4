// The size map and the acceptance of the Unreal engine's buffer resizes.
#include "dxgi_test_support.h"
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
        ResetSwapChainState();
        runtimeSettings = RuntimeSettings{};
        swapChain.unrealRemap = true;
    }
    void TearDown() override { ResetSwapChainState(); }
};

} // namespace

TEST_F(SwapChainStateTest, SizeMapKeepsTheMostRecentFirstAndDropsTheOldest) {
    for (uint32_t i = 1; i <= 33; ++i) RememberSize({i * 2, i}, {i * 20, i * 10});
    // Entry 1 fell out when the 33rd arrived.
    EXPECT_FALSE(LookupRealSize({2, 1}).has_value());
    EXPECT_EQ(LookupRealSize({4, 2}), (Size{40, 20}));
    EXPECT_EQ(LookupRealSize({66, 33}), (Size{660, 330}));

    // Remembering a known render size again moves it to the front with its new real size, so
    // it survives the next 31 additions.
    RememberSize({4, 2}, {44, 22});
    for (uint32_t i = 100; i < 131; ++i) RememberSize({i, i}, {i, i});
    EXPECT_EQ(LookupRealSize({4, 2}), (Size{44, 22}));
    EXPECT_FALSE(LookupRealSize({66, 33}).has_value());
}

TEST_F(SwapChainStateTest, SizeMapAnswersOnlyOnTheUnrealPath) {
    RememberSize({1286, 724}, {1920, 1080});
    EXPECT_EQ(LookupRealSize({1286, 724}), (Size{1920, 1080}));
    EXPECT_FALSE(LookupRealSize({0, 724}).has_value());
    swapChain.unrealRemap = false;
    EXPECT_FALSE(LookupRealSize({1286, 724}).has_value());
}

TEST_F(SwapChainStateTest, LastFakedClientStandsForTheWindowsClientSize) {
    TestWindow window(1920, 1080, 0, 0);
    swapChain.windowedWindow = window.hwnd;
    swapChain.lastFakedClient = PackSize({1286, 724});
    EXPECT_EQ(LookupRealSize({1286, 724}), (Size{1920, 1080}));
    EXPECT_FALSE(LookupRealSize({1280, 720}).has_value());
}

TEST_F(SwapChainStateTest, ScaledAndRememberedResizesAreAccepted) {
    runtimeSettings.renderScale = 67;
    TestWindow window(1920, 1080, 0, 0);
    swapChain.trackedWindow = window.hwnd;
    swapChain.windowedWindow = window.hwnd;
    EXPECT_EQ(IsScaledResize(window.hwnd, 1286, 724), (Size{1920, 1080}));
    RememberSize({1440, 810}, {1920, 1080});
    EXPECT_EQ(IsScaledResize(window.hwnd, 1440, 810), (Size{1920, 1080}));
    // A remembered size that stood for another client size does not count.
    RememberSize({1000, 500}, {1600, 900});
    EXPECT_FALSE(IsScaledResize(window.hwnd, 1000, 500).has_value());
    // Not the tracked window, or a zero size: refused.
    TestWindow other(1920, 1080, 10, 10);
    EXPECT_FALSE(IsScaledResize(other.hwnd, 1286, 724).has_value());
    EXPECT_FALSE(IsScaledResize(window.hwnd, 0, 0).has_value());
}

TEST_F(SwapChainStateTest, FiveMismatchesInARowSwitchTheUnrealPathOff) {
    runtimeSettings.renderScale = 67;
    TestWindow window(1920, 1080, 0, 0);
    swapChain.trackedWindow = window.hwnd;
    swapChain.windowedWindow = window.hwnd;
    const EventMark mark;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(IsScaledResize(window.hwnd, 1000 + i, 600).has_value());
    EXPECT_TRUE(swapChain.unrealRemap.load());
    EXPECT_TRUE(mark.WithCode(302).empty());
    EXPECT_FALSE(IsScaledResize(window.hwnd, 1100, 600).has_value());
    EXPECT_FALSE(swapChain.unrealRemap.load());
    const auto mismatches = mark.WithCode(301);
    ASSERT_EQ(mismatches.size(), 5u);
    EXPECT_EQ(mismatches[0].words[0], 1000u);
    EXPECT_EQ(mismatches[0].words[1], 600u);
    EXPECT_EQ(mismatches[0].words[2], 1286u);
    EXPECT_EQ(mismatches[0].words[3], 724u);
    EXPECT_EQ(mark.WithCode(302).size(), 1u);
    // Off for good: even the scaled size is refused now.
    EXPECT_FALSE(IsScaledResize(window.hwnd, 1286, 724).has_value());
}

TEST_F(SwapChainStateTest, SmallClientsAreNeverTakenForScaledResizes) {
    TestWindow window(639, 480, 0, 0);
    swapChain.trackedWindow = window.hwnd;
    swapChain.windowedWindow = window.hwnd;
    const EventMark mark;
    EXPECT_FALSE(IsScaledResize(window.hwnd, 480, 360).has_value());
    EXPECT_TRUE(mark.WithCode(301).empty());
}
