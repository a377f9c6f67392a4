// The window and cursor redirections against real windows.
#include "dxgi_test_support.h"
#include "proxy-dxgi/swapchain/published_windows.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "proxy-dxgi/swapchain/window_remap.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

struct WindowRemapTest : ::testing::Test {
    void SetUp() override {
        ResetProcessState();
        runtimeSettings = RuntimeSettings{};
    }
    void TearDown() override { ResetProcessState(); }

    // A swap chain of this test's own (only its identity matters), steering the controller.
    const int chain = 0;

    // Swap-chain path after the game was seen sizing its viewport from the window.
    void TrackWithClientRemap(HWND window, Size real, Size fake) {
        PublishChainWindow(&chain, {window, true, real, fake, true, false});
        SetSteeringWindowChain(&chain);
    }

    // Unreal path with the engine rendering at the size it asked for.
    void TrackUnreal(HWND window) {
        PublishChainWindow(&chain, {window, true, {}, {}, false, false});
        SetSteeringWindowChain(&chain);
        process.unrealRemap = true;
    }

    static POINT Origin(HWND window) {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return origin;
    }
};

} // namespace

TEST_F(WindowRemapTest, MouseMessagesReachTheWindowAtTheRenderSize) {
    TestWindow window(2560, 1440, 0, 0);
    TrackWithClientRemap(window.hwnd, {2560, 1440}, {1920, 1080});
    struct Case { UINT message; LPARAM lParam; LPARAM expected; };
    const Case cases[] = {
        {WM_MOUSEMOVE, MAKELPARAM(2559, 1439), MAKELPARAM(1919, 1079)},
        {WM_LBUTTONDOWN, MAKELPARAM(1000, 400), MAKELPARAM(750, 300)},
        {WM_XBUTTONDBLCLK, MAKELPARAM(4, 4), MAKELPARAM(3, 3)},
        {WM_MOUSEWHEEL, MAKELPARAM(2559, 1439), MAKELPARAM(2559, 1439)}, // screen coordinates: untouched
    };
    for (const Case& c : cases) {
        MSG message{window.hwnd, c.message, 0, c.lParam, 0, {0, 0}};
        lastMouseLParam = 0;
        RemappedDispatchMessageW(&message);
        EXPECT_EQ(lastMouseLParam, c.expected) << std::hex << c.message;
        lastMouseLParam = 0;
        RemappedDispatchMessageA(&message);
        EXPECT_EQ(lastMouseLParam, c.expected) << std::hex << c.message;
    }
}

TEST_F(WindowRemapTest, MouseMessagesPassUnchangedWhenTheWindowWasResized) {
    TestWindow window(1600, 900, 0, 0);
    TrackWithClientRemap(window.hwnd, {2560, 1440}, {1920, 1080}); // recorded size no longer matches
    MSG message{window.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(800, 450), 0, {0, 0}};
    RemappedDispatchMessageW(&message);
    EXPECT_EQ(lastMouseLParam, MAKELPARAM(800, 450));
}

TEST_F(WindowRemapTest, CursorPositionsConvertBothWays) {
    TestWindow window(2560, 1440, 0, 0);
    TrackWithClientRemap(window.hwnd, {2560, 1440}, {1920, 1080});
    const POINT origin = Origin(window.hwnd);

    ASSERT_TRUE(SetCursorPos(origin.x + 1000, origin.y + 1000));
    POINT p{};
    ASSERT_TRUE(RemappedGetCursorPos(&p));
    EXPECT_EQ(p.x, origin.x + 750);
    EXPECT_EQ(p.y, origin.y + 750);

    ASSERT_TRUE(RemappedSetCursorPos(origin.x + 750, origin.y + 750));
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, origin.x + 1000);
    EXPECT_EQ(p.y, origin.y + 1000);
}

TEST_F(WindowRemapTest, CursorOutsideTheClientAreaIsUnchanged) {
    TestWindow window(1280, 720, 300, 300);
    TrackWithClientRemap(window.hwnd, {1280, 720}, {960, 540});
    const POINT origin = Origin(window.hwnd);
    ASSERT_TRUE(SetCursorPos(origin.x - 20, origin.y + 100));
    POINT p{};
    ASSERT_TRUE(RemappedGetCursorPos(&p));
    EXPECT_EQ(p.x, origin.x - 20);
    EXPECT_EQ(p.y, origin.y + 100);
}

