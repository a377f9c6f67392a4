// sample-d3d12: the Direct3D 12 sample game. One direct queue, a flip-model swap chain
// (DXGI_SWAP_EFFECT_FLIP_DISCARD; two R8G8B8A8_UNORM buffers unless --buffers and --format say
// otherwise) made with CreateSwapChainForHwnd, two frames in flight with a fence value each,
// barriers around every use of a buffer. Its render-target views are made with a null
// description, as many games make them, or, for the sRGB formats, with the sRGB format of the
// buffers' UNORM format (flip-model swap chains refuse sRGB formats: games draw through sRGB
// views instead). It asks for one buffer past the last, as some games do.
// WM_SIZE is answered, once the GPU is idle and every buffer reference is gone, with
// ResizeBuffers at the new client size. With --dump-wide the dumped frame of a 10-bit swap chain
// is also written losslessly. Command line: see tests/samples/common/sample_options.h.
#include "d3d12_scene.h"
#include "tests/samples/common/hresult.h"
#include "tests/samples/common/sample_report.h"

#include <dxgi1_4.h>

#include <cstdio>

namespace tarvex::samples {
namespace {

constexpr UINT kDefaultBufferCount = 2;
constexpr UINT kMaxBufferCount = 16;
constexpr UINT kFramesInFlight = 2;

struct NamedFormat {
    DXGI_FORMAT swapChain;
    DXGI_FORMAT targetView; // UNKNOWN: a null view description
};

NamedFormat FormatNamed(const std::string& name) {
    if (name == "bgra8") return {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_UNKNOWN};
    if (name == "rgb10a2") return {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_UNKNOWN};
    if (name == "rgba8-srgb") return {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
    if (name == "bgra8-srgb") return {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB};
    return {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_UNKNOWN};
}

std::string HexText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

struct FrameSlot {
    ComPtr<ID3D12CommandAllocator> allocator;
    UINT64 fenceValue = 0;
};

class D3D12Sample : public SampleRenderer {
public:
    // Nothing may be released while the GPU still uses it.
    ~D3D12Sample() override {
        if (gpu_.queue) WaitD3D12Idle(gpu_);
    }
    bool Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) override;
    bool Resize(size_t index, uint32_t width, uint32_t height, std::string& error) override;
    FrameResult DrawFrame(const FrameRequest& request, std::string& error) override;
    BufferSize CurrentBufferSize() const override { return size_; }
    bool ChoosesSwapChain() const override { return true; }
    void AddReportLines(SampleReport& report) const override;

private:
    bool TakeBuffers(std::string& error);
    D3D12_CPU_DESCRIPTOR_HANDLE TargetView(UINT index) const;

    D3D12Gpu gpu_;
    ComPtr<IDXGIFactory2> factory_;
    ComPtr<IDXGISwapChain3> swapChain_;
    ComPtr<ID3D12DescriptorHeap> targetHeap_;
    UINT targetViewSize_ = 0;
    UINT bufferCount_ = kDefaultBufferCount;
    DXGI_FORMAT format_ = DXGI_FORMAT_R8G8B8A8_UNORM;
    DXGI_FORMAT targetFormat_ = DXGI_FORMAT_UNKNOWN;
    D3D12PictureFormat pictureFormat_;
    ComPtr<ID3D12Resource> buffers_[kMaxBufferCount];
    ComPtr<ID3D12GraphicsCommandList> list_;
    FrameSlot slots_[kFramesInFlight];
    uint64_t frameNumber_ = 0;
    BufferSize size_;     // the buffers' own description
    BufferSize descSize_; // what GetDesc1 says
    DXGI_FORMAT bufferFormat_ = DXGI_FORMAT_UNKNOWN; // buffer 0's own description
    HRESULT pastEndResult_ = S_OK; // GetBuffer(buffer count)
    bool pastEndNull_ = true;      // ... left its out pointer null
    D3D12Scene scene_;
    std::wstring dumpWide_;
};

D3D12_CPU_DESCRIPTOR_HANDLE D3D12Sample::TargetView(UINT index) const {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = targetHeap_->GetCPUDescriptorHandleForHeapStart();
    handle.ptr += static_cast<SIZE_T>(index) * targetViewSize_;
    return handle;
}

bool D3D12Sample::TakeBuffers(std::string& error) {
    for (UINT i = 0; i < bufferCount_; ++i) {
        if (!CheckD3D12(swapChain_->GetBuffer(i, IID_PPV_ARGS(&buffers_[i])), "GetBuffer", error)) return false;
        D3D12_RENDER_TARGET_VIEW_DESC view{};
        view.Format = targetFormat_;
        view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        gpu_.device->CreateRenderTargetView(buffers_[i].Get(), targetFormat_ ? &view : nullptr, TargetView(i));
    }
    ID3D12Resource* pastEnd = reinterpret_cast<ID3D12Resource*>(1);
    pastEndResult_ = swapChain_->GetBuffer(bufferCount_, IID_PPV_ARGS(&pastEnd));
    pastEndNull_ = pastEnd == nullptr;
    if (SUCCEEDED(pastEndResult_) && pastEnd) pastEnd->Release();
    const D3D12_RESOURCE_DESC desc = buffers_[0]->GetDesc();
    size_ = {static_cast<uint32_t>(desc.Width), desc.Height};
    bufferFormat_ = desc.Format;
    DXGI_SWAP_CHAIN_DESC1 swapDesc{};
    swapChain_->GetDesc1(&swapDesc);
    descSize_ = {swapDesc.Width, swapDesc.Height};
    return UploadD3D12Picture(gpu_, size_, pictureFormat_, scene_, error);
}

bool D3D12Sample::Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) {
    if (options.buffers) bufferCount_ = options.buffers;
    dumpWide_ = options.dumpWide;
    const NamedFormat named = FormatNamed(options.format);
    format_ = named.swapChain;
    targetFormat_ = named.targetView;
    PictureFormatOf(format_, pictureFormat_);
    if (!CheckD3D12(CreateDXGIFactory1(IID_PPV_ARGS(&factory_)), "CreateDXGIFactory1", error) ||
        !CreateD3D12Gpu(gpu_, error) ||
        !CreateD3D12Scene(gpu_, targetFormat_ ? targetFormat_ : format_, HeavyLevels(options), scene_, error))
        return false;
    RECT client{};
    GetClientRect(windows[0], &client);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = client.right;
    desc.Height = client.bottom;
    desc.Format = format_;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = bufferCount_;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    ComPtr<IDXGISwapChain1> swapChain1;
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, kMaxBufferCount, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                        0};
    if (!CheckD3D12(factory_->CreateSwapChainForHwnd(gpu_.queue.Get(), windows[0], &desc, nullptr, nullptr,
                                                     &swapChain1),
                    "CreateSwapChainForHwnd", error) ||
        !CheckD3D12(swapChain1.As(&swapChain_), "QueryInterface (IDXGISwapChain3)", error) ||
        !CheckD3D12(factory_->MakeWindowAssociation(windows[0], DXGI_MWA_NO_ALT_ENTER), "MakeWindowAssociation",
                    error) ||
        !CheckD3D12(gpu_.device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&targetHeap_)), "CreateDescriptorHeap",
                    error))
        return false;
    targetViewSize_ = gpu_.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    for (FrameSlot& slot : slots_)
        if (!CheckD3D12(gpu_.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                            IID_PPV_ARGS(&slot.allocator)),
                        "CreateCommandAllocator", error))
            return false;
    if (!CheckD3D12(gpu_.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, slots_[0].allocator.Get(),
                                                   nullptr, IID_PPV_ARGS(&list_)),
                    "CreateCommandList", error) ||
        !CheckD3D12(list_->Close(), "Close", error))
        return false;
    return TakeBuffers(error);
}

