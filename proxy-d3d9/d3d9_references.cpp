// The reference counts the game sees: those of the device and of the back buffer it would have
// without the proxy. The proxy's own objects hold device references the game never made, and the
// render surface it hands out in place of the back buffer carries the proxy's references too.
#include "d3d9_event_codes.h"
#include "d3d9_hooks.h"
#include "d3d9_lifecycle.h"
#include "d3d9_slots.h"
#include "d3d9_vertex_shadows.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::d3d9 {
namespace {

using DeviceCountFn = ULONG(STDMETHODCALLTYPE*)(IDirect3DDevice9*);
using SurfaceCountFn = ULONG(STDMETHODCALLTYPE*)(IDirect3DSurface9*);

// A back buffer the game holds keeps one reference on the device natively, however many the game
// has on it; the render surface in its place is the proxy's, whose device reference counts as own.
ULONG GameDeviceCount(ULONG real) {
    const auto own = static_cast<ULONG>(deviceState.ownDeviceReferences);
    const ULONG game = real > own ? real - own : real;
    return game + (GameHoldsRenderSurface() ? 1 : 0);
}

ULONG STDMETHODCALLTYPE DeviceAddRefHook(IDirect3DDevice9* device) {
    const auto real = RealMethod<DeviceCountFn>(device, slots::kDeviceAddRef);
    if (!IsGameCallFor(device))
        return real(device);
    DeviceLock lock;
    const ULONG n = real(device);
    return device == deviceState.device ? GameDeviceCount(n) : n;
}

ULONG STDMETHODCALLTYPE DeviceReleaseHook(IDirect3DDevice9* device) {
    const auto real = RealMethod<DeviceCountFn>(device, slots::kDeviceRelease);
    if (!IsGameCallFor(device))
        return real(device);
    DeviceLock lock;
    if (device != deviceState.device)
        return real(device);
    const ULONG n = real(device);
    const auto own = static_cast<ULONG>(deviceState.ownDeviceReferences);
    if (own > 0 && n == own) {
        // The game let go of the device. A render surface it still holds keeps the device alive
        // (natively its back buffer would) until it goes too.
        const bool held = GameHoldsRenderSurface();
        FinalTeardown();
        ForgetVertexShadows();
        return held ? ReadReferenceCount(device) : 0;
    }
    if (n == 0) {
        LogEvent(events::kDeviceReachedZero);
        deviceState = D3D9DeviceState{};
        ForgetVertexShadows();
        return 0;
    }
    return GameDeviceCount(n);
}

// The render surface's own count less the proxy's references: what a back buffer would answer.
ULONG GameSurfaceCount(IDirect3DSurface9* surface, ULONG real) {
    if (surface != deviceState.renderSurface || inOwnCall)
        return real;
    const ULONG baseline = deviceState.renderSurfaceBaseline;
    return real >= baseline ? real - baseline : real;
}

ULONG STDMETHODCALLTYPE SurfaceAddRefHook(IDirect3DSurface9* surface) {
    return GameSurfaceCount(surface, RealMethod<SurfaceCountFn>(surface, slots::kSurfaceAddRef)(surface));
}

ULONG STDMETHODCALLTYPE SurfaceReleaseHook(IDirect3DSurface9* surface) {
    return GameSurfaceCount(surface, RealMethod<SurfaceCountFn>(surface, slots::kSurfaceRelease)(surface));
}

} // namespace

bool GameHoldsRenderSurface() {
    const D3D9DeviceState& s = deviceState;
    return s.scaling && s.renderSurface && s.renderSurfaceBaseline > 0 &&
           ReadObjectCount(s.renderSurface) > s.renderSurfaceBaseline;
}

void InstallReferenceHooks(IDirect3DDevice9* device) {
    InstallHook(device, slots::kDeviceAddRef, reinterpret_cast<void*>(&DeviceAddRefHook));
    InstallHook(device, slots::kDeviceRelease, reinterpret_cast<void*>(&DeviceReleaseHook));
}

void InstallRenderSurfaceHooks(IDirect3DSurface9* renderSurface) {
    InstallHook(renderSurface, slots::kSurfaceAddRef, reinterpret_cast<void*>(&SurfaceAddRefHook));
    InstallHook(renderSurface, slots::kSurfaceRelease, reinterpret_cast<void*>(&SurfaceReleaseHook));
}

} // namespace tarvex::d3d9
