// Direct3D 9: the SM3 passes drawn by the d3d9 proxy's own code (filter/d3d9: its shaders,
// declaration, fixed states, triangle and passes) on textures of this runner.
#include <d3d9.h>
#include <wrl/client.h>

#include <cstring>

#include "filter/d3d9/d3d9_passes.h"
#include "filter/filter_constants.h"
#include "tools/filter-run/bench_shaders.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

using Microsoft::WRL::ComPtr;

class D3D9Runner final : public FilterRunner {
public:
    ~D3D9Runner() override {
        filter::ReleaseD3D9FilterObjects(objects_);
        copy_.Reset();
        device_.Reset();
        d3d_.Reset();
        if (window_) DestroyWindow(window_);
    }
    bool Init(std::string* error);
    bool Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
             imaging::Image& output, std::string* error) override;
    bool PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      std::string* error) override;
    bool TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) override;
    bool DrawAndWait(Workload work, int count, std::string* error) override;

private:
    // The textures and registers of one pair of sizes.
    struct Frame {
        ComPtr<IDirect3DTexture9> source, intermediate, target;
        ComPtr<IDirect3DSurface9> intermediateSurface, targetSurface;
        filter::D3D9FilterRegisters upscale{}, sharpen{}, copy{};
    };
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    bool DrawFilter(const Frame& f, std::string* error);
    bool Draws(Workload work, int count, std::string* error);
    bool WaitFor(IDirect3DQuery9* query, void* data, DWORD size, std::string* error);

    HWND window_ = nullptr;
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    filter::D3D9FilterObjects objects_;
    ComPtr<IDirect3DPixelShader9> copy_; // the benchmark's bilinear copy
    Frame bench_;
};

bool D3D9Runner::Init(std::string* error) {
    // Direct3D 9 needs a window for its device even when every target is a texture.
    window_ = CreateWindowExW(0, L"STATIC", L"filter-run", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
    if (!window_) return Fail(error, "CreateWindowExW failed", static_cast<long>(GetLastError()));
    d3d_.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!d3d_) return Fail(error, "Direct3DCreate9 failed");
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.hDeviceWindow = window_;
    HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp, &device_);
    if (FAILED(hr)) return Fail(error, "IDirect3D9::CreateDevice failed", hr);
    if (FAILED(hr = filter::CreateD3D9FilterObjects(device_.Get(), objects_)))
        return Fail(error, "creating the filter's shaders and declaration failed", hr);
    if (FAILED(hr = device_->CreatePixelShader(static_cast<const DWORD*>(kSm3BilinearCopy.data), &copy_)))
        return Fail(error, "creating the bilinear copy shader failed", hr);
    return true;
}

bool D3D9Runner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                         std::string* error) {
    const bool sharpenPass = filter::SharpenPassEnabled(sharpness);
    f.upscale = filter::MakeUpscaleRegisters(input.width, input.height, ow, oh);
    f.sharpen = filter::MakeSharpenRegisters(sharpness, ow, oh);
    f.copy = {};
    f.copy.c1[0] = 1.0f / static_cast<float>(ow);
    f.copy.c1[1] = 1.0f / static_cast<float>(oh);
    ComPtr<IDirect3DTexture9> staging;
    HRESULT hr;
    // D3DFMT_A8R8G8B8 stores B, G, R, A in memory; the filter treats channels alike, so only
    // the upload and read-back swap red and blue.
    if (FAILED(hr = device_->CreateTexture(input.width, input.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr)) ||
        FAILED(hr = device_->CreateTexture(input.width, input.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &f.source, nullptr)) ||
        FAILED(hr = device_->CreateTexture(ow, oh, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &f.target, nullptr)) ||
        (sharpenPass && FAILED(hr = device_->CreateTexture(ow, oh, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &f.intermediate, nullptr)))) {
        return Fail(error, "creating the textures failed", hr);
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(hr = staging->LockRect(0, &locked, nullptr, 0))) return Fail(error, "LockRect failed", hr);
    for (uint32_t y = 0; y < input.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch;
        for (uint32_t x = 0; x < input.width; ++x) {
            const uint8_t* p = input.Pixel(x, y);
            row[x * 4 + 0] = p[2];
            row[x * 4 + 1] = p[1];
            row[x * 4 + 2] = p[0];
            row[x * 4 + 3] = p[3];
        }
    }
    staging->UnlockRect(0);
    if (FAILED(hr = device_->UpdateTexture(staging.Get(), f.source.Get()))) return Fail(error, "UpdateTexture failed", hr);
    f.target->GetSurfaceLevel(0, &f.targetSurface);
    if (f.intermediate) f.intermediate->GetSurfaceLevel(0, &f.intermediateSurface);
    return true;
}

bool D3D9Runner::DrawFilter(const Frame& f, std::string* error) {
    const filter::D3D9FilterFrame frame{f.source.Get(), f.intermediate.Get(), f.intermediateSurface.Get(),
                                        f.targetSurface.Get(), f.upscale, f.sharpen};
    const HRESULT hr = filter::DrawD3D9Passes(device_.Get(), objects_, frame);
    return SUCCEEDED(hr) || Fail(error, "drawing the passes failed", hr);
}

