// The interface the swap-chain hooks drive for each graphics API behind DXGI.
#pragma once

#include <windows.h>
#include <dxgi1_4.h>

#include <cstdint>

namespace tarvex::dxgi {

class DxgiBackend {
public:
    // Never called: back-ends live until the process ends.
    virtual ~DxgiBackend() = default;
    // Creates the render-size texture(s) and everything the filter needs for this swap chain.
    virtual bool Setup(IDXGISwapChain* swapChain, uint32_t renderWidth, uint32_t renderHeight, uint32_t outputWidth,
                       uint32_t outputHeight, DXGI_FORMAT format, uint32_t bufferUsage, uint32_t bufferCount) = 0;
    // Drops everything Setup made; the back-end stays usable for another Setup.
    virtual void ReleaseResources() = 0;
    // Hands out the render-size texture for buffer index.
    virtual HRESULT GetBuffer(UINT index, REFIID riid, void** surface) = 0;
    // Runs the upscale and sharpen passes into the real back buffer.
    virtual void PresentPass(IDXGISwapChain* swapChain, UINT flags) = 0;
    // Work after the real present.
    virtual void AfterPresent() {}
    // The game released the tracked swap chain: drops every reference to the device, so that the
    // device ends when the game releases it, as without the proxy. The back-end is not used again.
    virtual void ReleaseDevice() { ReleaseResources(); }
};

// The back-end for a D3D11 device, or null when the object is not one.
DxgiBackend* CreateD3D11Backend(IUnknown* device);
// The back-end for a D3D12 command queue, or null when the object is not one.
DxgiBackend* CreateD3D12Backend(IUnknown* device);

} // namespace tarvex::dxgi
