// Making the D3D11 back-end around a device, and each chain's render texture and what the
// filter needs for it.
#include "d3d11/d3d11_backend.h"

#include "dxgi_com_release.h"
#include "dxgi_event_codes.h"
#include "dxgi_formats.h"
#include "filter/filter_constants.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "swapchain/published_textures.h"

namespace tarvex::dxgi {
namespace {

constexpr UINT kUnorderedAccessUsage = 0x400; // DXGI_USAGE_UNORDERED_ACCESS

} // namespace

D3D11ChainTargets::~D3D11ChainTargets() { Release(); }

// Also runs on a set that was only partly made, and again from the destructor. Textures are
// unpublished before they are dropped, while their pointers still name live objects.
void D3D11ChainTargets::Release() {
    UnpublishTexture(renderTexture);
    for (ID3D11Texture2D*& texture : laterBuffers) {
        UnpublishTexture(texture);
        Drop(texture);
    }
    // Cleared without a release: these entries hold no reference of their own.
    for (IUnknown*& texture : gameTextures) texture = nullptr;
    Drop(renderView);
    Drop(renderTexture);
    Drop(intermediateView);
    Drop(intermediateTarget);
    Drop(intermediateTexture);
    Drop(outputCopyTarget);
    Drop(outputCopyTexture);
    backBufferViewRefused = false;
    Drop(upscaleConstants);
    Drop(sharpenConstants);
    filter::ReleaseD3D11CopyConstants(copyConstants);
}

// The cast is unchecked and relies on Setup storing a D3D11ChainTargets here. The result is null
// until the first Setup has made one, so callers test it.
D3D11ChainTargets* D3D11TargetsOf(ChainRecord& record) { return static_cast<D3D11ChainTargets*>(record.targets.get()); }

// The device and its immediate context are held without references: every chain on the device
// holds the device, and the back-end ends with the last of them.
D3D11Backend::D3D11Backend(ID3D11Device* d3dDevice) : device(d3dDevice) {
    // This call adds a reference, which is given back at once; the pointer stays usable as long as
    // the device lives.
    device->GetImmediateContext(&context);
    if (context) context->Release();
}

// Answers 0 for null, for an object that is no D3D11 device and for level 11.0 or higher. A lower
// level comes back as its own value, so a 10.1 device gives 0xa100.
uint32_t D3D11LevelBelow11(IUnknown* unknown) {
    ID3D11Device* device = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(&device))))
        return 0;
    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    device->Release();
    return level < D3D_FEATURE_LEVEL_11_0 ? static_cast<uint32_t>(level) : 0;
}

// Returns null when the object is no D3D11 device, which lets a caller probe with it. The caller
// owns the returned back-end.
DxgiBackend* CreateD3D11Backend(IUnknown* unknown) {
    ID3D11Device* device = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(&device))))
        return nullptr;
    // The reference from the query is not kept; the caller's own reference keeps the device alive
    // during the set-up below.
    device->Release();
    auto* backend = new D3D11Backend(device);
    PatchD3D11Device(device, backend->context);
    uint32_t timingWord = 0;
    if (runtimeSettings.adaptive) {
        CreateTiming(device, backend->timing);
        // The logged word is 0 when adaptive scaling is off, 1 when timing is ready and 2 when it
        // was wanted but could not be made.
        timingWord = backend->timing.ready ? 1 : 2;
    }
    LogEventWords(events::kD3D11BackendCreated, timingWord);
    return backend;
}

// Made once per back-end; after a failure, again at the next set-up.
bool D3D11Backend::CreateFilterObjects() {
    const filter::D3D11FilterResult made = filter::CreateD3D11FilterObjects(device, filterObjects);
    switch (made.failed) {
    case filter::D3D11FilterPart::None: return true;
    case filter::D3D11FilterPart::Shaders: LogEvent(events::kD3D11ShaderFailed); break;
    case filter::D3D11FilterPart::Sampler: LogEvent(events::kD3D11SamplerFailed); break;
    }
    return false;
}

