/*
 * Times each frame and its filter passes on the GPU with a ring of query sets, and hands the
 * results in milliseconds to AddGpuTiming. TimingFrameEnds drives the ring: it closes the current
 * set, moves the index on, polls the sets in flight and opens the next one. TimingFilterStarts is
 * called in between, to add the middle timestamp. The begun and inFlight flags keep a set from
 * being reused before its data is read.
 */
#include "d3d11/d3d11_timing.h"

#include "runtime/render_scale_controller.h"

namespace tarvex::dxgi {
namespace {

bool Create(ID3D11Device* device, D3D11_QUERY kind, ID3D11Query** query) {
    D3D11_QUERY_DESC desc{kind, 0};
    return SUCCEEDED(device->CreateQuery(&desc, query));
}

bool ReadTimestamp(ID3D11DeviceContext* context, ID3D11Query* query, UINT64& value) {
    // GetData answers S_FALSE while the data is not ready, which SUCCEEDED would accept, so only
    // S_OK counts.
    return context->GetData(query, &value, sizeof(value), D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK;
}

void ReadSet(ID3D11DeviceContext* context, TimingSet& set) {
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
    if (context->GetData(set.disjoint, &disjoint, sizeof(disjoint), D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_OK) return;
    // Cleared before the checks below, so a set whose sample is rejected still goes back into use.
    set.inFlight = false;
    UINT64 frameStart = 0, filterStart = 0, filterEnd = 0;
    if (disjoint.Disjoint || !disjoint.Frequency) return;
    if (!ReadTimestamp(context, set.frameStart, frameStart) || !ReadTimestamp(context, set.filterStart, filterStart) ||
        !ReadTimestamp(context, set.filterEnd, filterEnd))
        return;
    if (filterEnd < frameStart || filterEnd < filterStart) return;
    const double frequency = static_cast<double>(disjoint.Frequency);
    // Ticks to milliseconds: 50,000 ticks at 10,000,000 per second give 5 ms.
    AddGpuTiming(static_cast<double>(filterEnd - frameStart) * 1000.0 / frequency,
                 static_cast<double>(filterEnd - filterStart) * 1000.0 / frequency);
}

} // namespace

void CreateTiming(ID3D11Device* device, D3D11Timing& timing) {
    bool all = true;
    for (TimingSet& set : timing.sets) {
        all &= Create(device, D3D11_QUERY_TIMESTAMP_DISJOINT, &set.disjoint);
        all &= Create(device, D3D11_QUERY_TIMESTAMP, &set.frameStart);
        all &= Create(device, D3D11_QUERY_TIMESTAMP, &set.filterStart);
        all &= Create(device, D3D11_QUERY_TIMESTAMP, &set.filterEnd);
    }
    timing.ready = all;
}

void TimingFilterStarts(ID3D11DeviceContext* context, D3D11Timing& timing) {
    TimingSet& current = timing.sets[timing.index];
    if (current.begun) context->End(current.filterStart);
}

void TimingFrameEnds(ID3D11DeviceContext* context, D3D11Timing& timing) {
    TimingSet& ended = timing.sets[timing.index];
    if (ended.begun) {
        context->End(ended.filterEnd);
        // Ended last, since the disjoint query must enclose the timestamps it vouches for.
        context->End(ended.disjoint);
        ended.begun = false;
        ended.inFlight = true;
        timing.index = (timing.index + 1) % kTimingSets;
    }
    for (TimingSet& set : timing.sets)
        if (set.inFlight) ReadSet(context, set);
    TimingSet& next = timing.sets[timing.index];
    // If this set is still unread, the coming frame goes untimed and the index stays where it is.
    if (!next.inFlight) {
        context->Begin(next.disjoint);
        context->End(next.frameStart);
        next.begun = true;
    }
}

void TimingAbandonCurrent(D3D11Timing& timing) {
    for (TimingSet& set : timing.sets) set.begun = false;
}

} // namespace tarvex::dxgi
