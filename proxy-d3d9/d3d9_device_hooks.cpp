// The hooked device's lifetime: hook installation, Release, Reset and ResetEx, the back buffer the
// game is handed and the render target it draws into.
#include "d3d9_event_codes.h"
#include "d3d9_hooks.h"
#include "d3d9_lifecycle.h"
#include "d3d9_slots.h"
#include "runtime/render_scale_controller.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::d3d9 {
namespace {

using ResetFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
using ResetExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9Ex*, D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*);
using GetBackBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, UINT, D3DBACKBUFFER_TYPE,
                                                    IDirect3DSurface9**);
using SwapChainGetBackBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DSwapChain9*, UINT, D3DBACKBUFFER_TYPE,
                                                             IDirect3DSurface9**);
using SetRenderTargetFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, DWORD, IDirect3DSurface9*);

void LogResetRequest(const D3DPRESENT_PARAMETERS* p) {
    if (!p)
        return;
    LogEventWords(events::kResetRequested, p->BackBufferWidth, p->BackBufferHeight, p->BackBufferFormat,
                  p->BackBufferCount, p->MultiSampleType, p->Windowed, p->SwapEffect);
}

// A game that resets to the back buffer size it was shown (the render size) means the size it
// has: passing the render size on would shrink the real buffers at every such reset. The real
// reset gets the output size; the game's parameters keep its own numbers.
struct RenderSizeRequest {
    D3DPRESENT_PARAMETERS* parameters = nullptr;
    uint32_t width = 0, height = 0;
    bool mapped = false;
    explicit RenderSizeRequest(D3DPRESENT_PARAMETERS* p) : parameters(p) {
        const D3D9DeviceState& s = deviceState;
        if (!p || !s.scaling || p->BackBufferWidth != s.renderWidth || p->BackBufferHeight != s.renderHeight)
            return;
        width = p->BackBufferWidth;
        height = p->BackBufferHeight;
        p->BackBufferWidth = s.outputWidth;
        p->BackBufferHeight = s.outputHeight;
        mapped = true;
    }
    ~RenderSizeRequest() {
        if (!mapped)
            return;
        parameters->BackBufferWidth = width;
        parameters->BackBufferHeight = height;
    }
    RenderSizeRequest(const RenderSizeRequest&) = delete;
    RenderSizeRequest& operator=(const RenderSizeRequest&) = delete;
};

// Deactivate, the real reset, activate again at the new size and the current scale.
template <typename RealReset> HRESULT ResetThrough(D3DPRESENT_PARAMETERS* parameters, RealReset realReset) {
    LogResetRequest(parameters);
    const RenderSizeRequest request(parameters);
    Deactivate();
    const HRESULT hr = realReset();
    ResetControllerWindow();
    if (FAILED(hr))
        LogEventWords(events::kResetFailed, hr);
    else
        Activate();
    return hr;
}

HRESULT STDMETHODCALLTYPE ResetHook(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters) {
    const auto real = RealMethod<ResetFn>(device, slots::kDeviceReset);
    if (!IsGameCallFor(device))
        return real(device, parameters);
    DeviceLock lock;
    if (device != deviceState.device)
        return real(device, parameters);
    return ResetThrough(parameters, [&] { return real(device, parameters); });
}

HRESULT STDMETHODCALLTYPE ResetExHook(IDirect3DDevice9Ex* device, D3DPRESENT_PARAMETERS* parameters,
                                      D3DDISPLAYMODEEX* mode) {
    const auto real = RealMethod<ResetExFn>(device, slots::kDeviceResetEx);
    if (!IsGameCallFor(device))
        return real(device, parameters, mode);
    DeviceLock lock;
    if (device != deviceState.device)
        return real(device, parameters, mode);
    return ResetThrough(parameters, [&] { return real(device, parameters, mode); });
}

// While scaling, the game's back buffer 0 is the render surface. Every other index and type is
// answered by the real device, errors included: a game that counts its back buffers by asking
// until one fails must see the failure, and must hold only what the real device gave it.
template <typename Get, typename GetFirst>
HRESULT GameBackBuffer(IDirect3DSurface9** surface, Get get, GetFirst getFirst) {
    // Not every runtime checks the output pointer before writing through it.
    if (!surface)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = get(surface);
    if (FAILED(hr) || !*surface)
        return hr;
    IDirect3DSurface9* first = nullptr;
    {
        OwnCall own;
        if (FAILED(getFirst(&first)) || !first)
            return hr;
        first->Release();
    }
    if (*surface != first)
        return hr;
    OwnCall own;
    (*surface)->Release();
    IDirect3DSurface9* renderSurface = deviceState.renderSurface;
    renderSurface->AddRef();
    *surface = renderSurface;
    return hr;
}