void D3D11Backend::ReleaseResources(ChainRecord& record) {
    if (D3D11ChainTargets* targets = D3D11TargetsOf(record)) targets->Release();
    // The timing belongs to the back-end rather than to one chain, so it is abandoned even when
    // this chain has no targets yet.
    TimingAbandonCurrent(timing);
}

// The render texture, its view and the constants are required; the intermediate image is optional.
// On false the targets may be partly filled, and Setup releases them.
bool D3D11Backend::CreateTargets(D3D11ChainTargets& targets, const SetupRequest& request) {
    const uint32_t rw = request.render.width, rh = request.render.height;
    const uint32_t ow = request.output.width, oh = request.output.height;
    targets.swapFormat = request.format;
    targets.outputWidth = ow;
    targets.outputHeight = oh;

    UINT bindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    // A game that asked for unordered access on its swap chain may create such views on the buffer
    // it gets, so the replacement must allow them too.
    if (request.bufferUsage & kUnorderedAccessUsage) bindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    const D3D11_TEXTURE2D_DESC desc = filter::D3D11PassImageDesc(TypelessOf(request.format), rw, rh, bindFlags);
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &targets.renderTexture))) {
        targets.renderTexture = nullptr;
        LogEvent(events::kD3D11RenderTextureFailed);
        return false;
    }
    // Kept for GetBuffer, which makes the later buffers from the same description.
    targets.renderDesc = desc;

    // Holds the event code of the first required step that failed, with 0 for none. Later steps
    // are skipped once it is set, so only that one failure is logged.
    uint16_t failure = 0;
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = ViewFormatOf(request.format);
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipLevels = 1;
    if (FAILED(device->CreateShaderResourceView(targets.renderTexture, &viewDesc, &targets.renderView)))
        failure = events::kD3D11RenderViewFailed;

    if (!failure && filter::SharpenPassEnabled(runtimeSettings.sharpness) &&
        FAILED(filter::CreateD3D11PassImage(device, ViewFormatOf(request.format), ow, oh,
                                            &targets.intermediateTexture, &targets.intermediateTarget,
                                            &targets.intermediateView)))
        LogEvent(events::kD3D11IntermediateFailed); // the upscale pass then draws into the back buffer

    // The plain copy's constants are for a back buffer of the output size; rewritten for another.
    if (!failure && (FAILED(filter::CreateD3D11FilterConstants(device, rw, rh, ow, oh, runtimeSettings.sharpness,
                                                               &targets.upscaleConstants,
                                                               &targets.sharpenConstants)) ||
                     FAILED(filter::CreateD3D11CopyConstants(device, ow, oh, targets.copyConstants))))
        failure = events::kD3D11ConstantsFailed;
    if (failure) {
        LogEvent(failure);
        return false;
    }
    return true;
}

// Old resources go first, so a failed set-up leaves the chain without a render texture and
// GetBuffer then refuses. The filter objects are shared by the back-end's chains and made only
// when absent; the targets object itself is reused from one set-up to the next.
bool D3D11Backend::Setup(ChainRecord& record, IDXGISwapChain*, const SetupRequest& request) {
    ReleaseResources(record);
    if (!filter::HasD3D11FilterObjects(filterObjects) && !CreateFilterObjects()) return false;
    if (!record.targets) record.targets = std::make_unique<D3D11ChainTargets>();
    D3D11ChainTargets& targets = *D3D11TargetsOf(record);
    // The texture field stays null here because the same details serve several textures, each
    // passed to Published in turn. The last size follows the request: with a render size of
    // 1280x720 and an output of 1920x1080 it is 1280x720 for a mapped resize and 1920x1080
    // otherwise.
    targets.published = {nullptr, record.chain, request.format, request.render, request.output,
                         request.mappedResize ? request.render : request.output};
    // The order matters: publishing needs the texture that CreateTargets makes, and a failure of
    // either one undoes both.
    if (!CreateTargets(targets, request) || !PublishTexture(targets.Published(targets.renderTexture))) {
        targets.Release();
        return false;
    }
    NoteGameTexture(targets, 0, targets.renderTexture);
    PatchD3D11RenderTexture(targets.renderTexture);
    return true;
}

