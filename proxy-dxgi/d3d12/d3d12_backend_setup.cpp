// The D3D12 back-end's per-swap-chain resources: pipelines for the swap chain's view format,
// descriptor heaps, one render-size texture per buffer and the sharpen intermediate.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_event_codes.h"

#include "dxgi_com_release.h"
#include "dxgi_formats.h"
#include "filter/filter_constants.h"
#include "filter/sm5_shaders.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "swapchain/swap_chain_state.h"

#include <cstring>

namespace tarvex::dxgi {
namespace {

constexpr DWORD kReleaseWaitMs = 5000;
constexpr UINT kUnorderedAccessUsage = 0x400; // DXGI_USAGE_UNORDERED_ACCESS
constexpr UINT kSingleNode = 1;

// The formats accepted for a swap chain; Setup refuses the rest, typeless ones included, before it
// makes anything.
bool IsSwapFormat(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: return true;
    default: return false;
    }
}

// Both pipelines share this state and differ only in the pixel shader. The members left at zero
// matter too: blending and depth testing are off, and there is no input layout, so no vertex
// buffer feeds the vertex shader. The result only points at the shader bytes and the root
// signature, which must outlive its use.
D3D12_GRAPHICS_PIPELINE_STATE_DESC PipelineDesc(ID3D12RootSignature* rootSignature, const filter::ShaderBlob& pixel,
                                                DXGI_FORMAT viewFormat) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = rootSignature;
    desc.VS = {filter::kSm5FullscreenVertex.data, filter::kSm5FullscreenVertex.size};
    desc.PS = {pixel.data, pixel.size};
    D3D12_RENDER_TARGET_BLEND_DESC& blend = desc.BlendState.RenderTarget[0];
    blend.SrcBlend = blend.SrcBlendAlpha = D3D12_BLEND_ONE;
    blend.DestBlend = blend.DestBlendAlpha = D3D12_BLEND_ZERO;
    blend.BlendOp = blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    blend.LogicOp = D3D12_LOGIC_OP_NOOP;
    blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    // A zero mask would discard every sample, so this member cannot keep its zero default.
    desc.SampleMask = 0xFFFFFFFF;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.RasterizerState.FrontCounterClockwise = FALSE;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.RasterizerState.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = viewFormat;
    desc.SampleDesc.Count = 1;
    return desc;
}

// Descriptors lie at a stride that only the device knows: with an increment of 32, index 3 is 96
// bytes after the heap start.
D3D12_CPU_DESCRIPTOR_HANDLE CpuHandle(ID3D12DescriptorHeap* heap, uint32_t index, uint32_t increment) {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(index) * increment;
    return handle;
}

} // namespace

// Blocks until the GPU has reached fenceCounter, for at most timeoutMs. A counter of 0 or a null
// fence returns at once, which lets ReleaseResources run on a back-end whose creation failed.
// After a device removal the completed value reads as the largest 64-bit number, so nothing waits
// then either.
void D3D12Backend::WaitForGpu(DWORD timeoutMs) {
    if (fenceCounter == 0 || !fence || fence->GetCompletedValue() >= fenceCounter) return;
    if (SUCCEEDED(fence->SetEventOnCompletion(fenceCounter, fenceEvent))) WaitForSingleObject(fenceEvent, timeoutMs);
}

void D3D12Backend::ReleaseResources() {
    // The count drops to zero before the pointers are cleared and before the wait, so hooks on
    // other threads stop matching these textures ahead of their release.
    d3d12Published.count.store(0);
    for (auto& texture : d3d12Published.textures) texture.store(nullptr);
    ClearD3D12TargetHandles();
    // No recorded frame may still use what is released here.
    WaitForGpu(kReleaseWaitMs);
    // Timings not read yet are given up, and the next timed frame starts without a predecessor
    // from before the rebuild.
    readIndex = frameCounter;
    havePrev = false;
    // Walks the whole array rather than textureCount entries, since a failed CreateTextures leaves
    // textures behind without having set the count.
    for (ID3D12Resource*& texture : renderTextures) Drop(texture);
    Drop(intermediate);
    textureCount = 0;
}

