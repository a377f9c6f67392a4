// The D3D12 back-end's resources: pipelines per view format and descriptor heaps shared by its
// chains, and per chain one render-size texture per buffer, the sharpen intermediate and a range
// of descriptors.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_event_codes.h"
#include "d3d12/d3d12_target_handles.h"

#include "dxgi_com_release.h"
#include "dxgi_formats.h"
#include "filter/filter_constants.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "swapchain/published_textures.h"

namespace tarvex::dxgi {
namespace {

// Upper bound for waits during teardown, so a stalled GPU can't block the calling thread forever.
constexpr DWORD kReleaseWaitMs = 5000;
constexpr UINT kUnorderedAccessUsage = 0x400; // DXGI_USAGE_UNORDERED_ACCESS

bool IsSwapFormat(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: return true;
    default: return false;
    }
}

// Descriptors lie increment bytes apart, a size the device reports at run time. With an increment
// of 32, index 9 lies 288 bytes after the heap start. Index is widened before the multiplication
// so that the product is formed in pointer size.
D3D12_CPU_DESCRIPTOR_HANDLE CpuHandle(ID3D12DescriptorHeap* heap, uint32_t index, uint32_t increment) {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(index) * increment;
    return handle;
}

} // namespace

// The cast is unchecked: it relies on this back-end being the one that filled record.targets.
// Before the first successful pass through Setup's checks the result is null, so callers test it.
D3D12ChainTargets* D3D12TargetsOf(ChainRecord& record) { return static_cast<D3D12ChainTargets*>(record.targets.get()); }

// Waits for the last fence value handed out, which covers the earlier frames too because the
// values rise. It returns at once when nothing was submitted, no fence exists or the GPU has
// already got there.
void D3D12Backend::WaitForGpu(DWORD timeoutMs) {
    if (fenceCounter == 0 || !fence || fence->GetCompletedValue() >= fenceCounter) return;
    // If the fence reaches the value between the check above and this call, the event is signalled
    // immediately, so the wake-up can't be missed.
    if (SUCCEEDED(fence->SetEventOnCompletion(fenceCounter, fenceEvent))) WaitForSingleObject(fenceEvent, timeoutMs);
}

// Takes a chain's textures out of the lookup tables first, then waits for the GPU, then releases
// them. The targets object and its descriptor range survive, so Setup can refill them. Calling it
// again, or on a record without targets, does no harm.
void D3D12Backend::ReleaseResources(ChainRecord& record) {
    D3D12ChainTargets* targets = D3D12TargetsOf(record);
    if (!targets) return;
    for (uint32_t i = 0; i < targets->textureCount; ++i) {
        UnpublishTexture(targets->renderTextures[i]);
        ForgetTargetHandlesOf(targets->renderTextures[i]);
    }
    // These entries are just cleared here, with no release.
    for (IUnknown*& texture : targets->gameTextures) texture = nullptr;
    // No recorded frame may still use what is released here.
    WaitForGpu(kReleaseWaitMs);
    readIndex = frameCounter;
    havePrev = false;
    // Walks the whole array instead of the first textureCount entries: when CreateTextures fails
    // halfway, textures exist while the count is still 0.
    for (ID3D12Resource*& texture : targets->renderTextures) Drop(texture);
    Drop(targets->intermediate);
    // With a count of 0, GetBuffer refuses every index until the next successful Setup.
    targets->textureCount = 0;
}

// The order matters: ReleaseResources waits for the GPU before the descriptor range goes back for
// reuse, and the range has to be returned while the targets object that names it still exists.
void D3D12Backend::ForgetChain(ChainRecord& record) {
    ReleaseResources(record);
    if (D3D12ChainTargets* targets = D3D12TargetsOf(record)) FreeDescriptorRange(*targets);
    record.targets.reset();
}

