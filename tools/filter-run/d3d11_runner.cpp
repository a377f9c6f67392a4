// Direct3D 11: the SM5 passes drawn as the D3D11 back-end draws them (one triangle from
// SV_VertexID, no input layout, the default rasteriser state, a linear clamp sampler at s0,
// 64-byte immutable constant buffers at b0).
#include <d3d11.h>
#include <wrl/client.h>

#include <cfloat>
#include <cstring>

#include "filter/filter_constants.h"
#include "filter/sm5_shaders.h"
#include "tools/filter-run/bench_shaders.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

using Microsoft::WRL::ComPtr;

struct Target {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> rtv;
    ComPtr<ID3D11ShaderResourceView> srv;
};

class D3D11Runner final : public FilterRunner {
public:
    bool Init(std::string* error);
    bool Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
             imaging::Image& output, std::string* error) override;
    bool PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      std::string* error) override;
    bool TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) override;
    bool DrawAndWait(Workload work, int count, std::string* error) override;

private:
    struct Frame {
        Target input, intermediate, output;
        ComPtr<ID3D11Buffer> upscaleConstants, sharpenConstants, copyConstants;
        bool sharpen = false;
        uint32_t width = 0, height = 0;
    };
    bool MakeTexture(uint32_t w, uint32_t h, const imaging::Image* data, bool renderTarget, Target& t,
                     std::string* error);
    bool MakeConstants(const void* data, ComPtr<ID3D11Buffer>& buffer, std::string* error);
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    void DrawFilter(const Frame& f);
    void DrawCopy(const Frame& f);
    void Draws(Workload work, int count);
    bool WaitFor(ID3D11Query* query, void* data, UINT size, std::string* error);
    void Pass(ID3D11RenderTargetView* target, ID3D11ShaderResourceView* source, ID3D11PixelShader* shader,
              ID3D11Buffer* constants, uint32_t w, uint32_t h);

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    ComPtr<ID3D11VertexShader> vertexShader_;
    ComPtr<ID3D11PixelShader> upscaleShader_, sharpenShader_, copyShader_;
    ComPtr<ID3D11SamplerState> linearClamp_;
    Frame bench_;
};

bool D3D11Runner::Init(std::string* error) {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                   &device_, nullptr, &context_);
    if (FAILED(hr)) return Fail(error, "D3D11CreateDevice failed", hr);
    if (FAILED(hr = device_->CreateVertexShader(filter::kSm5FullscreenVertex.data, filter::kSm5FullscreenVertex.size,
                                                nullptr, &vertexShader_)) ||
        FAILED(hr = device_->CreatePixelShader(filter::kSm5Upscale.data, filter::kSm5Upscale.size, nullptr,
                                               &upscaleShader_)) ||
        FAILED(hr = device_->CreatePixelShader(filter::kSm5Sharpen.data, filter::kSm5Sharpen.size, nullptr,
                                               &sharpenShader_)) ||
        FAILED(hr = device_->CreatePixelShader(kSm5BilinearCopy.data, kSm5BilinearCopy.size, nullptr, &copyShader_))) {
        return Fail(error, "creating the shaders failed", hr);
    }
    D3D11_SAMPLER_DESC s{};
    s.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    s.AddressU = s.AddressV = s.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    s.ComparisonFunc = D3D11_COMPARISON_NEVER;
    s.MaxLOD = FLT_MAX;
    if (FAILED(hr = device_->CreateSamplerState(&s, &linearClamp_))) return Fail(error, "CreateSamplerState failed", hr);
    return true;
}

