// GPU timing of the hooked device: a ring of four frames of timestamp queries, read without
// flushing, giving the controller the whole frame's and the filter passes' GPU time.
#include "d3d9_event_codes.h"
#include "d3d9_lifecycle.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

namespace tarvex::d3d9 {
namespace {

bool firstTimingLogged = false; // once per process

// Only S_OK counts as an answer. S_FALSE for a query still in flight and an error code both read
// as not ready.
bool Ready(IDirect3DQuery9* query, void* data, DWORD size) {
    return query->GetData(data, size, 0) == S_OK;
}

// Polls the disjoint query first. Until it answers, the slot stays pending and is tried again at
// the next FinishFrameTiming; once it answers, the slot is free for reuse even if the sample is
// then thrown away.
void ReadSlot(TimingSlot& slot) {
    BOOL disjoint = TRUE;
    if (!Ready(slot.disjoint, &disjoint, sizeof(disjoint)))
        return;
    slot.pending = false;
    UINT64 frequency = 0, frameStart = 0, beforeFilter = 0, afterFilter = 0;
    // A disjoint interval means the GPU clock was not steady, so its ticks can't be turned into
    // time. A zero frequency would divide by zero below.
    if (disjoint || !Ready(slot.frequency, &frequency, sizeof(frequency)) || frequency == 0 ||
        !Ready(slot.frameStart, &frameStart, sizeof(frameStart)) ||
        !Ready(slot.beforeFilter, &beforeFilter, sizeof(beforeFilter)) ||
        !Ready(slot.afterFilter, &afterFilter, sizeof(afterFilter)))
        return;
    // The ticks are unsigned: a later start than end would wrap to a huge duration.
    if (afterFilter < frameStart || afterFilter < beforeFilter)
        return;
    // At 10,000,000 ticks a second, start 1,000,000, before 1,150,000 and after 1,170,000 give a
    // frame of 17 ms and a filter time of 2 ms.
    const double frameMs =
        static_cast<double>(afterFilter - frameStart) * 1000.0 / static_cast<double>(frequency);
    const double filterMs =
        static_cast<double>(afterFilter - beforeFilter) * 1000.0 / static_cast<double>(frequency);
    if (!firstTimingLogged) {
        firstTimingLogged = true;
        LogEventWords(events::kFirstGpuTiming, Hundredths(frameMs), Hundredths(filterMs));
    }
    AddGpuTiming(frameMs, filterMs);
}

} // namespace

void CreateTimingRing() {
    D3D9DeviceState& s = deviceState;
    IDirect3DDevice9* device = s.device;
    bool ok = true;
    // After the first failure ok short-circuits the remaining creations, and the release below
    // clears the partly filled ring.
    for (TimingSlot& slot : s.timing) {
        ok = ok && SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &slot.disjoint)) &&
             SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &slot.frequency)) &&
             SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &slot.frameStart)) &&
             SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &slot.beforeFilter)) &&
             SUCCEEDED(device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &slot.afterFilter));
    }
    if (!ok)
        ReleaseTimingRing();
    s.timingAvailable = ok;
    s.timingSlot = 0;
}

void ReleaseTimingRing() {
    D3D9DeviceState& s = deviceState;
    for (TimingSlot& slot : s.timing) {
        Drop(slot.disjoint);
        Drop(slot.frequency);
        Drop(slot.frameStart);
        Drop(slot.beforeFilter);
        Drop(slot.afterFilter);
        slot.begun = slot.pending = false;
    }
    s.timingAvailable = false;
}

void IssueBeforeFilter() {
    D3D9DeviceState& s = deviceState;
    if (s.timingAvailable && s.timing[s.timingSlot].begun)
        s.timing[s.timingSlot].beforeFilter->Issue(D3DISSUE_END);
}

void FinishFrameTiming() {
    D3D9DeviceState& s = deviceState;
    if (!s.timingAvailable)
        return;
    TimingSlot& current = s.timing[s.timingSlot];
    if (current.begun) {
        // The disjoint interval opened in BeginFrameTiming is closed last, so that it encloses the
        // timestamps.
        current.afterFilter->Issue(D3DISSUE_END);
        current.frequency->Issue(D3DISSUE_END);
        current.disjoint->Issue(D3DISSUE_END);
        current.pending = true;
        current.begun = false;
        s.timingSlot = (s.timingSlot + 1) % kTimingSlots;
    }
    for (TimingSlot& slot : s.timing)
        if (slot.pending)
            ReadSlot(slot);
}

// A slot still pending here has not been read since its last use, so this frame goes untimed.
// FinishFrameTiming then leaves the index alone and keeps polling.
void BeginFrameTiming() {
    D3D9DeviceState& s = deviceState;
    TimingSlot& slot = s.timing[s.timingSlot];
    if (!runtimeSettings.adaptive || !s.timingAvailable || slot.pending)
        return;
    slot.disjoint->Issue(D3DISSUE_BEGIN);
    slot.frameStart->Issue(D3DISSUE_END);
    slot.begun = true;
}

} // namespace tarvex::d3d9
