// Method-table slots of the Direct3D 12 interfaces the back-end patches or that its tests wrap.
#pragma once

namespace tarvex::dxgi::d3d12slots {

// ID3D12Device (and every later device interface, which extends its table).
constexpr int kDeviceCreateCommandAllocator = 9;
constexpr int kDeviceCreateGraphicsPipelineState = 10;
constexpr int kDeviceCreateCommandList = 12;
constexpr int kDeviceCreateDescriptorHeap = 14;
constexpr int kDeviceCreateRootSignature = 16;
constexpr int kDeviceCreateShaderResourceView = 18;
constexpr int kDeviceCreateUnorderedAccessView = 19;
constexpr int kDeviceCreateRenderTargetView = 20;
constexpr int kDeviceCreateCommittedResource = 27;
constexpr int kDeviceCreateFence = 36;
constexpr int kDeviceCreateQueryHeap = 39;

// ID3D12Resource and ID3D12Resource2.
constexpr int kResourceMap = 8;
constexpr int kResourceGetDesc = 10;
constexpr int kResource2GetDesc1 = 16;

// ID3D12GraphicsCommandList.
constexpr int kListClose = 9;
constexpr int kListReset = 10;
constexpr int kListCopyTextureRegion = 16;
constexpr int kListRSSetViewports = 21;
constexpr int kListRSSetScissorRects = 22;
constexpr int kListOMSetRenderTargets = 46;

// ID3D12CommandQueue, ID3D12CommandAllocator, ID3D12Fence.
constexpr int kQueueSignal = 14;
constexpr int kQueueGetTimestampFrequency = 16;
constexpr int kAllocatorReset = 8;
constexpr int kFenceGetCompletedValue = 8;
constexpr int kFenceSetEventOnCompletion = 9;

// IDXGISwapChain3.
constexpr int kSwapChain3GetCurrentBackBufferIndex = 36;

} // namespace tarvex::dxgi::d3d12slots
