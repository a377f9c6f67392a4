#include "runtime/status_ring_reader.h"

#include <atomic>
#include <cstring>

namespace tarvex {
namespace {

// The writer stores the count after the event it covers, behind a full fence.
uint32_t LoadCount(const StatusBlock* block) {
    return reinterpret_cast<const std::atomic<uint32_t>*>(&block->eventCount)
        ->load(std::memory_order_acquire);
}

} // namespace

uint32_t CopyStatusEvents(const StatusBlock* block, std::vector<StatusEvent>& events) {
    events.clear();
    const uint32_t before = LoadCount(block);
    StatusEvent copy[kEventSlots];
    std::memcpy(copy, block->events, sizeof(copy));
    const uint32_t after = LoadCount(block);
    // A writer overwrites the slot of event n - 128 when it writes event n, and one may be
    // writing event `after` right now, so only events from after + 1 - 128 on are sure.
    const uint32_t available = before < kEventSlots ? before : kEventSlots;
    uint32_t keepFrom = before - available;
    if (after + 1 > kEventSlots && after + 1 - kEventSlots > keepFrom)
        keepFrom = after + 1 - kEventSlots;
    for (uint32_t n = keepFrom; n < before; ++n)
        events.push_back(copy[n % kEventSlots]);
    return after;
}

} // namespace tarvex
