#include "swapchain/published_windows.h"

#include "dxgi_event_codes.h"
#include "runtime/status_block.h"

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

bool AwaitsRemap(const ChainWindow& w) { return !w.clientRemap && !w.fakeSize.Empty() && !(w.fakeSize == w.realSize); }

// Called with the lock held exclusively.
void Recount() {
    int32_t count = 0;
    for (const Entry& e : Table()) count += AwaitsRemap(e.window) ? 1 : 0;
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
        const bool remapped = e.window.clientRemap;
        e.window = entry;
        e.window.clientRemap = entry.clientRemap || remapped;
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

void StartClientRemapForViewport(Size edge, const void* chain) {
    if (!AnyChainAwaitsClientRemap()) return;
    Size started[8];
    int startedCount = 0;
    {
        Exclusive guard;
        for (Entry& e : Table()) {
            if ((chain && e.chain != chain) || !AwaitsRemap(e.window) || !(e.window.realSize == edge)) continue;
            e.window.clientRemap = true;
            if (startedCount < 8) started[startedCount++] = e.window.fakeSize;
        }
        Recount();
    }
    // The game draws at the real size into the render-size texture: from now on the window
    // remapping shows it the render size as its client area.
    for (int i = 0; i < startedCount; ++i)
        LogEventWords(events::kClientRemapStarts, edge.width, edge.height, started[i].width, started[i].height);
}

} // namespace tarvex::dxgi
