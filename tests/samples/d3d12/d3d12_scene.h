// What the Direct3D 12 sample draws, and reading a drawn buffer back. The test picture is
// copied into the buffer; a full-screen pass of `heavy` rounds of work per pixel and the scene
// triangle in its own viewport are drawn over it. (Wine 8's vkd3d refuses every descriptor table,
// "Invalid heap for base descriptor", so no shader here reads a texture; root constants and
// vertex buffers work.)
#pragma once

#include "d3d12_gpu.h"
#include "tests/samples/common/pixel_rows.h"
#include "tests/samples/common/sample_loop.h"

#include <utility>
#include <vector>

namespace tarvex::samples {

struct D3D12Scene {
    ComPtr<ID3D12RootSignature> rootSignature; // four root constants at b0
    // One heavy pipeline per round count the run draws with (the rounds are written out in the shader).
    std::vector<std::pair<uint32_t, ComPtr<ID3D12PipelineState>>> heavyPipelines;
    ComPtr<ID3D12PipelineState> scenePipeline;
    ComPtr<ID3D12Resource> sceneVertices;
    D3D12_VERTEX_BUFFER_VIEW sceneVertexView{};
    ComPtr<ID3D12Resource> picture; // in the copy-source state
};

// Root signature, the heavy pipelines (one per entry of heavyLevels) and the scene pipeline for
// targets of the given format, the vertex buffer.
bool CreateD3D12Scene(D3D12Gpu& gpu, DXGI_FORMAT targetFormat, const std::vector<uint32_t>& heavyLevels,
                      D3D12Scene& scene, std::string& error);

// How the test picture is stored for a swap-chain format: the picture texture's format (one the
// buffers can be copied from) and its pixel layout.
struct D3D12PictureFormat {
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    ChannelOrder order = ChannelOrder::Rgba;
};
// The layout of a swap-chain format the sample reads back, or false for any other format.
bool PictureFormatOf(DXGI_FORMAT bufferFormat, D3D12PictureFormat& picture);

// (Re)makes the picture texture at this size and uploads the test picture into it.
bool UploadD3D12Picture(D3D12Gpu& gpu, BufferSize size, const D3D12PictureFormat& format, D3D12Scene& scene,
                        std::string& error);

// Records picture, heavy pass and scene into a buffer in the present state; leaves it in the
// render-target state.
void RecordD3D12Frame(ID3D12GraphicsCommandList* list, const D3D12Scene& scene, ID3D12Resource* buffer,
                      D3D12_CPU_DESCRIPTOR_HANDLE target, BufferSize size, uint32_t heavy);

// A copy of a texture in a read-back buffer, to be read once the GPU has done it.
struct D3D12Readback {
    ComPtr<ID3D12Resource> buffer;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
};

// Records the copy of a texture that is in the copy-source state.
bool RecordD3D12Readback(ID3D12Device* device, ID3D12GraphicsCommandList* list, ID3D12Resource* texture,
                         D3D12Readback& readback, std::string& error);
// Ends a frame recorded into a buffer in the render-target state: leaves it in the present state,
// and with readback given, first records the copy of it there.
bool RecordD3D12FrameEnd(ID3D12Device* device, ID3D12GraphicsCommandList* list, ID3D12Resource* buffer,
                         D3D12Readback* readback, std::string& error);
// wide, when given: the same frame losslessly; an error for a format of 8 bits per channel.
bool FinishD3D12Readback(const D3D12Readback& readback, imaging::Image& image, std::string& error,
                         imaging::WideImage* wide = nullptr);

} // namespace tarvex::samples
