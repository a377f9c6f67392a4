#include "d3d12_scene.h"

#include "tests/samples/common/d3d_compiler.h"
#include "tests/samples/common/pixel_rows.h"
#include "tests/samples/common/sm5_shaders.h"
#include "tests/samples/common/test_picture.h"

#include <cstring>

namespace tarvex::samples {
namespace {

bool CreateRootSignature(ID3D12Device* device, ComPtr<ID3D12RootSignature>& signature, std::string& error) {
    D3D12_ROOT_PARAMETER constants{};
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    constants.Constants = {0, 0, sizeof(HeavyConstants) / 4};
    constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC desc{1, &constants, 0, nullptr,
                                   D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    ComPtr<ID3DBlob> blob, messages;
    if (!CheckD3D12(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &messages),
                    "D3D12SerializeRootSignature", error))
        return false;
    return CheckD3D12(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                  IID_PPV_ARGS(&signature)),
                      "CreateRootSignature", error);
}

// keepTarget: blend so that the target keeps its pixels (the source times a zero blend factor).
bool CreatePipeline(ID3D12Device* device, ID3D12RootSignature* signature, DXGI_FORMAT format, const ShaderCode& vs,
                    const ShaderCode& ps, const D3D12_INPUT_LAYOUT_DESC& layout, bool keepTarget,
                    ComPtr<ID3D12PipelineState>& pipeline, std::string& error) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = signature;
    desc.VS = {vs.data(), vs.size()};
    desc.PS = {ps.data(), ps.size()};
    D3D12_RENDER_TARGET_BLEND_DESC& blend = desc.BlendState.RenderTarget[0];
    blend.BlendEnable = keepTarget;
    blend.SrcBlend = blend.SrcBlendAlpha = keepTarget ? D3D12_BLEND_BLEND_FACTOR : D3D12_BLEND_ONE;
    blend.DestBlend = blend.DestBlendAlpha = keepTarget ? D3D12_BLEND_ONE : D3D12_BLEND_ZERO;
    blend.BlendOp = blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    blend.LogicOp = D3D12_LOGIC_OP_NOOP;
    blend.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    desc.SampleMask = UINT_MAX;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    desc.RasterizerState.DepthClipEnable = TRUE;
    desc.InputLayout = layout;
    desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    desc.NumRenderTargets = 1;
    desc.RTVFormats[0] = format;
    desc.SampleDesc.Count = 1;
    return CheckD3D12(device->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline)),
                      "CreateGraphicsPipelineState", error);
}

D3D12_TEXTURE_COPY_LOCATION Subresource0(ID3D12Resource* resource) {
    D3D12_TEXTURE_COPY_LOCATION location{resource, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    location.SubresourceIndex = 0;
    return location;
}

} // namespace

bool CreateD3D12Scene(D3D12Gpu& gpu, DXGI_FORMAT targetFormat, const std::vector<uint32_t>& heavyLevels,
                      D3D12Scene& scene, std::string& error) {
    ID3D12Device* device = gpu.device.Get();
    ShaderCode fullScreenVs, sceneVs, scenePs;
    if (!CompileHlsl(kFullScreenVs, "vs_5_0", fullScreenVs, error) ||
        !CompileHlsl(kSceneVs, "vs_5_0", sceneVs, error) ||
        !CompileHlsl(kScenePs, "ps_5_0", scenePs, error) ||
        !CreateRootSignature(device, scene.rootSignature, error))
        return false;
    for (const uint32_t heavy : heavyLevels) {
        ShaderCode heavyPs;
        ComPtr<ID3D12PipelineState> pipeline;
        if (!CompileHlsl(HeavyPsSource(heavy).c_str(), "ps_5_0", heavyPs, error) ||
            !CreatePipeline(device, scene.rootSignature.Get(), targetFormat, fullScreenVs, heavyPs,
                            {nullptr, 0}, true, pipeline, error))
            return false;
        scene.heavyPipelines.emplace_back(heavy, pipeline);
    }
    const D3D12_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    if (!CreatePipeline(device, scene.rootSignature.Get(), targetFormat, sceneVs, scenePs, {elements, 2},
                        false, scene.scenePipeline, error) ||
        !CreateD3D12Buffer(device, D3D12_HEAP_TYPE_UPLOAD, sizeof(kSceneVertices), scene.sceneVertices,
                           error))
        return false;
    void* mapped = nullptr;
    if (!CheckD3D12(scene.sceneVertices->Map(0, nullptr, &mapped), "Map (vertices)", error)) return false;
    std::memcpy(mapped, kSceneVertices, sizeof(kSceneVertices));
    scene.sceneVertices->Unmap(0, nullptr);
    scene.sceneVertexView = {scene.sceneVertices->GetGPUVirtualAddress(), sizeof(kSceneVertices),
                             sizeof(kSceneVertices[0])};
    return true;
}