// Rebuilds both pipelines for one view format. They end up both present or both null, and
// pipelineFormat stays UNKNOWN until the second succeeds, so a later Setup tries again after a
// failure.
bool D3D12Backend::CreatePipelines(DXGI_FORMAT viewFormat) {
    WaitForGpu(kReleaseWaitMs);
    Drop(upscalePipeline);
    Drop(sharpenPipeline);
    pipelineFormat = DXGI_FORMAT_UNKNOWN;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PipelineDesc(rootSignature, filter::kSm5Upscale, viewFormat);
    HRESULT hr = device->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                     reinterpret_cast<void**>(&upscalePipeline));
    if (FAILED(hr)) {
        upscalePipeline = nullptr;
        LogEventWords(events::kD3D12UpscalePipeline, static_cast<uint32_t>(hr), static_cast<uint32_t>(viewFormat));
        return false;
    }
    desc = PipelineDesc(rootSignature, filter::kSm5Sharpen, viewFormat);
    hr = device->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                             reinterpret_cast<void**>(&sharpenPipeline));
    if (FAILED(hr)) {
        sharpenPipeline = nullptr;
        LogEventWords(events::kD3D12SharpenPipeline, static_cast<uint32_t>(hr), static_cast<uint32_t>(viewFormat));
        Drop(upscalePipeline);
        return false;
    }
    pipelineFormat = viewFormat;
    return true;
}

// Made once, for the most buffers a swap chain may have, and kept: a shader-visible heap costs
// vkd3d (Wine's Direct3D 12) several large descriptor sets and about a second to make, and making
// one again at a resize exhausts a 32-bit game's address space there.
bool D3D12Backend::CreateHeaps() {
    // If only one heap could be made earlier it was kept, and this call makes just the missing
    // one.
    if (srvHeap && rtvHeap) return true;
    // 16 texture views and one for the intermediate, 17 descriptors at most.
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kD3D12MaxBuffers + 1,
                                        D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    HRESULT hr = S_OK;
    if (!srvHeap) {
        hr = device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap), reinterpret_cast<void**>(&srvHeap));
        if (FAILED(hr)) srvHeap = nullptr;
    }
    if (SUCCEEDED(hr) && !rtvHeap) {
        heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        hr = device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap), reinterpret_cast<void**>(&rtvHeap));
        if (FAILED(hr)) rtvHeap = nullptr;
    }
    if (FAILED(hr)) {
        LogEventWords(events::kD3D12DescriptorHeap, static_cast<uint32_t>(hr));
        return false;
    }
    return true;
}

// Makes the textures and their views, using srvIncrement and rtvIncrement, which Setup must fetch
// first. A failure can leave some textures made; Setup then clears them through ReleaseResources.
bool D3D12Backend::CreateTextures(uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh, DXGI_FORMAT format,
                                  uint32_t bufferUsage, uint32_t bufferCount) {
    const DXGI_FORMAT viewFormat = ViewFormatOf(format);
    if (!CreateHeaps()) return false;
    HRESULT hr = S_OK;
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = kSingleNode;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = rw;
    desc.Height = rh;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = TypelessOf(format);
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (bufferUsage & kUnorderedAccessUsage) desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = viewFormat;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Texture2D.MipLevels = 1;
    for (uint32_t i = 0; i < bufferCount; ++i) {
        // COMMON has the same value as PRESENT, so barriers that the game writes for a back buffer
        // leaving or entering the present state fit these textures too.
        hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                             __uuidof(ID3D12Resource), reinterpret_cast<void**>(&renderTextures[i]));
        if (FAILED(hr)) {
            renderTextures[i] = nullptr;
            LogEventWords(events::kD3D12RenderTexture, i, static_cast<uint32_t>(hr));
            return false;
        }
        device->CreateShaderResourceView(renderTextures[i], &view, CpuHandle(srvHeap, i, srvIncrement));
    }
    textureCount = bufferCount;

    if (filter::SharpenPassEnabled(runtimeSettings.sharpness)) {
        desc.Width = ow;
        desc.Height = oh;
        desc.Format = viewFormat;
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                             D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr,
                                             __uuidof(ID3D12Resource), reinterpret_cast<void**>(&intermediate));
        // Not fatal: Setup goes on with a null intermediate.
        if (FAILED(hr)) {
            intermediate = nullptr;
            LogEventWords(events::kD3D12Intermediate, static_cast<uint32_t>(hr));
        } else {
            // A null description takes the format from the resource, which works because the
            // intermediate was given the view format itself.
            device->CreateRenderTargetView(intermediate, nullptr, CpuHandle(rtvHeap, 0, rtvIncrement));
            // Follows the texture views: with three buffers they fill slots 0 to 2 and the
            // intermediate takes slot 3.
            device->CreateShaderResourceView(intermediate, nullptr, CpuHandle(srvHeap, textureCount, srvIncrement));
        }
    }
    return true;
}

