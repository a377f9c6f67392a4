// The proxy's own work failing: resource set-up (events 619-622) and the upscale at present
// (604-606). The game's calls still succeed, the frame is presented, and the game's render target,
// viewport and scissor are exactly as before.
#include "d3d9_fixture.h"

#include "proxy-d3d9/d3d9_event_codes.h"
#include "proxy-d3d9/d3d9_slots.h"
#include "runtime/runtime_settings.h"
#include "tests/filter/image_compare.h"
#include "tests/filter/test_images.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvex;
using namespace tarvex::d3d9;
using namespace tarvex::d3d9::test;

namespace {

using Words = std::vector<uint32_t>;

// The methods the tests make fail, by their slots in the device's (or a surface's) method table.
enum Method {
    kCreateTexture,
    kCreateRenderTarget,
    kCreateStateBlock,
    kEndStateBlock,
    kBeginScene,
    kCreatePixelShader,
    kSurfaceGetDesc,
    kCapture,
    kMethods
};
constexpr uint32_t kDeviceEndStateBlock = 61;
constexpr uint32_t kSlots[kMethods] = {slots::kDeviceCreateTexture,     slots::kDeviceCreateRenderTarget,
                                       slots::kDeviceCreateStateBlock,  kDeviceEndStateBlock,
                                       slots::kDeviceBeginScene,        slots::kDeviceCreatePixelShader,
                                       slots::kSurfaceGetDesc,          slots::kStateBlockCapture};
constexpr HRESULT kInjected = E_OUTOFMEMORY;

// Calls left before a method starts failing (0 = never), how many calls fail from there, and the
// method each wrapper passes on to.
int failIn[kMethods];
int failTimes[kMethods];
void* next[kMethods];

bool ShouldFail(Method method) {
    if (failIn[method] == 0 || --failIn[method] > 0)
        return false;
    if (--failTimes[method] > 0)
        failIn[method] = 1;
    return true;
}

void Disarm() {
    for (int i = 0; i < kMethods; ++i)
        failIn[i] = failTimes[i] = 0;
}

void Arm(Method method, int call, int times = 1) {
    Disarm();
    failIn[method] = call;
    failTimes[method] = times;
}

template <Method method, typename Self, typename... Args>
HRESULT STDMETHODCALLTYPE Failing(Self* self, Args... args) {
    if (ShouldFail(method))
        return kInjected;
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(Self*, Args...)>(next[method])(self, args...);
}

// A back buffer that seems to have changed size behind the proxy's back.
HRESULT STDMETHODCALLTYPE GrowingDesc(IDirect3DSurface9* self, D3DSURFACE_DESC* desc) {
    const HRESULT hr = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDirect3DSurface9*, D3DSURFACE_DESC*)>(
        next[kSurfaceGetDesc])(self, desc);
    if (SUCCEEDED(hr) && ShouldFail(kSurfaceGetDesc))
        desc->Width += 2;
    return hr;
}

void Wrap(void** table, Method method, void* wrapper) {
    const uint32_t slot = kSlots[method];
    if (table[slot] == wrapper)
        return;
    DWORD old;
    VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &old);
    next[method] = table[slot];
    table[slot] = wrapper;
    VirtualProtect(&table[slot], sizeof(void*), old, &old);
}

// Installed once for the device and surface classes; the wrappers pass every call on unless armed.
void WrapMethods() {
    static bool done = false;
    if (done)
        return;
    done = true;
    Disarm();
    D3D9Game probe({1000, 350}); // never set up: its calls are the runtime's own
    ASSERT_HRESULT_SUCCEEDED(probe.created);
    void** device = *reinterpret_cast<void***>(probe.device);
    Wrap(device, kCreateTexture,
         reinterpret_cast<void*>(&Failing<kCreateTexture, IDirect3DDevice9, UINT, UINT, UINT, DWORD,
                                          D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*>));
    Wrap(device, kCreateRenderTarget,
         reinterpret_cast<void*>(&Failing<kCreateRenderTarget, IDirect3DDevice9, UINT, UINT, D3DFORMAT,
                                          D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*>));
    Wrap(device, kCreateStateBlock,
         reinterpret_cast<void*>(
             &Failing<kCreateStateBlock, IDirect3DDevice9, D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**>));
    Wrap(device, kEndStateBlock,
         reinterpret_cast<void*>(&Failing<kEndStateBlock, IDirect3DDevice9, IDirect3DStateBlock9**>));
    Wrap(device, kBeginScene, reinterpret_cast<void*>(&Failing<kBeginScene, IDirect3DDevice9>));
    Wrap(device, kCreatePixelShader,
         reinterpret_cast<void*>(
             &Failing<kCreatePixelShader, IDirect3DDevice9, const DWORD*, IDirect3DPixelShader9**>));
    IDirect3DSurface9* surface = nullptr;
    ASSERT_HRESULT_SUCCEEDED(probe.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface));
    Wrap(*reinterpret_cast<void***>(surface), kSurfaceGetDesc, reinterpret_cast<void*>(&GrowingDesc));
    surface->Release();
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_HRESULT_SUCCEEDED(probe.device->CreateStateBlock(D3DSBT_ALL, &block));
    Wrap(*reinterpret_cast<void***>(block), kCapture,
         reinterpret_cast<void*>(&Failing<kCapture, IDirect3DStateBlock9>));
    block->Release();
}

