// GPU load sampling from the kernel graphics statistics: how long the busiest GPU engine (node)
// ran this process's work since the previous sample. Used only by the controller, under its lock.
#pragma once

#include "kernel_graphics_statistics.h"

#include <cstdint>
#include <vector>

namespace tarvex {

struct GpuNode {
    uint64_t adapterLuid = 0; // high part in the upper 32 bits
    uint32_t nodeIndex = 0;
    int64_t lastRunningTime = 0; // 100-nanosecond units, as the statistics report it
};

struct GpuSamplerState {
    std::vector<GpuNode> gpuNodes; // fixed after initialisation
    bool samplerReady = false;     // initialisation has run, successfully or not
    bool samplerUsable = false;    // the query entry point is known and at least one node answered
    KmtQueryStatisticsFn queryStatistics = nullptr;
};

// Process-wide; a test starts over by assigning a fresh state.
extern GpuSamplerState gpuSampler;

// Milliseconds the busiest node ran for this process since the previous call, or -1 when the
// statistics cannot be used. The first call enumerates the adapters and nodes before it samples,
// so its value covers almost no time; the controller uses it only to start an interval.
double SampleGpuBusy();

} // namespace tarvex
