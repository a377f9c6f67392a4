// Making the D3D11 back-end around a device, and each chain's render texture and what the
// filter needs for it.
#include "d3d11/d3d11_backend.h"

#include "dxgi_com_release.h"
#include "dxgi_event_codes.h"
#include "dxgi_formats.h"
#include "filter/filter_constants.h"
#include "filter/sm5_shaders.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "swapchain/published_textures.h"

#include <cfloat>

namespace tarvex::dxgi {
namespace {

constexpr UINT kUnorderedAccessUsage = 0x400; // DXGI_USAGE_UNORDERED_ACCESS

ID3D11Buffer* MakeConstants(ID3D11Device* device, const void* data, D3D11_USAGE usage = D3D11_USAGE_IMMUTABLE) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = filter::kConstantBlockBytes;
    desc.Usage = usage;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    return SUCCEEDED(device->CreateBuffer(&desc, &initial, &buffer)) ? buffer : nullptr;
}

} // namespace

D3D11ChainTargets::~D3D11ChainTargets() { Release(); }

void D3D11ChainTargets::Release() {
    UnpublishTexture(renderTexture);
    for (ID3D11Texture2D*& texture : laterBuffers) {
        UnpublishTexture(texture);
        Drop(texture);
    }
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
    Drop(copyConstants);
    copySize = {};
}

D3D11ChainTargets* D3D11TargetsOf(ChainRecord& record) { return static_cast<D3D11ChainTargets*>(record.targets.get()); }

// The device and its immediate context are held without references: every chain on the device
// holds the device, and the back-end ends with the last of them.
D3D11Backend::D3D11Backend(ID3D11Device* d3dDevice) : device(d3dDevice) {
    device->GetImmediateContext(&context);
    if (context) context->Release();
}

uint32_t D3D11LevelBelow11(IUnknown* unknown) {
    ID3D11Device* device = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(&device))))
        return 0;
    const D3D_FEATURE_LEVEL level = device->GetFeatureLevel();
    device->Release();
    return level < D3D_FEATURE_LEVEL_11_0 ? static_cast<uint32_t>(level) : 0;
}

DxgiBackend* CreateD3D11Backend(IUnknown* unknown) {
    ID3D11Device* device = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(&device))))
        return nullptr;
    device->Release();
    auto* backend = new D3D11Backend(device);
    PatchD3D11Device(device, backend->context);
    uint32_t timingWord = 0;
    if (runtimeSettings.adaptive) {
        CreateTiming(device, backend->timing);
        timingWord = backend->timing.ready ? 1 : 2;
    }
    LogEventWords(events::kD3D11BackendCreated, timingWord);
    return backend;
}

bool D3D11Backend::CreateShaders() {
    if (FAILED(device->CreateVertexShader(filter::kSm5FullscreenVertex.data, filter::kSm5FullscreenVertex.size, nullptr, &vertexShader)) ||
        FAILED(device->CreatePixelShader(filter::kSm5Upscale.data, filter::kSm5Upscale.size, nullptr, &upscaleShader)) ||
        FAILED(device->CreatePixelShader(filter::kSm5Sharpen.data, filter::kSm5Sharpen.size, nullptr, &sharpenShader)) ||
        FAILED(device->CreatePixelShader(filter::kSm5BilinearCopy.data, filter::kSm5BilinearCopy.size, nullptr,
                                         &copyShader))) {
        DropShaders();
        LogEvent(events::kD3D11ShaderFailed);
        return false;
    }
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sampler.MaxLOD = FLT_MAX;
    if (FAILED(device->CreateSamplerState(&sampler, &linearClamp))) {
        // The next set-up makes all of them again.
        DropShaders();
        LogEvent(events::kD3D11SamplerFailed);
        return false;
    }
    shadersReady = true;
    return true;
}

void D3D11Backend::DropShaders() {
    Drop(vertexShader);
    Drop(upscaleShader);
    Drop(sharpenShader);
    Drop(copyShader);
}

void D3D11Backend::ReleaseResources(ChainRecord& record) {
    if (D3D11ChainTargets* targets = D3D11TargetsOf(record)) targets->Release();
    TimingAbandonCurrent(timing);
}

