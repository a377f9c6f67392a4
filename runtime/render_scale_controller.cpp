#include "render_scale_controller.h"

#include "event_codes.h"
#include "gpu_sampler.h"
#include "platform_seam.h"
#include "runtime_settings.h"
#include "status_block.h"

#include <algorithm>
#include <cmath>

namespace tarvex {
namespace {

// The thresholds belong to a 60 fps target; targetFps is published, never consulted.
constexpr double kBudgetMs = 1000.0 / 60.0;
constexpr uint32_t kBudgetWord = 1667; // the budget in hundredths of a millisecond
constexpr double kWindowMs = 5000;
constexpr double kResizeTimeoutMs = 3000;
constexpr double kMinDecisionFps = 10;
constexpr double kSlowFps = 57;
constexpr double kSlowGpuMs = 15.833333333333334;
constexpr double kStepDownTargetMs = 15.000000000000002;
constexpr double kGoodFps = 58.199999999999996;
constexpr double kProbeAfterGoodMs = 120000;
constexpr double kProbeAfterChangeMs = 600000;
constexpr int32_t kProbeStep = 5;
constexpr double kProbePredictionMs = 14.166666666666668;
constexpr double kProbeHoldMs = 30000;
constexpr double kReportMs = 30000;
constexpr double kStepDownSpacingMs = 8000;
constexpr double kDemandKeep = 0.7;
constexpr double kDemandNew = 0.3;
constexpr int32_t kUnansweredPostsLimit = 2;

static_assert(kSlowGpuMs == 0.95 * kBudgetMs);
static_assert(kStepDownTargetMs == 0.9 * kBudgetMs);
static_assert(kGoodFps == 0.97 * 60.0);
static_assert(kProbePredictionMs == 0.85 * kBudgetMs);

// Guards controllerState: games may present from several threads (two windows' swapchains, each
// on its own thread), and each present calls ControllerTick. Held for the whole of each entry
// point, never across a call into a graphics runtime.
SRWLOCK controllerLock = SRWLOCK_INIT;

struct ControllerLockHold {
    ControllerLockHold() { AcquireSRWLockExclusive(&controllerLock); }
    ~ControllerLockHold() { ReleaseSRWLockExclusive(&controllerLock); }
    ControllerLockHold(const ControllerLockHold&) = delete;
    ControllerLockHold& operator=(const ControllerLockHold&) = delete;
};

void PostResizeHeld(ControllerState& c, HWND window, double now);

void StartWindow(ControllerState& c, double now) {
    c.windowStart = now;
    c.frameCount = 0;
    c.timingCount = 0;
    c.gpuFrameSum = 0;
    c.filterSum = 0;
}

void CheckResizeTimeout(ControllerState& c, double now) {
    if (c.resizePostedAt == 0 || now - c.resizePostedAt <= kResizeTimeoutMs) return;
    c.resizePostedAt = 0;
    if (++c.resizeTimeouts >= kUnansweredPostsLimit)
        LogEventWords(events::kResizeUnanswered, runtimeSettings.renderScale);
}

bool UnrealNudgeWanted() {
    const UnrealResizeQueries& q = unrealResizeQueries;
    return q.remapActive && q.remapActive() && !(q.renderSizeFromGameResize && q.renderSizeFromGameResize());
}

struct WindowMeasure {
    double fps;
    double gpuPerFrame;
    double frameGpu;
    double filterGpu;
};

// Steps 12 and 13 of a window's decision: the new scale, or the current one for no change.
int32_t DecideScale(ControllerState& c, int32_t s, const WindowMeasure& m, bool slow, bool good, double now) {
    const RuntimeSettings& settings = runtimeSettings;
    if (slow && now - c.lastChange > kStepDownSpacingMs) {
        // The game's own GPU time is taken to grow with the square of the scale; the filter's is not.
        const double ratio =
            std::max(1.0, kStepDownTargetMs - m.filterGpu) / std::max(1.0, m.gpuPerFrame - m.filterGpu);
        int32_t next = static_cast<int32_t>(std::floor(s * std::sqrt(ratio)));
        next = std::clamp(next, settings.minScale, settings.maxScale);
        bool endsProbe = false;
        if (c.probing) {
            c.probing = false;
            next = std::min(next, c.probeFrom);
            endsProbe = true;
            LogEventWords(events::kProbeStepDown, s, Hundredths(m.fps), next);
        }
        // One-point steps are not worth a buffer rebuild, unless they reach the minimum. Going back
        // from a failed probe is always taken: event 206 has announced it, and the probe caused
        // the slowness.
        if (s - next < 2 && next != settings.minScale && !endsProbe) return s;
        return next;
    }
    if (!good) return s;
    if (c.probing) {
        if (now - c.lastChange > kProbeHoldMs) {
            c.probing = false;
            LogEventWords(events::kProbeHeld, s);
        }
        return s;
    }
    if (c.goodSince == 0 || now - c.goodSince <= kProbeAfterGoodMs || now - c.lastChange <= kProbeAfterChangeMs ||
        s >= settings.maxScale)
        return s;
    const int32_t next = std::min(s + kProbeStep, settings.maxScale);
    const double growth = static_cast<double>(next) / s;
    const double predicted = (m.gpuPerFrame - m.filterGpu) * growth * growth + m.filterGpu;
    if (!(predicted < kProbePredictionMs)) return s;
    c.goodSince = 0;
    c.probing = true;
    c.probeFrom = s;
    return next;
}

// Closes the five-second window at now and takes the decision it allows.
void EvaluateWindow(ControllerState& c, int32_t s, HWND window, uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh,
                    double now) {
    WindowMeasure m;
    m.fps = static_cast<double>(c.frameCount) / ((now - c.windowStart) / 1000.0);
    m.frameGpu = c.timingCount > 0 ? c.gpuFrameSum / c.timingCount : 0.0;
    m.filterGpu = c.timingCount > 0 ? c.filterSum / c.timingCount : 0.0;
    const double busy = SampleGpuBusy();
    m.gpuPerFrame = busy >= 0 && c.frameCount > 0 ? busy / static_cast<double>(c.frameCount) : m.frameGpu;
    StartWindow(c, now);

    if (m.fps < kMinDecisionFps || m.gpuPerFrame <= 0 || s != runtimeSettings.renderScale) return;

    const bool slow = m.fps < kSlowFps && m.gpuPerFrame > kSlowGpuMs;
    const bool good = m.fps >= kGoodFps;
    if (!good)
        c.goodSince = 0;
    else if (c.goodSince == 0)
        c.goodSince = now;

    // Headroom demand: the GPU time the frame would need at 100 percent if half of it scaled with
    // the pixel count, as a percentage over the budget. Reported only.
    const double budget = 1000.0 / m.fps;
    const double load = std::max(0.0, m.gpuPerFrame - m.filterGpu) * 0.5;
    const double scale = s / 100.0;
    const double full = load / (scale * scale) + load;
    double demand = std::max(0.0, full / budget - 1.0) * 100.0;
    if (c.headroomDemand >= 0) demand = c.headroomDemand * kDemandKeep + demand * kDemandNew;
    c.headroomDemand = demand;

    if (now - c.lastReport > kReportMs) {
        c.lastReport = now;
        LogEventWords(events::kPerformanceReport, s, rw, rh, ow, oh, Hundredths(m.fps), Hundredths(m.gpuPerFrame),
                      Hundredths(m.frameGpu), Hundredths(m.filterGpu), kBudgetWord,
                      static_cast<uint32_t>(5 * static_cast<int64_t>(demand / 5)));
    }

    const int32_t next = DecideScale(c, s, m, slow, good, now);
    if (next == s) return;
    LogEventWords(events::kScaleChanged, s, next, Hundredths(m.fps), Hundredths(m.gpuPerFrame),
                  Hundredths(m.filterGpu), kBudgetWord);
    c.headroomDemand = -1;
    c.lastChange = now;
    c.lastReport = 0; // the next evaluated window reports
    runtimeSettings.renderScale = next;
    PostResizeHeld(c, window, now);
}

void PostResizeHeld(ControllerState& c, HWND window, double now) {
    if (c.resizeTimeouts >= kUnansweredPostsLimit || c.resizePostedAt != 0) return;
    // A game in the background is never resized; the nudge retries on later frames.
    if (!window || platform::ForegroundWindow() != window) return;
    RECT client;
    // Without a client size there is nothing sound to send; a 0 x 0 WM_SIZE would look like a minimise.
    if (!platform::ClientRect(window, &client)) return;
    uint32_t width = static_cast<uint32_t>(client.right - client.left);
    uint32_t height = static_cast<uint32_t>(client.bottom - client.top);
    if (unrealResizeQueries.remapActive && unrealResizeQueries.remapActive() &&
        IsUpscaledSize(width, height)) {
        width = ScaleDimension(width);
        height = ScaleDimension(height);
    }
    const WORD sentWidth = static_cast<WORD>(width);
    const WORD sentHeight = static_cast<WORD>(height);
    // A post that did not go out is not pending; later frames try again.
    if (!platform::PostWindowMessage(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(sentWidth, sentHeight))) return;
    c.resizePostedAt = now;
    LogEventWords(events::kResizePosted, sentWidth, sentHeight, runtimeSettings.renderScale);
}

} // namespace

ControllerState controllerState;
UnrealResizeQueries unrealResizeQueries;

void AddGpuTiming(double frameMs, double filterMs) {
    ControllerLockHold hold;
    ControllerState& c = controllerState;
    c.gpuFrameSum += frameMs;
    c.filterSum += filterMs;
    c.timingCount += 1;
}

void PostResize(HWND window, double now) {
    ControllerLockHold hold;
    PostResizeHeld(controllerState, window, now);
}

void CheckPendingResize(HWND window) {
    ControllerLockHold hold;
    const double now = platform::NowMs();
    CheckResizeTimeout(controllerState, now);
    PostResizeHeld(controllerState, window, now);
}

void ResetControllerWindow() {
    ControllerLockHold hold;
    ControllerState& c = controllerState;
    c.resizePostedAt = 0;
    c.resizeTimeouts = 0;
    const double now = platform::NowMs();
    StartWindow(c, now);
    c.lastChange = now;
    SampleGpuBusy(); // starts the sampler's interval with the window
}

void ControllerTick(int32_t effectiveScale, HWND window, uint32_t renderWidth, uint32_t renderHeight,
                    uint32_t outputWidth, uint32_t outputHeight) {
    if (!runtimeSettings.adaptive) return;
    ControllerLockHold hold;
    ControllerState& c = controllerState;
    const double now = platform::NowMs();
    if (c.windowStart == 0) {
        StartWindow(c, now);
        c.lastChange = now;
        SampleGpuBusy();
        return;
    }
    c.frameCount += 1;
    CheckResizeTimeout(c, now);
    // Until the game adopts the new scale, keep asking it to resize (one post at a time).
    if (c.resizePostedAt == 0 && (effectiveScale != runtimeSettings.renderScale || UnrealNudgeWanted()))
        PostResizeHeld(c, window, now);
    if (now - c.windowStart < kWindowMs) return;
    EvaluateWindow(c, effectiveScale, window, renderWidth, renderHeight, outputWidth, outputHeight, now);
}

} // namespace tarvex
