// The filter's Direct3D 12 form on one device: its fixed objects (the root signature with its
// static sampler, the pipelines of the two passes and of the plain bilinear copy for a view
// format), the views and image shapes the passes read and write through, and the recording of the
// passes and of the copy into a caller's command list. The dxgi proxy's D3D12 back-end draws every
// filtered present and every plainly shown failed frame with it, and tools/filter-run's D3D12
// runner draws the conformance tests' and benchmark's frames with it, so the tests prove what the
// proxy ships. It knows no swap chain, hook, status block, fence or frame slot: failures come back
// as results for the caller to report, and the caller owns the descriptor heaps, the resources,
// their states outside the passes, and the list.
#pragma once

#include "filter/filter_constants.h"

// The struct-returning methods (GetDesc, the descriptor heap starts) return through a hidden
// pointer in the runtime on both bitnesses; this macro makes MinGW's header spell that pointer out,
// so the calls match the runtime's ABI by construction. Every user of this header sees it first.
#ifndef WIDL_EXPLICIT_AGGREGATE_RETURNS
#define WIDL_EXPLICIT_AGGREGATE_RETURNS
#endif
#include <d3d12.h>

namespace tarvex::filter {

// D3D12SerializeRootSignature's shape: the caller finds it (the proxy in the d3d12.dll the game
// loaded, the tools by linking it).
using D3D12SerializeRootSignatureFn = HRESULT(WINAPI*)(const D3D12_ROOT_SIGNATURE_DESC*,
                                                       D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**, ID3DBlob**);

// The root signature's parameters: sixteen 32-bit constants at b0 (a pass's 64-byte block, or the
// copy's 1/width, 1/height), and a table of one SRV at t0 (the image the pass reads). Its one
// static sampler at s0 is linear with clamp addressing in u, v and w: the upscale pass gathers
// through it (taps beyond the border read the edge texel), the plain copy filters through it, the
// sharpen pass loads texels and uses none. Pixel visibility; hull, domain and geometry shaders
// denied.
constexpr UINT kD3D12ConstantsParameter = 0;
constexpr UINT kD3D12SourceParameter = 1;
constexpr UINT kD3D12RootConstants = kConstantBlockBytes / sizeof(uint32_t);

// The first object that could not be made.
enum class D3D12FilterPart {
    None,
    SerializeRootSignature,
    RootSignature,
    UpscalePipeline,
    SharpenPipeline,
    CopyPipeline,
};

struct D3D12FilterResult {
    HRESULT result = S_OK;
    D3D12FilterPart failed = D3D12FilterPart::None;
    bool Succeeded() const { return failed == D3D12FilterPart::None; }
};

// Serialises (version 1) and creates the root signature above into a null `rootSignature`, node
// mask 0; the serialiser's error blob is released. A serialiser that succeeds without a blob
// counts as failed with E_POINTER.
D3D12FilterResult CreateD3D12FilterRootSignature(ID3D12Device* device,
                                                 D3D12SerializeRootSignatureFn serialize,
                                                 ID3D12RootSignature*& rootSignature);

// The pipelines of one view format (the format the passes' render-target views have), over the
// root signature above: the full-screen vertex stage, one target of that format, no blending,
// culling or depth, triangles.
struct D3D12FilterPipelines {
    DXGI_FORMAT viewFormat = DXGI_FORMAT_UNKNOWN;
    ID3D12PipelineState* upscale = nullptr;
    ID3D12PipelineState* sharpen = nullptr;
    ID3D12PipelineState* copy = nullptr; // the plain bilinear copy
};

// Makes the upscale, the sharpen and then the copy pipeline into an empty `pipelines`. When the
// upscale or the sharpen pipeline fails none is kept. When only the copy fails the result says so
// (CopyPipeline) and the two passes are kept with `copy` null: the filter can draw, a failed frame
// cannot be shown plainly.
D3D12FilterResult CreateD3D12FilterPipelines(ID3D12Device* device, ID3D12RootSignature* rootSignature,
                                             DXGI_FORMAT viewFormat, D3D12FilterPipelines& pipelines);
// Releases what `pipelines` holds (any of it may be null) and clears it.
void ReleaseD3D12FilterPipelines(D3D12FilterPipelines& pipelines);

// The images the passes read and write are 2D, of one level, layer and sample, in the device's
// own layout: the description of one (render-target use is the caller's flag).
D3D12_RESOURCE_DESC D3D12PassImageDesc(DXGI_FORMAT format, uint32_t width, uint32_t height,
                                       D3D12_RESOURCE_FLAGS flags);
// A committed resource of `desc` on the default heap of the device's one node, no clear value.
HRESULT CreateD3D12PassImage(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc,
                             D3D12_RESOURCE_STATES state, ID3D12Resource*& image);
// A buffer of `bytes`, row-major, for uploads, read-backs and query results beside the passes.
D3D12_RESOURCE_DESC D3D12BufferDesc(uint64_t bytes);

// The shader-resource view a pass reads an image through: viewFormat, 2D, its one level, default
// component mapping.
void WriteD3D12SourceView(ID3D12Device* device, ID3D12Resource* image, DXGI_FORMAT viewFormat,
                          D3D12_CPU_DESCRIPTOR_HANDLE destination);
// The render-target view a pass draws into an image through: viewFormat, 2D, level 0.
void WriteD3D12TargetView(ID3D12Device* device, ID3D12Resource* image, DXGI_FORMAT viewFormat,
                          D3D12_CPU_DESCRIPTOR_HANDLE destination);

// A transition of all subresources of `resource`.
D3D12_RESOURCE_BARRIER D3D12Transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                       D3D12_RESOURCE_STATES after);

