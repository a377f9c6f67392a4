#include "d3d12/d3d12_target_handles.h"

#include <unordered_map>

namespace tarvex::dxgi {
namespace {

SRWLOCK handlesLock = SRWLOCK_INIT;
std::unordered_map<SIZE_T, const void*>& Handles() {
    static auto* handles = new std::unordered_map<SIZE_T, const void*>; // never destroyed: hooks may run during exit
    return *handles;
}

} // namespace

void NoteTargetHandle(SIZE_T handle, const void* renderTexture) {
    AcquireSRWLockExclusive(&handlesLock);
    if (renderTexture) Handles()[handle] = renderTexture;
    else Handles().erase(handle);
    ReleaseSRWLockExclusive(&handlesLock);
}

const void* TargetHandleTexture(SIZE_T handle) {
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
    ReleaseSRWLockExclusive(&handlesLock);
}

} // namespace tarvex::dxgi
