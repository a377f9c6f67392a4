// The frame rate of each stretch of one load in a run (--heavy and --heavy-at), measured once the
// stretch has settled: what the main job fits its controller scene from, both loads measured back
// to back under the same conditions of a shared machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::samples {

struct LoadPhase {
    uint32_t heavy = 0;
    double start = 0;    // seconds: the first frame of this load
    uint32_t frames = 0; // frames presented after the stretch settled
    double first = -1;   // time of the first of them; -1 while none
    double last = 0;     // time of the last of them
};

// Half a second at the start of each stretch is left out: the load changes there.
constexpr double kPhaseSettleSeconds = 0.5;

// Counts a frame presented at `seconds` (from the run's start) with `heavy` rounds.
void CountPhaseFrame(std::vector<LoadPhase>& phases, uint32_t heavy, double seconds);

// "K:FPS,K:FPS" with each stretch's rounds and frames a second (two decimals); a stretch with fewer
// than two counted frames gives 0.
std::string PhasesText(const std::vector<LoadPhase>& phases);

} // namespace tarvex::samples
