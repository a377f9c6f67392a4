// The controller's entry points on their own: ScaleDimension, the resize trigger, its time-outs
// and the per-frame nudge, and two threads calling in at once.
#include "event_capture.h"
#include "fake_platform.h"

#include "runtime/event_codes.h"
#include "runtime/gpu_sampler.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const HWND kGame = fake::FakeWindow(1);
const HWND kOther = fake::FakeWindow(2);

class ControllerEntryPoints : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EnsureStatusBlock("trig"));
        fake::ResetPlatform();
        fake::statistics.haveEnumAdapters2 = false;
        gpuSampler = GpuSamplerState{};
        controllerState = ControllerState{};
        unrealResizeQueries = UnrealResizeQueries{};
        runtimeSettings = RuntimeSettings{};
        fake::windows.foreground = kGame;
        fake::windows.clientRects[kGame] = {0, 0, 1920, 1080};
        capture.Start();
    }

    std::vector<LoggedEvent> Events(const std::vector<uint16_t>& codes) {
        capture.Collect(fake::nowMs);
        return capture.WithCodes(codes);
    }

    EventCapture capture;
};

struct ScaleCase {
    uint32_t value;
    int32_t scale;
    uint32_t scaled;
};

TEST_F(ControllerEntryPoints, ScaleDimensionRoundsToAnEvenSize) {
    const ScaleCase cases[] = {
        {1920, 75, 1440}, {1080, 75, 810}, {1920, 67, 1286}, {1080, 67, 724}, {1280, 50, 640},
        {720, 50, 360},   {1024, 50, 512}, {576, 50, 288},   {2560, 67, 1716}, {1440, 67, 964},
        {3, 75, 2},       {1, 75, 0},      {1920, 90, 1728}, {1081, 61, 660},
    };
    for (const ScaleCase& c : cases) {
        runtimeSettings.renderScale = c.scale;
        EXPECT_EQ(ScaleDimension(c.value), c.scaled) << c.value << " at " << c.scale;
    }
}

bool RemapOn() { return true; }
bool RemapOff() { return false; }

struct TriggerCase {
    const char* name;
    HWND window;
    HWND foreground;
    RECT client; // right 0: GetClientRect fails
    bool postsFail;
    bool (*remapActive)();
    int32_t timeoutsBefore;
    bool pendingBefore;
    bool posts;
    uint32_t sentWidth;
    uint32_t sentHeight;
};

TEST_F(ControllerEntryPoints, PostResizeSendsTheClientSizeOnlyWhenItShould) {
    const RECT hd = {0, 0, 1920, 1080};
    const TriggerCase cases[] = {
        {"foreground window", kGame, kGame, hd, false, nullptr, 0, false, true, 1920, 1080},
        {"client rectangle not at the origin", kGame, kGame, {100, 50, 1380, 770}, false, nullptr, 0, false, true,
         1280, 720},
        {"no window", nullptr, nullptr, hd, false, nullptr, 0, false, false, 0, 0},
        {"background window", kGame, kOther, hd, false, nullptr, 0, false, false, 0, 0},
        {"no client rectangle", kGame, kGame, {}, false, nullptr, 0, false, false, 0, 0},
        {"post refused", kGame, kGame, hd, true, nullptr, 0, false, false, 0, 0},
        {"a post already pending", kGame, kGame, hd, false, nullptr, 0, true, false, 0, 0},
        {"after one time-out", kGame, kGame, hd, false, nullptr, 1, false, true, 1920, 1080},
        {"after two time-outs", kGame, kGame, hd, false, nullptr, 2, false, false, 0, 0},
        {"Unreal remapping sends the size the engine sees", kGame, kGame, hd, false, &RemapOn, 0, false, true, 1440,
         810},
        {"Unreal remapping switched off", kGame, kGame, hd, false, &RemapOff, 0, false, true, 1920, 1080},
        {"Unreal remapping below 640 x 360 sends the real size", kGame, kGame, {0, 0, 1000, 300}, false, &RemapOn, 0,
         false, true, 1000, 300},
        {"sizes are cut to 16 bits", kGame, kGame, {0, 0, 70000, 1080}, false, nullptr, 0, false, true, 70000 & 0xFFFF,
         1080},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::windows.foreground = c.foreground;
        if (c.client.right == 0) fake::windows.clientRects.clear();
        else fake::windows.clientRects[kGame] = c.client;
        fake::windows.postsFail = c.postsFail;
        unrealResizeQueries.remapActive = c.remapActive;
        controllerState.resizeTimeouts = c.timeoutsBefore;
        const double pendingSince = fake::nowMs - 1000;
        if (c.pendingBefore) controllerState.resizePostedAt = pendingSince;

        PostResize(c.window, fake::nowMs);

        const std::vector<LoggedEvent> posted = Events({events::kResizePosted});
        if (!c.posts) {
            EXPECT_TRUE(fake::windows.posted.empty());
            EXPECT_TRUE(posted.empty());
            EXPECT_EQ(controllerState.resizePostedAt, c.pendingBefore ? pendingSince : 0.0);
            continue;
        }
        ASSERT_EQ(fake::windows.posted.size(), 1u);
        const fake::PostedMessage& post = fake::windows.posted[0];
        EXPECT_EQ(post.window, kGame);
        EXPECT_EQ(post.message, static_cast<UINT>(WM_SIZE));
        EXPECT_EQ(post.wParam, static_cast<WPARAM>(SIZE_RESTORED));
        EXPECT_EQ(static_cast<uint32_t>(LOWORD(post.lParam)), c.sentWidth);
        EXPECT_EQ(static_cast<uint32_t>(HIWORD(post.lParam)), c.sentHeight);
        EXPECT_EQ(controllerState.resizePostedAt, fake::nowMs);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].words, (std::vector<uint32_t>{c.sentWidth, c.sentHeight, 75}));
    }
}

