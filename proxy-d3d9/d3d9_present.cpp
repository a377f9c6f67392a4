// Present of the hooked device: the render-size frame upscaled into the real back buffer with the
// game's device state saved before and restored after, then the real present.
#include "d3d9_event_codes.h"
#include "d3d9_hooks.h"
#include "d3d9_lifecycle.h"
#include "d3d9_slots.h"
#include "runtime/render_scale_controller.h"
#include "runtime/render_size.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::d3d9 {
namespace {

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                              const RGNDATA*);
using PresentExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9Ex*, const RECT*, const RECT*, HWND,
                                                const RGNDATA*, DWORD);
using SwapChainPresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DSwapChain9*, const RECT*, const RECT*, HWND,
                                                       const RGNDATA*, DWORD);

// What the upscale changes and the restore puts back.
struct SavedState {
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DStateBlock9* block = nullptr; // the device's recorded pass state, or a whole-state one
    bool ownsBlock = false;
    IDirect3DSurface9* targets[kMaxRenderTargets] = {};
    IDirect3DSurface9* depthStencil = nullptr;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    ViewportBook viewportBook;
    ScissorBook scissorBook;
};

void RestoreState(IDirect3DDevice9* device, SavedState& saved) {
    D3D9DeviceState& s = deviceState;
    for (DWORD i = 0; i < s.renderTargetCount; ++i)
        if (i > 0 || saved.targets[0])
            device->SetRenderTarget(i, saved.targets[i]);
    device->SetDepthStencilSurface(saved.depthStencil);
    if (saved.block)
        saved.block->Apply();
    device->SetViewport(&saved.viewport);
    device->SetScissorRect(&saved.scissor);
    s.viewport = saved.viewportBook;
    s.scissor = saved.scissorBook;
    for (IDirect3DSurface9*& target : saved.targets)
        Drop(target);
    Drop(saved.depthStencil);
    if (saved.ownsBlock)
        Drop(saved.block);
    saved.block = nullptr;
    Drop(saved.backBuffer);
}

// The game's values of the states the passes set.
bool SaveStates(IDirect3DDevice9* device, SavedState& saved) {
    if (stateSaving == StateSaving::WholeState) {
        saved.ownsBlock = true;
        return SUCCEEDED(device->CreateStateBlock(D3DSBT_ALL, &saved.block));
    }
    IDirect3DStateBlock9* block = deviceState.passState;
    if (!block || FAILED(block->Capture()))
        return false;
    saved.block = block;
    return true;
}

// A frame the filter could not draw still shows what the game drew, stretched to the back buffer.
void ShowDrawnFrame(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer, bool logged) {
    const HRESULT hr = backBuffer ? StretchDrawnFrame(device, backBuffer) : D3DERR_INVALIDCALL;
    if (FAILED(hr) && logged)
        LogEventWords(events::kFallbackStretchFailed, hr);
}

// The filter passes into the back buffer; on success the saved state waits for the restore. On
// failure the state is back as it was and the back buffer shows the drawn frame stretched.
bool Upscale(IDirect3DDevice9* device, SavedState& saved) {
    D3D9DeviceState& s = deviceState;
    D3DSURFACE_DESC desc{};
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &saved.backBuffer)) ||
        FAILED(saved.backBuffer->GetDesc(&desc)) || desc.Width != s.outputWidth ||
        desc.Height != s.outputHeight) {
        const bool logged = CountFailure();
        if (logged)
            LogEventWords(events::kBackBufferSizeChanged, desc.Width, desc.Height, s.outputWidth,
                          s.outputHeight);
        ShowDrawnFrame(device, saved.backBuffer, logged);
        Drop(saved.backBuffer);
        return false;
    }
    if (!SaveStates(device, saved)) {
        const bool logged = CountFailure();
        if (logged)
            LogEvent(events::kStateBlockFailed);
        ShowDrawnFrame(device, saved.backBuffer, logged);
        if (saved.ownsBlock)
            Drop(saved.block);
        saved.block = nullptr;
        Drop(saved.backBuffer);
        return false;
    }
    for (DWORD i = 0; i < s.renderTargetCount; ++i)
        device->GetRenderTarget(i, &saved.targets[i]);
    device->GetDepthStencilSurface(&saved.depthStencil);
    device->GetViewport(&saved.viewport);
    device->GetScissorRect(&saved.scissor);
    saved.viewportBook = s.viewport;
    saved.scissorBook = s.scissor;
    IssueBeforeFilter();

    const bool ok = RunPasses(device, saved.backBuffer);
    FinishFrameTiming();
    if (!ok) {
        const bool logged = CountFailure();
        if (logged)
            LogEvent(events::kPassesFailed);
        IDirect3DSurface9* backBuffer = saved.backBuffer;
        backBuffer->AddRef();
        RestoreState(device, saved);
        ShowDrawnFrame(device, backBuffer, logged);
        backBuffer->Release();
        return false;
    }
    device->SetRenderTarget(0, saved.backBuffer);
    device->SetDepthStencilSurface(saved.depthStencil);
    if (s.upscaledPresents++ == 0)
        LogEvent(events::kFirstUpscale);
    return true;
}

