/*
 * Keeps the swap-chain state and a small table that leads from a render size back to the real size
 * it stands for. RememberSize fills the table with the newest pair first, and LookupRealSize reads
 * it before it falls back to the last client size reported to the game. The table has its own
 * reader/writer lock, apart from the atomics in the state.
 */
#include "swapchain/swap_chain_state.h"

#include "swapchain/real_user32.h"

namespace tarvex::dxgi {
namespace {

constexpr int kSizeMapEntries = 32;

struct SizeMapEntry {
    Size render;
    Size real;
};

SizeMapEntry sizeMap[kSizeMapEntries];
SRWLOCK sizeMapLock = SRWLOCK_INIT;

} // namespace

SwapChainState swapChain;
thread_local bool inRealPresent = false;
thread_local bool inFilterPass = false;

// The search stops at the same render size, the first free entry (width 0) or the last entry. With
// A, B, C stored, remembering B again gives B, A, C, so a render size keeps one entry with its
// newest real size. In a full table a new size pushes out the oldest.
void RememberSize(Size render, Size real) {
    AcquireSRWLockExclusive(&sizeMapLock);
    int j = 0;
    while (j < kSizeMapEntries - 1 && sizeMap[j].render.width != 0 && !(sizeMap[j].render == render)) ++j;
    // Entries above j move down one place; the most recent goes first.
    for (int i = j; i > 0; --i) sizeMap[i] = sizeMap[i - 1];
    sizeMap[0] = {render, real};
    ReleaseSRWLockExclusive(&sizeMapLock);
}

std::optional<Size> RememberedRealSize(Size render) {
    if (render.width == 0 || render.height == 0) return std::nullopt;
    std::optional<Size> found;
    AcquireSRWLockShared(&sizeMapLock);
    for (const SizeMapEntry& entry : sizeMap) {
        if (entry.render == render) {
            found = entry.real;
            break;
        }
    }
    ReleaseSRWLockShared(&sizeMapLock);
    return found;
}

std::optional<Size> LookupRealSize(Size requested) {
    if (!swapChain.unrealRemap.load() || requested.width == 0 || requested.height == 0) return std::nullopt;
    if (std::optional<Size> found = RememberedRealSize(requested)) return found;
    HWND windowed = swapChain.windowedWindow.load();
    // Covers a size the game took from a faked client rectangle before any resize put it in the
    // table.
    if (windowed && UnpackSize(swapChain.lastFakedClient.load()) == requested) {
        std::optional<Size> client = ClientSize(windowed);
        if (client && client->width && client->height) return client;
    }
    return std::nullopt;
}

void ClearSizeMap() {
    AcquireSRWLockExclusive(&sizeMapLock);
    for (SizeMapEntry& entry : sizeMap) entry = {};
    ReleaseSRWLockExclusive(&sizeMapLock);
}

void ResetSwapChainState() {
    // Pointers are only dropped here, so whoever owns the back-ends must free them separately.
    swapChain.trackedSwapChain = nullptr;
    swapChain.backend = swapChain.pendingBackend = nullptr;
    swapChain.backendDevice = nullptr;
    swapChain.active = swapChain.waitingForResize = false;
    swapChain.renderSize = swapChain.outputSize = {};
    swapChain.bufferFormat = swapChain.bufferCount = swapChain.bufferUsage = 0;
    swapChain.outputWindow = nullptr;
    swapChain.factoryCallDepth = 0;
    swapChain.windowHooksInstalled = false;
    swapChain.mismatchCount = 0;
    swapChain.mismatchClient = {};
    swapChain.trackedWindow = nullptr;
    swapChain.windowedWindow = nullptr;
    swapChain.realSize = 0;
    swapChain.fakeSize = 0;
    swapChain.unrealRemap = false;
    swapChain.clientRemap = false;
    swapChain.lastFakedClient = 0;
    swapChain.mappedResize = false;
    ClearSizeMap();
}

std::optional<Size> ClientSize(HWND window) {
    RECT rect;
    if (!window || !Real().getClientRect(window, &rect)) return std::nullopt;
    return Size{static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)};
}

} // namespace tarvex::dxgi
