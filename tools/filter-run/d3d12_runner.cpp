// Direct3D 12: the SM5 passes and the plain copy drawn by the dxgi proxy's own code (filter/d3d12:
// its root signature and static sampler, pipelines, views, image shapes and recorded passes) on
// textures of this runner.
#include "filter/d3d12/d3d12_passes.h" // first: it sets how d3d12.h declares struct returns

#include <dxgi1_4.h>
#include <vulkan/vulkan.h>
#include <wrl/client.h>

#include <cstring>
#include <vector>

#include "filter/filter_constants.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

using Microsoft::WRL::ComPtr;

// Input, intermediate and output alike.
constexpr DXGI_FORMAT kFormat = DXGI_FORMAT_R8G8B8A8_UNORM;

using filter::D3D12Transition;

class D3D12Runner final : public FilterRunner {
public:
    ~D3D12Runner() override {
        filter::ReleaseD3D12FilterPipelines(pipelines_);
        if (event_) CloseHandle(event_);
    }
    bool Init(std::string* error);
    bool Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
             imaging::Image& output, std::string* error) override;
    std::string KnownLimitation() override;
    bool PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      std::string* error) override;
    bool TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) override;
    bool DrawAndWait(Workload work, int count, std::string* error) override;

private:
    // The textures and constants of one pair of sizes; the input is uploaded when it is made.
    struct Frame {
        ComPtr<ID3D12Resource> source, intermediate, target;
        filter::UpscaleConstants upscale{};
        filter::SharpenConstants sharpen{};
        bool sharpenPass = false;
        uint32_t width = 0, height = 0;
    };
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    // Resets the command list and writes the frame's descriptors (the previous work has finished).
    bool Begin(const Frame& f, std::string* error);
    void RecordDraws(const Frame& f, Workload work, int count);
    bool MakeTexture(uint32_t w, uint32_t h, bool renderTarget, D3D12_RESOURCE_STATES state,
                     ComPtr<ID3D12Resource>& texture, std::string* error);
    bool MakeBuffer(D3D12_HEAP_TYPE heap, uint64_t size, D3D12_RESOURCE_STATES state, ComPtr<ID3D12Resource>& buffer,
                    std::string* error);
    bool Execute(std::string* error);
    bool DeviceLost(const char* what, std::string* error);

    ComPtr<ID3D12Device> device_;
    ComPtr<ID3D12CommandQueue> queue_;
    ComPtr<ID3D12CommandAllocator> allocator_;
    ComPtr<ID3D12GraphicsCommandList> list_;
    ComPtr<ID3D12Fence> fence_;
    HANDLE event_ = nullptr;
    uint64_t fenceValue_ = 0;
    ComPtr<ID3D12RootSignature> rootSignature_;
    filter::D3D12FilterPipelines pipelines_; // upscale, sharpen and the plain copy of R8G8B8A8_UNORM targets
    Frame bench_;
    ComPtr<ID3D12QueryHeap> timestamps_;
    ComPtr<ID3D12Resource> timestampReadback_;
    // Made once: a shader-visible heap costs vkd3d 1.6 on lavapipe about a second to create
    // (five descriptor sets of the largest size), and a 32-bit process little address space.
    ComPtr<ID3D12DescriptorHeap> srvHeap_, rtvHeap_;
    UINT srvStep_ = 0, rtvStep_ = 0;
};

