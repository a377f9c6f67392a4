// sample-d3d9: the Direct3D 9 sample game. A windowed HAL device (D3DSWAPEFFECT_DISCARD, one
// X8R8G8B8 back buffer of the client size) drawn with vs_3_0 / ps_3_0 shaders. WM_SIZE is answered
// with Reset at the new client size, after releasing everything Reset demands. With --ex it is a
// Direct3D 9Ex game: Direct3DCreate9Ex, CreateDeviceEx, PresentEx and ResetEx. It draws in the size
// its present parameters asked for, as older games do, while the picture and state check use the
// size of the back buffer it is given.
// Command line: see tests/samples/common/sample_options.h.
#include "d3d9_scene.h"
#include "d3d9_state.h"

namespace tarvex::samples {
namespace {

class D3D9Sample : public SampleRenderer {
  public:
    bool Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) override;
    bool Resize(size_t index, uint32_t width, uint32_t height, std::string& error) override;
    FrameResult DrawFrame(const FrameRequest& request, std::string& error) override;
    BufferSize CurrentBufferSize() const override { return size_; }
    bool ChecksState() const override { return true; }
    bool OffersEx() const override { return true; }
    void AddReportLines(SampleReport& report) const override;

  private:
    bool CreateDevice(const SampleOptions& options, HWND window, std::string& error);
    bool TakeBackBuffer(std::string& error);
    void ReleaseForReset();
    FrameResult PresentChecked(bool checkState, std::string& error);
    BufferSize Requested() const { return {parameters_.BackBufferWidth, parameters_.BackBufferHeight}; }

    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    ComPtr<IDirect3D9Ex> d3dEx_;          // --ex only
    ComPtr<IDirect3DDevice9Ex> deviceEx_; // --ex only: the same device as device_
    D3DPRESENT_PARAMETERS parameters_{};
    D3D9Scene scene_;
    ComPtr<IDirect3DStateBlock9> defaults_; // the state after creation or Reset; applied at every frame start
    D3D9State distinctive_;
    BufferSize size_;
    bool checkState_ = false;
};

// What depends on the back buffer: its size, the picture at that size, the state blocks.
bool D3D9Sample::TakeBackBuffer(std::string& error) {
    ComPtr<IDirect3DSurface9> backBuffer;
    if (!CheckD3D9(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), "GetBackBuffer",
                   error))
        return false;
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    size_ = {desc.Width, desc.Height};
    if (!CheckD3D9(device_->CreateStateBlock(D3DSBT_ALL, &defaults_), "CreateStateBlock", error) ||
        !CreateD3D9Picture(device_.Get(), size_, scene_, error) ||
        !CreateD3D9Overlays(device_.Get(), Requested(), scene_, error))
        return false;
    return !checkState_ ||
           MakeDistinctiveD3D9State(device_.Get(), scene_, backBuffer.Get(), size_, distinctive_, error);
}

// FPU_PRESERVE: the test picture is computed in double precision and must come out as in the
// other samples on 32-bit builds too.
constexpr DWORD kCreateFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;

bool D3D9Sample::CreateDevice(const SampleOptions& options, HWND window, std::string& error) {
    if (!options.ex) {
        d3d_.Attach(Direct3DCreate9(D3D_SDK_VERSION));
        if (!d3d_) {
            error = "Direct3DCreate9 failed";
            return false;
        }
        return CheckD3D9(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, kCreateFlags,
                                            &parameters_, &device_),
                         "CreateDevice", error);
    }
    // Windowed: no display mode.
    if (!CheckD3D9(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3dEx_), "Direct3DCreate9Ex", error) ||
        !CheckD3D9(d3dEx_->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, kCreateFlags,
                                          &parameters_, nullptr, &deviceEx_),
                   "CreateDeviceEx", error))
        return false;
    device_ = deviceEx_;
    return true;
}

