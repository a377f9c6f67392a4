/*
 * Keeps the process-wide state and a list of up to 32 pairs of render size and real size, most
 * recent first. LookupRealSize asks that list first and falls back on the last faked client size
 * together with the window's present client area. The list has a lock of its own, held just while
 * it is read or changed and released before the published windows or user32 are asked.
 */
#include "swapchain/swap_chain_state.h"

#include "swapchain/published_windows.h"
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

ProcessState process;
thread_local bool inRealPresent = false;
thread_local bool inFilterPass = false;
thread_local int32_t realCallDepth = 0;

void RememberSize(Size render, Size real) {
    AcquireSRWLockExclusive(&sizeMapLock);
    // The search ends at the entry with the same render size, at the first free entry or at the
    // last slot, 31. A repeated size thus gets its new real size without a duplicate, and a full
    // map loses its oldest pair.
    int j = 0;
    while (j < kSizeMapEntries - 1 && sizeMap[j].render.width != 0 && !(sizeMap[j].render == render)) ++j;
    // Entries above j move down one place; the most recent goes first.
    for (int i = j; i > 0; --i) sizeMap[i] = sizeMap[i - 1];
    sizeMap[0] = {render, real};
    ReleaseSRWLockExclusive(&sizeMapLock);
}

std::optional<Size> RememberedRealSize(Size render) {
    // A free entry is 0 x 0, so without this test a request for 0 x 0 would match one and return 0
    // x 0 as a real size.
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

std::optional<Size> LookupRealSize(Size requested, HWND window) {
    if (!process.unrealRemap.load() || requested.width == 0 || requested.height == 0) return std::nullopt;
    if (std::optional<Size> found = RememberedRealSize(requested)) return found;
    const std::optional<ChainWindow> entry = ChainWindowOf(window);
    // The real size is read from the window now rather than remembered, so it follows a window
    // resized since the faked size was reported. A client area with a zero side gives no answer.
    if (entry && entry->windowed && UnpackSize(process.lastFakedClient.load()) == requested) {
        std::optional<Size> client = ClientSize(window);
        if (client && client->width && client->height) return client;
    }
    return std::nullopt;
}

void ClearSizeMap() {
    AcquireSRWLockExclusive(&sizeMapLock);
    for (SizeMapEntry& entry : sizeMap) entry = {};
    ReleaseSRWLockExclusive(&sizeMapLock);
}

void ResetProcessState() {
    process.windowHooksInstalled = false;
    process.mismatchCount = 0;
    process.mismatchClient = {};
    process.unrealRemap = false;
    process.clientRemapAnnounced = false;
    process.lastFakedClient = 0;
    ClearSizeMap();
    ResetPublishedWindows();
}

std::optional<Size> ClientSize(HWND window) {
    RECT rect;
    if (!window || !Real().getClientRect(window, &rect)) return std::nullopt;
    return Size{static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)};
}

} // namespace tarvex::dxgi
