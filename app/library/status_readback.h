// Reading a game's status block: whether our runtime in that game upscales, or finds the game in
// exclusive fullscreen (the mode word of the header), and at what render scale and frame rate it
// works (from the event ring, when the block has one).
#pragma once

#include "app/library/apps_store.h"
#include "runtime/status_block_format.h"

#include <cstdint>
#include <vector>

namespace tarvex {

// What one read of a game's status block gave.
struct StatusReading {
    uint32_t mode = 0;         // the mode word; 0 when no block checked out
    int32_t renderScale = 0;   // the render scale in use, in percent; 0 when the events do not tell
    int32_t fpsHundredths = 0; // frames per second x 100 of the last report at that scale; 0 when none
};

// The first block of that process (API words "dxgi", "d3d9", "vulkan" in that order) that checks
// out and whose mode is not 0, with the scale and frame rate its events tell; all 0 when there is
// none. The events are read only from a block of the full size.
StatusReading ReadStatus(uint32_t processId);

// The mode word of ReadStatus.
uint32_t ReadStatusMode(uint32_t processId);

// The render scale and frame rate that a block's events tell, oldest event first: the scale of
// the newest set-up (307, 602, 724), scale change (208) or performance report (205), and the frame
// rate of the newest report when no scale change came after it.
void ScaleAndFrameRate(const std::vector<StatusEvent>& events, StatusReading& reading);

// Turns a mode word into the entry's switchMode: set by exclusive fullscreen (2), cleared only
// by another non-zero mode while that game's process owns the foreground window. The caller
// holds appsMutex.
void ApplyStatusMode(AppEntry& entry, uint32_t mode, uint32_t processId);

} // namespace tarvex
