#include "load_phases.h"

#include <cstdio>

namespace tarvex::samples {

void CountPhaseFrame(std::vector<LoadPhase>& phases, uint32_t heavy, double seconds) {
    if (phases.empty() || phases.back().heavy != heavy) {
        LoadPhase phase;
        phase.heavy = heavy;
        phase.start = seconds;
        phases.push_back(phase);
    }
    LoadPhase& phase = phases.back();
    if (seconds - phase.start < kPhaseSettleSeconds)
        return;
    if (phase.first < 0)
        phase.first = seconds;
    phase.last = seconds;
    ++phase.frames;
}

std::string PhasesText(const std::vector<LoadPhase>& phases) {
    std::string text;
    for (const LoadPhase& phase : phases) {
        // n frames counted from the first to the last span n - 1 frame intervals.
        const double span = phase.last - phase.first;
        const double fps = phase.frames >= 2 && span > 0 ? (phase.frames - 1) / span : 0;
        char item[48];
        std::snprintf(item, sizeof(item), "%s%u:%.2f", text.empty() ? "" : ",", phase.heavy, fps);
        text += item;
    }
    return text;
}

} // namespace tarvex::samples
