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
    using CountFn = ULONG(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
    const auto realAddRef = RealMethod<CountFn>(device, slots::kDeviceAddRef);
    const auto realRelease = RealMethod<CountFn>(device, slots::kDeviceRelease);
    realAddRef ? realAddRef(device) : device->AddRef();
    return realRelease ? realRelease(device) : device->Release();
}

ULONG ReadObjectCount(IUnknown* object) {
    OwnCall own;
    object->AddRef();
    return object->Release();
}

} // namespace tarvex::d3d9
