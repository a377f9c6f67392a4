// The Direct3D 11 state check must see every kind of change a present could make, and nothing
// when nothing changed: each case binds the distinctive state, changes one thing, and expects
// exactly that thing named.
#include "d3d11_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvex::samples {
namespace {

struct Fixture {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    D3D11Shaders shaders;
    D3D11Picture picture;
    ComPtr<ID3D11Texture2D> target;
    ComPtr<ID3D11RenderTargetView> targetView;
    D3D11State distinctive;
};

constexpr BufferSize kSize{64, 32};

void MakeFixture(Fixture& f) {
    std::string error;
    ASSERT_HRESULT_SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, &f.device, nullptr, &f.context));
    ASSERT_TRUE(CreateD3D11Shaders(f.device.Get(), {0}, f.shaders, error)) << error;
    ASSERT_TRUE(CreateD3D11Picture(f.device.Get(), kSize, f.picture, error)) << error;
    D3D11_TEXTURE2D_DESC desc{kSize.width, kSize.height, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                              D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ASSERT_HRESULT_SUCCEEDED(f.device->CreateTexture2D(&desc, nullptr, &f.target));
    ASSERT_HRESULT_SUCCEEDED(f.device->CreateRenderTargetView(f.target.Get(), nullptr, &f.targetView));
    ASSERT_TRUE(MakeDistinctiveD3D11State(f.device.Get(), f.shaders, f.picture, f.targetView.Get(), kSize,
                                          f.distinctive, error))
        << error;
}

TEST(D3D11StateCheck, ReadsBackExactlyWhatWasBound) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(MakeFixture(f));
    ApplyD3D11State(f.context.Get(), f.distinctive);
    EXPECT_EQ(CompareD3D11States(f.distinctive, CaptureD3D11State(f.context.Get())), "");
    // The distinctive state really differs from a cleared pipeline, or the check proves nothing.
    f.context->ClearState();
    EXPECT_NE(CompareD3D11States(f.distinctive, CaptureD3D11State(f.context.Get())), "");
}

TEST(D3D11StateCheck, NamesEachChange) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(MakeFixture(f));
    const D3D11State& s = f.distinctive;
    ID3D11Buffer* noBuffer = nullptr;
    ID3D11ShaderResourceView* noView = nullptr;
    ID3D11SamplerState* noSampler = nullptr;
    ID3D11UnorderedAccessView* noUav = nullptr;
    const struct {
        const char* expected;
        std::function<void(ID3D11DeviceContext*)> change;
    } cases[] = {
        {"VS shader", [&](auto* c) { c->VSSetShader(nullptr, nullptr, 0); }},
        {"PS constant buffer 5", [&](auto* c) { c->PSSetConstantBuffers(5, 1, &noBuffer); }},
        {"GS sampler 4", [&](auto* c) { c->GSSetSamplers(4, 1, &noSampler); }},
        {"HS shader resource 5", [&](auto* c) { c->HSSetShaderResources(5, 1, &noView); }},
        {"CS unordered access view 2", [&](auto* c) { c->CSSetUnorderedAccessViews(2, 1, &noUav, nullptr); }},
        {"input layout", [&](auto* c) { c->IASetInputLayout(nullptr); }},
        {"topology", [&](auto* c) { c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST); }},
        {"vertex offset 2", [&](auto* c) {
             ID3D11Buffer* buffer = s.vertexBuffers[2].Get();
             const UINT stride = s.strides[2], offset = 8;
             c->IASetVertexBuffers(2, 1, &buffer, &stride, &offset);
         }},
        {"index offset", [&](auto* c) { c->IASetIndexBuffer(s.indexBuffer.Get(), s.indexFormat, 0); }},
        {"rasterizer state", [&](auto* c) { c->RSSetState(nullptr); }},
        {"viewport count, viewport 2", [&](auto* c) { c->RSSetViewports(2, s.viewports); }},
        {"viewport 2", [&](auto* c) {
             D3D11_VIEWPORT viewports[3] = {s.viewports[0], s.viewports[1], s.viewports[2]};
             viewports[2].MaxDepth = 0.5f;
             c->RSSetViewports(3, viewports);
         }},
        {"scissor 1", [&](auto* c) {
             D3D11_RECT scissors[2] = {s.scissors[0], s.scissors[1]};
             scissors[1].right -= 1;
             c->RSSetScissorRects(2, scissors);
         }},
        {"render target 1", [&](auto* c) {
             ID3D11RenderTargetView* views[1] = {s.targets[0].Get()};
             c->OMSetRenderTargets(1, views, s.depthStencil.Get());
         }},
        {"blend factor", [&](auto* c) {
             const float factor[4] = {1, 1, 1, 1};
             c->OMSetBlendState(s.blend.Get(), factor, s.sampleMask);
         }},
        {"sample mask", [&](auto* c) { c->OMSetBlendState(s.blend.Get(), s.blendFactor, ~0u); }},
        {"stencil reference", [&](auto* c) { c->OMSetDepthStencilState(s.depthState.Get(), 1); }},
        {"stream-output target 0", [&](auto* c) { c->SOSetTargets(0, nullptr, nullptr); }},
        {"predicate", [&](auto* c) { c->SetPredication(nullptr, FALSE); }},
    };
    for (const auto& testCase : cases) {
        ApplyD3D11State(f.context.Get(), s);
        testCase.change(f.context.Get());
        EXPECT_EQ(CompareD3D11States(s, CaptureD3D11State(f.context.Get())), testCase.expected);
    }
}

} // namespace
} // namespace tarvex::samples
