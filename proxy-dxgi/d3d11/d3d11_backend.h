// The back-end for swap chains on a Direct3D 11 device.
#pragma once

#include "d3d11/d3d11_state.h"
#include "d3d11/d3d11_timing.h"
#include "dxgi_backend.h"

#include <d3d11.h>

#include <atomic>

namespace tarvex::dxgi {

class D3D11Backend final : public DxgiBackend {
public:
    explicit D3D11Backend(ID3D11Device* device);

    bool Setup(IDXGISwapChain* swapChain, uint32_t renderWidth, uint32_t renderHeight, uint32_t outputWidth,
               uint32_t outputHeight, DXGI_FORMAT format, uint32_t bufferUsage, uint32_t bufferCount) override;
    void ReleaseResources() override;
    HRESULT GetBuffer(UINT index, REFIID riid, void** surface) override;
    void PresentPass(IDXGISwapChain* swapChain, UINT flags) override;
    void AfterPresent() override;

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11VertexShader* vertexShader = nullptr;
    ID3D11PixelShader* upscaleShader = nullptr;
    ID3D11PixelShader* sharpenShader = nullptr;
    ID3D11SamplerState* linearClamp = nullptr;
    bool shadersReady = false;
    DXGI_FORMAT swapFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t outputWidth = 0, outputHeight = 0;
    ID3D11Texture2D* renderTexture = nullptr;
    ID3D11ShaderResourceView* renderView = nullptr;
    ID3D11Texture2D* intermediateTexture = nullptr;
    ID3D11RenderTargetView* intermediateTarget = nullptr;
    ID3D11ShaderResourceView* intermediateView = nullptr;
    // Output-size image the passes draw into when the runtime refuses a view of the stored values
    // on a typed sRGB back buffer; copied into the back buffer afterwards.
    ID3D11Texture2D* outputCopyTexture = nullptr;
    ID3D11RenderTargetView* outputCopyTarget = nullptr;
    bool backBufferViewRefused = false;
    ID3D11Buffer* upscaleConstants = nullptr;
    ID3D11Buffer* sharpenConstants = nullptr;
    D3D11SavedState savedState;
    int64_t drawnFrames = 0;
    int32_t failedFrames = 0;
    D3D11Timing timing;

private:
    bool CreateShaders();
    void DrawPasses(ID3D11RenderTargetView* backBufferView);
    ID3D11RenderTargetView* TargetFor(ID3D11Texture2D* backBuffer, DXGI_FORMAT format, bool& copyToBackBuffer);
    void ReleaseIntermediate();
};

// What Setup publishes for the patched device and context methods, which run on any thread.
struct D3D11Published {
    std::atomic<ID3D11Texture2D*> texture{nullptr};
    std::atomic<DXGI_FORMAT> format{DXGI_FORMAT_UNKNOWN};
    std::atomic<uint64_t> scissorRender{0};    // packed render width, height
    std::atomic<uint64_t> scissorReference{0}; // packed output size, or the render size on the Unreal path
};

extern D3D11Published d3d11Published;

// Patches the device's view creation and the context's viewport (or, on the Unreal path,
// scissor) method.
void PatchD3D11Device(ID3D11Device* device, ID3D11DeviceContext* context);
void RehookD3D11Context(ID3D11DeviceContext* context);
// Patches the texture class's GetDesc so that the published texture reports the swap-chain format.
void PatchD3D11RenderTexture(ID3D11Texture2D* texture);

} // namespace tarvex::dxgi
