// The replaced swap-chain methods: present, buffers, descriptions, resizes and release. Each
// finds the chain's record under the records lock; calls the runtime or other software makes
// from inside the proxy's own work, or from inside the real calls it makes for the game, reach
// the real methods.
#include "swapchain/swap_chain_hooks.h"

#include "dxgi_backend.h"
#include "dxgi_event_codes.h"
#include "dxgi_slots.h"
#include "runtime/platform_seam.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/published_windows.h"

namespace tarvex::dxgi {
namespace {

// Straight to the real method: this thread is inside the proxy's own work or inside a real
// creation or resize the proxy made for the game, or no chain is known at all.
bool InsideProxyWork() { return HoldsRecordsLock() || realCallDepth > 0 || !AnyRecord(); }
// The same, and inside the real present: what the runtime (or software hooked into the present)
// asks there is answered by the real chain.
bool PassThrough() { return InsideProxyWork() || inRealPresent; }

struct RealPresentScope {
    RealPresentScope() { inRealPresent = true; }
    ~RealPresentScope() { inRealPresent = false; }
};

// Only the chain that steers the controller resets its measurement: another chain's resize says
// nothing about the frames it measures.
void ResetControllerFor(const ChainRecord& record) {
    const void* steering = SteeringChain();
    if (!steering || steering == record.chain) ResetControllerWindow();
}

void AfterRealPresent(IDXGISwapChain* chain) {
    if (PassThrough()) return;
    RecordsGuard guard;
    if (ChainRecord* record = FindRecord(chain); record && record->backend) record->backend->AfterPresent();
}

// A game releases its swap chains before its devices; the last release of a chain ends its
// record, and the last chain on a device ends the back-end's references on it, so the device
// ends with the game's last reference (a 32-bit D3D11 game under Wine whose device outlived it
// into ExitProcess died in the driver's teardown). The record's generation is read before the
// real release: a chain made at the same address by another thread in between keeps its own.
ULONG STDMETHODCALLTYPE ReleaseHook(IDXGISwapChain* self) {
    using Fn = ULONG(STDMETHODCALLTYPE*)(IDXGISwapChain*);
    uint64_t generation = 0;
    if (!HoldsRecordsLock() && AnyRecord()) {
        RecordsGuard guard;
        if (const ChainRecord* record = FindRecord(self)) generation = record->generation;
    }
    const ULONG left = RealMethod<Fn>(self, slots::kSwapChainRelease)(self);
    if (left == 0 && generation) ForgetReleasedChain(self, generation);
    return left;
}

HRESULT STDMETHODCALLTYPE PresentHook(IDXGISwapChain* self, UINT syncInterval, UINT flags) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);
    if (PassThrough()) return RealMethod<Fn>(self, slots::kSwapChainPresent)(self, syncInterval, flags);
    const bool known = FilterFrame(self, flags);
    HRESULT hr;
    {
        RealPresentScope scope;
        hr = RealMethod<Fn>(self, slots::kSwapChainPresent)(self, syncInterval, flags);
    }
    if (known) AfterRealPresent(self);
    return hr;
}

HRESULT STDMETHODCALLTYPE Present1Hook(IDXGISwapChain1* self, UINT syncInterval, UINT flags,
                                       const DXGI_PRESENT_PARAMETERS* parameters) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, UINT, UINT, const DXGI_PRESENT_PARAMETERS*);
    if (PassThrough()) return RealMethod<Fn>(self, slots::kSwapChain1Present1)(self, syncInterval, flags, parameters);
    const bool known = FilterFrame(self, flags);
    HRESULT hr;
    {
        RealPresentScope scope;
        hr = RealMethod<Fn>(self, slots::kSwapChain1Present1)(self, syncInterval, flags, parameters);
    }
    if (known) AfterRealPresent(self);
    return hr;
}

using GetBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);

// The COM identity of the real chain's buffer of an index, with a reference; the real answer
// when there is none.
HRESULT RealBufferIdentity(IDXGISwapChain* chain, UINT index, IUnknown** identity) {
    return RealMethod<GetBufferFn>(chain, slots::kSwapChainGetBuffer)(chain, index, __uuidof(IUnknown),
                                                                      reinterpret_cast<void**>(identity));
}