bool D3D11Runner::MakeTexture(uint32_t w, uint32_t h, const imaging::Image* data, bool renderTarget, Target& t,
                              std::string* error) {
    D3D11_TEXTURE2D_DESC d{};
    d.Width = w;
    d.Height = h;
    d.MipLevels = 1;
    d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.Usage = D3D11_USAGE_DEFAULT;
    d.BindFlags = D3D11_BIND_SHADER_RESOURCE | (renderTarget ? D3D11_BIND_RENDER_TARGET : 0);
    D3D11_SUBRESOURCE_DATA init{};
    if (data) {
        init.pSysMem = data->rgba.data();
        init.SysMemPitch = w * 4;
    }
    HRESULT hr = device_->CreateTexture2D(&d, data ? &init : nullptr, &t.texture);
    if (FAILED(hr)) return Fail(error, "CreateTexture2D failed", hr);
    if (FAILED(hr = device_->CreateShaderResourceView(t.texture.Get(), nullptr, &t.srv))) {
        return Fail(error, "CreateShaderResourceView failed", hr);
    }
    if (renderTarget && FAILED(hr = device_->CreateRenderTargetView(t.texture.Get(), nullptr, &t.rtv))) {
        return Fail(error, "CreateRenderTargetView failed", hr);
    }
    return true;
}

bool D3D11Runner::MakeConstants(const void* data, ComPtr<ID3D11Buffer>& buffer, std::string* error) {
    D3D11_BUFFER_DESC d{};
    d.ByteWidth = 64;
    d.Usage = D3D11_USAGE_IMMUTABLE;
    d.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA init{};
    init.pSysMem = data;
    HRESULT hr = device_->CreateBuffer(&d, &init, &buffer);
    return SUCCEEDED(hr) || Fail(error, "CreateBuffer failed", hr);
}

bool D3D11Runner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                          std::string* error) {
    f.width = ow;
    f.height = oh;
    f.sharpen = filter::SharpenPassEnabled(sharpness);
    const filter::UpscaleConstants up = filter::MakeUpscaleConstants(input.width, input.height, ow, oh);
    const filter::SharpenConstants sharp = filter::MakeSharpenConstants(sharpness, ow, oh);
    const float copy[16] = {1.0f / ow, 1.0f / oh};
    return MakeTexture(input.width, input.height, &input, false, f.input, error) &&
           (!f.sharpen || MakeTexture(ow, oh, nullptr, true, f.intermediate, error)) &&
           MakeTexture(ow, oh, nullptr, true, f.output, error) && MakeConstants(&up, f.upscaleConstants, error) &&
           MakeConstants(&sharp, f.sharpenConstants, error) && MakeConstants(copy, f.copyConstants, error);
}

void D3D11Runner::Pass(ID3D11RenderTargetView* target, ID3D11ShaderResourceView* source, ID3D11PixelShader* shader,
                       ID3D11Buffer* constants, uint32_t w, uint32_t h) {
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), 0.0f, 1.0f};
    context_->RSSetViewports(1, &viewport);
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context_->IASetInputLayout(nullptr);
    context_->VSSetShader(vertexShader_.Get(), nullptr, 0);
    context_->RSSetState(nullptr);
    context_->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context_->OMSetDepthStencilState(nullptr, 0);
    context_->PSSetSamplers(0, 1, linearClamp_.GetAddressOf());
    context_->OMSetRenderTargets(1, &target, nullptr);
    context_->PSSetShaderResources(0, 1, &source);
    context_->PSSetShader(shader, nullptr, 0);
    context_->PSSetConstantBuffers(0, 1, &constants);
    context_->Draw(3, 0);
    // Unbind the source so that it can be a render target in the next pass.
    ID3D11ShaderResourceView* none = nullptr;
    context_->PSSetShaderResources(0, 1, &none);
}

void D3D11Runner::DrawFilter(const Frame& f) {
    if (f.sharpen) {
        Pass(f.intermediate.rtv.Get(), f.input.srv.Get(), upscaleShader_.Get(), f.upscaleConstants.Get(), f.width,
             f.height);
        Pass(f.output.rtv.Get(), f.intermediate.srv.Get(), sharpenShader_.Get(), f.sharpenConstants.Get(), f.width,
             f.height);
    } else {
        Pass(f.output.rtv.Get(), f.input.srv.Get(), upscaleShader_.Get(), f.upscaleConstants.Get(), f.width, f.height);
    }
}

