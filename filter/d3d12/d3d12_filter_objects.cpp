// The filter's Direct3D 12 objects: the root signature every pass shares, the pipelines of a view
// format, and the views and image shapes that bind given images to them.
#include "filter/d3d12/d3d12_passes.h"

#include "filter/sm5_shaders.h"

#include <cfloat>

namespace tarvex::filter {
namespace {

// Node masks are bit fields, so 1 is bit 0, the first node. The images are both created on that
// node and visible to it alone.
constexpr UINT kSingleNode = 1;

// Taking the pointer by reference lets it be nulled after the release, so dropping the same object
// twice, or one that was never made, does nothing.
template <typename T> void Drop(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// A static sampler is baked into the root signature, so callers need no sampler heap and bind
// nothing for it at draw time.
D3D12_STATIC_SAMPLER_DESC SourceSampler() {
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.MipLODBias = 0;
    sampler.MaxAnisotropy = 1;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK; // never sampled with clamp addressing
    sampler.MinLOD = 0;
    // No upper clamp on the level. The source views expose a single level, so level 0 is what gets
    // sampled.
    sampler.MaxLOD = FLT_MAX;
    sampler.ShaderRegister = 0;
    sampler.RegisterSpace = 0;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    return sampler;
}

// Builds one pipeline around the shared vertex shader; the passes and the copy differ only in
// their pixel shader. Fields left at zero carry meaning: no input layout, blending, depth and
// stencil off, and no depth format, which matches the null depth view bound when drawing.
HRESULT MakePipeline(ID3D12Device* device, ID3D12RootSignature* rootSignature, const ShaderBlob& pixel,
                     DXGI_FORMAT viewFormat, ID3D12PipelineState*& pipeline) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = rootSignature;
    desc.VS = {kSm5FullscreenVertex.data, kSm5FullscreenVertex.size};
    desc.PS = {pixel.data, pixel.size};
    D3D12_RENDER_TARGET_BLEND_DESC& blend = desc.BlendState.RenderTarget[0];
    // These factors amount to source × 1 + destination × 0, a plain overwrite. With blending off
    // they have no effect, but zero is not a valid value of these enums.
    blend.SrcBlend = blend.SrcBlendAlpha = D3D12_BLEND_ONE;
    blend.DestBlend = blend.DestBlendAlpha = D3D12_BLEND_ZERO;
    blend.BlendOp = blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    blend.LogicOp = D3D12_LOGIC_OP_NOOP;
    blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    // A zero mask would discard every sample and leave the target unwritten, so this cannot stay
    // at its zero default.
    desc.SampleMask = 0xFFFFFFFF;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Without culling, the winding of the generated triangle does not matter.
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.RasterizerState.FrontCounterClockwise = FALSE;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.RasterizerState.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = viewFormat;
    desc.SampleDesc.Count = 1;
    const HRESULT hr = device->CreateGraphicsPipelineState(&desc, __uuidof(ID3D12PipelineState),
                                                           reinterpret_cast<void**>(&pipeline));
    // Guarantees null after a failure, so the release function can be called on a partly filled
    // set.
    if (FAILED(hr))
        pipeline = nullptr;
    return hr;
}

} // namespace

// Works in two steps, serialising the description to a blob and then creating the object from it;
// the result names the step that failed. The description points at the local parameters, range and
// sampler, which only have to live until the serialiser returns.
D3D12FilterResult CreateD3D12FilterRootSignature(ID3D12Device* device,
                                                 D3D12SerializeRootSignatureFn serialize,
                                                 ID3D12RootSignature*& rootSignature) {
    D3D12_ROOT_PARAMETER parameters[2]{};
    D3D12_ROOT_PARAMETER& constants = parameters[kD3D12ConstantsParameter];
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    // Register 0, space 0, then the count: 64 bytes / 4 = 16 constants. They cost 16 of the 64
    // DWORDs a root signature may hold, and the descriptor table adds one more.
    constants.Constants = {0, 0, kD3D12RootConstants};
    constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    // One SRV at register 0, space 0, at offset 0 of the table, so the handle set when drawing
    // points directly at the image's descriptor.
    const D3D12_DESCRIPTOR_RANGE range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    D3D12_ROOT_PARAMETER& source = parameters[kD3D12SourceParameter];
    source.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    source.DescriptorTable = {1, &range};
    source.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    const D3D12_STATIC_SAMPLER_DESC sampler = SourceSampler();
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = 2;
    desc.pParameters = parameters;
    desc.NumStaticSamplers = 1;
    desc.pStaticSamplers = &sampler;
    // The input-assembler flag is absent because the pipelines have no input layout.
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                 D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                 D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS;
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors);
    // The error blob can be null, or hold text even on success, so it is dropped before the
    // outcome is examined.
    Drop(errors);
    if (FAILED(hr) || !blob) {
        Drop(blob);
        // A success code cannot be passed on as a failure, so a missing blob is replaced by
        // E_POINTER while a real error code is kept.
        return {FAILED(hr) ? hr : E_POINTER, D3D12FilterPart::SerializeRootSignature};
    }
    hr = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                     __uuidof(ID3D12RootSignature), reinterpret_cast<void**>(&rootSignature));
    Drop(blob);
    if (FAILED(hr)) {
        rootSignature = nullptr;
        return {hr, D3D12FilterPart::RootSignature};
    }
    return {};
}

