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

#include <utility>

namespace tarvex::d3d9 {
namespace {

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                              const RGNDATA*);
using PresentExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9Ex*, const RECT*, const RECT*, HWND,
                                                const RGNDATA*, DWORD);
using SwapChainPresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DSwapChain9*, const RECT*, const RECT*, HWND,
                                                       const RGNDATA*, DWORD);

// One triangle over the whole target; the pixel shaders address texels by pixel position, so its
// edges may lie anywhere outside. They lie well outside: with edges on the target's border, wined3d
// (which moves geometry half a pixel to match Direct3D 9's pixel centres) leaves the first row and
// column of a multisampled back buffer partly covered.
constexpr float kTriangle[3][4] = {
    {-1.5f, 1.5f, 0.0f, 1.0f}, {4.5f, 1.5f, 0.0f, 1.0f}, {-1.5f, -4.5f, 0.0f, 1.0f}};
constexpr UINT kFilterRegisters = 2;

// What the upscale changes and the restore puts back.
struct SavedState {
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DStateBlock9* block = nullptr;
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
    Drop(saved.block);
    Drop(saved.backBuffer);
}

bool Pass(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* source,
          IDirect3DPixelShader9* shader, const filter::D3D9FilterRegisters& registers) {
    // Setting the target also sets the viewport and scissor to all of it.
    if (FAILED(device->SetRenderTarget(0, target)))
        return false;
    device->SetTexture(0, source);
    device->SetPixelShader(shader);
    device->SetPixelShaderConstantF(0, registers.c0, kFilterRegisters);
    return SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(kTriangle[0])));
}

bool RunPasses(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) {
    D3D9DeviceState& s = deviceState;
    if (s.separateRenderSurface &&
        FAILED(device->StretchRect(s.renderSurface, nullptr, s.renderTextureSurface, nullptr, D3DTEXF_NONE)))
        return false;
    if (FAILED(device->BeginScene()))
        return false;
    for (DWORD i = 1; i < s.renderTargetCount; ++i)
        device->SetRenderTarget(i, nullptr);
    device->SetDepthStencilSurface(nullptr);
    device->SetVertexDeclaration(s.declaration);
    device->SetVertexShader(s.vertexShader);
    SetPassStates(device);
    bool ok = Pass(device, s.intermediateSurface ? s.intermediateSurface : backBuffer, s.renderTexture,
                   s.upscaleShader, s.upscaleRegisters);
    if (ok && s.intermediateSurface)
        ok = Pass(device, backBuffer, s.intermediateTexture, s.sharpenShader, s.sharpenRegisters);
    device->SetTexture(0, nullptr);
    device->EndScene();
    return ok;
}

// The filter passes into the back buffer; on success the saved state waits for the restore.
bool Upscale(IDirect3DDevice9* device, SavedState& saved) {
    D3D9DeviceState& s = deviceState;
    D3DSURFACE_DESC desc{};
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &saved.backBuffer)) ||
        FAILED(saved.backBuffer->GetDesc(&desc)) || desc.Width != s.outputWidth ||
        desc.Height != s.outputHeight) {
        if (CountFailure())
            LogEventWords(events::kBackBufferSizeChanged, desc.Width, desc.Height, s.outputWidth,
                          s.outputHeight);
        Drop(saved.backBuffer);
        return false;
    }
    if (FAILED(device->CreateStateBlock(D3DSBT_ALL, &saved.block))) {
        if (CountFailure())
            LogEvent(events::kStateBlockFailed);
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
        if (CountFailure())
            LogEvent(events::kPassesFailed);
        RestoreState(device, saved);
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

bool CountFailure() {
    return deviceState.failures++ < kFailureLogLimit;
}

void SetPassStates(IDirect3DDevice9* device) {
    static const std::pair<D3DRENDERSTATETYPE, DWORD> kRenderStates[] = {
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_SRGBWRITEENABLE, FALSE},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_POINTSPRITEENABLE, FALSE},
        {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
        {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
        {D3DRS_CLIPPING, TRUE},
    };
    static const std::pair<D3DSAMPLERSTATETYPE, DWORD> kSamplerStates[] = {
        {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
        {D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
        {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
        {D3DSAMP_MAXMIPLEVEL, 0},
        {D3DSAMP_MIPMAPLODBIAS, 0},
        {D3DSAMP_SRGBTEXTURE, FALSE},
    };
    for (const auto& [state, value] : kRenderStates)
        device->SetRenderState(state, value);
    for (const auto& [state, value] : kSamplerStates)
        device->SetSamplerState(0, state, value);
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
