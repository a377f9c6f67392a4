// The back-end for swap chains created on a Direct3D 12 command queue: one render-size texture
// per swap-chain buffer, the filter passes recorded into its own command list and submitted on
// the game's queue just before the real present, paced by a fence over six allocators.
#pragma once

#include "d3d12/d3d12_headers.h"
#include "dxgi_backend.h"

#include <atomic>
#include <cstdint>

namespace tarvex::dxgi {

constexpr uint32_t kD3D12FrameSlots = 6;
constexpr uint32_t kD3D12MaxBuffers = 16;

class D3D12Backend final : public DxgiBackend {
public:
    explicit D3D12Backend(ID3D12CommandQueue* commandQueue) : queue(commandQueue) {}

    bool Setup(IDXGISwapChain* swapChain, uint32_t renderWidth, uint32_t renderHeight, uint32_t outputWidth,
               uint32_t outputHeight, DXGI_FORMAT format, uint32_t bufferUsage, uint32_t bufferCount) override;
    void ReleaseResources() override;
    HRESULT GetBuffer(UINT index, REFIID riid, void** surface) override;
    void PresentPass(IDXGISwapChain* swapChain, UINT flags) override;
    void ReleaseDevice() override;

    // Creation steps after the queue: device, hooks, root signature, pacing and timing objects.
    void Create();

    ID3D12CommandQueue* queue = nullptr;
    ID3D12Device* device = nullptr;
    bool ready = false;
    ID3D12RootSignature* rootSignature = nullptr;
    ID3D12Fence* fence = nullptr;
    HANDLE fenceEvent = nullptr;
    uint64_t fenceCounter = 0;
    ID3D12CommandAllocator* allocators[kD3D12FrameSlots] = {};
    uint64_t fenceValues[kD3D12FrameSlots] = {}; // 0 = slot never used
    bool signalPending = false; // the last frame's signal failed; the next value signalled covers it
    ID3D12GraphicsCommandList* commandList = nullptr;

    ID3D12QueryHeap* queryHeap = nullptr;
    ID3D12Resource* readback = nullptr;
    const uint64_t* readbackData = nullptr;
    double timestampFrequency = 0;
    bool timingReady = false;
    uint64_t frameCounter = 0;
    uint64_t readIndex = 0;
    uint64_t prevTimedFrame = 0, prevFilterEnd = 0;
    bool havePrev = false;
    bool skippedBefore[kD3D12FrameSlots] = {};
    bool skippedCurrent = false;

    ID3D12PipelineState* upscalePipeline = nullptr;
    ID3D12PipelineState* sharpenPipeline = nullptr;
    DXGI_FORMAT pipelineFormat = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT swapFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t outputWidth = 0, outputHeight = 0;
    ID3D12Resource* renderTextures[kD3D12MaxBuffers] = {};
    uint32_t textureCount = 0;
    ID3D12Resource* intermediate = nullptr;
    ID3D12DescriptorHeap* srvHeap = nullptr; // SRV i: texture i; SRV textureCount: the intermediate
    ID3D12DescriptorHeap* rtvHeap = nullptr; // 0: the intermediate; 1: the current back buffer
    uint32_t srvIncrement = 0, rtvIncrement = 0;
    uint32_t upscaleConstants[16] = {};
    uint32_t sharpenConstants[16] = {};
    int64_t drawnFrames = 0;
    int32_t failedFrames = 0;
    bool resourceHooksInstalled = false;

private:
    bool CreateRootSignature();
    bool CreatePacing();
    bool CreateTiming();
    bool CreatePipelines(DXGI_FORMAT viewFormat);
    bool CreateHeaps();
    bool CreateTextures(uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh, DXGI_FORMAT format, uint32_t bufferUsage,
                        uint32_t bufferCount);
    void WaitForGpu(DWORD timeoutMs);
    void ReadTimings();
    void RecordPasses(uint32_t slot, uint32_t index, ID3D12Resource* backBuffer);
    void FrameFailed(uint16_t code, const uint32_t* words = nullptr, uint32_t wordCount = 0);
};

// What Setup publishes for the patched device, resource and command-list methods, which run on
// any of the game's threads.
struct D3D12Published {
    std::atomic<ID3D12Resource*> textures[kD3D12MaxBuffers] = {};
    std::atomic<uint32_t> count{0};
    std::atomic<DXGI_FORMAT> format{DXGI_FORMAT_UNKNOWN};
    std::atomic<uint64_t> scissorRender{0};    // packed render width, height
    std::atomic<uint64_t> scissorReference{0}; // packed output size, or the render size on the Unreal path
};

extern D3D12Published d3d12Published;

// Whether a resource is one of the published render textures.
bool IsPublishedTexture(const void* resource);

// Patches view creation on every device interface the device answers.
void PatchD3D12Device(ID3D12Device* device);
// Patches GetDesc (and GetDesc1 where offered) of a render texture's method table.
void PatchD3D12Resource(ID3D12Resource* resource);
// Unreal path: patches the command list's Reset, render-target, viewport, scissor and copy methods.
void PatchD3D12CommandList(ID3D12GraphicsCommandList* list);
// Swap-chain path: patches the command list's Close, render-target and viewport methods to see a
// game that sizes its viewport from the window.
void PatchD3D12ViewportWatch(ID3D12GraphicsCommandList* list);
// Unreal path: the render-target descriptors that currently point at a render texture.
void ClearD3D12TargetHandles();

} // namespace tarvex::dxgi
