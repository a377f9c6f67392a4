// sample-d3d11: the Direct3D 11 sample game. A DXGI 1.1 factory, a device on its first adapter and
// one blt-model swap chain (DXGI_SWAP_EFFECT_DISCARD, one R8G8B8A8_UNORM buffer) per window; WM_SIZE
// is answered with ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0) after every reference to the
// buffer is gone. Command line: see tests/samples/common/sample_options.h.
#include "d3d11_scene.h"
#include "d3d11_state.h"
#include "tests/common/dxgi_chain_desc.h"

#include <dxgi.h>

#include <vector>

namespace tarvex::samples {
namespace {

struct D3D11Window {
    HWND hwnd = nullptr;
    ComPtr<IDXGISwapChain> swapChain;
    ComPtr<ID3D11Texture2D> buffer;
    ComPtr<ID3D11RenderTargetView> target;
    BufferSize size;      // the buffer texture's own description
    BufferSize descSize;  // what IDXGISwapChain::GetDesc says
    D3D11Picture picture;
    D3D11State distinctive;
};

class D3D11Sample : public SampleRenderer {
public:
    bool Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) override;
    bool Resize(size_t index, uint32_t width, uint32_t height, std::string& error) override;
    FrameResult DrawFrame(const FrameRequest& request, std::string& error) override;
    BufferSize CurrentBufferSize() const override { return windows_.empty() ? BufferSize{} : windows_[0].size; }
    uint32_t MaxSwapChains() const override { return 2; }
    bool ChecksState() const override { return true; }
    void AddReportLines(SampleReport& report) const override;

private:
    bool Check(HRESULT hr, const char* what, std::string& error);
    bool TakeBuffer(D3D11Window& window, std::string& error);
    FrameResult PresentChecked(D3D11Window& window, bool checkState, std::string& error);

    ComPtr<IDXGIFactory1> factory_;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    D3D11Shaders shaders_;
    std::vector<D3D11Window> windows_;
    bool checkState_ = false;
};

bool D3D11Sample::Check(HRESULT hr, const char* what, std::string& error) {
    if (FAILED(hr)) error = std::string(what) + " failed: " + HresultText(hr);
    return SUCCEEDED(hr);
}

// Everything that depends on the buffer: its view, the picture at its size, the check state.
bool D3D11Sample::TakeBuffer(D3D11Window& window, std::string& error) {
    if (!Check(window.swapChain->GetBuffer(0, IID_PPV_ARGS(&window.buffer)), "GetBuffer", error) ||
        !Check(device_->CreateRenderTargetView(window.buffer.Get(), nullptr, &window.target),
               "CreateRenderTargetView", error))
        return false;
    D3D11_TEXTURE2D_DESC desc{};
    window.buffer->GetDesc(&desc);
    window.size = {desc.Width, desc.Height};
    DXGI_SWAP_CHAIN_DESC swapDesc{};
    window.swapChain->GetDesc(&swapDesc);
    window.descSize = {swapDesc.BufferDesc.Width, swapDesc.BufferDesc.Height};
    if (!CreateD3D11Picture(device_.Get(), window.size, window.picture, error)) return false;
    return !checkState_ || MakeDistinctiveD3D11State(device_.Get(), shaders_, window.picture, window.target.Get(),
                                                     window.size, window.distinctive, error);
}

bool D3D11Sample::Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) {
    checkState_ = options.checkState;
    ComPtr<IDXGIAdapter1> adapter;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
    if (!Check(CreateDXGIFactory1(IID_PPV_ARGS(&factory_)), "CreateDXGIFactory1", error) ||
        !Check(factory_->EnumAdapters1(0, &adapter), "EnumAdapters1", error) ||
        !Check(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                                 &device_, nullptr, &context_),
               "D3D11CreateDevice", error) ||
        !CreateD3D11Shaders(device_.Get(), HeavyLevels(options), shaders_, error))
        return false;
    windows_.resize(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        D3D11Window& window = windows_[i];
        window.hwnd = windows[i];
        DXGI_SWAP_CHAIN_DESC desc = test::WindowedChainDesc(window.hwnd, 1, DXGI_SWAP_EFFECT_DISCARD);
        if (!Check(factory_->CreateSwapChain(device_.Get(), &desc, &window.swapChain), "CreateSwapChain", error) ||
            !Check(factory_->MakeWindowAssociation(window.hwnd, DXGI_MWA_NO_ALT_ENTER), "MakeWindowAssociation",
                   error) ||
            !TakeBuffer(window, error))
            return false;
    }
    return true;
}

bool D3D11Sample::Resize(size_t index, uint32_t width, uint32_t height, std::string& error) {
    D3D11Window& window = windows_[index];
    // ResizeBuffers fails while anything still holds the buffer, the pipeline included.
    context_->ClearState();
    window.distinctive = {};
    window.target.Reset();
    window.buffer.Reset();
    context_->Flush();
    return Check(window.swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), "ResizeBuffers", error) &&
           TakeBuffer(window, error);
}

FrameResult D3D11Sample::PresentChecked(D3D11Window& window, bool checkState, std::string& error) {
    if (checkState) {
        ApplyD3D11State(context_.Get(), window.distinctive);
        const std::string unbound = CompareD3D11States(window.distinctive, CaptureD3D11State(context_.Get()));
        if (!unbound.empty()) {
            error = "the runtime did not keep the state as bound, before any present: " + unbound;
            return FrameResult::Failed;
        }
    }
    if (!Check(window.swapChain->Present(0, 0), "Present", error)) return FrameResult::Failed;
    if (checkState) {
        error = CompareD3D11States(window.distinctive, CaptureD3D11State(context_.Get()));
        if (!error.empty()) return FrameResult::StateChanged;
    }
    return FrameResult::Presented;
}

FrameResult D3D11Sample::DrawFrame(const FrameRequest& request, std::string& error) {
    for (size_t i = 0; i < windows_.size(); ++i) {
        D3D11Window& window = windows_[i];
        context_->ClearState();
        DrawD3D11Frame(context_.Get(), shaders_, window.picture, window.target.Get(), window.size, request.heavy);
        if (i == 0 && request.dump &&
            !ReadBackD3D11Texture(device_.Get(), context_.Get(), window.buffer.Get(), *request.dump, error))
            return FrameResult::Failed;
        const FrameResult result = PresentChecked(window, request.checkState, error);
        if (result != FrameResult::Presented) return result;
    }
    return FrameResult::Presented;
}

void D3D11Sample::AddReportLines(SampleReport& report) const {
    report.Set("swapChains", std::to_string(windows_.size()));
    report.Set("swapEffect", "discard");
    if (!windows_.empty()) report.Set("lastSwapChainDesc", SizeText(windows_[0].descSize));
    if (windows_.size() > 1) report.Set("lastBuffer2", SizeText(windows_[1].size));
}

} // namespace
} // namespace tarvex::samples

int main(int argc, char** argv) {
    tarvex::samples::D3D11Sample sample;
    return tarvex::samples::RunSample(argc, argv, "d3d11", sample);
}
