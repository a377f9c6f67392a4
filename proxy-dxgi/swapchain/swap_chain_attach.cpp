// Attaching to a new swap chain, setting it up for upscaling, and letting it go.
#include "dxgi_backend.h"
#include "dxgi_event_codes.h"
#include "dxgi_slots.h"
#include "runtime/render_scale_controller.h"
#include "runtime/render_size.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/published_windows.h"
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

bool UnrealRemapActive() { return process.unrealRemap.load(); }
bool RenderSizeFromGameResize() {
    const std::optional<ChainWindow> steering = SteeringChainWindow();
    return steering && steering->mappedResize;
}

// With the records lock held.
void InstallWindowRedirectionsOnce() {
    if (process.windowHooksInstalled) return;
    process.windowHooksInstalled = true;
    // The controller's resize trigger asks these while the Unreal remapping is on.
    unrealResizeQueries = {&UnrealRemapActive, &RenderSizeFromGameResize};
    if (IsUnrealLayoutGame()) {
        const bool installed = InstallUnrealRedirections();
        process.unrealRemap.store(installed);
        LogEventWords(events::kUnrealRedirections, installed ? 1u : 0u);
    } else {
        InstallSwapChainRedirections();
    }
}

// The COM identity of a device or queue: the same object passed as ID3D11Device or IDXGIDevice
// is one device.
const void* IdentityOf(IUnknown* object) {
    IUnknown* identity = nullptr;
    if (!object || FAILED(object->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity))) ||
        !identity)
        return object;
    identity->Release();
    return identity;
}

// The back-end of the device, made with its first chain; null (event logged) when it has none.
DxgiBackend* BackendForDevice(IUnknown* device) {
    const void* key = IdentityOf(device);
    if (DxgiBackend* known = FindBackend(key)) return known;
    // A Direct3D 10-level device cannot run the filter: nothing is made on it and nothing held.
    if (const uint32_t level = D3D11LevelBelow11(device)) {
        LogEventWords(events::kD3D10LevelDevice, level);
        return nullptr;
    }
    DxgiBackend* created = CreateD3D11Backend(device);
    if (!created) created = CreateD3D12Backend(device);
    if (!created) {
        LogEvent(events::kNoBackend);
        return nullptr;
    }
    AddBackend(key, std::unique_ptr<DxgiBackend>(created));
    return created;
}

} // namespace

void PublishWindowOf(const ChainRecord& record) {
    ChainWindow window;
    window.window = record.outputWindow;
    window.windowed = !record.fullscreen;
    if (record.active && !IsUnrealLayoutGame()) {
        window.realSize = record.outputSize;
        window.fakeSize = record.renderSize;
    }
    window.mappedResize = record.mappedResize;
    PublishChainWindow(record.chain, window);
}

void InstallWindowRedirections() {
    RecordsGuard guard;
    InstallWindowRedirectionsOnce();
}

void AttachSwapChain(IUnknown* device, IDXGISwapChain* chain, uint32_t kind, uint32_t bufferUsage) {
    RecordsGuard guard;
    DXGI_SWAP_CHAIN_DESC desc{};
    if (SUCCEEDED(RealGetDesc(chain, &desc))) {
        LogEventWords(events::kSwapChainAttached, kind, desc.BufferDesc.Width, desc.BufferDesc.Height,
                      desc.BufferDesc.Format, desc.BufferCount, desc.Windowed ? 1u : 0u, desc.SwapEffect);
    }
    DxgiBackend* backend = BackendForDevice(device);
    if (!backend) return;
    // A chain at this address whose last release never came through the proxy is long gone.
    if (FindRecord(chain)) RemoveRecord(chain);
    PatchSwapChainMethods(chain);
    ChainRecord& record = AddRecord(chain, backend);
    record.bufferUsage = bufferUsage;
    InstallWindowRedirectionsOnce();
    SetUpChain(record, 0, 0);
}

void ForgetReleasedChain(const void* chain, uint64_t generation) {
    RecordsGuard guard;
    const ChainRecord* record = FindRecord(chain);
    if (record && record->generation == generation) RemoveRecord(chain);
}

void SetUpChain(ChainRecord& record, uint32_t requestedWidth, uint32_t requestedHeight) {
    record.active = false;
    record.waitingForResize = false;
    record.mappedResize = false;
    DxgiBackend* backend = record.backend;
    IDXGISwapChain* chain = record.chain;
    if (!backend) return;

    DXGI_SWAP_CHAIN_DESC desc{};
    if (FAILED(RealGetDesc(chain, &desc))) {
        PublishWindowOf(record);
        return;
    }
    record.bufferFormat = desc.BufferDesc.Format;
    record.bufferCount = desc.BufferCount;
    record.outputWindow = desc.OutputWindow;

    BOOL fullscreen = FALSE;
    IDXGIOutput* target = nullptr;
    if (SUCCEEDED(chain->GetFullscreenState(&fullscreen, &target)) && target) target->Release();
    record.fullscreen = fullscreen != FALSE;
    PublishWindowOf(record);

    const bool unrealRemap = process.unrealRemap.load();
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
            record.waitingForResize = true;
            LogEventWords(events::kWaitingForResize, render.width, render.height);
            return;
        }
        record.mappedResize = true;
        RememberSize({requestedWidth, requestedHeight}, {w, h});
        render = {requestedWidth, requestedHeight};
    }

    const SetupRequest request{render, {w, h}, desc.BufferDesc.Format, record.bufferUsage, record.bufferCount,
                               record.mappedResize};
    if (!backend->Setup(record, chain, request)) {
        LogEvent(events::kBackendSetupFailed);
        PublishWindowOf(record);
        return;
    }
    record.renderSize = render;
    record.outputSize = {w, h};
    record.reportedRealSize = {w, h};
    record.active = true;
    if (!IsUnrealLayoutGame()) RememberSize(render, {w, h});
    PublishWindowOf(record);
    LogEventWords(events::kUpscalerSetUp, render.width, render.height, runtimeSettings.renderScale, w, h,
                  record.mappedResize ? 1u : 0u);
    SetMode(BlockMode::Upscaling);
    if (fullscreen && IsUnrealLayoutGame()) SetMode(BlockMode::ExclusiveFullscreen);
}

std::optional<Size> IsScaledResize(HWND window, bool windowed, uint32_t width, uint32_t height) {
    if (!process.unrealRemap.load() || width == 0 || height == 0 || !window) return std::nullopt;
    const std::optional<Size> client = ClientSize(window);
    if (!client || !IsUpscaledSize(client->width, client->height)) return std::nullopt;
    const Size scaled{ScaleDimension(client->width), ScaleDimension(client->height)};
    const Size requested{width, height};
    if (requested == scaled) return client;
    if (std::optional<Size> known = LookupRealSize(requested, window); known && *known == *client) return client;
    if (!windowed) return std::nullopt;
    if (!(*client == process.mismatchClient)) {
        process.mismatchClient = *client;
        process.mismatchCount = 0;
    }
    LogEventWords(events::kResizeMismatch, width, height, scaled.width, scaled.height);
    if (++process.mismatchCount == kResizeMismatchLimit) {
        process.unrealRemap.store(false);
        LogEvent(events::kUnrealRemapOff);
    }
    return std::nullopt;
}

} // namespace tarvex::dxgi