// Where the passes of one frame read and write. The SRVs are in `heap` (shader-visible
// CBV/SRV/UAV), the RTVs in the caller's RTV heap. Before the passes: the source in a state pixel
// shaders read (PIXEL_SHADER_RESOURCE), the target and the intermediate render targets. After: the
// target written and still a render target, the intermediate back in PIXEL_SHADER_RESOURCE.
struct D3D12FilterFrame {
    ID3D12DescriptorHeap* heap = nullptr;
    D3D12_GPU_DESCRIPTOR_HANDLE source{}; // SRV of the render-size image
    D3D12_CPU_DESCRIPTOR_HANDLE target{}; // RTV of the output-size image
    uint32_t width = 0;                   // the output size: the target's and the intermediate's
    uint32_t height = 0;
    ID3D12Resource* intermediate =
        nullptr; // with sharpening only; without, the upscale pass writes the target
    D3D12_CPU_DESCRIPTOR_HANDLE intermediateTarget{}; // its RTV
    D3D12_GPU_DESCRIPTOR_HANDLE intermediateSource{}; // its SRV
    UpscaleConstants upscale{};
    SharpenConstants sharpen{};
};

// Sets the root signature, the heap, the topology and a viewport and scissor of the whole frame,
// records the upscale pass and, with an intermediate, the barrier that makes it readable and the
// sharpen pass. The list's pipeline is left on the last pass's.
void RecordD3D12FilterPasses(ID3D12GraphicsCommandList* list, ID3D12RootSignature* rootSignature,
                             const D3D12FilterPipelines& pipelines, const D3D12FilterFrame& frame);

// The plain bilinear copy of the image behind `source` (an SRV in `heap`, in a state pixel shaders
// read) to all of a width x height target behind the RTV `target`, with the same fixed state as
// the passes and the `copy` pipeline.
void RecordD3D12PlainCopy(ID3D12GraphicsCommandList* list, ID3D12RootSignature* rootSignature,
                          ID3D12PipelineState* copy, ID3D12DescriptorHeap* heap,
                          D3D12_GPU_DESCRIPTOR_HANDLE source, D3D12_CPU_DESCRIPTOR_HANDLE target,
                          uint32_t width, uint32_t height);

} // namespace tarvex::filter
