#include "d3d9_device_state.h"

#include "d3d9_slots.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::d3d9 {
namespace {

// Recursive, so that a release the proxy causes while it holds the lock cannot deadlock.
CRITICAL_SECTION deviceLock;
[[maybe_unused]] const bool deviceLockReady = [] {
    InitializeCriticalSection(&deviceLock);
    return true;
}();

} // namespace

D3D9DeviceState deviceState;
thread_local bool inOwnCall = false;
thread_local bool inPresent = false;

void LockDevice() {
    EnterCriticalSection(&deviceLock);
}
void UnlockDevice() {
    LeaveCriticalSection(&deviceLock);
}

ULONG ReadReferenceCount(IDirect3DDevice9* device) {
    using ReleaseFn = ULONG(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
    device->AddRef();
    const auto realRelease = RealMethod<ReleaseFn>(device, slots::kDeviceRelease);
    return realRelease ? realRelease(device) : device->Release();
}

} // namespace tarvex::d3d9
