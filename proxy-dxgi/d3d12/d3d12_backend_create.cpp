// Making the D3D12 back-end around a command queue: the device and its hooks, the filter's root
// signature (filter/d3d12), the fence and the six frame slots, and the timestamp objects.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_event_codes.h"
#include "d3d12/d3d12_system.h"

#include "dxgi_com_release.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

namespace tarvex::dxgi {
namespace {

// Each frame slot owns two queries, a start and an end stamp. With six slots that makes 12 queries
// and, at 8 bytes per stamp, a 96-byte readback buffer.
constexpr UINT kTimestampQueries = 2 * kD3D12FrameSlots;
constexpr UINT64 kReadbackBytes = kTimestampQueries * sizeof(uint64_t);

// The creation steps report their own event; 502 then says what the back-end can do.
enum CreatedWord : uint32_t { kNotUsable = 0, kUsableUntimed = 1, kUsableTimed = 2, kTimingFailed = 3 };

uint32_t Hr(HRESULT hr) { return static_cast<uint32_t>(hr); }

} // namespace

// Asking for the queue interface is how a D3D12 chain is told apart: a null or foreign object
// gives a null result. Otherwise the caller receives a heap-allocated back-end even when Create
// failed. Such a back-end keeps ready false, and Setup then refuses its chains.
DxgiBackend* CreateD3D12Backend(IUnknown* unknown) {
    ID3D12CommandQueue* queue = nullptr;
    if (!unknown ||
        FAILED(unknown->QueryInterface(__uuidof(ID3D12CommandQueue), reinterpret_cast<void**>(&queue))))
        return nullptr;
    // The queue and its device are held without references: every chain on the queue holds the
    // queue, which holds its device, and the back-end ends with the last of them.
    queue->Release();
    auto* backend = new D3D12Backend(queue);
    backend->Create();
    return backend;
}

// The steps build on each other: the device comes from the queue, the root signature and pacing
// objects from the device, the hooks from the command list. An early return leaves ready false and
// keeps what was already made in the members, where ReleaseDevice finds it.
void D3D12Backend::Create() {
    const D3D12_COMMAND_QUEUE_DESC queueDesc = queue->GetDesc();
    // The allocators and lists below are made with the direct type, and a queue executes only
    // lists of its own type, so a compute or copy queue can't serve.
    if (queueDesc.Type != D3D12_COMMAND_LIST_TYPE_DIRECT) {
        LogEventWords(events::kD3D12NotDirectQueue, static_cast<uint32_t>(queueDesc.Type));
        LogEventWords(events::kD3D12BackendCreated, kNotUsable);
        return;
    }
    if (FAILED(queue->GetDevice(__uuidof(ID3D12Device), reinterpret_cast<void**>(&device))) || !device) {
        device = nullptr;
        LogEvent(events::kD3D12NoDevice);
        LogEventWords(events::kD3D12BackendCreated, kNotUsable);
        return;
    }
    // Gives back the reference GetDevice added. From here the pointer is borrowed, which is why
    // ReleaseDevice clears it without releasing it.
    device->Release();
    PatchD3D12Device(device);
    if (!CreateRootSignature() || !CreatePacing()) {
        LogEventWords(events::kD3D12BackendCreated, kNotUsable);
        return;
    }
    // The back-end's own list is the object whose methods get patched, so this must come after
    // CreatePacing has made it.
    if (IsUnrealLayoutGame()) PatchD3D12CommandList(commandList);
    else PatchD3D12ViewportWatch(commandList);
    // Set before the timing step on purpose: a failure there costs the measurements but leaves the
    // back-end able to draw.
    ready = true;
    if (!runtimeSettings.adaptive) {
        LogEventWords(events::kD3D12BackendCreated, kUsableUntimed);
        return;
    }
    timingReady = CreateTiming();
    LogEventWords(events::kD3D12BackendCreated, timingReady ? kUsableTimed : kTimingFailed);
}

bool D3D12Backend::CreateRootSignature() {
    const d3d12system::SerializeRootSignatureFn serialize = d3d12system::ResolveSerializeRootSignature();
    if (!serialize) {
        LogEvent(events::kD3D12NoSerializer);
        return false;
    }
    const filter::D3D12FilterResult made = filter::CreateD3D12FilterRootSignature(device, serialize, rootSignature);
    if (made.Succeeded()) return true;
    LogEventWords(made.failed == filter::D3D12FilterPart::SerializeRootSignature ? events::kD3D12SerializeFailed
                                                                                : events::kD3D12RootSignature,
                  Hr(made.result));
    return false;
}

// The fence starts at 0, matching a fenceCounter of 0, which WaitForGpu reads as nothing submitted
// yet.
bool D3D12Backend::CreatePacing() {
    HRESULT hr = device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), reinterpret_cast<void**>(&fence));
    if (FAILED(hr)) {
        fence = nullptr;
        LogEventWords(events::kD3D12Fence, Hr(hr));
        return false;
    }
    fenceEvent = d3d12system::CreateFenceEvent();
    if (!fenceEvent) {
        LogEvent(events::kD3D12FenceEvent);
        return false;
    }
    // One allocator per frame slot, because an allocator must not be reset while the GPU still
    // runs commands recorded from it. A single list is enough, since it can be reset onto another
    // allocator once submitted.
    for (ID3D12CommandAllocator*& allocator : allocators) {
        hr = device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                            reinterpret_cast<void**>(&allocator));
        if (FAILED(hr)) {
            allocator = nullptr;
            LogEventWords(events::kD3D12Allocator, Hr(hr));
            return false;
        }
    }
    hr = device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators[0], nullptr,
                                   __uuidof(ID3D12GraphicsCommandList), reinterpret_cast<void**>(&commandList));
    if (FAILED(hr)) {
        commandList = nullptr;
        LogEventWords(events::kD3D12CommandList, Hr(hr));
        return false;
    }
    // A new list is created open for recording, and Reset requires a closed one. Left open, it
    // would also keep allocators[0] from being reset.
    commandList->Close();
    // The plain copy's own allocator and list: without them a failed frame is presented as it is.
    if (SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                                 reinterpret_cast<void**>(&plainAllocator))) &&
        SUCCEEDED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, plainAllocator, nullptr,
                                            __uuidof(ID3D12GraphicsCommandList),
                                            reinterpret_cast<void**>(&plainList)))) {
        plainList->Close();
    } else {
        // The pair is kept or dropped together, so a maintainer can rely on plainList and
        // plainAllocator being both set or both null.
        Drop(plainList);
        Drop(plainAllocator);
    }
    return true;
}