// The pointers are overwritten without being released, so a set already holding pipelines would
// leak them; release it first.
D3D12FilterResult CreateD3D12FilterPipelines(ID3D12Device* device, ID3D12RootSignature* rootSignature,
                                             DXGI_FORMAT viewFormat, D3D12FilterPipelines& pipelines) {
    pipelines.viewFormat = viewFormat;
    HRESULT hr = MakePipeline(device, rootSignature, kSm5Upscale, viewFormat, pipelines.upscale);
    if (FAILED(hr))
        return {hr, D3D12FilterPart::UpscalePipeline};
    // The upscale pipeline already exists here, so it is released too, which also resets the
    // stored format. The upscale failure above needs no such step, as nothing had been made.
    if (FAILED(hr = MakePipeline(device, rootSignature, kSm5Sharpen, viewFormat, pipelines.sharpen))) {
        ReleaseD3D12FilterPipelines(pipelines);
        return {hr, D3D12FilterPart::SharpenPipeline};
    }
    // Succeeded() is false for this result although both passes are usable, so a caller must look
    // at `failed` to tell this case from a total failure.
    if (FAILED(hr = MakePipeline(device, rootSignature, kSm5BilinearCopy, viewFormat, pipelines.copy)))
        return {hr, D3D12FilterPart::CopyPipeline};
    return {};
}

void ReleaseD3D12FilterPipelines(D3D12FilterPipelines& pipelines) {
    Drop(pipelines.upscale);
    Drop(pipelines.sharpen);
    Drop(pipelines.copy);
    // Resetting the format keeps an emptied set from looking as if it still served the old one.
    pipelines.viewFormat = DXGI_FORMAT_UNKNOWN;
}

// Alignment stays 0, which lets the runtime choose the default placement alignment.
D3D12_RESOURCE_DESC D3D12PassImageDesc(DXGI_FORMAT format, uint32_t width, uint32_t height,
                                       D3D12_RESOURCE_FLAGS flags) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    return desc;
}

HRESULT CreateD3D12PassImage(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc,
                             D3D12_RESOURCE_STATES state, ID3D12Resource*& image) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = kSingleNode;
    // The null clear value suits any `desc`: Direct3D 12 accepts one only for textures flagged as
    // render target or depth-stencil.
    const HRESULT hr =
        device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                        __uuidof(ID3D12Resource), reinterpret_cast<void**>(&image));
    if (FAILED(hr))
        image = nullptr;
    return hr;
}

// Direct3D 12 requires these fixed values for buffers: height, depth, levels and samples of 1,
// row-major layout, and the unknown format that zero-initialisation leaves. Only the width varies,
// and it counts bytes.
D3D12_RESOURCE_DESC D3D12BufferDesc(uint64_t bytes) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = bytes;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return desc;
}

// The descriptor is written at once into `destination`. It holds no reference to the image, so the
// caller must keep the image alive while the GPU may read through it.
void WriteD3D12SourceView(ID3D12Device* device, ID3D12Resource* image, DXGI_FORMAT viewFormat,
                          D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    D3D12_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = viewFormat;
    view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    view.Texture2D.MipLevels = 1;
    device->CreateShaderResourceView(image, &view, destination);
}

// The format must equal the one the pipelines were made with, since a pipeline's render-target
// format has to match the bound view.
void WriteD3D12TargetView(ID3D12Device* device, ID3D12Resource* image, DXGI_FORMAT viewFormat,
                          D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    D3D12_RENDER_TARGET_VIEW_DESC view{};
    view.Format = viewFormat;
    view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
    device->CreateRenderTargetView(image, &view, destination);
}

} // namespace tarvex::filter