void D3D11Runner::DrawCopy(const Frame& f) {
    Pass(f.output.rtv.Get(), f.input.srv.Get(), copyShader_.Get(), f.copyConstants.Get(), f.width, f.height);
}

bool D3D11Runner::Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      imaging::Image& output, std::string* error) {
    Frame f;
    if (!Prepare(input, outputWidth, outputHeight, sharpness, f, error)) return false;
    DrawFilter(f);

    D3D11_TEXTURE2D_DESC d{};
    f.output.texture->GetDesc(&d);
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    HRESULT hr = device_->CreateTexture2D(&d, nullptr, &staging);
    if (FAILED(hr)) return Fail(error, "creating the read-back texture failed", hr);
    context_->CopyResource(staging.Get(), f.output.texture.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(hr = context_->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return Fail(error, "Map failed", hr);
    output = imaging::MakeImage(outputWidth, outputHeight);
    for (uint32_t y = 0; y < outputHeight; ++y) {
        std::memcpy(output.Pixel(0, y), static_cast<const uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch,
                    size_t{outputWidth} * 4);
    }
    context_->Unmap(staging.Get(), 0);
    return true;
}

bool D3D11Runner::PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                               float sharpness, std::string* error) {
    bench_ = Frame{};
    return Prepare(input, outputWidth, outputHeight, sharpness, bench_, error);
}

void D3D11Runner::Draws(Workload work, int count) {
    for (int i = 0; i < count; ++i) {
        if (work == Workload::Filter) DrawFilter(bench_);
        else DrawCopy(bench_);
    }
}

// Flushes and polls until the query's result is there.
bool D3D11Runner::WaitFor(ID3D11Query* query, void* data, UINT size, std::string* error) {
    HRESULT hr;
    while ((hr = context_->GetData(query, data, size, 0)) == S_FALSE) Sleep(0);
    return SUCCEEDED(hr) || Fail(error, "GetData of a query failed", hr);
}

bool D3D11Runner::TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) {
    const D3D11_QUERY_DESC disjointDesc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    const D3D11_QUERY_DESC stampDesc = {D3D11_QUERY_TIMESTAMP, 0};
    ComPtr<ID3D11Query> disjoint, start, end;
    HRESULT hr;
    if (FAILED(hr = device_->CreateQuery(&disjointDesc, &disjoint)) ||
        FAILED(hr = device_->CreateQuery(&stampDesc, &start)) || FAILED(hr = device_->CreateQuery(&stampDesc, &end))) {
        return Fail(error, "creating timestamp queries failed", hr);
    }
    context_->Begin(disjoint.Get());
    context_->End(start.Get());
    Draws(work, count);
    context_->End(end.Get());
    context_->End(disjoint.Get());
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT dj{};
    UINT64 t0 = 0, t1 = 0;
    if (!WaitFor(disjoint.Get(), &dj, sizeof(dj), error) || !WaitFor(start.Get(), &t0, sizeof(t0), error) ||
        !WaitFor(end.Get(), &t1, sizeof(t1), error)) {
        return false;
    }
    if (dj.Disjoint || dj.Frequency == 0) return Fail(error, "the timestamps were disjoint");
    gpuMs = static_cast<double>(t1 - t0) * 1000.0 / static_cast<double>(dj.Frequency);
    return true;
}

bool D3D11Runner::DrawAndWait(Workload work, int count, std::string* error) {
    const D3D11_QUERY_DESC eventDesc = {D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> done;
    const HRESULT hr = device_->CreateQuery(&eventDesc, &done);
    if (FAILED(hr)) return Fail(error, "creating an event query failed", hr);
    Draws(work, count);
    context_->End(done.Get());
    context_->Flush();
    BOOL finished = FALSE;
    return WaitFor(done.Get(), &finished, sizeof(finished), error);
}

} // namespace

std::unique_ptr<FilterRunner> CreateD3D11Runner(std::string* error) {
    auto runner = std::make_unique<D3D11Runner>();
    if (!runner->Init(error)) return nullptr;
    return runner;
}

} // namespace tarvex::filterrun
