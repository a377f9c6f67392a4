/*
 * Saves the part of the immediate context that the filter passes overwrite and puts it back after
 * them. CaptureState fills a D3D11SavedState through the context's Get methods, which add
 * references to the objects they return; RestoreState rebinds those objects and then drops the
 * references. The two must be called in pairs: a second capture into the same structure would
 * overwrite pointers whose references are still held.
 */
#include "d3d11/d3d11_state.h"

#include "dxgi_com_release.h"

namespace tarvex::dxgi {
namespace {

// Releases only the first instanceCount entries, the ones the capture filled, and resets the count
// so that the stage can be captured again.
void DropStage(D3D11StageShader& stage) {
    Drop(stage.shader);
    for (UINT i = 0; i < stage.instanceCount; ++i) Drop(stage.instances[i]);
    stage.instanceCount = 0;
}

// The Get*Shader calls fill at most *count instances and report how many the stage holds.
template <typename Shader, typename Get>
void CaptureStage(D3D11StageShader& stage, Get get) {
    Shader* shader = nullptr;
    // Passed in as the array's capacity. The value that comes back is clamped below, so that later
    // loops stay within the array.
    UINT count = kMaxClassInstances;
    get(&shader, stage.instances, &count);
    stage.shader = shader;
    stage.instanceCount = count > kMaxClassInstances ? kMaxClassInstances : count;
}

} // namespace

// Slot 0 is enough for the pixel shader's resource, sampler and constant buffer because the passes
// bind nothing higher. A pass that used another slot or stage binding would have to be added here
// and in RestoreState.
void CaptureState(ID3D11DeviceContext* context, D3D11SavedState& s) {
    context->IAGetPrimitiveTopology(&s.topology);
    context->IAGetInputLayout(&s.inputLayout);
    CaptureStage<ID3D11VertexShader>(s.vertex, [&](ID3D11VertexShader** sh, ID3D11ClassInstance** ci, UINT* n) {
        context->VSGetShader(sh, ci, n);
    });
    CaptureStage<ID3D11HullShader>(s.hull, [&](ID3D11HullShader** sh, ID3D11ClassInstance** ci, UINT* n) {
        context->HSGetShader(sh, ci, n);
    });
    CaptureStage<ID3D11DomainShader>(s.domain, [&](ID3D11DomainShader** sh, ID3D11ClassInstance** ci, UINT* n) {
        context->DSGetShader(sh, ci, n);
    });
    CaptureStage<ID3D11GeometryShader>(s.geometry, [&](ID3D11GeometryShader** sh, ID3D11ClassInstance** ci, UINT* n) {
        context->GSGetShader(sh, ci, n);
    });
    CaptureStage<ID3D11PixelShader>(s.pixel, [&](ID3D11PixelShader** sh, ID3D11ClassInstance** ci, UINT* n) {
        context->PSGetShader(sh, ci, n);
    });
    context->PSGetShaderResources(0, 1, &s.pixelResource);
    context->PSGetSamplers(0, 1, &s.pixelSampler);
    context->PSGetConstantBuffers(0, 1, &s.pixelConstants);
    context->RSGetState(&s.rasterizer);
    // RSGetViewports reads this as the room available and replaces it with the number bound, so it
    // must be reset before each capture.
    s.viewportCount = kMaxViewports;
    context->RSGetViewports(&s.viewportCount, s.viewports);
    // All targets are recorded although the passes bind one, because OMSetRenderTargets unbinds
    // every slot it is not given.
    context->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, s.renderTargets, &s.depthStencil);
    context->OMGetBlendState(&s.blend, s.blendFactor, &s.sampleMask);
    context->OMGetDepthStencilState(&s.depthState, &s.stencilRef);
}

void RestoreState(ID3D11DeviceContext* context, D3D11SavedState& s) {
    context->IASetPrimitiveTopology(s.topology);
    context->IASetInputLayout(s.inputLayout);
    // The stages share one structure that holds the base type, so each shader is cast back to the
    // type its capture stored.
    context->VSSetShader(static_cast<ID3D11VertexShader*>(s.vertex.shader), s.vertex.instances, s.vertex.instanceCount);
    context->HSSetShader(static_cast<ID3D11HullShader*>(s.hull.shader), s.hull.instances, s.hull.instanceCount);
    context->DSSetShader(static_cast<ID3D11DomainShader*>(s.domain.shader), s.domain.instances, s.domain.instanceCount);
    context->GSSetShader(static_cast<ID3D11GeometryShader*>(s.geometry.shader), s.geometry.instances,
                         s.geometry.instanceCount);
    context->PSSetShader(static_cast<ID3D11PixelShader*>(s.pixel.shader), s.pixel.instances, s.pixel.instanceCount);
    context->PSSetShaderResources(0, 1, &s.pixelResource);
    context->PSSetSamplers(0, 1, &s.pixelSampler);
    context->PSSetConstantBuffers(0, 1, &s.pixelConstants);
    context->RSSetState(s.rasterizer);
    context->RSSetViewports(s.viewportCount, s.viewports);
    context->OMSetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, s.renderTargets, s.depthStencil);
    context->OMSetBlendState(s.blend, s.blendFactor, s.sampleMask);
    context->OMSetDepthStencilState(s.depthState, s.stencilRef);

    // Dropped only after rebinding: by now the context holds its own references, so an object the
    // game has already released stays alive while bound.
    Drop(s.inputLayout);
    DropStage(s.vertex);
    DropStage(s.hull);
    DropStage(s.domain);
    DropStage(s.geometry);
    DropStage(s.pixel);
    Drop(s.pixelResource);
    Drop(s.pixelSampler);
    Drop(s.pixelConstants);
    Drop(s.rasterizer);
    for (ID3D11RenderTargetView*& view : s.renderTargets) Drop(view);
    Drop(s.depthStencil);
    Drop(s.blend);
    Drop(s.depthState);
}

} // namespace tarvex::dxgi
