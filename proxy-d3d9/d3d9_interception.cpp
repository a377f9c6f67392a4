// Device creation through the game's IDirect3D9 / IDirect3D9Ex objects: the device is created
// hookable (no pure device) and handed to the lifetime hooks.
#include "d3d9_interception.h"

#include "d3d9_event_codes.h"
#include "d3d9_lifecycle.h"
#include "d3d9_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

#include <d3d9.h>

namespace tarvex::d3d9 {
namespace {

using CreateDeviceFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                   D3DPRESENT_PARAMETERS*, IDirect3DDevice9**);
using CreateDeviceExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9Ex*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                     D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*,
                                                     IDirect3DDevice9Ex**);

constexpr DWORD kAdapterGroupDevice = 0x200;
constexpr DWORD kPureDevice = 0x10;
constexpr D3DDEVTYPE kNullReference = static_cast<D3DDEVTYPE>(4);

// Whether a device of these flags and type may be hooked at all.
bool Hookable(DWORD flags, D3DDEVTYPE type) {
    return IsRuntimeActive() && !(flags & kAdapterGroupDevice) && type != kNullReference;
}

// The creation flow of both methods. The hooks need the device's Get methods and state blocks,
// which a pure device lacks; when the device refuses to be made without the flag, the game's own
// request is made instead and the device is left alone.
template <typename RealCreate, typename Device>
HRESULT CreateThrough(bool isEx, DWORD flags, D3DDEVTYPE type, D3DPRESENT_PARAMETERS* parameters,
                      Device** device, RealCreate realCreate) {
    const bool hookable = Hookable(flags, type);
    D3DPRESENT_PARAMETERS copy{};
    if (parameters)
        copy = *parameters;
    bool cleared = false;
    if (hookable && !deviceState.device && (flags & kPureDevice)) {
        flags &= ~kPureDevice;
        cleared = true;
    }
    HRESULT hr = realCreate(flags);
    if (FAILED(hr) && cleared) {
        if (parameters)
            *parameters = copy;
        hr = realCreate(flags | kPureDevice);
        LogEvent(isEx ? events::kCreateDeviceExRetried : events::kCreateDeviceRetried);
        return hr;
    }
    if (SUCCEEDED(hr) && hookable && device && *device)
        InstallDeviceHooks(*device, isEx, parameters);
    return hr;
}

HRESULT STDMETHODCALLTYPE CreateDeviceHook(IDirect3D9* direct3d, UINT adapter, D3DDEVTYPE type, HWND focus,
                                           DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                                           IDirect3DDevice9** device) {
    const auto real = RealMethod<CreateDeviceFn>(direct3d, slots::kDirect3DCreateDevice);
    return CreateThrough(false, flags, type, parameters, device, [&](DWORD f) {
        return real(direct3d, adapter, type, focus, f, parameters, device);
    });
}

HRESULT STDMETHODCALLTYPE CreateDeviceExHook(IDirect3D9Ex* direct3d, UINT adapter, D3DDEVTYPE type,
                                             HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                                             D3DDISPLAYMODEEX* mode, IDirect3DDevice9Ex** device) {
    const auto real = RealMethod<CreateDeviceExFn>(direct3d, slots::kDirect3DCreateDeviceEx);
    return CreateThrough(true, flags, type, parameters, device, [&](DWORD f) {
        return real(direct3d, adapter, type, focus, f, parameters, mode, device);
    });
}

} // namespace

void AttachDirect3DInterception(void* direct3d, bool isEx) {
    InstallHook(direct3d, slots::kDirect3DCreateDevice, reinterpret_cast<void*>(&CreateDeviceHook));
    if (isEx)
        InstallHook(direct3d, slots::kDirect3DCreateDeviceEx, reinterpret_cast<void*>(&CreateDeviceExHook));
}

} // namespace tarvex::d3d9
