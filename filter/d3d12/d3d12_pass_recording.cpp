// Recording the filter's two passes, and the plain copy, into a caller's command list.
#include "filter/d3d12/d3d12_passes.h"

namespace tarvex::filter {
namespace {

// The copy sets 2 of the 16 root constants and leaves the other 14 unset, so its shader may read
// only these two.
constexpr UINT kCopyConstants = 2; // 1 / width, 1 / height

// The state every pass draws with: the root signature, the heap of its SRVs, triangles, and the
// whole target.
void SetPassState(ID3D12GraphicsCommandList* list, ID3D12RootSignature* rootSignature,
                  ID3D12DescriptorHeap* heap, uint32_t width, uint32_t height) {
    // Comes before any root argument, because changing the root signature invalidates the
    // constants and table already set.
    list->SetGraphicsRootSignature(rootSignature);
    // The heap must be bound before a table handle into it is set. This call replaces whatever
    // heaps the caller had bound.
    list->SetDescriptorHeaps(1, &heap);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D12_VIEWPORT viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    // Scissoring cannot be turned off in Direct3D 12, so the rectangle has to cover the whole
    // target or the draw is cut.
    const D3D12_RECT scissor{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
}

// One full-screen triangle into `target` with `pipeline`, reading `source` with `count` root
// constants.
void DrawFullscreen(ID3D12GraphicsCommandList* list, ID3D12PipelineState* pipeline,
                    D3D12_CPU_DESCRIPTOR_HANDLE target, D3D12_GPU_DESCRIPTOR_HANDLE source,
                    const void* constants, UINT count) {
    list->SetPipelineState(pipeline);
    list->OMSetRenderTargets(1, &target, FALSE, nullptr);
    // The values are copied into the list while recording, so `constants` may be a local that ends
    // with the caller.
    list->SetGraphicsRoot32BitConstants(kD3D12ConstantsParameter, count, constants, 0);
    list->SetGraphicsRootDescriptorTable(kD3D12SourceParameter, source);
    list->DrawInstanced(3, 1, 0, 0);
}

} // namespace

// The flags stay zero, giving a complete transition rather than a split one. `before` must be the
// state the resource is really in at that point of the list.
D3D12_RESOURCE_BARRIER D3D12Transition(ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                                       D3D12_RESOURCE_STATES after) {
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    return barrier;
}

void RecordD3D12FilterPasses(ID3D12GraphicsCommandList* list, ID3D12RootSignature* rootSignature,
                             const D3D12FilterPipelines& pipelines, const D3D12FilterFrame& f) {
    // Set once for both passes, as the intermediate and the target have the same size.
    SetPassState(list, rootSignature, f.heap, f.width, f.height);
    if (!f.intermediate) {
        DrawFullscreen(list, pipelines.upscale, f.target, f.source, &f.upscale, kD3D12RootConstants);
        return;
    }
    DrawFullscreen(list, pipelines.upscale, f.intermediateTarget, f.source, &f.upscale, kD3D12RootConstants);
    // The sharpen pass samples what the upscale pass has just drawn, so those writes must finish
    // and become readable first. Nothing here changes the state back: before the next frame the
    // caller must return the intermediate to RENDER_TARGET.
    const D3D12_RESOURCE_BARRIER readable = D3D12Transition(
        f.intermediate, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->ResourceBarrier(1, &readable);
    DrawFullscreen(list, pipelines.sharpen, f.target, f.intermediateSource, &f.sharpen, kD3D12RootConstants);
}

void RecordD3D12PlainCopy(ID3D12GraphicsCommandList* list, ID3D12RootSignature* rootSignature,
                          ID3D12PipelineState* copy, ID3D12DescriptorHeap* heap,
                          D3D12_GPU_DESCRIPTOR_HANDLE source, D3D12_CPU_DESCRIPTOR_HANDLE target,
                          uint32_t width, uint32_t height) {
    SetPassState(list, rootSignature, heap, width, height);
    // The size of one target pixel in 0 to 1 coordinates: 1920 x 1080 gives about 0.000521 and
    // 0.000926. Neither dimension may be zero.
    const float constants[kCopyConstants] = {1.0f / static_cast<float>(width),
                                             1.0f / static_cast<float>(height)};
    DrawFullscreen(list, copy, target, source, constants, kCopyConstants);
}

} // namespace tarvex::filter
