// The shipped platform seam, linked as the proxies link it: the real statistics entry points, the
// real clock and real windows. Under Wine gdi32 exports D3DKMTQueryStatistics but not
// D3DKMTEnumAdapters2, so the sampler's real path there is event 200 and the controller relies on
// the back-ends' timestamps.
#include "event_capture.h"

#include "runtime/event_codes.h"
#include "runtime/gpu_sampler.h"
#include "runtime/platform_seam.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "tests/common/wine_detect.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

TEST(RealPlatform, SamplerFollowsWhatGdi32Exports) {
    ASSERT_TRUE(EnsureStatusBlock("real"));
    HMODULE gdi32 = LoadLibraryW(L"gdi32.dll");
    ASSERT_NE(gdi32, nullptr);
    const bool hasEnumeration = GetProcAddress(gdi32, "D3DKMTEnumAdapters2") != nullptr;
    const bool hasQuery = GetProcAddress(gdi32, "D3DKMTQueryStatistics") != nullptr;
    if (RunningOnWine()) {
        EXPECT_FALSE(hasEnumeration);
        EXPECT_TRUE(hasQuery);
    }

    EventCapture capture;
    capture.Start();
    const double first = SampleGpuBusy();
    const double second = SampleGpuBusy();
    const double third = SampleGpuBusy();
    capture.Collect(0);
    const std::vector<LoggedEvent> logged =
        capture.WithCodes({events::kGpuStatsMissing, events::kGpuStatsNoNode, events::kGpuStatsStart});

    if (!hasEnumeration || !hasQuery) {
        EXPECT_EQ(first, -1.0);
        EXPECT_EQ(second, -1.0);
        EXPECT_EQ(third, -1.0);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].code, events::kGpuStatsMissing);
        EXPECT_TRUE(logged[0].words.empty());
        EXPECT_FALSE(gpuSampler.samplerUsable);
    } else {
        // A real display driver: usable with its nodes, or no node / no adapter.
        ASSERT_LE(logged.size(), 1u);
        if (gpuSampler.samplerUsable) {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0].code, events::kGpuStatsStart);
            EXPECT_EQ(logged[0].words, std::vector<uint32_t>{static_cast<uint32_t>(gpuSampler.gpuNodes.size())});
            EXPECT_GE(second, 0.0);
        } else {
            EXPECT_EQ(second, -1.0);
        }
    }
}

TEST(RealPlatform, ClockIsTheHighResolutionCounterInMilliseconds) {
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    const double now = platform::NowMs();
    QueryPerformanceCounter(&after);
    const double scale = 1000.0 / static_cast<double>(frequency.QuadPart);
    EXPECT_GE(now, static_cast<double>(before.QuadPart) * scale);
    EXPECT_LE(now, static_cast<double>(after.QuadPart) * scale);
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(const wchar_t* title, int width, int height) {
    static const ATOM windowClass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PlainWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"tarvex.RealPlatformTest";
        return RegisterClassW(&wc);
    }();
    if (!windowClass) return nullptr;
    HWND window = CreateWindowExW(0, L"tarvex.RealPlatformTest", title, WS_OVERLAPPEDWINDOW, 40, 40, width, height,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}

// Drops what showing the window queued, so only the trigger's post is left to find.
void DrainQueue(HWND window) {
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(RealPlatform, ResizeTriggerPostsToTheForegroundWindowOnly) {
    ASSERT_TRUE(EnsureStatusBlock("real"));
    runtimeSettings = RuntimeSettings{};
    controllerState = ControllerState{};
    HWND game = MakeWindow(L"game", 900, 620);
    HWND other = MakeWindow(L"other", 300, 200);
    ASSERT_TRUE(game && other);
    RECT client;
    ASSERT_TRUE(GetClientRect(game, &client));

    // In the background: nothing is posted.
    SetForegroundWindow(other);
    DrainQueue(game);
    ASSERT_EQ(GetForegroundWindow(), other);
    PostResize(game, platform::NowMs());
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, game, WM_SIZE, WM_SIZE, PM_REMOVE));
    EXPECT_EQ(controllerState.resizePostedAt, 0.0);

    SetForegroundWindow(game);
    DrainQueue(game);
    ASSERT_EQ(GetForegroundWindow(), game);
    EventCapture capture;
    capture.Start();
    PostResize(game, platform::NowMs());
    ASSERT_TRUE(PeekMessageW(&message, game, WM_SIZE, WM_SIZE, PM_REMOVE));
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(LOWORD(message.lParam), client.right);
    EXPECT_EQ(HIWORD(message.lParam), client.bottom);
    EXPECT_GT(controllerState.resizePostedAt, 0.0);
    capture.Collect(0);
    const std::vector<LoggedEvent> posted = capture.WithCodes({events::kResizePosted});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].words, (std::vector<uint32_t>{static_cast<uint32_t>(client.right),
                                                      static_cast<uint32_t>(client.bottom), 75}));

    DestroyWindow(other);
    DestroyWindow(game);
}

} // namespace