bool D3D11Backend::CreateTargets(D3D11ChainTargets& targets, const SetupRequest& request) {
    const uint32_t rw = request.render.width, rh = request.render.height;
    const uint32_t ow = request.output.width, oh = request.output.height;
    targets.swapFormat = request.format;
    targets.outputWidth = ow;
    targets.outputHeight = oh;

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = rw;
    desc.Height = rh;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = TypelessOf(request.format);
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    if (request.bufferUsage & kUnorderedAccessUsage) desc.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &targets.renderTexture))) {
        targets.renderTexture = nullptr;
        LogEvent(events::kD3D11RenderTextureFailed);
        return false;
    }
    targets.renderDesc = desc;

    uint16_t failure = 0;
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = ViewFormatOf(request.format);
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipLevels = 1;
    if (FAILED(device->CreateShaderResourceView(targets.renderTexture, &viewDesc, &targets.renderView)))
        failure = events::kD3D11RenderViewFailed;

    if (!failure && filter::SharpenPassEnabled(runtimeSettings.sharpness)) {
        D3D11_TEXTURE2D_DESC mid = desc;
        mid.Width = ow;
        mid.Height = oh;
        mid.Format = ViewFormatOf(request.format);
        mid.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        if (FAILED(device->CreateTexture2D(&mid, nullptr, &targets.intermediateTexture)) ||
            FAILED(device->CreateRenderTargetView(targets.intermediateTexture, nullptr, &targets.intermediateTarget)) ||
            FAILED(device->CreateShaderResourceView(targets.intermediateTexture, nullptr, &targets.intermediateView))) {
            LogEvent(events::kD3D11IntermediateFailed);
            Drop(targets.intermediateView);
            Drop(targets.intermediateTarget);
            Drop(targets.intermediateTexture);
        }
    }

    if (!failure) {
        const filter::UpscaleConstants upscale = filter::MakeUpscaleConstants(rw, rh, ow, oh);
        const filter::SharpenConstants sharpen = filter::MakeSharpenConstants(runtimeSettings.sharpness, ow, oh);
        targets.upscaleConstants = MakeConstants(device, &upscale);
        targets.sharpenConstants = MakeConstants(device, &sharpen);
        if (!targets.upscaleConstants || !targets.sharpenConstants) failure = events::kD3D11ConstantsFailed;
    }
    if (!failure) {
        // The plain copy's, for a back buffer of the output size; rewritten for another size.
        const float copy[filter::kConstantBlockBytes / sizeof(float)] = {1.0f / static_cast<float>(ow),
                                                                         1.0f / static_cast<float>(oh)};
        targets.copyConstants = MakeConstants(device, copy, D3D11_USAGE_DEFAULT);
        targets.copySize = {ow, oh};
        if (!targets.copyConstants) failure = events::kD3D11ConstantsFailed;
    }
    if (failure) {
        LogEvent(failure);
        return false;
    }
    return true;
}

bool D3D11Backend::Setup(ChainRecord& record, IDXGISwapChain*, const SetupRequest& request) {
    ReleaseResources(record);
    if (!shadersReady && !CreateShaders()) return false;
    if (!record.targets) record.targets = std::make_unique<D3D11ChainTargets>();
    D3D11ChainTargets& targets = *D3D11TargetsOf(record);
    targets.published = {nullptr, record.chain, request.format, request.render, request.output,
                         request.mappedResize ? request.render : request.output};
    if (!CreateTargets(targets, request) || !PublishTexture(targets.Published(targets.renderTexture))) {
        targets.Release();
        return false;
    }
    NoteGameTexture(targets, 0, targets.renderTexture);
    PatchD3D11RenderTexture(targets.renderTexture);
    return true;
}

HRESULT D3D11Backend::GetBuffer(ChainRecord& record, UINT index, REFIID riid, void** surface) {
    D3D11ChainTargets* targets = D3D11TargetsOf(record);
    if (!targets || !targets->renderTexture || index >= kMaxChainBuffers) {
        *surface = nullptr;
        return DXGI_ERROR_INVALID_CALL;
    }
    if (index == 0) return targets->renderTexture->QueryInterface(riid, surface);
    ID3D11Texture2D*& texture = targets->laterBuffers[index];
    if (!texture) {
        if (FAILED(device->CreateTexture2D(&targets->renderDesc, nullptr, &texture))) {
            texture = nullptr;
            *surface = nullptr;
            return E_OUTOFMEMORY;
        }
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
    DropShaders();
    Drop(linearClamp);
    shadersReady = false;
    ReleaseTiming(timing);
    context = nullptr;
    device = nullptr;
}

uint32_t D3D11Backend::DeviceObjects() const {
    uint32_t count = 0;
    for (const void* object : {static_cast<const void*>(vertexShader), static_cast<const void*>(upscaleShader),
                               static_cast<const void*>(sharpenShader), static_cast<const void*>(copyShader),
                               static_cast<const void*>(linearClamp)})
        count += object ? 1 : 0;
    for (const TimingSet& set : timing.sets)
        for (const ID3D11Query* query : {set.disjoint, set.frameStart, set.filterStart, set.filterEnd})
            count += query ? 1 : 0;
    return count;
}

uint32_t D3D11ChainTargets::DeviceObjects() const {
    uint32_t count = 0;
    for (const void* object :
         {static_cast<const void*>(renderTexture), static_cast<const void*>(renderView),
          static_cast<const void*>(intermediateTexture), static_cast<const void*>(intermediateTarget),
          static_cast<const void*>(intermediateView), static_cast<const void*>(outputCopyTexture),
          static_cast<const void*>(outputCopyTarget), static_cast<const void*>(upscaleConstants),
          static_cast<const void*>(sharpenConstants), static_cast<const void*>(copyConstants)})
        count += object ? 1 : 0;
    for (const ID3D11Texture2D* texture : laterBuffers) count += texture ? 1 : 0;
    return count;
}

} // namespace tarvex::dxgi
