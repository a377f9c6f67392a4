// The controller called from two presenting threads at once (a game with a window per thread):
// no tick and no timing is lost.
#include "event_capture.h"
#include "fake_platform.h"

#include "runtime/event_codes.h"
#include "runtime/gpu_sampler.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const HWND kFirst = fake::FakeWindow(1);
const HWND kSecond = fake::FakeWindow(2);

class ControllerThreads : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureStatusBlock("thrd"));
        fake::ResetPlatform();
        fake::statistics.haveEnumAdapters2 = false;
        gpuSampler = GpuSamplerState{};
        controllerState = ControllerState{};
        unrealResizeQueries = UnrealResizeQueries{};
        runtimeSettings = RuntimeSettings{};
    }
};

// Both threads tick and report timings as fast as they can; the clock stands still, so every tick
// only counts. Unguarded, the two read-modify-writes of each counter lose updates within a few
// thousand frames.
TEST_F(ControllerThreads, TwoPresentingThreadsLoseNoFrameAndNoTiming) {
    ControllerTick(75, kFirst, 1440, 810, 1920, 1080); // starts the window
    constexpr int kFrames = 200000;
    const auto present = [](HWND window) {
        for (int i = 0; i < kFrames; ++i) {
            AddGpuTiming(1.0, 0.25);
            ControllerTick(75, window, 1440, 810, 1920, 1080);
        }
    };
    std::thread first(present, kFirst);
    std::thread second(present, kSecond);
    first.join();
    second.join();
    EXPECT_EQ(controllerState.frameCount, 2u * kFrames);
    EXPECT_EQ(controllerState.timingCount, 2 * kFrames);
    EXPECT_EQ(controllerState.gpuFrameSum, 2.0 * kFrames);
    EXPECT_EQ(controllerState.filterSum, 0.5 * kFrames);
}

} // namespace
