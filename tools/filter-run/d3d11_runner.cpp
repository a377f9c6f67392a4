// Direct3D 11: the SM5 passes drawn by the D3D11 back-end's own code (filter/d3d11: its shaders,
// sampler, constant buffers, fixed states and passes, and the plain bilinear copy the benchmark
// times beside them) on textures of this runner.
#include <d3d11.h>
#include <wrl/client.h>

#include <cstring>

#include "filter/d3d11/d3d11_passes.h"
#include "filter/filter_constants.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

using Microsoft::WRL::ComPtr;

// An image the passes write (and, for the intermediate, read again).
struct Target {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> rtv;
    ComPtr<ID3D11ShaderResourceView> srv;
};

class D3D11Runner final : public FilterRunner {
public:
    ~D3D11Runner() override {
        bench_ = Frame{};
        filter::ReleaseD3D11FilterObjects(objects_);
    }
    bool Init(std::string* error);
    bool Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
             imaging::Image& output, std::string* error) override;
    bool PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      std::string* error) override;
    bool TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) override;
    bool DrawAndWait(Workload work, int count, std::string* error) override;

private:
    // The images and constants of one pair of sizes.
    struct Frame {
        ComPtr<ID3D11Texture2D> input;
        ComPtr<ID3D11ShaderResourceView> inputView;
        Target intermediate, output;
        ComPtr<ID3D11Buffer> upscaleConstants, sharpenConstants;
        ComPtr<ID3D11Buffer> copyBuffer; // holds the reference of copy.buffer
        filter::D3D11CopyConstants copy;
        uint32_t width = 0, height = 0;
    };
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    void DrawFilter(const Frame& f);
    void Draws(Workload work, int count);
    bool WaitFor(ID3D11Query* query, void* data, UINT size, std::string* error);

    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> context_;
    filter::D3D11FilterObjects objects_;
    Frame bench_;
};

bool D3D11Runner::Init(std::string* error) {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                   &device_, nullptr, &context_);
    if (FAILED(hr)) return Fail(error, "D3D11CreateDevice failed", hr);
    const filter::D3D11FilterResult made = filter::CreateD3D11FilterObjects(device_.Get(), objects_);
    if (made.failed == filter::D3D11FilterPart::Shaders) return Fail(error, "creating the shaders failed", made.result);
    if (made.failed == filter::D3D11FilterPart::Sampler) return Fail(error, "CreateSamplerState failed", made.result);
    return true;
}

bool D3D11Runner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                          std::string* error) {
    f.width = ow;
    f.height = oh;
    const D3D11_TEXTURE2D_DESC inputDesc =
        filter::D3D11PassImageDesc(DXGI_FORMAT_R8G8B8A8_UNORM, input.width, input.height, D3D11_BIND_SHADER_RESOURCE);
    const D3D11_SUBRESOURCE_DATA pixels{input.rgba.data(), input.width * 4, 0};
    HRESULT hr;
    if (FAILED(hr = device_->CreateTexture2D(&inputDesc, &pixels, &f.input)) ||
        FAILED(hr = device_->CreateShaderResourceView(f.input.Get(), nullptr, &f.inputView)))
        return Fail(error, "creating the input texture failed", hr);
    // Without sharpening no intermediate exists and the upscale pass writes the output.
    for (Target* image : {filter::SharpenPassEnabled(sharpness) ? &f.intermediate : nullptr, &f.output}) {
        if (image && FAILED(hr = filter::CreateD3D11PassImage(device_.Get(), DXGI_FORMAT_R8G8B8A8_UNORM, ow, oh,
                                                              &image->texture, &image->rtv, &image->srv)))
            return Fail(error, "creating an output-size texture failed", hr);
    }
    if (FAILED(hr = filter::CreateD3D11FilterConstants(device_.Get(), input.width, input.height, ow, oh, sharpness,
                                                       &f.upscaleConstants, &f.sharpenConstants)))
        return Fail(error, "creating the constant buffers failed", hr);
    hr = filter::CreateD3D11CopyConstants(device_.Get(), ow, oh, f.copy);
    f.copyBuffer.Attach(f.copy.buffer);
    return SUCCEEDED(hr) || Fail(error, "creating the copy's constant buffer failed", hr);
}

void D3D11Runner::DrawFilter(const Frame& f) {
    const filter::D3D11FilterFrame frame{f.inputView.Get(),
                                         f.intermediate.rtv.Get(),
                                         f.intermediate.srv.Get(),
                                         f.output.rtv.Get(),
                                         f.width,
                                         f.height,
                                         f.upscaleConstants.Get(),
                                         f.sharpenConstants.Get()};
    filter::DrawD3D11Passes(context_.Get(), objects_, frame);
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
        if (work == Workload::Filter)
            DrawFilter(bench_);
        else
            filter::DrawD3D11PlainCopy(context_.Get(), objects_, bench_.inputView.Get(), bench_.output.rtv.Get(),
                                       bench_.width, bench_.height, bench_.copy);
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