// Replaces what belonged to the previous size, format and buffer count. The old resources go
// first, so a refused request leaves no textures and GetBuffer fails from then on. Publishing
// comes last, once everything the hooks may look up exists.
bool D3D12Backend::Setup(IDXGISwapChain*, uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh, DXGI_FORMAT format,
                         uint32_t bufferUsage, uint32_t bufferCount) {
    ReleaseResources();
    if (!ready) return false;
    if (bufferCount == 0 || bufferCount > kD3D12MaxBuffers) {
        LogEventWords(events::kD3D12BufferCount, bufferCount);
        return false;
    }
    if (!IsSwapFormat(format)) {
        LogEventWords(events::kD3D12Format, static_cast<uint32_t>(format));
        return false;
    }
    const DXGI_FORMAT viewFormat = ViewFormatOf(format);
    // Pipelines survive a resize and are rebuilt only when one is missing or the view format
    // changes.
    if ((!upscalePipeline || !sharpenPipeline || pipelineFormat != viewFormat) && !CreatePipelines(viewFormat))
        return false;
    swapFormat = format;
    outputWidth = ow;
    outputHeight = oh;
    srvIncrement = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    rtvIncrement = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    if (!CreateTextures(rw, rh, ow, oh, format, bufferUsage, bufferCount)) {
        ReleaseResources();
        return false;
    }

    const filter::UpscaleConstants upscale = filter::MakeUpscaleConstants(rw, rh, ow, oh);
    const filter::SharpenConstants sharpen = filter::MakeSharpenConstants(runtimeSettings.sharpness, ow, oh);
    // Both structures must be exactly 64 bytes, the 16 words of root parameter 0; a change of size
    // stops the build here instead of overrunning the copies.
    static_assert(sizeof(upscale) == sizeof(upscaleConstants) && sizeof(sharpen) == sizeof(sharpenConstants));
    std::memcpy(upscaleConstants, &upscale, sizeof(upscale));
    std::memcpy(sharpenConstants, &sharpen, sizeof(sharpen));

    // The patch goes into a method table rather than into one texture, so it is done once and
    // holds for later textures that share the table.
    if (!resourceHooksInstalled) {
        resourceHooksInstalled = true;
        PatchD3D12Resource(renderTextures[0]);
    }

    d3d12Published.format.store(format);
    d3d12Published.scissorRender.store(PackSize({rw, rh}));
    // For 1280x720 rendered to a 1920x1080 output, the reference is 1280x720 when mappedResize is
    // set and 1920x1080 otherwise.
    d3d12Published.scissorReference.store(PackSize(swapChain.mappedResize.load() ? Size{rw, rh} : Size{ow, oh}));
    for (uint32_t i = 0; i < textureCount; ++i) d3d12Published.textures[i].store(renderTextures[i]);
    // Stored last: a thread that sees the new count also sees the pointers and sizes stored before
    // it.
    d3d12Published.count.store(textureCount);
    return true;
}

HRESULT D3D12Backend::GetBuffer(UINT index, REFIID riid, void** surface) {
    if (!surface) return E_POINTER;
    // textureCount is 0 until a Setup has made its textures and again after a release, so every
    // index is refused then.
    if (index >= textureCount) {
        *surface = nullptr;
        return DXGI_ERROR_INVALID_CALL;
    }
    // QueryInterface adds a reference, which the caller must release.
    return renderTextures[index]->QueryInterface(riid, surface);
}

} // namespace tarvex::dxgi