struct GameState {
    IDirect3DSurface9* target = nullptr;
    D3DVIEWPORT9 viewport{}, realViewport{};
    RECT scissor{}, realScissor{};
};

GameState Capture(IDirect3DDevice9* device) {
    GameState s;
    device->GetRenderTarget(0, &s.target);
    device->GetViewport(&s.viewport);
    device->GetScissorRect(&s.scissor);
    s.realViewport = RealViewport(device);
    s.realScissor = RealScissor(device);
    return s;
}

void ExpectSameState(const GameState& before, const GameState& after) {
    EXPECT_EQ(after.target, before.target);
    EXPECT_EQ(std::memcmp(&after.viewport, &before.viewport, sizeof(D3DVIEWPORT9)), 0);
    EXPECT_EQ(std::memcmp(&after.realViewport, &before.realViewport, sizeof(D3DVIEWPORT9)), 0);
    EXPECT_TRUE(EqualRect(&after.scissor, &before.scissor));
    EXPECT_TRUE(EqualRect(&after.realScissor, &before.realScissor));
    if (after.target)
        after.target->Release();
    if (before.target)
        before.target->Release();
}

// The game mid-frame in full-size coordinates, with its own viewport and scissor.
void SetGameState(IDirect3DDevice9* device) {
    const D3DVIEWPORT9 full{0, 0, 1920, 1080, 0, 1}, viewport{10, 20, 300, 200, 0.25f, 0.75f};
    device->SetViewport(&full);
    device->SetViewport(&viewport);
    const RECT scissor{5, 6, 700, 500};
    device->SetScissorRect(&scissor);
}

struct SetupFault {
    const char* name;
    Method method;
    int call, times;
    uint16_t event;
    D3DMULTISAMPLE_TYPE multiSample;
    bool scaling; // set-up goes on without the sharpen pass
};

class SetupFaultTest : public testing::TestWithParam<SetupFault> {};

