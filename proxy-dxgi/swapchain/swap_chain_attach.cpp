// Attaching to a new swap chain and setting it up for upscaling.
#include "dxgi_backend.h"
#include "dxgi_event_codes.h"
#include "dxgi_slots.h"
#include "runtime/render_scale_controller.h"
#include "runtime/render_size.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/swap_chain_hooks.h"
#include "swapchain/window_remap.h"

namespace tarvex::dxgi {
namespace {

// Unreal path: this many buffer resizes in a row that match no scaled size end the remapping.
constexpr int32_t kResizeMismatchLimit = 5;

HRESULT RealGetDesc(IDXGISwapChain* chain, DXGI_SWAP_CHAIN_DESC* desc) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, DXGI_SWAP_CHAIN_DESC*);
    if (Fn real = RealMethod<Fn>(chain, slots::kSwapChainGetDesc)) return real(chain, desc);
    return chain->GetDesc(desc);
}

bool UnrealRemapActive() { return swapChain.unrealRemap.load(); }
bool RenderSizeFromGameResize() { return swapChain.mappedResize.load(); }

void InstallWindowRedirectionsOnce() {
    if (swapChain.windowHooksInstalled) return;
    swapChain.windowHooksInstalled = true;
    // The controller's resize trigger asks these while the Unreal remapping is on.
    unrealResizeQueries = {&UnrealRemapActive, &RenderSizeFromGameResize};
    if (IsUnrealLayoutGame()) {
        const bool installed = InstallUnrealRedirections();
        swapChain.unrealRemap.store(installed);
        LogEventWords(events::kUnrealRedirections, installed ? 1u : 0u);
    } else {
        InstallSwapChainRedirections();
    }
}

} // namespace

void AttachSwapChain(IUnknown* device, IDXGISwapChain* chain, uint32_t kind, uint32_t bufferUsage) {
    DXGI_SWAP_CHAIN_DESC desc{};
    if (SUCCEEDED(RealGetDesc(chain, &desc))) {
        LogEventWords(events::kSwapChainAttached, kind, desc.BufferDesc.Width, desc.BufferDesc.Height,
                      desc.BufferDesc.Format, desc.BufferCount, desc.Windowed ? 1u : 0u, desc.SwapEffect);
    }

    if (device != swapChain.backendDevice) {
        DxgiBackend* created = CreateD3D11Backend(device);
        if (!created) created = CreateD3D12Backend(device);
        if (!created) {
            LogEvent(events::kNoBackend);
            return;
        }
        if (swapChain.backend && swapChain.backend == swapChain.pendingBackend) swapChain.backend->ReleaseResources();
        swapChain.pendingBackend = created;
        swapChain.backendDevice = device;
    }

    PatchSwapChainMethods(chain);

    if (swapChain.backend) swapChain.backend->ReleaseResources();
    swapChain.backend = swapChain.pendingBackend;
    swapChain.active = false;
    swapChain.waitingForResize = false;
    swapChain.renderSize = {};
    swapChain.outputSize = {};
    swapChain.bufferFormat = 0;
    swapChain.bufferCount = 0;
    swapChain.outputWindow = nullptr;
    swapChain.trackedSwapChain = chain;
    swapChain.bufferUsage = bufferUsage;

    InstallWindowRedirectionsOnce();
    SetUpSwapChain(chain, 0, 0);
}

void SetUpSwapChain(IDXGISwapChain* chain, uint32_t requestedWidth, uint32_t requestedHeight) {
    swapChain.active = false;
    swapChain.waitingForResize = false;
    swapChain.mappedResize.store(false);
    swapChain.fakeSize.exchange(0);
    DxgiBackend* backend = swapChain.backend;
    if (!backend) return;

    DXGI_SWAP_CHAIN_DESC desc{};
    if (FAILED(RealGetDesc(chain, &desc))) return;
    swapChain.bufferFormat = desc.BufferDesc.Format;
    swapChain.bufferCount = desc.BufferCount;
    swapChain.outputWindow = desc.OutputWindow;

    BOOL fullscreen = FALSE;
    IDXGIOutput* target = nullptr;
    if (SUCCEEDED(chain->GetFullscreenState(&fullscreen, &target)) && target) target->Release();

    swapChain.trackedWindow.exchange(desc.OutputWindow);
    swapChain.windowedWindow.exchange(fullscreen ? nullptr : desc.OutputWindow);

    const bool unrealRemap = swapChain.unrealRemap.load();
    if (fullscreen && unrealRemap && requestedWidth == 0) {
        SetMode(BlockMode::ExclusiveFullscreen);
        LogEvent(events::kUnrealExclusiveFullscreen);
        return;
    }

    const uint32_t w = desc.BufferDesc.Width, h = desc.BufferDesc.Height;
    if (!IsUpscaledSize(w, h)) {
        LogEventWords(events::kSwapChainTooSmall, w, h);
        return;
    }
    Size render{ScaleDimension(w), ScaleDimension(h)};
    if (unrealRemap || requestedWidth != 0) {
        if (requestedWidth == 0) {
            swapChain.waitingForResize = true;
            LogEventWords(events::kWaitingForResize, render.width, render.height);
            return;
        }
        swapChain.mappedResize.store(true);
        RememberSize({requestedWidth, requestedHeight}, {w, h});
        render = {requestedWidth, requestedHeight};
    }

    if (!backend->Setup(chain, render.width, render.height, w, h, desc.BufferDesc.Format, swapChain.bufferUsage,
                        swapChain.bufferCount)) {
        LogEvent(events::kBackendSetupFailed);
        return;
    }
    swapChain.renderSize = render;
    swapChain.outputSize = {w, h};
    swapChain.active = true;
    if (!IsUnrealLayoutGame()) {
        swapChain.realSize.exchange(PackSize({w, h}));
        swapChain.fakeSize.exchange(PackSize(render));
        RememberSize(render, {w, h});
    }
    const bool mapped = swapChain.mappedResize.load();
    LogEventWords(events::kUpscalerSetUp, render.width, render.height, runtimeSettings.renderScale, w, h,
                  mapped ? 1u : 0u);
    SetMode(BlockMode::Upscaling);
    if (fullscreen && IsUnrealLayoutGame()) SetMode(BlockMode::ExclusiveFullscreen);
}

std::optional<Size> IsScaledResize(HWND window, uint32_t width, uint32_t height) {
    if (!swapChain.unrealRemap.load() || width == 0 || height == 0 || window != swapChain.trackedWindow.load())
        return std::nullopt;
    const std::optional<Size> client = ClientSize(window);
    if (!client || !IsUpscaledSize(client->width, client->height)) return std::nullopt;
    const Size scaled{ScaleDimension(client->width), ScaleDimension(client->height)};
    const Size requested{width, height};
    if (requested == scaled) return client;
    if (std::optional<Size> known = LookupRealSize(requested); known && *known == *client) return client;
    if (!swapChain.windowedWindow.load()) return std::nullopt;
    if (!(*client == swapChain.mismatchClient)) {
        swapChain.mismatchClient = *client;
        swapChain.mismatchCount = 0;
    }
    LogEventWords(events::kResizeMismatch, width, height, scaled.width, scaled.height);
    if (++swapChain.mismatchCount == kResizeMismatchLimit) {
        swapChain.unrealRemap.store(false);
        LogEvent(events::kUnrealRemapOff);
    }
    return std::nullopt;
}

} // namespace tarvex::dxgi
