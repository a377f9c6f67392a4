// The interface the swap-chain hooks drive for each graphics API behind DXGI: one back-end per
// D3D11 device or D3D12 command queue, shared by the swap chains on it (swapchain/chain_records.h
// says what lives where). Every operation runs under the records lock.
#pragma once

#include "swapchain/chain_records.h"

#include <windows.h>
#include <dxgi1_4.h>

#include <cstdint>

namespace tarvex::dxgi {

struct SetupRequest {
    Size render;
    Size output;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t bufferUsage = 0;
    uint32_t bufferCount = 0;
    bool mappedResize = false; // Unreal path: scissors are given for the render size
};

class DxgiBackend {
public:
    // Called when the last chain on the device or queue is gone, after ReleaseDevice.
    virtual ~DxgiBackend() = default;
    // Makes the chain's render textures and everything the filter needs for it (record.targets).
    virtual bool Setup(ChainRecord& record, IDXGISwapChain* chain, const SetupRequest& request) = 0;
    // Drops the chain's render textures and what goes with them (before a resize); the chain's
    // targets stay for the next Setup.
    virtual void ReleaseResources(ChainRecord& record) = 0;
    // The chain is gone: everything of it, its targets too.
    virtual void ForgetChain(ChainRecord& record) {
        ReleaseResources(record);
        record.targets.reset();
    }
    // The render texture for buffer index, where the real chain has a buffer of that index of
    // its own (index 0 where the real buffer is buffer 0's).
    virtual HRESULT GetBuffer(ChainRecord& record, UINT index, REFIID riid, void** surface) = 0;
    // The filter passes into the real back buffer; when a step fails, the game's frame shown by
    // the plain copy where possible. Timed: the frame's GPU time goes to the controller.
    virtual void PresentPass(ChainRecord& record, IDXGISwapChain* chain, UINT flags, bool timed) = 0;
    // Work after the real present.
    virtual void AfterPresent() {}
    // The last chain is gone: drops every reference held on the device or queue.
    virtual void ReleaseDevice() = 0;
    // The objects the back-end itself made on the device (its chains' are theirs): each holds the
    // device, so they are all the device references the proxy adds. The back-end holds none of
    // its own on the device or queue: every chain on it holds them.
    virtual uint32_t DeviceObjects() const = 0;
};

// The feature level of a D3D11 device when it is below 11_0, where the filter's Shader Model 5
// passes cannot run (a Direct3D 10 device answers for ID3D11Device too); 0 otherwise.
uint32_t D3D11LevelBelow11(IUnknown* device);

// The back-end for a D3D11 device, or null when the object is not one.
DxgiBackend* CreateD3D11Backend(IUnknown* device);
// The back-end for a D3D12 command queue, or null when the object is not one.
DxgiBackend* CreateD3D12Backend(IUnknown* device);

} // namespace tarvex::dxgi
