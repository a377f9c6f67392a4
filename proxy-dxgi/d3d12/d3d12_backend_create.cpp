// Making the D3D12 back-end around a command queue: the device and its hooks, the root signature
// both passes share, the fence and the six frame slots, and the timestamp objects.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_event_codes.h"
#include "d3d12/d3d12_system.h"

#include "dxgi_com_release.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

#include <cfloat>

namespace tarvex::dxgi {
namespace {

constexpr UINT kTimestampQueries = 2 * kD3D12FrameSlots;
constexpr UINT64 kReadbackBytes = kTimestampQueries * sizeof(uint64_t);

// The creation steps report their own event; 502 then says what the back-end can do.
enum CreatedWord : uint32_t { kNotUsable = 0, kUsableUntimed = 1, kUsableTimed = 2, kTimingFailed = 3 };

uint32_t Hr(HRESULT hr) { return static_cast<uint32_t>(hr); }

} // namespace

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

void D3D12Backend::Create() {
    const D3D12_COMMAND_QUEUE_DESC queueDesc = queue->GetDesc();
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
    device->Release();
    PatchD3D12Device(device);
    if (!CreateRootSignature() || !CreatePacing()) {
        LogEventWords(events::kD3D12BackendCreated, kNotUsable);
        return;
    }
    if (IsUnrealLayoutGame()) PatchD3D12CommandList(commandList);
    else PatchD3D12ViewportWatch(commandList);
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
    D3D12_ROOT_PARAMETER parameters[2]{};
    parameters[0].ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    parameters[0].Constants = {0, 0, 16};
    parameters[0].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_DESCRIPTOR_RANGE range{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    parameters[1].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameters[1].DescriptorTable = {1, &range};
    parameters[1].ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_STATIC_SAMPLER_DESC sampler{};
    sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    sampler.MipLODBias = 0;
    sampler.MaxAnisotropy = 1;
    sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
    sampler.MinLOD = 0;
    sampler.MaxLOD = FLT_MAX;
    sampler.ShaderRegister = 0;
    sampler.RegisterSpace = 0;
    sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = 2;
    desc.pParameters = parameters;
    desc.NumStaticSamplers = 1;
    desc.pStaticSamplers = &sampler;
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_DENY_HULL_SHADER_ROOT_ACCESS |
                 D3D12_ROOT_SIGNATURE_FLAG_DENY_DOMAIN_SHADER_ROOT_ACCESS |
                 D3D12_ROOT_SIGNATURE_FLAG_DENY_GEOMETRY_SHADER_ROOT_ACCESS;
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors);
    Drop(errors);
    if (FAILED(hr) || !blob) {
        Drop(blob);
        LogEventWords(events::kD3D12SerializeFailed, Hr(FAILED(hr) ? hr : E_POINTER));
        return false;
    }
    hr = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), __uuidof(ID3D12RootSignature),
                                     reinterpret_cast<void**>(&rootSignature));
    Drop(blob);
    if (FAILED(hr)) {
        rootSignature = nullptr;
        LogEventWords(events::kD3D12RootSignature, Hr(hr));
        return false;
    }
    return true;
}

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
    commandList->Close();
    // The plain copy's own allocator and list: without them a failed frame is presented as it is.
    if (SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                                 reinterpret_cast<void**>(&plainAllocator))) &&
        SUCCEEDED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, plainAllocator, nullptr,
                                            __uuidof(ID3D12GraphicsCommandList),
                                            reinterpret_cast<void**>(&plainList)))) {
        plainList->Close();
    } else {
        Drop(plainList);
        Drop(plainAllocator);
    }
    return true;
}

bool D3D12Backend::CreateTiming() {
    UINT64 frequency = 0;
    HRESULT hr = queue->GetTimestampFrequency(&frequency);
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
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = kReadbackBytes;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                         __uuidof(ID3D12Resource), reinterpret_cast<void**>(&readback));
    if (FAILED(hr)) {
        readback = nullptr;
        LogEventWords(events::kD3D12ReadbackBuffer, Hr(hr));
        return false;
    }
    void* mapped = nullptr;
    hr = readback->Map(0, nullptr, &mapped);
    if (FAILED(hr) || !mapped) {
        LogEventWords(events::kD3D12ReadbackMap, Hr(FAILED(hr) ? hr : E_POINTER));
        return false;
    }
    readbackData = static_cast<const uint64_t*>(mapped);
    return true;
}

} // namespace tarvex::dxgi
