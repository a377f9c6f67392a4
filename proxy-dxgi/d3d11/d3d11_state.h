// Capture and exact restore of the immediate-context state the filter passes touch.
#pragma once

#include <d3d11.h>

namespace tarvex::dxgi {

constexpr UINT kMaxClassInstances = 256;
constexpr UINT kMaxViewports = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;

struct D3D11StageShader {
    ID3D11DeviceChild* shader = nullptr;
    ID3D11ClassInstance* instances[kMaxClassInstances] = {};
    UINT instanceCount = 0;
};

struct D3D11SavedState {
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11InputLayout* inputLayout = nullptr;
    D3D11StageShader vertex, hull, domain, geometry, pixel;
    ID3D11ShaderResourceView* pixelResource = nullptr;
    ID3D11SamplerState* pixelSampler = nullptr;
    ID3D11Buffer* pixelConstants = nullptr;
    ID3D11RasterizerState* rasterizer = nullptr;
    D3D11_VIEWPORT viewports[kMaxViewports] = {};
    UINT viewportCount = 0;
    ID3D11RenderTargetView* renderTargets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* depthStencil = nullptr;
    ID3D11BlendState* blend = nullptr;
    FLOAT blendFactor[4] = {};
    UINT sampleMask = 0;
    ID3D11DepthStencilState* depthState = nullptr;
    UINT stencilRef = 0;
};

// Takes references on everything it records.
void CaptureState(ID3D11DeviceContext* context, D3D11SavedState& state);
// Binds the recorded state back, then drops the references the capture took.
void RestoreState(ID3D11DeviceContext* context, D3D11SavedState& state);

} // namespace tarvex::dxgi