// The render texture for a buffer index, as the real chain answers for that index: its error
// where it has no such buffer, the texture of buffer 0 where its buffer is buffer 0's (a
// chain with one accessible buffer), a texture of the index's own otherwise.
HRESULT RenderBuffer(ChainRecord& record, IDXGISwapChain* chain, UINT index, REFIID riid, void** surface) {
    IUnknown* real = nullptr;
    HRESULT hr = RealBufferIdentity(chain, index, &real);
    if (FAILED(hr) || !real) {
        *surface = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    UINT own = index;
    if (index > 0) {
        IUnknown* first = nullptr;
        if (SUCCEEDED(RealBufferIdentity(chain, 0, &first)) && first) {
            if (first == real) own = 0;
            first->Release();
        }
    }
    real->Release();
    return record.backend->GetBuffer(record, own, riid, surface);
}

HRESULT STDMETHODCALLTYPE GetBufferHook(IDXGISwapChain* self, UINT index, REFIID riid, void** surface) {
    // A null out pointer gets the real chain's own answer.
    if (surface && !PassThrough()) {
        RecordsGuard guard;
        if (ChainRecord* record = FindRecord(self); record && record->active)
            return RenderBuffer(*record, self, index, riid, surface);
    }
    return RealMethod<GetBufferFn>(self, slots::kSwapChainGetBuffer)(self, index, riid, surface);
}

// The render size the game is shown for a chain, or nothing.
std::optional<Size> ShownRenderSize(const void* chain) {
    if (PassThrough()) return std::nullopt;
    RecordsGuard guard;
    if (const ChainRecord* record = FindRecord(chain); record && record->active) return record->renderSize;
    return std::nullopt;
}

HRESULT STDMETHODCALLTYPE GetDescHook(IDXGISwapChain* self, DXGI_SWAP_CHAIN_DESC* desc) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, DXGI_SWAP_CHAIN_DESC*);
    const HRESULT hr = RealMethod<Fn>(self, slots::kSwapChainGetDesc)(self, desc);
    if (SUCCEEDED(hr) && desc) {
        if (const std::optional<Size> render = ShownRenderSize(self)) {
            desc->BufferDesc.Width = render->width;
            desc->BufferDesc.Height = render->height;
        }
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE GetDesc1Hook(IDXGISwapChain1* self, DXGI_SWAP_CHAIN_DESC1* desc) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, DXGI_SWAP_CHAIN_DESC1*);
    const HRESULT hr = RealMethod<Fn>(self, slots::kSwapChain1GetDesc1)(self, desc);
    if (SUCCEEDED(hr) && desc) {
        if (const std::optional<Size> render = ShownRenderSize(self)) {
            desc->Width = render->width;
            desc->Height = render->height;
        }
    }
    return hr;
}

// Swap-chain path: a size the proxy reported to the game (the current render size, or one it
// reported at an earlier set-up) stands for the real size while the window still has that size.
// A game that resizes to what GetDesc told it must not shrink the real buffers, frame after frame.
std::optional<Size> RealSizeOfReported(const ChainRecord& record, Size requested) {
    const Size realSize = record.reportedRealSize;
    if (requested.width == 0 || requested.height == 0 || realSize.Empty()) return std::nullopt;
    const std::optional<Size> client = ClientSize(record.outputWindow);
    if (!client || !(*client == realSize)) return std::nullopt;
    if ((record.active && requested == record.renderSize) || RememberedRealSize(requested) == realSize)
        return realSize;
    return std::nullopt;
}

// The real size a buffer resize of a chain is made with, and whether the set-up after it keeps
// the requested size as the render size (the engine or the client remapping chose it) or scales
// the real size again.
struct ResizePlan {
    Size real;
    bool renderAtRequested = false;
};

ResizePlan PlanResize(const ChainRecord& record, uint32_t width, uint32_t height) {
    if (std::optional<Size> accepted = IsScaledResize(record.outputWindow, !record.fullscreen, width, height))
        return {*accepted, true};
    if (std::optional<Size> real = RealSizeOfReported(record, {width, height})) {
        const std::optional<ChainWindow> window = ChainWindowOf(record.outputWindow);
        return {*real, window && window->clientRemap};
    }
    return {{width, height}, false};
}

