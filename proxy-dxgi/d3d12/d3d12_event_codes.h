// Event codes of the D3D12 back-end (the 500s of the dxgi proxy's range).
#pragma once

#include <cstdint>

namespace tarvex::dxgi::events {

constexpr uint16_t kD3D12NotDirectQueue = 500;
constexpr uint16_t kD3D12NoDevice = 501;
constexpr uint16_t kD3D12BackendCreated = 502;
constexpr uint16_t kD3D12BufferCount = 503;
constexpr uint16_t kD3D12Format = 504;
constexpr uint16_t kD3D12DescriptorHeap = 505;
constexpr uint16_t kD3D12RenderTexture = 506;
constexpr uint16_t kD3D12Intermediate = 507;
constexpr uint16_t kD3D12NoBackBufferIndex = 508;
constexpr uint16_t kD3D12BackBufferIndex = 509;
constexpr uint16_t kD3D12AllocatorWait = 510;
constexpr uint16_t kD3D12BackBuffer = 511;
constexpr uint16_t kD3D12BackBufferMismatch = 512;
constexpr uint16_t kD3D12Signal = 513;
constexpr uint16_t kD3D12FirstFrame = 514;
constexpr uint16_t kD3D12NoSerializer = 515;
constexpr uint16_t kD3D12SerializeFailed = 516;
constexpr uint16_t kD3D12RootSignature = 517;
constexpr uint16_t kD3D12Fence = 518;
constexpr uint16_t kD3D12FenceEvent = 519;
constexpr uint16_t kD3D12Allocator = 520;
constexpr uint16_t kD3D12CommandList = 521;
constexpr uint16_t kD3D12UpscalePipeline = 522;
constexpr uint16_t kD3D12SharpenPipeline = 523;
constexpr uint16_t kD3D12TimestampFrequency = 524;
constexpr uint16_t kD3D12QueryHeap = 525;
constexpr uint16_t kD3D12ReadbackBuffer = 526;
constexpr uint16_t kD3D12ReadbackMap = 527;
constexpr uint16_t kD3D12ResetFailed = 528;
constexpr uint16_t kD3D12CloseFailed = 529;
constexpr uint16_t kD3D12CopyClipped = 530;

} // namespace tarvex::dxgi::events
