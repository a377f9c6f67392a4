// The replaced swap-chain methods: present, buffers, descriptions and resizes.
#include "swapchain/swap_chain_hooks.h"
#include "swapchain/swap_chain_table.h"

#include "dxgi_backend.h"
#include "dxgi_event_codes.h"
#include "dxgi_slots.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::dxgi {
namespace {

bool IsTracked(const void* chain) { return chain && chain == swapChain.trackedSwapChain; }

bool Filters(const void* chain, UINT flags) { return IsTracked(chain) && !(flags & DXGI_PRESENT_TEST); }

// Work before the real present: the filter passes and the controller, or the resize nudge.
void BeforePresent(IDXGISwapChain* chain, UINT flags) {
    if (!Filters(chain, flags)) return;
    if (swapChain.active) {
        inFilterPass = true;
        swapChain.backend->PresentPass(chain, flags);
        inFilterPass = false;
        const Size render = swapChain.renderSize, output = swapChain.outputSize;
        ControllerTick(EffectiveScale(render.width, output.width), swapChain.outputWindow, render.width, render.height, output.width,
                       output.height);
    } else if (swapChain.waitingForResize) {
        CheckPendingResize(swapChain.outputWindow);
    }
}

void AfterRealPresent(const void* chain) {
    if (swapChain.backend && IsTracked(chain)) swapChain.backend->AfterPresent();
}

struct RealPresentScope {
    RealPresentScope() { inRealPresent = true; }
    ~RealPresentScope() { inRealPresent = false; }
};

HRESULT STDMETHODCALLTYPE PresentHook(IDXGISwapChain* self, UINT syncInterval, UINT flags) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);
    BeforePresent(self, flags);
    HRESULT hr;
    {
        RealPresentScope scope;
        hr = RealMethod<Fn>(self, slots::kSwapChainPresent)(self, syncInterval, flags);
    }
    AfterRealPresent(self);
    return hr;
}

HRESULT STDMETHODCALLTYPE Present1Hook(IDXGISwapChain1* self, UINT syncInterval, UINT flags,
                                       const DXGI_PRESENT_PARAMETERS* parameters) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, UINT, UINT, const DXGI_PRESENT_PARAMETERS*);
    BeforePresent(self, flags);
    HRESULT hr;
    {
        RealPresentScope scope;
        hr = RealMethod<Fn>(self, slots::kSwapChain1Present1)(self, syncInterval, flags, parameters);
    }
    AfterRealPresent(self);
    return hr;
}

HRESULT STDMETHODCALLTYPE GetBufferHook(IDXGISwapChain* self, UINT index, REFIID riid, void** surface) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    if (swapChain.active && IsTracked(self) && !inRealPresent) return swapChain.backend->GetBuffer(index, riid, surface);
    return RealMethod<Fn>(self, slots::kSwapChainGetBuffer)(self, index, riid, surface);
}

bool ShowsRenderSize(const void* chain) { return swapChain.active && IsTracked(chain) && !inRealPresent; }

HRESULT STDMETHODCALLTYPE GetDescHook(IDXGISwapChain* self, DXGI_SWAP_CHAIN_DESC* desc) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, DXGI_SWAP_CHAIN_DESC*);
    const HRESULT hr = RealMethod<Fn>(self, slots::kSwapChainGetDesc)(self, desc);
    if (SUCCEEDED(hr) && desc && ShowsRenderSize(self)) {
        desc->BufferDesc.Width = swapChain.renderSize.width;
        desc->BufferDesc.Height = swapChain.renderSize.height;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE GetDesc1Hook(IDXGISwapChain1* self, DXGI_SWAP_CHAIN_DESC1* desc) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, DXGI_SWAP_CHAIN_DESC1*);
    const HRESULT hr = RealMethod<Fn>(self, slots::kSwapChain1GetDesc1)(self, desc);
    if (SUCCEEDED(hr) && desc && ShowsRenderSize(self)) {
        desc->Width = swapChain.renderSize.width;
        desc->Height = swapChain.renderSize.height;
    }
    return hr;
}

// Swap-chain path: a size the proxy reported to the game (the current render size, or one it
// reported at an earlier set-up) stands for the real size while the window still has that size.
// A game that resizes to what GetDesc told it must not shrink the real buffers, frame after frame.
std::optional<Size> RealSizeOfReported(Size requested) {
    if (requested.width == 0 || requested.height == 0 || swapChain.outputWindow != swapChain.trackedWindow.load())
        return std::nullopt;
    const Size realSize = UnpackSize(swapChain.realSize.load());
    if (realSize.Empty()) return std::nullopt;
    const std::optional<Size> client = ClientSize(swapChain.outputWindow);
    if (!client || !(*client == realSize)) return std::nullopt;
    const Size fake = UnpackSize(swapChain.fakeSize.load());
    if ((!fake.Empty() && requested == fake) || RememberedRealSize(requested) == realSize) return realSize;
    return std::nullopt;
}

