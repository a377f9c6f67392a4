#include "d3d12/d3d12_target_handles.h"

#include <atomic>
#include <unordered_map>

namespace tarvex::dxgi {
namespace {

SRWLOCK handlesLock = SRWLOCK_INIT;
std::unordered_map<SIZE_T, const void*>& Handles() {
    static auto* handles = new std::unordered_map<SIZE_T, const void*>; // never destroyed: hooks may run during exit
    return *handles;
}
// The map's size, written under the lock: a view of the game's own texture while no descriptor
// is noted (every game before its first render-texture view) forgets nothing and takes no lock.
std::atomic<size_t> noted{0};

} // namespace

void NoteTargetHandle(SIZE_T handle, const void* renderTexture) {
    if (!renderTexture && noted.load(std::memory_order_relaxed) == 0) return;
    AcquireSRWLockExclusive(&handlesLock);
    if (renderTexture) Handles()[handle] = renderTexture;
    else Handles().erase(handle);
    noted.store(Handles().size(), std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&handlesLock);
}

const void* TargetHandleTexture(SIZE_T handle) {
    if (noted.load(std::memory_order_relaxed) == 0) return nullptr;
    AcquireSRWLockShared(&handlesLock);
    const auto found = Handles().find(handle);
    const void* texture = found == Handles().end() ? nullptr : found->second;
    ReleaseSRWLockShared(&handlesLock);
    return texture;
}

void ForgetTargetHandlesOf(const void* renderTexture) {
    if (!renderTexture) return;
    AcquireSRWLockExclusive(&handlesLock);
    for (auto it = Handles().begin(); it != Handles().end();) {
        if (it->second == renderTexture) it = Handles().erase(it);
        else ++it;
    }
    noted.store(Handles().size(), std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&handlesLock);
}

} // namespace tarvex::dxgi