template <typename RealCall> HRESULT Resize(IDXGISwapChain* self, UINT width, UINT height, RealCall call) {
    if (InsideProxyWork()) return call(width, height);
    ResizePlan plan;
    uint64_t generation = 0;
    {
        RecordsGuard guard;
        ChainRecord* record = FindRecord(self);
        // DXGI refuses a resize while the game holds a buffer (or a view of one), and the game
        // holds render textures, not the real buffers: the answer is the proxy's to give. Nothing
        // changes; the chain goes on being filtered.
        if (record && record->active && record->targets && GameHoldsBuffers(*record->targets))
            return DXGI_ERROR_INVALID_CALL;
        if (record && record->backend) {
            generation = record->generation;
            plan = PlanResize(*record, width, height);
            record->backend->ReleaseResources(*record);
            record->active = false;
            PublishWindowOf(*record);
        }
    }
    HRESULT hr;
    {
        RealCallScope scope;
        hr = generation ? call(plan.real.width, plan.real.height) : call(width, height);
    }
    if (!generation) return hr;
    RecordsGuard guard;
    ChainRecord* record = FindRecord(self);
    if (!record || record->generation != generation) return hr;
    ResetControllerFor(*record);
    if (FAILED(hr)) LogEventWords(events::kRealResizeFailed, static_cast<uint32_t>(hr));
    if (plan.renderAtRequested && SUCCEEDED(hr)) SetUpChain(*record, width, height);
    else SetUpChain(*record, 0, 0);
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

// The mode the real ResizeTarget is given: a size the game was shown stands for the real one.
DXGI_MODE_DESC TargetMode(const ChainRecord& record, DXGI_MODE_DESC mode) {
    if (std::optional<Size> real = RealSizeOfReported(record, {mode.Width, mode.Height})) {
        mode.Width = real->width;
        mode.Height = real->height;
    }
    if (process.unrealRemap.load() && mode.Width && mode.Height) {
        if (std::optional<Size> real = LookupRealSize({mode.Width, mode.Height}, record.outputWindow)) {
            mode.Width = real->width;
            mode.Height = real->height;
        }
    }
    return mode;
}

HRESULT STDMETHODCALLTYPE ResizeTargetHook(IDXGISwapChain* self, const DXGI_MODE_DESC* mode) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, const DXGI_MODE_DESC*);
    DXGI_MODE_DESC copy;
    const DXGI_MODE_DESC* chosen = mode;
    if (mode && !InsideProxyWork()) {
        RecordsGuard guard;
        if (const ChainRecord* record = FindRecord(self)) {
            copy = TargetMode(*record, *mode);
            chosen = &copy;
        }
    }
    // The real call resizes the window, whose procedure runs now (and may resize the buffers):
    // no lock is held and nothing passes through.
    return RealMethod<Fn>(self, slots::kSwapChainResizeTarget)(self, chosen);
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

} // namespace

bool FilterFrame(IDXGISwapChain* chain, UINT flags) {
    if (flags & DXGI_PRESENT_TEST) return true;
    RecordsGuard guard;
    ChainRecord* record = FindRecord(chain);
    if (!record) return false;
    if (!record->active && !record->waitingForResize) return true;
    const bool steers = TakesSteering(*record, platform::NowMs());
    if (record->active) {
        inFilterPass = true;
        record->backend->PresentPass(*record, chain, flags, steers);
        inFilterPass = false;
        if (!steers) return true;
        const Size render = record->renderSize, output = record->outputSize;
        ControllerTick(EffectiveScale(render.width, output.width), record->outputWindow, render.width,
                       render.height, output.width, output.height);
    } else if (steers) {
        CheckPendingResize(record->outputWindow);
    }
    return true;
}

void PatchSwapChainMethods(IDXGISwapChain* chain) {
    InstallHook(chain, slots::kSwapChainRelease, Address(&ReleaseHook));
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