TEST_P(SetupFaultTest, DeviceWorksAndFramesArePresented) {
    const SetupFault& c = GetParam();
    WrapMethods();
    EventMark mark;
    Arm(c.method, c.call, c.times);
    D3D9Game game({.multiSample = c.multiSample});
    Disarm();
    ASSERT_HRESULT_SUCCEEDED(game.created);
    EXPECT_EQ(mark.WithCode(c.event).size(), 1u);
    EXPECT_EQ(deviceState.scaling, c.scaling);
    EXPECT_EQ(mark.WithCode(events::kResourcesFailed).size(), c.scaling ? 0u : 1u);
    if (c.event == events::kRenderTextureFailed) {
        EXPECT_EQ(mark.Words(c.event), (Words{1440, 810, D3DFMT_X8R8G8B8, static_cast<uint32_t>(kInjected)}));
    }
    if (c.event == events::kRenderSurfaceFailed) {
        EXPECT_EQ(mark.Words(c.event), (Words{static_cast<uint32_t>(kInjected)}));
    }

    IDirect3DSurface9* real = RealBackBuffer(game.device);
    IDirect3DSurface9* target = nullptr;
    game.device->GetRenderTarget(0, &target);
    if (!c.scaling) {
        // Unscaled: the game has the real back buffer and no render-size resource was left bound or
        // held; only the shaders and declaration, made before the failure, stay for the next try.
        EXPECT_EQ(target, real);
        if (c.event == events::kShadersFailed) {
            EXPECT_EQ(deviceState.ownDeviceReferences, 0);
        } else {
            EXPECT_GT(deviceState.ownDeviceReferences, 0);
            EXPECT_NE(deviceState.upscaleShader, nullptr);
        }
        EXPECT_EQ(deviceState.renderSurface, nullptr);
        EXPECT_EQ(deviceState.renderTexture, nullptr);
    }
    target->Release();
    real->Release();
    SetGameState(game.device);
    const GameState before = Capture(game.device);
    EXPECT_HRESULT_SUCCEEDED(game.device->Present(nullptr, nullptr, nullptr, nullptr));
    ExpectSameState(before, Capture(game.device));
    if (c.scaling) {
        // Without the intermediate texture the upscale pass alone writes the back buffer.
        EXPECT_EQ(mark.Words(events::kActivated).at(7), 0u);
        EXPECT_EQ(deviceState.intermediateSurface, nullptr);
        IDirect3DSurface9* surface = nullptr;
        game.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
        game.device->SetRenderTarget(0, surface);
        DrawImage(game.device,
                  filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 1440, 810));
        const imaging::Image drawn = ReadSurface(game.device, surface);
        surface->Release();
        ASSERT_HRESULT_SUCCEEDED(game.device->Present(nullptr, nullptr, nullptr, nullptr));
        IDirect3DSurface9* back = RealBackBuffer(game.device);
        const imaging::Image shown = ReadSurface(game.device, back);
        back->Release();
        using namespace tarvex::filter::reference;
        const Comparison cmp = CompareWithReference(shown, drawn, -1.0f, Arithmetic::Exact);
        EXPECT_TRUE(WithinTolerance(cmp)) << "max " << cmp.maxDifference << "/255, worst " << cmp.worst;
    }
    EXPECT_EQ(game.ReleaseDevice(), 0u);
    EXPECT_EQ(deviceState.device, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SetupFaultTest,
    testing::Values(
        SetupFault{"shaders", kCreatePixelShader, 1, 1, events::kShadersFailed, D3DMULTISAMPLE_NONE, false},
        SetupFault{"render_texture", kCreateTexture, 1, 1, events::kRenderTextureFailed, D3DMULTISAMPLE_NONE,
                   false},
        SetupFault{"render_surface", kCreateRenderTarget, 1, 1, events::kRenderSurfaceFailed,
                   D3DMULTISAMPLE_4_SAMPLES, false},
        SetupFault{"pass_state", kEndStateBlock, 1, 1, events::kStateBlockFailed, D3DMULTISAMPLE_NONE, false},
        SetupFault{"intermediate", kCreateTexture, 2, 2, events::kIntermediateFailed, D3DMULTISAMPLE_NONE,
                   true}),
    [](const testing::TestParamInfo<SetupFault>& info) { return std::string(info.param.name); });

struct PresentFault {
    const char* name;
    Method method;
    uint16_t event;
};

class PresentFaultTest : public testing::TestWithParam<PresentFault> {};

// Each failure is logged five times at most; every frame is presented and the state kept.
TEST_P(PresentFaultTest, FrameIsPresentedAndStateKept) {
    const PresentFault& c = GetParam();
    WrapMethods();
    D3D9Game game;
    ASSERT_TRUE(deviceState.scaling);
    SetGameState(game.device);
    EventMark mark;
    for (int frame = 0; frame < 7; ++frame) {
        const GameState before = Capture(game.device);
        Arm(c.method, 1);
        EXPECT_HRESULT_SUCCEEDED(game.device->Present(nullptr, nullptr, nullptr, nullptr));
        Disarm();
        ExpectSameState(before, Capture(game.device));
    }
    EXPECT_EQ(mark.WithCode(c.event).size(), 5u);
    EXPECT_TRUE(mark.WithCode(events::kFirstUpscale).empty());
    if (c.event == events::kBackBufferSizeChanged) {
        EXPECT_EQ(mark.WithCode(c.event)[0].words[0], 1922u);
    }
    // The next present without a fault is upscaled again.
    EXPECT_HRESULT_SUCCEEDED(game.device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(mark.WithCode(events::kFirstUpscale).size(), 1u);
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PresentFaultTest,
    testing::Values(PresentFault{"back_buffer_size", kSurfaceGetDesc, events::kBackBufferSizeChanged},
                    PresentFault{"state_capture", kCapture, events::kStateBlockFailed},
                    PresentFault{"passes", kBeginScene, events::kPassesFailed}),
    [](const testing::TestParamInfo<PresentFault>& info) { return std::string(info.param.name); });

} // namespace