// Waits first, since submitted lists may still use the pipelines, heaps and allocators released
// below. Clearing ready makes any later Setup fail before it touches the device.
void D3D12Backend::ReleaseDevice() {
    WaitForGpu(kReleaseWaitMs);
    ready = false;
    timingReady = false;
    // Points into the mapped readback buffer, so it must be gone before that buffer is dropped.
    readbackData = nullptr;
    for (filter::D3D12FilterPipelines& set : pipelines) filter::ReleaseD3D12FilterPipelines(set);
    pipelines.clear();
    for (D3D12HeapBlock& block : heapBlocks) {
        Drop(block.srvHeap);
        Drop(block.rtvHeap);
    }
    heapBlocks.clear();
    Drop(readback);
    Drop(queryHeap);
    Drop(commandList);
    for (ID3D12CommandAllocator*& allocator : allocators) Drop(allocator);
    Drop(plainList);
    Drop(plainAllocator);
    Drop(fence);
    // A Win32 handle and not a COM object, hence closed here instead of going through Drop.
    if (fenceEvent) CloseHandle(fenceEvent);
    fenceEvent = nullptr;
    Drop(rootSignature);
    // Both were borrowed without a reference, so releasing them here would take away one that
    // belongs to someone else.
    device = nullptr;
    queue = nullptr;
}

// Counts live COM objects the back-end made itself, leaving out the borrowed device and queue and
// the event handle. With six slots and timing on, the base is 7 + 6 = 13; a complete pipeline set
// adds 3 and a heap block 2. An object added to the class has to be added here as well.
uint32_t D3D12Backend::DeviceObjects() const {
    uint32_t count = 0;
    for (const void* object : {static_cast<const void*>(rootSignature), static_cast<const void*>(fence),
                               static_cast<const void*>(commandList), static_cast<const void*>(plainAllocator),
                               static_cast<const void*>(plainList), static_cast<const void*>(queryHeap),
                               static_cast<const void*>(readback)})
        count += object ? 1 : 0;
    for (const ID3D12CommandAllocator* allocator : allocators) count += allocator ? 1 : 0;
    for (const filter::D3D12FilterPipelines& set : pipelines)
        count += (set.upscale ? 1 : 0) + (set.sharpen ? 1 : 0) + (set.copy ? 1 : 0);
    for (const D3D12HeapBlock& block : heapBlocks) count += (block.srvHeap ? 1 : 0) + (block.rtvHeap ? 1 : 0);
    return count;
}

// The per-chain share of the count: three render textures with the sharpen intermediate give 4.
// The descriptor heaps are counted by the back-end, because chains share them.
uint32_t D3D12ChainTargets::DeviceObjects() const {
    uint32_t count = intermediate ? 1 : 0;
    for (const ID3D12Resource* texture : renderTextures) count += texture ? 1 : 0;
    return count;
}

// Looks for a set already made for this format and creates one on a miss, so chains with the same
// view format share pipelines. Setup calls it for its null result, before any texture is created.
const filter::D3D12FilterPipelines* D3D12Backend::PipelinesFor(DXGI_FORMAT viewFormat) {
    for (const filter::D3D12FilterPipelines& set : pipelines)
        if (set.viewFormat == viewFormat) return &set;
    filter::D3D12FilterPipelines set;
    const filter::D3D12FilterResult made = filter::CreateD3D12FilterPipelines(device, rootSignature, viewFormat, set);
    // Without the plain copy the passes still draw; a failed frame is then presented as it is.
    if (!made.Succeeded() && made.failed != filter::D3D12FilterPart::CopyPipeline) {
        LogEventWords(made.failed == filter::D3D12FilterPart::UpscalePipeline ? events::kD3D12UpscalePipeline
                                                                              : events::kD3D12SharpenPipeline,
                      static_cast<uint32_t>(made.result), static_cast<uint32_t>(viewFormat));
        // Nothing is stored on this path, so the next Setup with this format tries again.
        return nullptr;
    }
    // A set lacking just its copy pipeline is stored as well, and later calls return it without
    // another attempt at the copy.
    pipelines.push_back(set);
    return &pipelines.back();
}