bool D3D12Backend::CreateTiming() {
    UINT64 frequency = 0;
    HRESULT hr = queue->GetTimestampFrequency(&frequency);
    // A frequency of 0 can't turn ticks into time, so it counts as a failure even when the call
    // itself succeeded.
    if (FAILED(hr) || frequency == 0) {
        LogEventWords(events::kD3D12TimestampFrequency, Hr(hr));
        return false;
    }
    timestampFrequency = static_cast<double>(frequency);
    const D3D12_QUERY_HEAP_DESC heapDesc{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, kTimestampQueries, 0};
    hr = device->CreateQueryHeap(&heapDesc, __uuidof(ID3D12QueryHeap), reinterpret_cast<void**>(&queryHeap));
    if (FAILED(hr)) {
        queryHeap = nullptr;
        LogEventWords(events::kD3D12QueryHeap, Hr(hr));
        return false;
    }
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    const D3D12_RESOURCE_DESC desc = filter::D3D12BufferDesc(kReadbackBytes);
    // D3D12 requires a readback buffer to be created as a copy destination and to stay in that
    // state.
    hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                         __uuidof(ID3D12Resource), reinterpret_cast<void**>(&readback));
    if (FAILED(hr)) {
        readback = nullptr;
        LogEventWords(events::kD3D12ReadbackBuffer, Hr(hr));
        return false;
    }
    void* mapped = nullptr;
    // The null range says the CPU may read the whole buffer. It stays mapped while the back-end
    // lives, so readbackData is valid until ReleaseDevice clears it.
    hr = readback->Map(0, nullptr, &mapped);
    if (FAILED(hr) || !mapped) {
        LogEventWords(events::kD3D12ReadbackMap, Hr(FAILED(hr) ? hr : E_POINTER));
        return false;
    }
    readbackData = static_cast<const uint64_t*>(mapped);
    return true;
}

} // namespace tarvex::dxgi