// The real size a buffer resize of the tracked swap chain is made with, and whether the set-up
// after it keeps the requested size as the render size (the engine or the client remapping chose
// it) or scales the real size again.
struct ResizePlan {
    Size real;
    bool renderAtRequested = false;
};

ResizePlan PlanResize(uint32_t width, uint32_t height) {
    if (std::optional<Size> accepted = IsScaledResize(swapChain.outputWindow, width, height)) return {*accepted, true};
    if (std::optional<Size> real = RealSizeOfReported({width, height}))
        return {*real, swapChain.clientRemap.load()};
    return {{width, height}, false};
}

template <typename RealCall> HRESULT Resize(IDXGISwapChain* self, UINT width, UINT height, RealCall call) {
    if (!IsTracked(self) || !swapChain.backend) return call(width, height);
    const ResizePlan plan = PlanResize(width, height);
    swapChain.backend->ReleaseResources();
    swapChain.active = false;
    swapChain.fakeSize.exchange(0);
    const HRESULT hr = call(plan.real.width, plan.real.height);
    ResetControllerWindow();
    if (FAILED(hr)) LogEventWords(events::kRealResizeFailed, static_cast<uint32_t>(hr));
    if (plan.renderAtRequested && SUCCEEDED(hr)) SetUpSwapChain(self, width, height);
    else SetUpSwapChain(self, 0, 0);
    return hr;
}

HRESULT STDMETHODCALLTYPE ResizeBuffersHook(IDXGISwapChain* self, UINT count, UINT width, UINT height,
                                            DXGI_FORMAT format, UINT flags) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
    Fn real = RealMethod<Fn>(self, slots::kSwapChainResizeBuffers);
    return Resize(self, width, height, [&](UINT w, UINT h) { return real(self, count, w, h, format, flags); });
}

HRESULT STDMETHODCALLTYPE ResizeBuffers1Hook(IDXGISwapChain3* self, UINT count, UINT width, UINT height,
                                             DXGI_FORMAT format, UINT flags, const UINT* nodeMasks,
                                             IUnknown* const* queues) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain3*, UINT, UINT, UINT, DXGI_FORMAT, UINT, const UINT*,
                                           IUnknown* const*);
    Fn real = RealMethod<Fn>(self, slots::kSwapChain3ResizeBuffers1);
    return Resize(self, width, height,
                  [&](UINT w, UINT h) { return real(self, count, w, h, format, flags, nodeMasks, queues); });
}

HRESULT STDMETHODCALLTYPE ResizeTargetHook(IDXGISwapChain* self, const DXGI_MODE_DESC* mode) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, const DXGI_MODE_DESC*);
    DXGI_MODE_DESC copy;
    const DXGI_MODE_DESC* chosen = mode;
    if (mode && IsTracked(self)) {
        copy = *mode;
        if (std::optional<Size> real = RealSizeOfReported({copy.Width, copy.Height})) {
            copy.Width = real->width;
            copy.Height = real->height;
            chosen = &copy;
        }
        if (swapChain.unrealRemap.load() && copy.Width && copy.Height) {
            if (std::optional<Size> real = LookupRealSize({copy.Width, copy.Height})) {
                copy.Width = real->width;
                copy.Height = real->height;
                chosen = &copy;
            }
        }
    }
    return RealMethod<Fn>(self, slots::kSwapChainResizeTarget)(self, chosen);
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

} // namespace

void PatchSwapChainMethods(IDXGISwapChain* chain) {
    RememberSwapChainTable(chain);
    InstallHook(chain, slots::kSwapChainPresent, Address(&PresentHook));
    InstallHook(chain, slots::kSwapChainGetBuffer, Address(&GetBufferHook));
    InstallHook(chain, slots::kSwapChainGetDesc, Address(&GetDescHook));
    InstallHook(chain, slots::kSwapChainResizeBuffers, Address(&ResizeBuffersHook));
    InstallHook(chain, slots::kSwapChainResizeTarget, Address(&ResizeTargetHook));
    IDXGISwapChain1* chain1 = nullptr;
    if (SUCCEEDED(chain->QueryInterface(__uuidof(IDXGISwapChain1), reinterpret_cast<void**>(&chain1)))) {
        InstallHook(chain1, slots::kSwapChain1Present1, Address(&Present1Hook));
        InstallHook(chain1, slots::kSwapChain1GetDesc1, Address(&GetDesc1Hook));
        chain1->Release();
    }
    IDXGISwapChain3* chain3 = nullptr;
    if (SUCCEEDED(chain->QueryInterface(__uuidof(IDXGISwapChain3), reinterpret_cast<void**>(&chain3)))) {
        InstallHook(chain3, slots::kSwapChain3ResizeBuffers1, Address(&ResizeBuffers1Hook));
        chain3->Release();
    }
}

} // namespace tarvex::dxgi