// Finds the first block with a free bit, or adds a block, and claims the lowest free range in it.
// With usedRanges at binary 0101 the loop stops at range 1 and leaves 0111. A chain that already
// holds a range keeps it, so repeated Setups don't use up more.
bool D3D12Backend::TakeDescriptorRange(D3D12ChainTargets& targets) {
    if (targets.heapBlock >= 0) return true;
    // One set bit per range: four chains per heap would give binary 1111. The shift needs
    // kD3D12ChainsPerHeap to stay below 32.
    constexpr uint32_t kAllRanges = (1u << kD3D12ChainsPerHeap) - 1;
    size_t block = 0;
    while (block < heapBlocks.size() && heapBlocks[block].usedRanges == kAllRanges) ++block;
    if (block == heapBlocks.size()) {
        D3D12HeapBlock made;
        // Shaders read these views through the bound heap, so it must be shader visible. The
        // render target heap further down can't have that flag.
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                            kD3D12SrvsPerChain * kD3D12ChainsPerHeap,
                                            D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        HRESULT hr = device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap),
                                                  reinterpret_cast<void**>(&made.srvHeap));
        if (SUCCEEDED(hr)) {
            heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, kD3D12RtvsPerChain * kD3D12ChainsPerHeap,
                        D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
            hr = device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap),
                                              reinterpret_cast<void**>(&made.rtvHeap));
        }
        if (FAILED(hr)) {
            // The block isn't in heapBlocks yet, so ReleaseDevice would not find this heap if the
            // second creation failed.
            if (made.srvHeap) made.srvHeap->Release();
            LogEventWords(events::kD3D12DescriptorHeap, static_cast<uint32_t>(hr));
            return false;
        }
        // Appending puts the new block at the old size, which is the index the search ended on, so
        // block stays right.
        heapBlocks.push_back(made);
    }
    D3D12HeapBlock& chosen = heapBlocks[block];
    uint32_t range = 0;
    while (chosen.usedRanges & (1u << range)) ++range;
    chosen.usedRanges |= 1u << range;
    targets.heapBlock = static_cast<int32_t>(block);
    targets.heapRange = range;
    // The heap pointers are copied without a reference; the block owns the heaps and keeps them
    // until ReleaseDevice.
    targets.srvHeap = chosen.srvHeap;
    targets.rtvHeap = chosen.rtvHeap;
    targets.srvBase = range * kD3D12SrvsPerChain;
    targets.rtvBase = range * kD3D12RtvsPerChain;
    return true;
}

// Clears the chain's bit and leaves the heaps in place for the next chain. The bounds check also
// covers a chain forgotten after ReleaseDevice, when heapBlocks is empty and the stored index no
// longer names a block.
void D3D12Backend::FreeDescriptorRange(D3D12ChainTargets& targets) {
    if (targets.heapBlock < 0 || static_cast<size_t>(targets.heapBlock) >= heapBlocks.size()) return;
    heapBlocks[static_cast<size_t>(targets.heapBlock)].usedRanges &= ~(1u << targets.heapRange);
    targets.heapBlock = -1;
    targets.srvHeap = targets.rtvHeap = nullptr;
}

