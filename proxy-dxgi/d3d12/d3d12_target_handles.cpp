#include "d3d12/d3d12_target_handles.h"

#include "d3d12/d3d12_backend.h"

#include <unordered_set>

namespace tarvex::dxgi {
namespace {

SRWLOCK handlesLock = SRWLOCK_INIT;
std::unordered_set<SIZE_T>& Handles() {
    static auto* handles = new std::unordered_set<SIZE_T>; // never destroyed: hooks may run during exit
    return *handles;
}

} // namespace

void NoteTargetHandle(SIZE_T handle, bool viewsRenderTexture) {
    AcquireSRWLockExclusive(&handlesLock);
    if (viewsRenderTexture) Handles().insert(handle);
    else Handles().erase(handle);
    ReleaseSRWLockExclusive(&handlesLock);
}

bool IsTargetHandle(SIZE_T handle) {
    AcquireSRWLockShared(&handlesLock);
    const bool found = Handles().count(handle) != 0;
    ReleaseSRWLockShared(&handlesLock);
    return found;
}

void ClearD3D12TargetHandles() {
    AcquireSRWLockExclusive(&handlesLock);
    Handles().clear();
    ReleaseSRWLockExclusive(&handlesLock);
}

} // namespace tarvex::dxgi