HRESULT STDMETHODCALLTYPE GetBackBufferHook(IDirect3DDevice9* device, UINT swapChain, UINT index,
                                            D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    const auto real = RealMethod<GetBackBufferFn>(device, slots::kDeviceGetBackBuffer);
    if (!deviceState.scaling || swapChain != 0 || !IsGameCallFor(device))
        return real(device, swapChain, index, type, surface);
    return GameBackBuffer(
        surface, [&](IDirect3DSurface9** out) { return real(device, 0, index, type, out); },
        [&](IDirect3DSurface9** out) { return real(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, out); });
}

HRESULT STDMETHODCALLTYPE SwapChainGetBackBufferHook(IDirect3DSwapChain9* swapChain, UINT index,
                                                     D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    const auto real = RealMethod<SwapChainGetBackBufferFn>(swapChain, slots::kSwapChainGetBackBuffer);
    if (!deviceState.scaling || swapChain != deviceState.swapChain || inOwnCall || inPresent)
        return real(swapChain, index, type, surface);
    return GameBackBuffer(
        surface, [&](IDirect3DSurface9** out) { return real(swapChain, index, type, out); },
        [&](IDirect3DSurface9** out) { return real(swapChain, 0, D3DBACKBUFFER_TYPE_MONO, out); });
}

HRESULT STDMETHODCALLTYPE SetRenderTargetHook(IDirect3DDevice9* device, DWORD index,
                                              IDirect3DSurface9* surface) {
    const HRESULT hr =
        RealMethod<SetRenderTargetFn>(device, slots::kDeviceSetRenderTarget)(device, index, surface);
    if (index == 0 && SUCCEEDED(hr) && IsGameCallFor(device)) {
        deviceState.drawingToRenderSurface =
            deviceState.scaling && surface && surface == deviceState.renderSurface;
        // Setting render target 0 resets the device's viewport and scissor.
        deviceState.viewport = {};
        deviceState.scissor = {};
    }
    return hr;
}

bool Has(IDirect3DDevice9* device, uint32_t slot) {
    return RealMethodAddress(hookTable, device, slot) != nullptr;
}

} // namespace

bool InstallLifetimeHooks(IDirect3DDevice9* device, bool isEx) {
    InstallReferenceHooks(device);
    InstallHook(device, slots::kDeviceReset, reinterpret_cast<void*>(&ResetHook));
    InstallHook(device, slots::kDeviceGetBackBuffer, reinterpret_cast<void*>(&GetBackBufferHook));
    InstallHook(device, slots::kDeviceSetRenderTarget, reinterpret_cast<void*>(&SetRenderTargetHook));
    if (isEx)
        InstallHook(device, slots::kDeviceResetEx, reinterpret_cast<void*>(&ResetExHook));
    return Has(device, slots::kDeviceAddRef) && Has(device, slots::kDeviceRelease) &&
           Has(device, slots::kDeviceReset) && Has(device, slots::kDeviceGetBackBuffer) &&
           Has(device, slots::kDeviceSetRenderTarget);
}

void InstallSwapChainHooks(IDirect3DSwapChain9* swapChain) {
    InstallSwapChainPresentHook(swapChain);
    InstallHook(swapChain, slots::kSwapChainGetBackBuffer,
                reinterpret_cast<void*>(&SwapChainGetBackBufferHook));
}

void InstallDeviceHooks(IDirect3DDevice9* device, bool isEx, const D3DPRESENT_PARAMETERS* p) {
    if (p) {
        LogEventWords(events::kDeviceCreated, isEx ? 1 : 0, p->BackBufferWidth, p->BackBufferHeight,
                      p->BackBufferFormat, p->BackBufferCount, p->MultiSampleType, p->Windowed, p->SwapEffect,
                      p->Flags);
    }
    DeviceLock lock;
    if (deviceState.device) {
        LogEvent(events::kSecondDevice);
        return;
    }
    IDirect3DDevice9Ex* ex = nullptr;
    if (!isEx && SUCCEEDED(device->QueryInterface(IID_IDirect3DDevice9Ex, reinterpret_cast<void**>(&ex)))) {
        isEx = true;
        ex->Release();
    }
    const bool lifetime = InstallLifetimeHooks(device, isEx);
    const bool present = InstallPresentHooks(device, isEx);
    InstallCoordinateHooks(device);
    const bool vertexBuffers = InstallVertexBufferHooks(device);
    if (!lifetime || !present || !vertexBuffers || !Has(device, slots::kDeviceSetViewport)) {
        LogEvent(events::kHooksMissing);
        return;
    }
    if (isEx && !(Has(device, slots::kDevicePresentEx) && Has(device, slots::kDeviceResetEx))) {
        LogEvent(events::kExHooksMissing);
        return;
    }
    deviceState = D3D9DeviceState{};
    deviceState.device = device;
    deviceState.isEx = isEx;
    Activate();
}

} // namespace tarvex::d3d9