// Fills the chain's range in a fixed layout: source view i for render texture i, the source view
// at kD3D12MaxBuffers for the intermediate, and the range's first target view for the intermediate
// too. A missing range or render texture makes it fail, a missing intermediate doesn't.
bool D3D12Backend::CreateTextures(D3D12ChainTargets& targets, const SetupRequest& request) {
    const DXGI_FORMAT viewFormat = ViewFormatOf(request.format);
    if (!TakeDescriptorRange(targets)) return false;
    D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    // If the buffers were requested with unordered access, the game may create such views on them,
    // and that fails on a texture without this flag.
    if (request.bufferUsage & kUnorderedAccessUsage) flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    // The typeless format lets the same texture be viewed both as plain UNORM and as sRGB.
    const D3D12_RESOURCE_DESC desc =
        filter::D3D12PassImageDesc(TypelessOf(request.format), request.render.width, request.render.height, flags);
    for (uint32_t i = 0; i < request.bufferCount; ++i) {
        ID3D12Resource*& texture = targets.renderTextures[i];
        // The common state has the same value as the present state, so the game's barriers,
        // written for real back buffers, match these textures from the first frame.
        const HRESULT hr = filter::CreateD3D12PassImage(device, desc, D3D12_RESOURCE_STATE_COMMON, texture);
        if (FAILED(hr)) {
            LogEventWords(events::kD3D12RenderTexture, i, static_cast<uint32_t>(hr));
            return false;
        }
        filter::WriteD3D12SourceView(device, texture, viewFormat,
                                     CpuHandle(targets.srvHeap, targets.srvBase + i, srvIncrement));
    }
    // Set after the last texture succeeded, so a nonzero count means that each counted texture and
    // its source view exist.
    targets.textureCount = request.bufferCount;

    if (filter::SharpenPassEnabled(runtimeSettings.sharpness)) {
        const HRESULT hr = filter::CreateD3D12PassImage(
            device,
            filter::D3D12PassImageDesc(viewFormat, request.output.width, request.output.height,
                                       D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
            D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, targets.intermediate);
        if (FAILED(hr)) {
            LogEventWords(events::kD3D12Intermediate, static_cast<uint32_t>(hr));
        } else {
            filter::WriteD3D12TargetView(device, targets.intermediate, viewFormat,
                                         CpuHandle(targets.rtvHeap, targets.rtvBase, rtvIncrement));
            // Placed after the largest possible number of render textures, so its index doesn't
            // move with bufferCount.
            filter::WriteD3D12SourceView(device, targets.intermediate, viewFormat,
                                         CpuHandle(targets.srvHeap, targets.srvBase + kD3D12MaxBuffers, srvIncrement));
        }
    }
    return true;
}

// Old resources go before the request is checked, so a false result leaves the chain without
// render textures. The checks and pipelines come next, then textures, publishing and constants.
// The lookup entries are made last but for the constants and hooks, because they need finished
// textures.
bool D3D12Backend::Setup(ChainRecord& record, IDXGISwapChain*, const SetupRequest& request) {
    ReleaseResources(record);
    if (!ready) return false;
    // The descriptor range has room for kD3D12MaxBuffers source views; one more would overwrite
    // the intermediate's view. Refusing 0 also guarantees that renderTextures[0] exists further
    // down.
    if (request.bufferCount == 0 || request.bufferCount > kD3D12MaxBuffers) {
        LogEventWords(events::kD3D12BufferCount, request.bufferCount);
        return false;
    }
    if (!IsSwapFormat(request.format)) {
        LogEventWords(events::kD3D12Format, static_cast<uint32_t>(request.format));
        return false;
    }
    const DXGI_FORMAT viewFormat = ViewFormatOf(request.format);
    if (!PipelinesFor(viewFormat)) return false;
    // Reused from an earlier Setup when present, which keeps the chain's descriptor range with it.
    if (!record.targets) record.targets = std::make_unique<D3D12ChainTargets>();
    D3D12ChainTargets& targets = *D3D12TargetsOf(record);
    targets.swapFormat = request.format;
    targets.pipelineFormat = viewFormat;
    targets.outputWidth = request.output.width;
    targets.outputHeight = request.output.height;
    // CreateTextures computes its descriptor handles from both increments, so they have to be set
    // before it runs.
    srvIncrement = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    rtvIncrement = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    bool made = CreateTextures(targets, request);
    // The size the command-list hooks take scissors to be given for. With a 1280x720 render size
    // and 1920x1080 output it is 1920x1080, or 1280x720 when mappedResize is set, which makes it
    // equal to the render size.
    const Size scissorReference = request.mappedResize ? request.render : request.output;
    for (uint32_t i = 0; made && i < targets.textureCount; ++i)
        made = PublishTexture({targets.renderTextures[i], record.chain, request.format, request.render,
                               request.output, scissorReference});
    if (!made) {
        // Also cleans up after a partial run, when some textures were created or published before
        // the failure.
        ReleaseResources(record);
        return false;
    }

    targets.upscaleConstants = filter::MakeUpscaleConstants(request.render.width, request.render.height,
                                                            request.output.width, request.output.height);
    targets.sharpenConstants =
        filter::MakeSharpenConstants(runtimeSettings.sharpness, request.output.width, request.output.height);
    PatchD3D12Resource(targets.renderTextures[0]);
    for (uint32_t i = 0; i < targets.textureCount; ++i) NoteGameTexture(targets, i, targets.renderTextures[i]);
    return true;
}

// Hands the game a render texture in place of the real back buffer. QueryInterface adds the
// reference the caller must release. With three textures, index 3 is refused and the output
// pointer cleared.
HRESULT D3D12Backend::GetBuffer(ChainRecord& record, UINT index, REFIID riid, void** surface) {
    if (!surface) return E_POINTER;
    D3D12ChainTargets* targets = D3D12TargetsOf(record);
    if (!targets || index >= targets->textureCount) {
        *surface = nullptr;
        return DXGI_ERROR_INVALID_CALL;
    }
    return targets->renderTextures[index]->QueryInterface(riid, surface);
}

} // namespace tarvex::dxgi
