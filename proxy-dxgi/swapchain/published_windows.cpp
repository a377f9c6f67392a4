/*
 * Keeps one entry per swap chain in a table under a slim reader/writer lock and hands out copies,
 * so a caller holds nothing once the lock is gone. Each change to the entries ends in Recount,
 * which rebuilds the atomics that the viewport hooks read without the lock. A match found there is
 * only a hint: SetClientRemap tests the entries again under the exclusive lock, and the flag it
 * sets takes a chain out of the awaited set.
 */
#include "swapchain/published_windows.h"

#include <atomic>
#include <vector>

namespace tarvex::dxgi {
namespace {

struct Entry {
    const void* chain;
    uint64_t order; // later publications win for a window that several chains share
    ChainWindow window;
};

SRWLOCK tableLock = SRWLOCK_INIT;
// Never destroyed: the window hooks may run while the process exits.
std::vector<Entry>& Table() {
    static auto* table = new std::vector<Entry>;
    return *table;
}
uint64_t nextOrder = 1;
const void* steeringChain = nullptr;
std::atomic<int32_t> awaitingRemap{0};
// The real sizes of the chains that await the client remapping (0 = unused), for the viewport
// hooks' lock-free test; more distinct sizes than slots set the overflow flag (every size may then
// match).
constexpr int kAwaitedSizeSlots = 4;
std::atomic<uint64_t> awaitedSizes[kAwaitedSizeSlots];
std::atomic<bool> awaitedSizesOverflow{false};

// An entry without a render size, as published for an inactive chain, never awaits, nor does one
// whose two sizes are equal.
bool AwaitsRemap(const ChainWindow& w) { return !w.clientRemap && !w.fakeSize.Empty() && !(w.fakeSize == w.realSize); }

// Called with the lock held exclusively.
void Recount() {
    int32_t count = 0;
    uint64_t sizes[kAwaitedSizeSlots] = {};
    int distinct = 0;
    bool overflow = false;
    for (const Entry& e : Table()) {
        if (!AwaitsRemap(e.window)) continue;
        ++count;
        const uint64_t packed = PackSize(e.window.realSize);
        bool known = false;
        for (int i = 0; i < distinct; ++i) known = known || sizes[i] == packed;
        if (known) continue;
        // With five distinct sizes the first four are stored and the fifth only sets the flag;
        // chains that share a size use one slot.
        if (distinct < kAwaitedSizeSlots) sizes[distinct++] = packed;
        else overflow = true;
    }
    // Sizes before the count, so that a hook that sees the count sees the sizes it covers.
    for (int i = 0; i < kAwaitedSizeSlots; ++i) awaitedSizes[i].store(sizes[i]);
    awaitedSizesOverflow.store(overflow);
    awaitingRemap.store(count);
}

struct Shared {
    Shared() { AcquireSRWLockShared(&tableLock); }
    ~Shared() { ReleaseSRWLockShared(&tableLock); }
};
struct Exclusive {
    Exclusive() { AcquireSRWLockExclusive(&tableLock); }
    ~Exclusive() { ReleaseSRWLockExclusive(&tableLock); }
};

} // namespace

void PublishChainWindow(const void* chain, const ChainWindow& entry) {
    Exclusive guard;
    for (Entry& e : Table()) {
        if (e.chain != chain) continue;
        // PublishWindowOf leaves the flag false in what it passes, so a plain overwrite would end
        // the remapping at each resize. It lasts until the entry is removed.
        const bool remapped = e.window.clientRemap;
        e.window = entry;
        e.window.clientRemap = entry.clientRemap || remapped;
        // A fresh number on every publication lets a chain that was set up again win over one
        // added later for the same window.
        e.order = nextOrder++;
        Recount();
        return;
    }
    Table().push_back({chain, nextOrder++, entry});
    Recount();
}

void ForgetChainWindow(const void* chain) {
    Exclusive guard;
    auto& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].chain != chain) continue;
        table.erase(table.begin() + static_cast<ptrdiff_t>(i));
        break;
    }
    // A later chain may be created at the same address and would otherwise inherit the steering
    // role.
    if (steeringChain == chain) steeringChain = nullptr;
    Recount();
}

void SetSteeringWindowChain(const void* chain) {
    Exclusive guard;
    steeringChain = chain;
}

void ResetPublishedWindows() {
    Exclusive guard;
    Table().clear();
    steeringChain = nullptr;
    Recount();
}

std::optional<ChainWindow> ChainWindowOf(HWND window) {
    if (!window) return std::nullopt;
    Shared guard;
    const Entry* found = nullptr;
    for (const Entry& e : Table())
        if (e.window.window == window && (!found || e.order > found->order)) found = &e;
    if (!found) return std::nullopt;
    return found->window;
}

std::optional<ChainWindow> SteeringChainWindow() {
    Shared guard;
    for (const Entry& e : Table())
        if (e.chain == steeringChain) return e.window;
    return std::nullopt;
}

bool AnyChainAwaitsClientRemap() { return awaitingRemap.load(std::memory_order_relaxed) > 0; }

bool AwaitsClientRemapAt(Size realSize) {
    if (!AnyChainAwaitsClientRemap()) return false;
    if (awaitedSizesOverflow.load(std::memory_order_relaxed)) return true;
    const uint64_t packed = PackSize(realSize);
    for (const std::atomic<uint64_t>& awaited : awaitedSizes)
        if (awaited.load(std::memory_order_relaxed) == packed) return true;
    return false;
}

uint32_t SetClientRemap(Size realSize, const void* chain, Size* renderSizes) {
    Exclusive guard;
    uint32_t count = 0;
    for (Entry& e : Table()) {
        if ((chain && e.chain != chain) || !AwaitsRemap(e.window) || !(e.window.realSize == realSize)) continue;
        e.window.clientRemap = true;
        // The flag is set on every matching chain, but the sizes stop at the limit: nine matches
        // set nine flags and return 8. The caller's array needs room for kMaxRemapStartsAtOnce
        // sizes.
        if (count < kMaxRemapStartsAtOnce) renderSizes[count++] = e.window.fakeSize;
    }
    Recount();
    return count;
}

} // namespace tarvex::dxgi
