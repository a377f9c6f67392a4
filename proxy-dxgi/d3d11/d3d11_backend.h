// The back-end for swap chains on a Direct3D 11 device: one per device, holding the filter's
// fixed objects (filter/d3d11 makes them and draws the passes with them) and the timing queries;
// each chain's render texture, views, intermediate and constants are that chain's
// D3D11ChainTargets.
#pragma once

#include "d3d11/d3d11_state.h"
#include "d3d11/d3d11_timing.h"
#include "dxgi_backend.h"
#include "filter/d3d11/d3d11_passes.h"
#include "swapchain/published_textures.h"

#include <d3d11.h>

namespace tarvex::dxgi {

struct D3D11ChainTargets final : ChainTargets {
    ~D3D11ChainTargets() override;
    void Release();
    uint32_t DeviceObjects() const override;
    // What the hooks may know of one of the chain's textures.
    PublishedTexture Published(const void* texture) const {
        PublishedTexture entry = published;
        entry.texture = texture;
        return entry;
    }

    DXGI_FORMAT swapFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t outputWidth = 0, outputHeight = 0;
    ID3D11Texture2D* renderTexture = nullptr; // buffer 0: what the game draws into
    ID3D11ShaderResourceView* renderView = nullptr;
    // The textures of buffers 1 and up, where the real chain has buffers of their own: made when
    // the game first asks for them (read-only buffers of earlier frames, which few games read).
    ID3D11Texture2D* laterBuffers[kMaxChainBuffers] = {};
    D3D11_TEXTURE2D_DESC renderDesc{};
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
    // The plain copy's constants, for the back buffer it last drew into.
    filter::D3D11CopyConstants copyConstants;
    PublishedTexture published; // the chain's sizes and format, for every texture published
};

class D3D11Backend final : public DxgiBackend {
public:
    explicit D3D11Backend(ID3D11Device* device);

    bool Setup(ChainRecord& record, IDXGISwapChain* chain, const SetupRequest& request) override;
    void ReleaseResources(ChainRecord& record) override;
    HRESULT GetBuffer(ChainRecord& record, UINT index, REFIID riid, void** surface) override;
    void PresentPass(ChainRecord& record, IDXGISwapChain* chain, UINT flags, bool timed) override;
    void AfterPresent() override;
    void ReleaseDevice() override;
    uint32_t DeviceObjects() const override;

    ID3D11Device* device = nullptr;          // no reference (the chains hold the device)
    ID3D11DeviceContext* context = nullptr;  // its immediate context; no reference
    // The shaders of the passes and of the plain copy a failed frame is shown with, and the sampler.
    filter::D3D11FilterObjects filterObjects;
    D3D11SavedState savedState;
    D3D11Timing timing;

private:
    bool CreateFilterObjects();
    bool CreateTargets(D3D11ChainTargets& targets, const SetupRequest& request);
    void DrawPasses(D3D11ChainTargets& targets, ID3D11RenderTargetView* backBufferView);
    void DrawPlainCopy(D3D11ChainTargets& targets, ID3D11RenderTargetView* backBufferView, uint32_t width,
                       uint32_t height);
    void ShowPlainFrame(D3D11ChainTargets& targets, ID3D11Texture2D* backBuffer, const D3D11_TEXTURE2D_DESC& desc,
                        uint16_t failure);
    ID3D11RenderTargetView* DirectView(ID3D11Texture2D* backBuffer, DXGI_FORMAT format);
    ID3D11RenderTargetView* TargetFor(D3D11ChainTargets& targets, ID3D11Texture2D* backBuffer, DXGI_FORMAT format,
                                      bool& copyToBackBuffer);
};

// The chain's D3D11 targets (null when it has none).
D3D11ChainTargets* D3D11TargetsOf(ChainRecord& record);

// Patches the device's view creation and the context's viewport (or, on the Unreal path,
// scissor) method.
void PatchD3D11Device(ID3D11Device* device, ID3D11DeviceContext* context);
void RehookD3D11Context(ID3D11DeviceContext* context);
// Patches the texture class's GetDesc so that published textures report the swap-chain format.
void PatchD3D11RenderTexture(ID3D11Texture2D* texture);

} // namespace tarvex::dxgi