// Buffer 0 is the render texture; later ones are made at the first request and kept until Release.
// Each success goes through QueryInterface, so the caller gets a reference of its own. `surface`
// must not be null, as the failure paths write to it.
HRESULT D3D11Backend::GetBuffer(ChainRecord& record, UINT index, REFIID riid, void** surface) {
    D3D11ChainTargets* targets = D3D11TargetsOf(record);
    if (!targets || !targets->renderTexture || index >= kMaxChainBuffers) {
        *surface = nullptr;
        return DXGI_ERROR_INVALID_CALL;
    }
    if (index == 0) return targets->renderTexture->QueryInterface(riid, surface);
    // A reference to the array slot, so that creating the texture fills the slot and dropping it
    // empties the slot again.
    ID3D11Texture2D*& texture = targets->laterBuffers[index];
    if (!texture) {
        if (FAILED(device->CreateTexture2D(&targets->renderDesc, nullptr, &texture))) {
            texture = nullptr;
            *surface = nullptr;
            return E_OUTOFMEMORY;
        }
        // A texture that cannot be published is not handed out; with the slot emptied, the next
        // request tries again.
        if (!PublishTexture(targets->Published(texture))) {
            Drop(texture);
            *surface = nullptr;
            return E_OUTOFMEMORY;
        }
        NoteGameTexture(*targets, index, texture);
    }
    return texture->QueryInterface(riid, surface);
}

void D3D11Backend::AfterPresent() { RehookD3D11Context(context); }

void D3D11Backend::ReleaseDevice() {
    filter::ReleaseD3D11FilterObjects(filterObjects);
    ReleaseTiming(timing);
    // Only cleared, never released: the constructor kept no reference on the context or the
    // device.
    context = nullptr;
    device = nullptr;
}

// Counts the objects that exist now, not those that could: with all five filter objects and one
// timing set of four queries the answer is 9.
uint32_t D3D11Backend::DeviceObjects() const {
    uint32_t count = 0;
    const filter::D3D11FilterObjects& o = filterObjects;
    for (const void* object : {static_cast<const void*>(o.vertexShader), static_cast<const void*>(o.upscaleShader),
                               static_cast<const void*>(o.sharpenShader), static_cast<const void*>(o.copyShader),
                               static_cast<const void*>(o.sampler)})
        count += object ? 1 : 0;
    for (const TimingSet& set : timing.sets)
        for (const ID3D11Query* query : {set.disjoint, set.frameStart, set.filterStart, set.filterEnd})
            count += query ? 1 : 0;
    return count;
}

// The same kind of count for one chain. The entries of gameTextures are left out because the chain
// holds no references through them; a chain without the sharpen pass's intermediate image counts
// three fewer.
uint32_t D3D11ChainTargets::DeviceObjects() const {
    uint32_t count = 0;
    for (const void* object :
         {static_cast<const void*>(renderTexture), static_cast<const void*>(renderView),
          static_cast<const void*>(intermediateTexture), static_cast<const void*>(intermediateTarget),
          static_cast<const void*>(intermediateView), static_cast<const void*>(outputCopyTexture),
          static_cast<const void*>(outputCopyTarget), static_cast<const void*>(upscaleConstants),
          static_cast<const void*>(sharpenConstants), static_cast<const void*>(copyConstants.buffer)})
        count += object ? 1 : 0;
    for (const ID3D11Texture2D* texture : laterBuffers) count += texture ? 1 : 0;
    return count;
}

} // namespace tarvex::dxgi
