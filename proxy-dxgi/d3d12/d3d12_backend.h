// The back-end for swap chains created on a Direct3D 12 command queue: one per queue, holding the
// root signature, the pipelines, the fence with six frame slots, the filter's command list, the
// timestamp objects and the descriptor heaps; each chain's render textures (one per buffer), its
// intermediate and its range of descriptors are that chain's D3D12ChainTargets. The filter passes
// (filter/d3d12: the fixed objects and the recording the filter tools share) are recorded into the
// back-end's own list and submitted on the game's queue just before the real present.
#pragma once

#include "d3d12/d3d12_headers.h"
#include "dxgi_backend.h"
#include "filter/d3d12/d3d12_passes.h"

#include <cstdint>
#include <vector>

namespace tarvex::dxgi {

constexpr uint32_t kD3D12FrameSlots = 6;
constexpr uint32_t kD3D12MaxBuffers = kMaxChainBuffers;
// A chain's descriptors: SRV i for render texture i and SRV kD3D12MaxBuffers for the
// intermediate; RTV 0 for the intermediate and RTV 1 for the current back buffer.
constexpr uint32_t kD3D12SrvsPerChain = kD3D12MaxBuffers + 1;
constexpr uint32_t kD3D12RtvsPerChain = 2;
// Chains whose descriptors share one pair of heaps. A descriptor heap costs vkd3d (Wine's
// Direct3D 12) about half a second and large descriptor sets to make whatever its size, and a
// 32-bit process has room for few of them, so one heap serves as many chains as a game has at
// once, and heaps are kept for the back-end's life.
constexpr uint32_t kD3D12ChainsPerHeap = 16;

struct D3D12HeapBlock {
    ID3D12DescriptorHeap* srvHeap = nullptr; // shader-visible
    ID3D12DescriptorHeap* rtvHeap = nullptr;
    uint32_t usedRanges = 0; // one bit per chain range
};

struct D3D12ChainTargets final : ChainTargets {
    uint32_t DeviceObjects() const override;
    DXGI_FORMAT swapFormat = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT pipelineFormat = DXGI_FORMAT_UNKNOWN; // the view format of the chain's pipelines
    uint32_t outputWidth = 0, outputHeight = 0;
    ID3D12Resource* renderTextures[kD3D12MaxBuffers] = {};
    uint32_t textureCount = 0;
    ID3D12Resource* intermediate = nullptr;
    int32_t heapBlock = -1; // the chain's descriptor range: block and range in it; -1 = none yet
    uint32_t heapRange = 0;
    ID3D12DescriptorHeap* srvHeap = nullptr; // the block's heaps (no references of their own)
    ID3D12DescriptorHeap* rtvHeap = nullptr;
    uint32_t srvBase = 0, rtvBase = 0; // first descriptor of the range in each heap
    filter::UpscaleConstants upscaleConstants{};
    filter::SharpenConstants sharpenConstants{};
};

class D3D12Backend final : public DxgiBackend {
public:
    explicit D3D12Backend(ID3D12CommandQueue* commandQueue) : queue(commandQueue) {}

    bool Setup(ChainRecord& record, IDXGISwapChain* chain, const SetupRequest& request) override;
    void ReleaseResources(ChainRecord& record) override;
    void ForgetChain(ChainRecord& record) override;
    HRESULT GetBuffer(ChainRecord& record, UINT index, REFIID riid, void** surface) override;
    void PresentPass(ChainRecord& record, IDXGISwapChain* chain, UINT flags, bool timed) override;
    void ReleaseDevice() override;
    uint32_t DeviceObjects() const override;

    // Creation steps after the queue: device, hooks, root signature, pacing and timing objects.
    void Create();
    // The pipelines for a view format, made on first use and kept; null when those of the two
    // passes cannot be made (the plain copy's alone may be missing: a failed frame is then
    // presented as it is).
    const filter::D3D12FilterPipelines* PipelinesFor(DXGI_FORMAT viewFormat);

    ID3D12CommandQueue* queue = nullptr; // no reference (the chains hold the queue)
    ID3D12Device* device = nullptr;      // the queue's device; no reference
    bool ready = false;
    ID3D12RootSignature* rootSignature = nullptr;
    ID3D12Fence* fence = nullptr;
    HANDLE fenceEvent = nullptr;
    uint64_t fenceCounter = 0;
    ID3D12CommandAllocator* allocators[kD3D12FrameSlots] = {};
    uint64_t fenceValues[kD3D12FrameSlots] = {}; // 0 = slot never used
    bool signalPending = false; // the last frame's signal failed; the next value signalled covers it
    ID3D12GraphicsCommandList* commandList = nullptr;
    // A list of its own for frames a filter step failed on, which show the plain copy: usable when
    // the fence has passed the value its last use signalled (never waited for).
    ID3D12CommandAllocator* plainAllocator = nullptr;
    ID3D12GraphicsCommandList* plainList = nullptr;
    uint64_t plainFenceValue = 0;

    ID3D12QueryHeap* queryHeap = nullptr;
    ID3D12Resource* readback = nullptr;
    const uint64_t* readbackData = nullptr;
    double timestampFrequency = 0;
    bool timingReady = false;
    // Frames of every chain on the queue share the slots and the timestamps; only the steering
    // chain's frames (slotTimed) feed the controller.
    uint64_t frameCounter = 0;
    uint64_t readIndex = 0;
    uint64_t prevTimedFrame = 0, prevFilterEnd = 0;
    bool havePrev = false;
    bool skippedBefore[kD3D12FrameSlots] = {};
    bool slotTimed[kD3D12FrameSlots] = {};
    bool skippedCurrent = false;

    std::vector<filter::D3D12FilterPipelines> pipelines;
    std::vector<D3D12HeapBlock> heapBlocks;
    uint32_t srvIncrement = 0, rtvIncrement = 0;

private:
    bool CreateRootSignature();
    bool CreatePacing();
    bool CreateTiming();
    bool TakeDescriptorRange(D3D12ChainTargets& targets);
    void FreeDescriptorRange(D3D12ChainTargets& targets);
    bool CreateTextures(D3D12ChainTargets& targets, const SetupRequest& request);
    void WaitForGpu(DWORD timeoutMs);
    void ReadTimings();
    void RecordPasses(D3D12ChainTargets& targets, const filter::D3D12FilterPipelines& passes, uint32_t slot,
                      uint32_t index, ID3D12Resource* backBuffer);
    // A step failed: its event (first five of the chain's), then the game's frame shown by the
    // plain copy where it can be (the buffer presented as it is otherwise); `index` is the back
    // buffer's, UINT32_MAX when unknown.
    void FrameFailed(D3D12ChainTargets& targets, IDXGISwapChain* chain, UINT index, uint16_t code,
                     const uint32_t* words = nullptr, uint32_t wordCount = 0);
    bool ShowPlainFrame(D3D12ChainTargets& targets, IDXGISwapChain* chain, UINT index);
    bool RecordPlainCopy(D3D12ChainTargets& targets, ID3D12PipelineState* copy, UINT index,
                         ID3D12Resource* backBuffer, uint32_t width, uint32_t height);
    // RTV `rtv` and SRV `srv` of the chain's range of descriptors.
    D3D12_CPU_DESCRIPTOR_HANDLE TargetView(const D3D12ChainTargets& targets, uint32_t rtv) const;
    D3D12_GPU_DESCRIPTOR_HANDLE SourceView(const D3D12ChainTargets& targets, uint32_t srv) const;
};

// The chain's D3D12 targets (null when it has none).
D3D12ChainTargets* D3D12TargetsOf(ChainRecord& record);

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

} // namespace tarvex::dxgi