bool D3D9Runner::Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                     imaging::Image& output, std::string* error) {
    Frame f;
    ComPtr<IDirect3DSurface9> readback;
    HRESULT hr;
    if (!Prepare(input, outputWidth, outputHeight, sharpness, f, error)) return false;
    if (FAILED(hr = device_->CreateOffscreenPlainSurface(outputWidth, outputHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readback, nullptr))) {
        return Fail(error, "creating the read-back surface failed", hr);
    }
    if (FAILED(hr = device_->BeginScene())) return Fail(error, "BeginScene failed", hr);
    const bool ok = DrawFilter(f, error);
    device_->EndScene();
    if (!ok) return false;

    if (FAILED(hr = device_->GetRenderTargetData(f.targetSurface.Get(), readback.Get()))) {
        return Fail(error, "GetRenderTargetData failed", hr);
    }
    D3DLOCKED_RECT locked{};
    if (FAILED(hr = readback->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return Fail(error, "LockRect failed", hr);
    output = imaging::MakeImage(outputWidth, outputHeight);
    for (uint32_t y = 0; y < outputHeight; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch;
        for (uint32_t x = 0; x < outputWidth; ++x) {
            uint8_t* p = output.Pixel(x, y);
            p[0] = row[x * 4 + 2];
            p[1] = row[x * 4 + 1];
            p[2] = row[x * 4 + 0];
            p[3] = row[x * 4 + 3];
        }
    }
    readback->UnlockRect();
    return true;
}

bool D3D9Runner::PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                              float sharpness, std::string* error) {
    bench_ = Frame{};
    return Prepare(input, outputWidth, outputHeight, sharpness, bench_, error);
}

bool D3D9Runner::Draws(Workload work, int count, std::string* error) {
    HRESULT hr = device_->BeginScene();
    if (FAILED(hr)) return Fail(error, "BeginScene failed", hr);
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        if (work == Workload::Filter) {
            ok = DrawFilter(bench_, error);
        } else {
            // The passes' states with linear filtering instead of point sampling.
            filter::SetD3D9PassStates(device_.Get(), objects_);
            device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            hr = filter::DrawD3D9FullscreenPass(device_.Get(), bench_.targetSurface.Get(), bench_.source.Get(),
                                                copy_.Get(), bench_.copy);
            device_->SetTexture(0, nullptr);
            ok = SUCCEEDED(hr) || Fail(error, "drawing the bilinear copy failed", hr);
        }
    }
    device_->EndScene();
    return ok;
}

// Flushes and polls until the query's result is there.
bool D3D9Runner::WaitFor(IDirect3DQuery9* query, void* data, DWORD size, std::string* error) {
    HRESULT hr;
    while ((hr = query->GetData(data, size, D3DGETDATA_FLUSH)) == S_FALSE) Sleep(0);
    return SUCCEEDED(hr) || Fail(error, "GetData of a query failed", hr);
}

bool D3D9Runner::TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) {
    ComPtr<IDirect3DQuery9> disjoint, frequency, start, end;
    HRESULT hr;
    if (FAILED(hr = device_->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &disjoint)) ||
        FAILED(hr = device_->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &frequency)) ||
        FAILED(hr = device_->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &start)) ||
        FAILED(hr = device_->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &end))) {
        return Fail(error, "creating timestamp queries failed (the runtime may have none)", hr);
    }
    disjoint->Issue(D3DISSUE_BEGIN);
    frequency->Issue(D3DISSUE_END);
    start->Issue(D3DISSUE_END);
    const bool drawn = Draws(work, count, error);
    end->Issue(D3DISSUE_END);
    disjoint->Issue(D3DISSUE_END);
    BOOL wasDisjoint = FALSE;
    UINT64 ticks = 0, t0 = 0, t1 = 0;
    if (!drawn || !WaitFor(disjoint.Get(), &wasDisjoint, sizeof(wasDisjoint), error) ||
        !WaitFor(frequency.Get(), &ticks, sizeof(ticks), error) || !WaitFor(start.Get(), &t0, sizeof(t0), error) ||
        !WaitFor(end.Get(), &t1, sizeof(t1), error)) {
        return false;
    }
    if (wasDisjoint || ticks == 0) return Fail(error, "the timestamps were disjoint");
    gpuMs = static_cast<double>(t1 - t0) * 1000.0 / static_cast<double>(ticks);
    return true;
}

bool D3D9Runner::DrawAndWait(Workload work, int count, std::string* error) {
    ComPtr<IDirect3DQuery9> done;
    const HRESULT hr = device_->CreateQuery(D3DQUERYTYPE_EVENT, &done);
    if (FAILED(hr)) return Fail(error, "creating an event query failed", hr);
    if (!Draws(work, count, error)) return false;
    done->Issue(D3DISSUE_END);
    BOOL finished = FALSE;
    return WaitFor(done.Get(), &finished, sizeof(finished), error);
}

} // namespace

std::unique_ptr<FilterRunner> CreateD3D9Runner(std::string* error) {
    auto runner = std::make_unique<D3D9Runner>();
    if (!runner->Init(error)) return nullptr;
    return runner;
}

} // namespace tarvex::filterrun