bool D3D12Runner::Init(std::string* error) {
    HRESULT hr = D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device_));
    if (FAILED(hr)) return Fail(error, "D3D12CreateDevice failed", hr);
    D3D12_COMMAND_QUEUE_DESC qd{};
    qd.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    if (FAILED(hr = device_->CreateCommandQueue(&qd, IID_PPV_ARGS(&queue_))) ||
        FAILED(hr = device_->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator_))) ||
        FAILED(hr = device_->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator_.Get(), nullptr,
                                               IID_PPV_ARGS(&list_))) ||
        FAILED(hr = device_->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence_)))) {
        return Fail(error, "creating the command objects failed", hr);
    }
    if (FAILED(hr = list_->Close())) return Fail(error, "closing the new command list failed", hr);
    if (!(event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr))) return Fail(error, "CreateEventW failed");
    srvStep_ = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    rtvStep_ = device_->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);

    filter::D3D12FilterResult made = filter::CreateD3D12FilterRootSignature(
        device_.Get(), &D3D12SerializeRootSignature, *rootSignature_.ReleaseAndGetAddressOf());
    if (!made.Succeeded()) {
        return Fail(error,
                    made.failed == filter::D3D12FilterPart::SerializeRootSignature
                        ? "D3D12SerializeRootSignature failed"
                        : "CreateRootSignature failed",
                    made.result);
    }
    // SRV 0 the input, SRV 1 the intermediate; RTV 0 the intermediate, RTV 1 the output.
    D3D12_DESCRIPTOR_HEAP_DESC hd{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    if (FAILED(hr = device_->CreateDescriptorHeap(&hd, IID_PPV_ARGS(&srvHeap_)))) return Fail(error, "CreateDescriptorHeap failed", hr);
    hd = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    if (FAILED(hr = device_->CreateDescriptorHeap(&hd, IID_PPV_ARGS(&rtvHeap_)))) return Fail(error, "CreateDescriptorHeap failed", hr);
    made = filter::CreateD3D12FilterPipelines(device_.Get(), rootSignature_.Get(), kFormat, pipelines_);
    return made.Succeeded() || Fail(error, "CreateGraphicsPipelineState failed", made.result);
}

bool D3D12Runner::MakeTexture(uint32_t w, uint32_t h, bool renderTarget, D3D12_RESOURCE_STATES state,
                              ComPtr<ID3D12Resource>& texture, std::string* error) {
    const D3D12_RESOURCE_DESC desc = filter::D3D12PassImageDesc(
        kFormat, w, h, renderTarget ? D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET : D3D12_RESOURCE_FLAG_NONE);
    const HRESULT hr = filter::CreateD3D12PassImage(device_.Get(), desc, state, *texture.ReleaseAndGetAddressOf());
    return SUCCEEDED(hr) || Fail(error, "creating a texture failed", hr);
}

bool D3D12Runner::MakeBuffer(D3D12_HEAP_TYPE type, uint64_t size, D3D12_RESOURCE_STATES state,
                             ComPtr<ID3D12Resource>& buffer, std::string* error) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = type;
    const D3D12_RESOURCE_DESC d = filter::D3D12BufferDesc(size);
    const HRESULT hr =
        device_->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &d, state, nullptr, IID_PPV_ARGS(&buffer));
    return SUCCEEDED(hr) || Fail(error, "creating a buffer failed", hr);
}

// A removed device fails nothing else visibly: its fence may never advance and its
// read-back memory holds whatever was there.
bool D3D12Runner::DeviceLost(const char* what, std::string* error) {
    const HRESULT reason = device_->GetDeviceRemovedReason();
    if (reason == S_OK) return false;
    Fail(error, std::string(what) + ": the device was removed", reason);
    return true;
}

bool D3D12Runner::Execute(std::string* error) {
    HRESULT hr = list_->Close();
    if (FAILED(hr)) return Fail(error, "closing the command list failed (a recorded call was invalid)", hr);
    ID3D12CommandList* lists[] = {list_.Get()};
    queue_->ExecuteCommandLists(1, lists);
    if (FAILED(hr = queue_->Signal(fence_.Get(), ++fenceValue_))) return Fail(error, "Signal failed", hr);
    if (fence_->GetCompletedValue() < fenceValue_) {
        if (FAILED(hr = fence_->SetEventOnCompletion(fenceValue_, event_))) {
            return Fail(error, "SetEventOnCompletion failed", hr);
        }
        if (WaitForSingleObject(event_, 20000) != WAIT_OBJECT_0) {
            return DeviceLost("the GPU did not finish", error) || Fail(error, "the GPU did not finish within 20 s");
        }
    }
    return !DeviceLost("executing the passes", error);
}