bool PictureFormatOf(DXGI_FORMAT bufferFormat, D3D12PictureFormat& picture) {
    switch (bufferFormat) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB: picture = {DXGI_FORMAT_R8G8B8A8_UNORM, ChannelOrder::Rgba}; return true;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: picture = {DXGI_FORMAT_B8G8R8A8_UNORM, ChannelOrder::Bgra}; return true;
    case DXGI_FORMAT_R10G10B10A2_UNORM: picture = {DXGI_FORMAT_R10G10B10A2_UNORM, ChannelOrder::Rgb10a2}; return true;
    default: return false;
    }
}

bool UploadD3D12Picture(D3D12Gpu& gpu, BufferSize size, const D3D12PictureFormat& format, D3D12Scene& scene,
                        std::string& error) {
    ID3D12Device* device = gpu.device.Get();
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = size.width;
    desc.Height = size.height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format.format;
    desc.SampleDesc.Count = 1;
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    scene.picture.Reset();
    if (!CheckD3D12(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                                    nullptr, IID_PPV_ARGS(&scene.picture)),
                    "CreateCommittedResource (picture)", error))
        return false;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    ComPtr<ID3D12Resource> upload;
    void* mapped = nullptr;
    if (!CreateD3D12Buffer(device, D3D12_HEAP_TYPE_UPLOAD, total, upload, error) ||
        !CheckD3D12(upload->Map(0, nullptr, &mapped), "Map (upload)", error))
        return false;
    ImageToRows(MakeTestPicture(size.width, size.height), static_cast<uint8_t*>(mapped) + footprint.Offset,
                footprint.Footprint.RowPitch, format.order);
    upload->Unmap(0, nullptr);
    return RunD3D12Once(
        gpu,
        [&](ID3D12GraphicsCommandList* list) {
            const D3D12_TEXTURE_COPY_LOCATION target = Subresource0(scene.picture.Get());
            D3D12_TEXTURE_COPY_LOCATION source{upload.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
            source.PlacedFootprint = footprint;
            list->CopyTextureRegion(&target, 0, 0, 0, &source, nullptr);
            TransitionD3D12(list, scene.picture.Get(), D3D12_RESOURCE_STATE_COPY_DEST,
                            D3D12_RESOURCE_STATE_COPY_SOURCE);
        },
        error);
}

