// Direct3D 9: the SM3 passes drawn as the Direct3D 9 back-end draws them (the triangle from
// user memory with one POSITION element, point sampling with clamp addressing at s0, two
// float4 registers per pass from register 0, the fixed render states of a present).
#include <d3d9.h>
#include <wrl/client.h>

#include <cstring>

#include "filter/filter_constants.h"
#include "filter/sm3_shaders.h"
#include "tools/filter-run/bench_shaders.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

using Microsoft::WRL::ComPtr;

const float kTriangle[3][4] = {{-1.0f, 1.0f, 0.0f, 1.0f}, {3.0f, 1.0f, 0.0f, 1.0f}, {-1.0f, -3.0f, 0.0f, 1.0f}};

class D3D9Runner final : public FilterRunner {
public:
    ~D3D9Runner() override {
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
        bool sharpenPass = false;
    };
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    void SetFixedState();
    bool DrawFilter(const Frame& f, std::string* error);
    bool Draws(Workload work, int count, std::string* error);
    bool WaitFor(IDirect3DQuery9* query, void* data, DWORD size, std::string* error);
    bool Pass(IDirect3DSurface9* target, IDirect3DTexture9* source, IDirect3DPixelShader9* shader,
              const filter::D3D9FilterRegisters& registers, std::string* error);

    HWND window_ = nullptr;
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    ComPtr<IDirect3DVertexShader9> vertexShader_;
    ComPtr<IDirect3DPixelShader9> upscale_, sharpen_, copy_;
    ComPtr<IDirect3DVertexDeclaration9> declaration_;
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
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    if (FAILED(hr = device_->CreateVertexShader(static_cast<const DWORD*>(filter::kSm3FullscreenVertex.data), &vertexShader_)) ||
        FAILED(hr = device_->CreatePixelShader(static_cast<const DWORD*>(filter::kSm3Upscale.data), &upscale_)) ||
        FAILED(hr = device_->CreatePixelShader(static_cast<const DWORD*>(filter::kSm3Sharpen.data), &sharpen_)) ||
        FAILED(hr = device_->CreatePixelShader(static_cast<const DWORD*>(kSm3BilinearCopy.data), &copy_)) ||
        FAILED(hr = device_->CreateVertexDeclaration(elements, &declaration_))) {
        return Fail(error, "creating the shaders failed", hr);
    }
    return true;
}

bool D3D9Runner::Pass(IDirect3DSurface9* target, IDirect3DTexture9* source, IDirect3DPixelShader9* shader,
                      const filter::D3D9FilterRegisters& registers, std::string* error) {
    HRESULT hr;
    if (FAILED(hr = device_->SetRenderTarget(0, target))) return Fail(error, "SetRenderTarget failed", hr);
    device_->SetTexture(0, source);
    device_->SetPixelShader(shader);
    device_->SetPixelShaderConstantF(0, &registers.c0[0], 2);
    if (FAILED(hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(kTriangle[0])))) {
        return Fail(error, "DrawPrimitiveUP failed", hr);
    }
    return true;
}

bool D3D9Runner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                         std::string* error) {
    f.sharpenPass = filter::SharpenPassEnabled(sharpness);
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
        (f.sharpenPass && FAILED(hr = device_->CreateTexture(ow, oh, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &f.intermediate, nullptr)))) {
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

void D3D9Runner::SetFixedState() {
    static const D3DRENDERSTATETYPE kOff[] = {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
                                              D3DRS_ALPHABLENDENABLE, D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_STENCILENABLE,
                                              D3DRS_TWOSIDEDSTENCILMODE, D3DRS_SCISSORTESTENABLE, D3DRS_SRGBWRITEENABLE,
                                              D3DRS_CLIPPLANEENABLE, D3DRS_FOGENABLE, D3DRS_POINTSPRITEENABLE,
                                              D3DRS_ANTIALIASEDLINEENABLE};
    for (D3DRENDERSTATETYPE state : kOff) device_->SetRenderState(state, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF);
    device_->SetRenderState(D3DRS_CLIPPING, TRUE);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    device_->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, 0);
    device_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, FALSE);
    device_->SetVertexDeclaration(declaration_.Get());
    device_->SetVertexShader(vertexShader_.Get());
    device_->SetDepthStencilSurface(nullptr);
}

bool D3D9Runner::DrawFilter(const Frame& f, std::string* error) {
    bool ok = Pass(f.sharpenPass ? f.intermediateSurface.Get() : f.targetSurface.Get(), f.source.Get(), upscale_.Get(),
                   f.upscale, error);
    if (ok && f.sharpenPass) ok = Pass(f.targetSurface.Get(), f.intermediate.Get(), sharpen_.Get(), f.sharpen, error);
    device_->SetTexture(0, nullptr);
    return ok;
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
    SetFixedState();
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
    SetFixedState();
    HRESULT hr = device_->BeginScene();
    if (FAILED(hr)) return Fail(error, "BeginScene failed", hr);
    bool ok = true;
    for (int i = 0; ok && i < count; ++i) {
        if (work == Workload::Filter) {
            ok = DrawFilter(bench_, error);
        } else {
            device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            ok = Pass(bench_.targetSurface.Get(), bench_.source.Get(), copy_.Get(), bench_.copy, error);
            device_->SetTexture(0, nullptr);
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