bool D3D12Runner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                          std::string* error) {
    f.sharpenPass = filter::SharpenPassEnabled(sharpness);
    f.width = ow;
    f.height = oh;
    f.upscale = filter::MakeUpscaleConstants(input.width, input.height, ow, oh);
    f.sharpen = filter::MakeSharpenConstants(sharpness, ow, oh);
    if (!MakeTexture(input.width, input.height, false, D3D12_RESOURCE_STATE_COPY_DEST, f.source, error) ||
        (f.sharpenPass && !MakeTexture(ow, oh, true, D3D12_RESOURCE_STATE_RENDER_TARGET, f.intermediate, error)) ||
        !MakeTexture(ow, oh, true, D3D12_RESOURCE_STATE_RENDER_TARGET, f.target, error)) {
        return false;
    }
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT inLayout{};
    UINT64 inSize = 0;
    D3D12_RESOURCE_DESC desc = f.source->GetDesc();
    device_->GetCopyableFootprints(&desc, 0, 1, 0, &inLayout, nullptr, nullptr, &inSize);
    ComPtr<ID3D12Resource> upload;
    if (!MakeBuffer(D3D12_HEAP_TYPE_UPLOAD, inSize, D3D12_RESOURCE_STATE_GENERIC_READ, upload, error)) return false;
    uint8_t* mapped = nullptr;
    HRESULT hr = upload->Map(0, nullptr, reinterpret_cast<void**>(&mapped));
    if (FAILED(hr)) return Fail(error, "mapping the upload buffer failed", hr);
    for (uint32_t y = 0; y < input.height; ++y) {
        std::memcpy(mapped + inLayout.Offset + size_t{y} * inLayout.Footprint.RowPitch, input.Pixel(0, y),
                    size_t{input.width} * 4);
    }
    upload->Unmap(0, nullptr);
    if (FAILED(hr = allocator_->Reset()) || FAILED(hr = list_->Reset(allocator_.Get(), nullptr))) {
        return Fail(error, "resetting the command list failed", hr);
    }
    D3D12_TEXTURE_COPY_LOCATION dst{f.source.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    dst.SubresourceIndex = 0;
    D3D12_TEXTURE_COPY_LOCATION src{upload.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    src.PlacedFootprint = inLayout;
    list_->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    D3D12_RESOURCE_BARRIER toRead =
        D3D12Transition(f.source.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list_->ResourceBarrier(1, &toRead);
    return Execute(error); // the upload buffer may go once the copy has run
}

bool D3D12Runner::Begin(const Frame& f, std::string* error) {
    const D3D12_CPU_DESCRIPTOR_HANDLE srvCpu = srvHeap_->GetCPUDescriptorHandleForHeapStart();
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv0 = rtvHeap_->GetCPUDescriptorHandleForHeapStart();
    filter::WriteD3D12SourceView(device_.Get(), f.source.Get(), kFormat, srvCpu);
    filter::WriteD3D12TargetView(device_.Get(), f.target.Get(), kFormat, {rtv0.ptr + rtvStep_});
    if (f.sharpenPass) {
        filter::WriteD3D12SourceView(device_.Get(), f.intermediate.Get(), kFormat, {srvCpu.ptr + srvStep_});
        filter::WriteD3D12TargetView(device_.Get(), f.intermediate.Get(), kFormat, rtv0);
    }
    HRESULT hr;
    if (FAILED(hr = allocator_->Reset()) || FAILED(hr = list_->Reset(allocator_.Get(), pipelines_.upscale))) {
        return Fail(error, "resetting the command list failed", hr);
    }
    return true;
}

// SRV 0 the input, SRV 1 the intermediate; RTV 0 the intermediate, RTV 1 the output. The
// intermediate rests as a render target between draws.
void D3D12Runner::RecordDraws(const Frame& f, Workload work, int count) {
    const D3D12_GPU_DESCRIPTOR_HANDLE srvGpu = srvHeap_->GetGPUDescriptorHandleForHeapStart();
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv0 = rtvHeap_->GetCPUDescriptorHandleForHeapStart();
    filter::D3D12FilterFrame frame;
    frame.heap = srvHeap_.Get();
    frame.source = srvGpu;
    frame.target = {rtv0.ptr + rtvStep_};
    frame.width = f.width;
    frame.height = f.height;
    if (f.sharpenPass) {
        frame.intermediate = f.intermediate.Get();
        frame.intermediateTarget = rtv0;
        frame.intermediateSource = {srvGpu.ptr + srvStep_};
    }
    frame.upscale = f.upscale;
    frame.sharpen = f.sharpen;
    const D3D12_RESOURCE_BARRIER writable = D3D12Transition(
        f.intermediate.Get(), D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_RENDER_TARGET);
    for (int i = 0; i < count; ++i) {
        if (work == Workload::BilinearCopy) {
            filter::RecordD3D12PlainCopy(list_.Get(), rootSignature_.Get(), pipelines_.copy, frame.heap, frame.source,
                                         frame.target, f.width, f.height);
            continue;
        }
        filter::RecordD3D12FilterPasses(list_.Get(), rootSignature_.Get(), pipelines_, frame);
        if (f.sharpenPass) list_->ResourceBarrier(1, &writable);
    }
}

bool D3D12Runner::Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      imaging::Image& output, std::string* error) {
    Frame f;
    if (!Prepare(input, outputWidth, outputHeight, sharpness, f, error)) return false;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT outLayout{};
    UINT64 outSize = 0;
    const D3D12_RESOURCE_DESC desc = f.target->GetDesc();
    device_->GetCopyableFootprints(&desc, 0, 1, 0, &outLayout, nullptr, nullptr, &outSize);
    ComPtr<ID3D12Resource> readback;
    if (!MakeBuffer(D3D12_HEAP_TYPE_READBACK, outSize, D3D12_RESOURCE_STATE_COPY_DEST, readback, error)) return false;
    if (!Begin(f, error)) return false;
    RecordDraws(f, Workload::Filter, 1);
    D3D12_RESOURCE_BARRIER toCopy =
        D3D12Transition(f.target.Get(), D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
    list_->ResourceBarrier(1, &toCopy);
    D3D12_TEXTURE_COPY_LOCATION from{f.target.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
    D3D12_TEXTURE_COPY_LOCATION to{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
    to.PlacedFootprint = outLayout;
    list_->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    if (!Execute(error)) return false;

    uint8_t* mapped = nullptr;
    const HRESULT hr = readback->Map(0, nullptr, reinterpret_cast<void**>(&mapped));
    if (FAILED(hr)) return Fail(error, "mapping the read-back buffer failed", hr);
    output = imaging::MakeImage(outputWidth, outputHeight);
    for (uint32_t y = 0; y < outputHeight; ++y) {
        std::memcpy(output.Pixel(0, y), mapped + outLayout.Offset + size_t{y} * outLayout.Footprint.RowPitch,
                    size_t{outputWidth} * 4);
    }
    readback->Unmap(0, nullptr);
    return true;
}

bool D3D12Runner::PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                               float sharpness, std::string* error) {
    bench_ = Frame{};
    if (!Prepare(input, outputWidth, outputHeight, sharpness, bench_, error)) return false;
    if (!timestamps_) {
        D3D12_QUERY_HEAP_DESC qd{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 2, 0};
        const HRESULT hr = device_->CreateQueryHeap(&qd, IID_PPV_ARGS(&timestamps_));
        if (FAILED(hr)) return Fail(error, "CreateQueryHeap failed", hr);
        if (!MakeBuffer(D3D12_HEAP_TYPE_READBACK, 16, D3D12_RESOURCE_STATE_COPY_DEST, timestampReadback_, error)) {
            return false;
        }
    }
    return true;
}

bool D3D12Runner::TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) {
    if (!Begin(bench_, error)) return false;
    list_->EndQuery(timestamps_.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
    RecordDraws(bench_, work, count);
    list_->EndQuery(timestamps_.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
    list_->ResolveQueryData(timestamps_.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 2, timestampReadback_.Get(), 0);
    if (!Execute(error)) return false;
    UINT64 frequency = 0;
    HRESULT hr = queue_->GetTimestampFrequency(&frequency);
    if (FAILED(hr) || frequency == 0) return Fail(error, "GetTimestampFrequency failed", hr);
    UINT64* stamps = nullptr;
    if (FAILED(hr = timestampReadback_->Map(0, nullptr, reinterpret_cast<void**>(&stamps)))) {
        return Fail(error, "mapping the timestamps failed", hr);
    }
    gpuMs = static_cast<double>(stamps[1] - stamps[0]) * 1000.0 / static_cast<double>(frequency);
    timestampReadback_->Unmap(0, nullptr);
    return true;
}

bool D3D12Runner::DrawAndWait(Workload work, int count, std::string* error) {
    if (!Begin(bench_, error)) return false;
    RecordDraws(bench_, work, count);
    return Execute(error); // signals the fence and waits for it
}

// Wine's vkd3d before 1.7 checks each descriptor table against a list of shader-visible heaps
// that it keeps only when the Vulkan device has VK_EXT_descriptor_indexing. Without it (Mesa 22's
// lavapipe, for one) every SetGraphicsRootDescriptorTable is dropped ("Invalid heap for base
// descriptor") and the passes read a null texture; no call fails. It is recognised from
// vkd3d's version (Wine builds vkd3d into wined3d.dll) and the device's extensions.
std::string D3D12Runner::KnownLimitation() {
    using VersionFn = const char* (*)(unsigned int*, unsigned int*);
    using PhysicalDeviceFn = VkPhysicalDevice (*)(ID3D12Device*);
    HMODULE wined3d = GetModuleHandleW(L"wined3d.dll");
    if (!wined3d) return {};
    auto version = reinterpret_cast<VersionFn>(GetProcAddress(wined3d, "vkd3d_shader_get_version"));
    auto physicalDevice = reinterpret_cast<PhysicalDeviceFn>(GetProcAddress(wined3d, "vkd3d_get_vk_physical_device"));
    if (!version || !physicalDevice) return {};
    unsigned int major = 0, minor = 0;
    version(&major, &minor);
    if (major > 1 || (major == 1 && minor >= 7)) return {};
    HMODULE vulkan = LoadLibraryW(L"vulkan-1.dll");
    if (!vulkan) return {};
    auto enumerate = reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(
        GetProcAddress(vulkan, "vkEnumerateDeviceExtensionProperties"));
    auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        GetProcAddress(vulkan, "vkGetPhysicalDeviceProperties"));
    const VkPhysicalDevice physical = physicalDevice(device_.Get());
    std::string limitation;
    uint32_t count = 0;
    if (enumerate && properties && physical && enumerate(physical, nullptr, &count, nullptr) == VK_SUCCESS) {
        std::vector<VkExtensionProperties> extensions(count);
        enumerate(physical, nullptr, &count, extensions.data());
        bool indexing = false;
        for (const VkExtensionProperties& e : extensions) {
            indexing = indexing || std::strcmp(e.extensionName, VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME) == 0;
        }
        if (!indexing) {
            VkPhysicalDeviceProperties p{};
            properties(physical, &p);
            limitation = "Wine's vkd3d " + std::to_string(major) + "." + std::to_string(minor) +
                         " drops every descriptor table on a Vulkan device without " +
                         VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME + " (here " + p.deviceName +
                         "), so no D3D12 shader can read a texture on this machine";
        }
    }
    FreeLibrary(vulkan);
    return limitation;
}

} // namespace

std::unique_ptr<FilterRunner> CreateD3D12Runner(std::string* error) {
    auto runner = std::make_unique<D3D12Runner>();
    if (!runner->Init(error)) return nullptr;
    return runner;
}

} // namespace tarvex::filterrun
