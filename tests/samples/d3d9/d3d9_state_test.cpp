// The Direct3D 9 state check must see every kind of change a present could make, and nothing
// when nothing changed: each case sets the distinctive state, changes one thing, and expects
// exactly that thing named.
#include "d3d9_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvex::samples {
namespace {

constexpr BufferSize kSize{64, 32};

struct Fixture {
    HWND window = nullptr;
    ComPtr<IDirect3D9> d3d;
    ComPtr<IDirect3DDevice9> device;
    D3D9Scene scene;
    ComPtr<IDirect3DSurface9> backBuffer;
    D3D9State distinctive;

    ~Fixture() {
        distinctive = {};
        scene = {};
        backBuffer.Reset();
        device.Reset();
        if (window)
            DestroyWindow(window);
    }
};

void MakeFixture(Fixture& f) {
    std::string error;
    // A hidden window: the device needs one, the screen does not.
    f.window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kSize.width, kSize.height, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(f.window, nullptr);
    f.d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(f.d3d);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kSize.width;
    parameters.BackBufferHeight = kSize.height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = f.window;
    parameters.Windowed = TRUE;
    ASSERT_HRESULT_SUCCEEDED(f.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, f.window,
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                                 &f.device));
    ASSERT_TRUE(CreateD3D9Scene(f.device.Get(), f.scene, error)) << error;
    ASSERT_TRUE(CreateD3D9Picture(f.device.Get(), kSize, f.scene, error)) << error;
    ASSERT_HRESULT_SUCCEEDED(f.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &f.backBuffer));
    ASSERT_TRUE(
        MakeDistinctiveD3D9State(f.device.Get(), f.scene, f.backBuffer.Get(), kSize, f.distinctive, error))
        << error;
}

TEST(D3D9StateCheck, ReadsBackExactlyWhatWasSet) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(MakeFixture(f));
    const D3D9State defaults = CaptureD3D9State(f.device.Get());
    ApplyD3D9State(f.device.Get(), f.distinctive);
    EXPECT_EQ(CompareD3D9States(f.distinctive, CaptureD3D9State(f.device.Get())), "");
    // The distinctive state really differs from the device's own, or the check proves nothing.
    EXPECT_NE(CompareD3D9States(f.distinctive, defaults), "");
}

TEST(D3D9StateCheck, NamesEachChange) {
    Fixture f;
    ASSERT_NO_FATAL_FAILURE(MakeFixture(f));
    const D3D9State& s = f.distinctive;
    const float one[4] = {1, 1, 1, 1};
    const int ints[4] = {9, 9, 9, 9};
    const struct {
        const char* expected;
        std::function<void(IDirect3DDevice9*)> change;
    } cases[] = {
        {"render target 1", [&](auto* d) { d->SetRenderTarget(1, nullptr); }},
        {"depth-stencil surface", [&](auto* d) { d->SetDepthStencilSurface(nullptr); }},
        {"viewport",
         [&](auto* d) {
             D3DVIEWPORT9 viewport = s.viewport;
             viewport.MinZ = 0;
             d->SetViewport(&viewport);
         }},
        {"scissor rectangle",
         [&](auto* d) {
             RECT scissor = s.scissor;
             scissor.bottom += 1;
             d->SetScissorRect(&scissor);
         }},
        {"texture 3", [&](auto* d) { d->SetTexture(3, nullptr); }},
        {"sampler 0 state 1", [&](auto* d) { d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); }},
        {"texture stage 2 state 32", [&](auto* d) { d->SetTextureStageState(2, D3DTSS_CONSTANT, 0); }},
        {"render state 57", [&](auto* d) { d->SetRenderState(D3DRS_STENCILREF, 0); }},
        {"render state 193", [&](auto* d) { d->SetRenderState(D3DRS_BLENDFACTOR, 0xFFFFFFFF); }},
        {"vertex shader", [&](auto* d) { d->SetVertexShader(nullptr); }},
        {"pixel shader", [&](auto* d) { d->SetPixelShader(nullptr); }},
        {"vertex shader constant c255", [&](auto* d) { d->SetVertexShaderConstantF(255, one, 1); }},
        {"pixel shader constant c3", [&](auto* d) { d->SetPixelShaderConstantF(3, one, 1); }},
        {"pixel shader integer constants", [&](auto* d) { d->SetPixelShaderConstantI(15, ints, 1); }},
        {"vertex shader boolean constants",
         [&](auto* d) {
             const BOOL value = FALSE;
             d->SetVertexShaderConstantB(4, &value, 1);
         }},
        {"vertex declaration",
         [&](auto* d) { d->SetVertexDeclaration(f.scene.fullScreenDeclaration.Get()); }},
        {"stream 1 offset",
         [&](auto* d) { d->SetStreamSource(1, s.streams[1].buffer.Get(), 0, s.streams[1].stride); }},
        {"stream 0 frequency", [&](auto* d) { d->SetStreamSourceFreq(0, 1); }},
        {"index buffer", [&](auto* d) { d->SetIndices(nullptr); }},
    };
    for (const auto& testCase : cases) {
        ApplyD3D9State(f.device.Get(), s);
        testCase.change(f.device.Get());
        EXPECT_EQ(CompareD3D9States(s, CaptureD3D9State(f.device.Get())), testCase.expected);
    }
}

} // namespace
} // namespace tarvex::samples