bool D3D9Sample::Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) {
    checkState_ = options.checkState;
    RECT client{};
    GetClientRect(windows[0], &client);
    parameters_.BackBufferWidth = client.right;
    parameters_.BackBufferHeight = client.bottom;
    parameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters_.BackBufferCount = 1;
    parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters_.hDeviceWindow = windows[0];
    parameters_.Windowed = TRUE;
    parameters_.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return CreateDevice(options, windows[0], error) && CreateD3D9Scene(device_.Get(), scene_, error) &&
           TakeBackBuffer(error);
}

// Reset fails while state blocks, default-pool resources or extra references to the back buffer
// live; the device's own bindings of them count too. A 9Ex device keeps its state across ResetEx
// (unlike Reset): it goes back to the state after creation first, the next frames' defaults.
void D3D9Sample::ReleaseForReset() {
    if (deviceEx_)
        defaults_->Apply();
    distinctive_ = {};
    defaults_.Reset();
    device_->SetTexture(0, nullptr);
    device_->SetRenderTarget(1, nullptr);
    device_->SetDepthStencilSurface(nullptr);
}

bool D3D9Sample::Resize(size_t, uint32_t width, uint32_t height, std::string& error) {
    ReleaseForReset();
    parameters_.BackBufferWidth = width;
    parameters_.BackBufferHeight = height;
    const HRESULT hr = deviceEx_ ? deviceEx_->ResetEx(&parameters_, nullptr) : device_->Reset(&parameters_);
    return CheckD3D9(hr, deviceEx_ ? "ResetEx" : "Reset", error) && TakeBackBuffer(error);
}

FrameResult D3D9Sample::PresentChecked(bool checkState, std::string& error) {
    if (checkState) {
        ApplyD3D9State(device_.Get(), distinctive_);
        const std::string unbound = CompareD3D9States(distinctive_, CaptureD3D9State(device_.Get()));
        if (!unbound.empty()) {
            error = "the runtime did not keep the state as set, before any present: " + unbound;
            return FrameResult::Failed;
        }
    }
    const HRESULT hr = deviceEx_ ? deviceEx_->PresentEx(nullptr, nullptr, nullptr, nullptr, 0)
                                 : device_->Present(nullptr, nullptr, nullptr, nullptr);
    if (!CheckD3D9(hr, deviceEx_ ? "PresentEx" : "Present", error))
        return FrameResult::Failed;
    if (checkState) {
        error = CompareD3D9States(distinctive_, CaptureD3D9State(device_.Get()));
        if (!error.empty())
            return FrameResult::StateChanged;
    }
    return FrameResult::Presented;
}

FrameResult D3D9Sample::DrawFrame(const FrameRequest& request, std::string& error) {
    defaults_->Apply();
    ComPtr<IDirect3DSurface9> backBuffer;
    if (!CheckD3D9(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), "GetBackBuffer",
                   error))
        return FrameResult::Failed;
    device_->SetRenderTarget(0, backBuffer.Get());
    device_->SetRenderTarget(1, nullptr);
    device_->SetDepthStencilSurface(nullptr);
    if (!CheckD3D9(device_->BeginScene(), "BeginScene", error))
        return FrameResult::Failed;
    DrawD3D9Frame(device_.Get(), scene_, size_, Requested(), request.heavy);
    device_->EndScene();
    if (request.dump && !ReadBackD3D9Surface(device_.Get(), backBuffer.Get(), *request.dump, error))
        return FrameResult::Failed;
    backBuffer.Reset();
    return PresentChecked(request.checkState, error);
}

void D3D9Sample::AddReportLines(SampleReport& report) const {
    report.Set("swapEffect", "discard");
    report.Set("device", deviceEx_ ? "Direct3D9Ex" : "Direct3D9");
    report.Set("lastPresentParameters", std::to_string(parameters_.BackBufferWidth) + "x" +
                                            std::to_string(parameters_.BackBufferHeight));
}

} // namespace
} // namespace tarvex::samples

int main(int argc, char** argv) {
    tarvex::samples::D3D9Sample sample;
    return tarvex::samples::RunSample(argc, argv, "d3d9", sample);
}