// The dxgi proxy's waiting swap chain: a post, a second after the first time-out (more than
// 3000 ms), event 204 after the second and silence until the buffers are resized.
TEST_F(ControllerEntryPoints, PendingResizeIsRetriedOnceThenGivenUpUntilAReset) {
    const double start = fake::nowMs;
    const struct {
        double atMs;
        size_t postsAfter;
        size_t unansweredAfter;
    } steps[] = {
        {0, 1, 0}, {1500, 1, 0}, {3000, 1, 0}, {3001, 2, 0}, {6001, 2, 0}, {6002, 2, 1}, {9100, 2, 1}, {60000, 2, 1},
    };
    for (const auto& step : steps) {
        fake::nowMs = start + step.atMs;
        CheckPendingResize(kGame);
        EXPECT_EQ(fake::windows.posted.size(), step.postsAfter) << "at " << step.atMs;
        EXPECT_EQ(Events({events::kResizeUnanswered}).size(), step.unansweredAfter) << "at " << step.atMs;
    }
    EXPECT_EQ(Events({events::kResizeUnanswered})[0].words, std::vector<uint32_t>{75});

    // The game resized after all: the trigger works again.
    ResetControllerWindow();
    EXPECT_EQ(controllerState.resizeTimeouts, 0);
    CheckPendingResize(kGame);
    EXPECT_EQ(fake::windows.posted.size(), 3u);
}

TEST_F(ControllerEntryPoints, ResetStartsAWindowAndTheGpuInterval) {
    controllerState.resizePostedAt = fake::nowMs - 100;
    controllerState.resizeTimeouts = 1;
    controllerState.frameCount = 40;
    controllerState.timingCount = 3;
    controllerState.gpuFrameSum = 30;
    controllerState.filterSum = 3;
    fake::nowMs += 5;
    ResetControllerWindow();
    const ControllerState& c = controllerState;
    EXPECT_EQ(c.resizePostedAt, 0.0);
    EXPECT_EQ(c.resizeTimeouts, 0);
    EXPECT_EQ(c.frameCount, 0u);
    EXPECT_EQ(c.timingCount, 0);
    EXPECT_EQ(c.gpuFrameSum, 0.0);
    EXPECT_EQ(c.filterSum, 0.0);
    EXPECT_EQ(c.windowStart, fake::nowMs);
    EXPECT_EQ(c.lastChange, fake::nowMs);
    EXPECT_TRUE(gpuSampler.samplerReady);
}

struct NudgeCase {
    const char* name;
    int32_t effectiveScale;
    bool (*remapActive)();
    bool (*renderSizeFromGameResize)();
    bool posts;
};

TEST_F(ControllerEntryPoints, EveryFrameNudgesUntilTheGameAdoptsTheScale) {
    const NudgeCase cases[] = {
        {"render size at the current scale", 75, nullptr, nullptr, false},
        {"render size at an older scale", 80, nullptr, nullptr, true},
        {"Unreal remapping, render size from the engine's own resize", 75, &RemapOn, &RemapOn, false},
        {"Unreal remapping, render size not from the engine's resize", 75, &RemapOn, &RemapOff, true},
        {"Unreal remapping off", 75, &RemapOff, &RemapOff, false},
    };
    for (const NudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        unrealResizeQueries.remapActive = c.remapActive;
        unrealResizeQueries.renderSizeFromGameResize = c.renderSizeFromGameResize;
        for (int frame = 0; frame < 10; ++frame) {
            ControllerTick(c.effectiveScale, kGame, 1440, 810, 1920, 1080);
            fake::nowMs += 16;
        }
        // One post at a time: the first nudge is pending for the rest of the frames.
        EXPECT_EQ(fake::windows.posted.size(), c.posts ? 1u : 0u);
    }
}

TEST_F(ControllerEntryPoints, NothingRunsWhenNotAdaptive) {
    runtimeSettings.adaptive = false;
    for (int frame = 0; frame < 400; ++frame) {
        ControllerTick(80, kGame, 1536, 864, 1920, 1080);
        fake::nowMs += 16;
    }
    EXPECT_EQ(controllerState.windowStart, 0.0);
    EXPECT_FALSE(gpuSampler.samplerReady);
    EXPECT_TRUE(fake::windows.posted.empty());
}

// Two presenting threads (a game with a window per thread) tick and report timings as fast as they
// can; the clock stands still, so every tick only counts. Unguarded, the two read-modify-writes of
// each counter lose updates within a few thousand frames.
TEST_F(ControllerEntryPoints, TwoPresentingThreadsLoseNoFrameAndNoTiming) {
    ControllerTick(75, kGame, 1440, 810, 1920, 1080); // starts the window
    constexpr int kFrames = 200000;
    const auto present = [](HWND window) {
        for (int i = 0; i < kFrames; ++i) {
            AddGpuTiming(1.0, 0.25);
            ControllerTick(75, window, 1440, 810, 1920, 1080);
        }
    };
    std::thread first(present, kGame);
    std::thread second(present, kOther);
    first.join();
    second.join();
    EXPECT_EQ(controllerState.frameCount, 2u * kFrames);
    EXPECT_EQ(controllerState.timingCount, 2 * kFrames);
    EXPECT_EQ(controllerState.gpuFrameSum, 2.0 * kFrames);
    EXPECT_EQ(controllerState.filterSum, 0.5 * kFrames);
}

} // namespace