TEST_F(WindowRemapTest, ClientAreaShowsTheRenderSizeAndIsAnnouncedOnce) {
    TestWindow window(2560, 1440, 0, 0);
    TrackWithClientRemap(window.hwnd, {2560, 1440}, {1920, 1080});
    const EventMark mark;
    RECT rect{};
    ASSERT_TRUE(RemappedGetClientRect(window.hwnd, &rect));
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1080);
    ASSERT_TRUE(RemappedGetClientRect(window.hwnd, &rect));
    // Once per process; each case here starts from a state that has not announced it.
    const auto announced = mark.WithCode(313);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(announced[0].words, announced[0].words + announced[0].wordCount),
              (std::vector<uint32_t>{1920, 1080, 2560, 1440}));
    // Another window is never remapped.
    TestWindow other(800, 600, 50, 50);
    ASSERT_TRUE(RemappedGetClientRect(other.hwnd, &rect));
    EXPECT_EQ(rect.right, 800);
}

TEST_F(WindowRemapTest, UnrealClientAreaIsScaledAndRemembered) {
    runtimeSettings.renderScale = 67;
    struct Case { int w, h; LONG right, bottom; bool remembered; };
    const Case cases[] = {
        {1920, 1080, 1286, 724, true},
        {640, 360, 428, 242, true},
        {639, 720, 639, 720, false}, // below 640 x 360: never scaled
        {1280, 359, 1280, 359, false},
    };
    for (const Case& c : cases) {
        TestWindow window(c.w, c.h, 0, 0);
        TrackUnreal(window.hwnd);
        process.lastFakedClient = 0;
        RECT rect{};
        ASSERT_TRUE(RemappedGetClientRect(window.hwnd, &rect));
        EXPECT_EQ(rect.right, c.right) << c.w;
        EXPECT_EQ(rect.bottom, c.bottom) << c.h;
        const Size expected = c.remembered ? Size{static_cast<uint32_t>(c.right), static_cast<uint32_t>(c.bottom)} : Size{};
        EXPECT_EQ(UnpackSize(process.lastFakedClient.load()), expected) << c.w;
    }
}

TEST_F(WindowRemapTest, UnrealPlacementIsEnlargedAndRecentredWithinTheWorkArea) {
    runtimeSettings.renderScale = 67;
    TestWindow window(1286, 724, 400, 300);
    TrackUnreal(window.hwnd);
    RememberSize({1286, 724}, {1920, 1080});
    const EventMark mark;
    const int fw = window.frameWidth, fh = window.frameHeight;
    ASSERT_TRUE(RemappedSetWindowPos(window.hwnd, nullptr, 380, 200, 1286 + fw, 724 + fh, SWP_NOZORDER));
    RECT placed{};
    GetWindowRect(window.hwnd, &placed);
    EXPECT_EQ(placed.right - placed.left, 1920 + fw);
    EXPECT_EQ(placed.bottom - placed.top, 1080 + fh);
    EXPECT_EQ(placed.left, 380 - (1920 - 1286) / 2);
    EXPECT_EQ(placed.top, 200 - (1080 - 724) / 2);
    RECT client{};
    GetClientRect(window.hwnd, &client);
    EXPECT_EQ(client.right, 1920);
    EXPECT_EQ(client.bottom, 1080);
    const auto enlarged = mark.WithCode(300);
    ASSERT_EQ(enlarged.size(), 1u);
    EXPECT_EQ(enlarged[0].words[0], 1286u);
    EXPECT_EQ(enlarged[0].words[1], 724u);
    EXPECT_EQ(enlarged[0].words[2], 1920u);
    EXPECT_EQ(enlarged[0].words[3], 1080u);

    // Near the work area's corner the window stops at its edge.
    ASSERT_TRUE(RemappedSetWindowPos(window.hwnd, nullptr, 50, 20, 1286 + fw, 724 + fh, SWP_NOZORDER));
    GetWindowRect(window.hwnd, &placed);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window.hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    EXPECT_EQ(placed.left, monitor.rcWork.left);
    EXPECT_EQ(placed.top, monitor.rcWork.top);
}

TEST_F(WindowRemapTest, PlacementOfUnknownSizesOrOtherWindowsPassesThrough) {
    TestWindow window(1000, 600, 100, 100);
    TrackUnreal(window.hwnd);
    const EventMark mark;
    const int fw = window.frameWidth, fh = window.frameHeight;
    ASSERT_TRUE(RemappedSetWindowPos(window.hwnd, nullptr, 100, 100, 900 + fw, 500 + fh, SWP_NOZORDER));
    RECT client{};
    GetClientRect(window.hwnd, &client);
    EXPECT_EQ(client.right, 900);
    EXPECT_TRUE(mark.WithCode(300).empty());
}