void RecordD3D12Frame(ID3D12GraphicsCommandList* list, const D3D12Scene& scene, ID3D12Resource* buffer,
                      D3D12_CPU_DESCRIPTOR_HANDLE target, BufferSize size, uint32_t heavy) {
    TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_DEST);
    const D3D12_TEXTURE_COPY_LOCATION to = Subresource0(buffer), from = Subresource0(scene.picture.Get());
    list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_RENDER_TARGET);

    const HeavyConstants constants{heavy, kHeavyLimit, {0, 0}};
    const float keepTarget[4] = {0, 0, 0, 0};
    list->OMSetRenderTargets(1, &target, FALSE, nullptr);
    list->OMSetBlendFactor(keepTarget);
    list->SetGraphicsRootSignature(scene.rootSignature.Get());
    list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D12_VIEWPORT full{0, 0, static_cast<float>(size.width), static_cast<float>(size.height), 0, 1};
    const D3D12_RECT fullScissor{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
    list->RSSetViewports(1, &full);
    list->RSSetScissorRects(1, &fullScissor);
    ID3D12PipelineState* heavyPipeline = scene.heavyPipelines.front().second.Get();
    for (const auto& [rounds, pipeline] : scene.heavyPipelines)
        if (rounds == heavy)
            heavyPipeline = pipeline.Get();
    list->SetPipelineState(heavyPipeline);
    list->DrawInstanced(3, 1, 0, 0);

    const PixelRect rect = SceneViewport(size.width, size.height);
    const D3D12_VIEWPORT viewport{static_cast<float>(rect.x), static_cast<float>(rect.y),
                                  static_cast<float>(rect.width), static_cast<float>(rect.height), 0, 1};
    const D3D12_RECT scissor{static_cast<LONG>(rect.x), static_cast<LONG>(rect.y),
                             static_cast<LONG>(rect.x + rect.width), static_cast<LONG>(rect.y + rect.height)};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    list->SetPipelineState(scene.scenePipeline.Get());
    list->IASetVertexBuffers(0, 1, &scene.sceneVertexView);
    list->DrawInstanced(3, 1, 0, 0);
}

bool RecordD3D12Readback(ID3D12Device* device, ID3D12GraphicsCommandList* list, ID3D12Resource* texture,
                         D3D12Readback& readback, std::string& error) {
    // The buffer's own description says how to read it (a proxy's render texture reports the
    // swap chain's format).
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12PictureFormat layout;
    if (!PictureFormatOf(desc.Format, layout)) {
        error = "read-back: unexpected buffer format " + std::to_string(desc.Format);
        return false;
    }
    UINT64 total = 0;
    device->GetCopyableFootprints(&desc, 0, 1, 0, &readback.footprint, nullptr, nullptr, &total);
    if (!CreateD3D12Buffer(device, D3D12_HEAP_TYPE_READBACK, total, readback.buffer, error)) return false;
    D3D12_TEXTURE_COPY_LOCATION target{readback.buffer.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    target.PlacedFootprint = readback.footprint;
    const D3D12_TEXTURE_COPY_LOCATION source = Subresource0(texture);
    list->CopyTextureRegion(&target, 0, 0, 0, &source, nullptr);
    return true;
}

bool RecordD3D12FrameEnd(ID3D12Device* device, ID3D12GraphicsCommandList* list, ID3D12Resource* buffer,
                         D3D12Readback* readback, std::string& error) {
    if (!readback) {
        TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
        return true;
    }
    TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
    if (!RecordD3D12Readback(device, list, buffer, *readback, error)) return false;
    TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_PRESENT);
    return true;
}

bool FinishD3D12Readback(const D3D12Readback& readback, imaging::Image& image, std::string& error,
                         imaging::WideImage* wide) {
    if (wide && readback.footprint.Footprint.Format != DXGI_FORMAT_R10G10B10A2_UNORM) {
        error = "a lossless read-back needs a 10-bit buffer format";
        return false;
    }
    void* mapped = nullptr;
    if (!CheckD3D12(readback.buffer->Map(0, nullptr, &mapped), "Map (read-back)", error)) return false;
    const auto& f = readback.footprint.Footprint;
    D3D12PictureFormat layout;
    PictureFormatOf(f.Format, layout);
    const ChannelOrder order = layout.order;
    image = ImageFromRows(static_cast<uint8_t*>(mapped) + readback.footprint.Offset, f.Width, f.Height, f.RowPitch,
                          order);
    if (wide) *wide = WideImageFromRgb10a2Rows(static_cast<uint8_t*>(mapped) + readback.footprint.Offset, f.Width,
                                               f.Height, f.RowPitch);
    const D3D12_RANGE nothingWritten{0, 0};
    readback.buffer->Unmap(0, &nothingWritten);
    return true;
}

} // namespace tarvex::samples