// The one flow of every present method: filter, present, restore, then the controller's step.
template <typename RealPresent> HRESULT PresentThrough(const RECT* source, RealPresent realPresent) {
    DeviceLock lock;
    D3D9DeviceState& s = deviceState;
    if (!s.scaling)
        return realPresent(source);
    IDirect3DDevice9* device = s.device;
    SavedState saved;
    bool upscaled;
    {
        OwnCall own;
        upscaled = Upscale(device, saved);
    }
    if (!s.scaling)
        LogEvent(events::kScalingOffInPresent);
    RECT scaledSource;
    if (s.coordinateMode == CoordinateMode::RenderSize && source) {
        // The game gave render-size coordinates; the real back buffer has the output size.
        scaledSource = {static_cast<LONG>(source->left / s.scaleX), static_cast<LONG>(source->top / s.scaleY),
                        static_cast<LONG>(source->right / s.scaleX),
                        static_cast<LONG>(source->bottom / s.scaleY)};
        source = &scaledSource;
    }
    inPresent = true;
    const HRESULT hr = realPresent(source);
    inPresent = false;
    if (upscaled) {
        {
            OwnCall own;
            RestoreState(device, saved);
            BeginFrameTiming();
        }
        ControllerTick(EffectiveScale(s.renderWidth, s.outputWidth), s.window, s.renderWidth, s.renderHeight,
                       s.outputWidth, s.outputHeight);
    }
    // Until the game resets, which leaves the device unscaled.
    if (s.keepUnscaled && s.scaling)
        CheckPendingResize(s.window);
    return hr;
}

bool Filtering() {
    return deviceState.scaling && !inOwnCall && !inPresent;
}

HRESULT STDMETHODCALLTYPE PresentHook(IDirect3DDevice9* device, const RECT* source, const RECT* dest,
                                      HWND window, const RGNDATA* dirty) {
    const auto real = RealMethod<PresentFn>(device, slots::kDevicePresent);
    if (!Filtering() || device != deviceState.device)
        return real(device, source, dest, window, dirty);
    return PresentThrough(source, [&](const RECT* s) { return real(device, s, dest, window, dirty); });
}

HRESULT STDMETHODCALLTYPE PresentExHook(IDirect3DDevice9Ex* device, const RECT* source, const RECT* dest,
                                        HWND window, const RGNDATA* dirty, DWORD flags) {
    const auto real = RealMethod<PresentExFn>(device, slots::kDevicePresentEx);
    if (!Filtering() || device != deviceState.device)
        return real(device, source, dest, window, dirty, flags);
    return PresentThrough(source, [&](const RECT* s) { return real(device, s, dest, window, dirty, flags); });
}

HRESULT STDMETHODCALLTYPE SwapChainPresentHook(IDirect3DSwapChain9* swapChain, const RECT* source,
                                               const RECT* dest, HWND window, const RGNDATA* dirty,
                                               DWORD flags) {
    const auto real = RealMethod<SwapChainPresentFn>(swapChain, slots::kSwapChainPresent);
    if (!Filtering() || swapChain != deviceState.swapChain)
        return real(swapChain, source, dest, window, dirty, flags);
    return PresentThrough(source,
                          [&](const RECT* s) { return real(swapChain, s, dest, window, dirty, flags); });
}

} // namespace

StateSaving stateSaving = StateSaving::PassStates;

bool CountFailure() {
    return deviceState.failures++ < kFailureLogLimit;
}

bool InstallPresentHooks(IDirect3DDevice9* device, bool isEx) {
    InstallHook(device, slots::kDevicePresent, reinterpret_cast<void*>(&PresentHook));
    if (isEx)
        InstallHook(device, slots::kDevicePresentEx, reinterpret_cast<void*>(&PresentExHook));
    return RealMethodAddress(hookTable, device, slots::kDevicePresent) != nullptr;
}

void InstallSwapChainPresentHook(IDirect3DSwapChain9* swapChain) {
    InstallHook(swapChain, slots::kSwapChainPresent, reinterpret_cast<void*>(&SwapChainPresentHook));
}

} // namespace tarvex::d3d9
