// The render-scale controller shared by the three proxies. It measures frame rate and GPU time
// over five-second windows, steps `renderScale` down when the game misses the 60 fps budget on
// the GPU, probes it up after minutes of spare time, and makes the game rebuild its buffers by
// posting WM_SIZE (the resize trigger). The entry points run on the threads that present; a game
// may present from several (one per window), so one lock inside the controller serialises them
// and guards controllerState and the GPU sampler it calls.
#pragma once

#include "render_size.h"

#include <windows.h>

#include <cstdint>

namespace tarvex {

// Times are milliseconds from the high-resolution counter; 0 means unset.
struct ControllerState {
    double windowStart = 0;
    uint64_t frameCount = 0;
    double gpuFrameSum = 0;
    double filterSum = 0;
    int32_t timingCount = 0;
    double lastChange = 0;     // last scale change or reset
    double goodSince = 0;      // start of the current run of windows at 58.2 fps or more
    double lastReport = 0;     // last performance report
    double resizePostedAt = 0; // set while a posted WM_SIZE waits for an answer
    int32_t resizeTimeouts = 0;
    bool probing = false; // an upward probe step is being tried
    int32_t probeFrom = 0;
    double headroomDemand = -1; // percent, smoothed; reported only
};

// Process-wide; a test starts over by assigning a fresh state while no other thread calls in.
extern ControllerState controllerState;

// What only the dxgi proxy's Unreal path can answer; the other proxies leave both null. While the
// window remapping is active the trigger sends the scaled client size (the size the engine sees),
// and each frame nudges again until the render size comes from the engine's own buffer resize.
struct UnrealResizeQueries {
    bool (*remapActive)() = nullptr;
    bool (*renderSizeFromGameResize)() = nullptr;
};
extern UnrealResizeQueries unrealResizeQueries;

// One frame's GPU timestamps read back by a back-end: the whole frame's GPU time (end of the
// previous frame's filter passes to the end of this one's) and the filter passes' own time.
void AddGpuTiming(double frameMs, double filterMs);

// Once per presented frame, after the filter passes, with the EffectiveScale of the render and
// output widths; the four sizes are only reported.
void ControllerTick(int32_t effectiveScale, HWND window, uint32_t renderWidth, uint32_t renderHeight,
                    uint32_t outputWidth, uint32_t outputHeight);

// After the game resized or re-created its swap-chain buffers, whatever the result.
void ResetControllerWindow();

// dxgi only: instead of ControllerTick while the swap chain waits for the game to adopt the
// scaled size.
void CheckPendingResize(HWND window);

// The resize trigger: posts WM_SIZE with the client size to the window when it is in the
// foreground and no earlier post is pending, unless two posts have already gone unanswered.
void PostResize(HWND window, double now);

} // namespace tarvex