bool D3D12Sample::Resize(size_t, uint32_t width, uint32_t height, std::string& error) {
    WaitD3D12Idle(gpu_);
    for (auto& buffer : buffers_) buffer.Reset();
    return CheckD3D12(swapChain_->ResizeBuffers(bufferCount_, width, height, format_, 0), "ResizeBuffers", error) &&
           TakeBuffers(error);
}

FrameResult D3D12Sample::DrawFrame(const FrameRequest& request, std::string& error) {
    FrameSlot& slot = slots_[frameNumber_++ % kFramesInFlight];
    WaitD3D12(gpu_, slot.fenceValue);
    if (!CheckD3D12(slot.allocator->Reset(), "Reset (allocator)", error) ||
        !CheckD3D12(list_->Reset(slot.allocator.Get(), nullptr), "Reset (list)", error))
        return FrameResult::Failed;
    const UINT index = swapChain_->GetCurrentBackBufferIndex();
    ID3D12Resource* buffer = buffers_[index].Get();
    RecordD3D12Frame(list_.Get(), scene_, buffer, TargetView(index), size_, request.heavy);
    D3D12Readback readback;
    if (!RecordD3D12FrameEnd(gpu_.device.Get(), list_.Get(), buffer, request.dump ? &readback : nullptr, error))
        return FrameResult::Failed;
    if (!CheckD3D12(list_->Close(), "Close", error)) return FrameResult::Failed;
    ID3D12CommandList* lists[] = {list_.Get()};
    gpu_.queue->ExecuteCommandLists(1, lists);
    if (!CheckD3D12(swapChain_->Present(0, 0), "Present", error)) return FrameResult::Failed;
    slot.fenceValue = SignalD3D12(gpu_);
    if (request.dump) {
        WaitD3D12(gpu_, slot.fenceValue);
        imaging::WideImage wide;
        if (!FinishD3D12Readback(readback, *request.dump, error, dumpWide_.empty() ? nullptr : &wide))
            return FrameResult::Failed;
        if (!dumpWide_.empty()) {
            const std::vector<uint8_t> bytes = imaging::EncodeWidePpm(wide);
            if (!WriteTextFile(dumpWide_, std::string(bytes.begin(), bytes.end()))) {
                error = "dump: cannot write the lossless image file";
                return FrameResult::Failed;
            }
        }
    }
    return FrameResult::Presented;
}

void D3D12Sample::AddReportLines(SampleReport& report) const {
    report.Set("swapEffect", "flip-discard");
    report.Set("lastSwapChainDesc", SizeText(descSize_));
    report.Set("swapFormat", std::to_string(format_));
    report.Set("targetFormat", std::to_string(targetFormat_));
    report.Set("bufferFormat", std::to_string(bufferFormat_));
    report.Set("bufferCount", std::to_string(bufferCount_));
    report.Set("getBufferPastEnd", HexText(pastEndResult_) + (pastEndNull_ ? "" : " (pointer set)"));
}

} // namespace
} // namespace tarvex::samples

int main(int argc, char** argv) {
    tarvex::samples::D3D12Sample sample;
    return tarvex::samples::RunSample(argc, argv, "d3d12", sample);
}
