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

#include <algorithm>
#include <cstdlib>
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
    kDrawPrimitiveUP,
    kMethods
};
constexpr uint32_t kDeviceEndStateBlock = 61;
constexpr uint32_t kSlots[kMethods] = {
    slots::kDeviceCreateTexture, slots::kDeviceCreateRenderTarget, slots::kDeviceCreateStateBlock,
    kDeviceEndStateBlock,        slots::kDeviceBeginScene,         slots::kDeviceCreatePixelShader,
    slots::kSurfaceGetDesc,      slots::kStateBlockCapture,        slots::kDeviceDrawPrimitiveUP};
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
    // The proxy hooks DrawPrimitiveUP and draws its passes through the real method it recorded, so
    // the wrapper takes that one's place.
    static ScopedRealMethod draw(
        probe.device, slots::kDeviceDrawPrimitiveUP,
        reinterpret_cast<void*>(
            &Failing<kDrawPrimitiveUP, IDirect3DDevice9, D3DPRIMITIVETYPE, UINT, const void*, UINT>));
    next[kDrawPrimitiveUP] = draw.previous;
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
            EXPECT_NE(deviceState.filterObjects.upscaleShader, nullptr);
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

// Presents `frames` frames with the method failing `times` times from its first call of each
// present; the game's state is the same after each.
void PresentArmed(IDirect3DDevice9* device, Method method, int frames, int times) {
    for (int frame = 0; frame < frames; ++frame) {
        const GameState before = Capture(device);
        Arm(method, 1, times);
        EXPECT_HRESULT_SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr));
        Disarm();
        ExpectSameState(before, Capture(device));
    }
}

// Each failure is logged five times at most; every frame is presented and the state kept.
TEST_P(PresentFaultTest, FrameIsPresentedAndStateKept) {
    const PresentFault& c = GetParam();
    WrapMethods();
    D3D9Game game;
    ASSERT_TRUE(deviceState.scaling);
    SetGameState(game.device);
    EventMark mark;
    PresentArmed(game.device, c.method, 7, 1);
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

// ---- A frame the filter could not draw shows what the game drew, stretched with linear filtering.

struct FallbackCase {
    const char* name;
    Method method; // what fails at the present
    uint16_t event;
    D3DMULTISAMPLE_TYPE multiSample;
    uint32_t width, height;
    int call = 1; // the method's call of the present that fails
};

// The game's frame in its back buffer (the render surface), and what it is as a plain image.
imaging::Image DrawGameFrame(IDirect3DDevice9* device) {
    IDirect3DSurface9* surface = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    device->SetRenderTarget(0, surface);
    DrawImage(device,
              filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, desc.Width, desc.Height));
    imaging::Image drawn = ReadSurface(device, surface);
    surface->Release();
    return drawn;
}

// A linear StretchRect of an image to the given size, made on the device apart from the proxy.
imaging::Image LinearStretch(IDirect3DDevice9* device, const imaging::Image& image, uint32_t width,
                             uint32_t height) {
    OwnCall own;
    IDirect3DSurface9 *source = nullptr, *target = nullptr;
    imaging::Image stretched;
    if (FAILED(device->CreateRenderTarget(image.width, image.height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                          FALSE, &source, nullptr)) ||
        FAILED(device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                          &target, nullptr)))
        return stretched;
    IDirect3DSurface9* previous = nullptr;
    device->GetRenderTarget(0, &previous);
    device->SetRenderTarget(0, source);
    DrawImage(device, image);
    device->SetRenderTarget(0, previous);
    previous->Release();
    if (SUCCEEDED(device->StretchRect(source, nullptr, target, nullptr, D3DTEXF_LINEAR)))
        stretched = ReadSurface(device, target);
    source->Release();
    target->Release();
    return stretched;
}

// The largest per-channel difference of two images of one size (red, green, blue).
int MaxDifference(const imaging::Image& a, const imaging::Image& b) {
    int most = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            for (int ch = 0; ch < 3; ++ch)
                most = std::max(most, std::abs(int{a.Pixel(x, y)[ch]} - int{b.Pixel(x, y)[ch]}));
    return most;
}

imaging::Image SolidImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    imaging::Image image = imaging::MakeImage(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = image.Pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    return image;
}

void FillRealBackBuffer(IDirect3DDevice9* device, D3DCOLOR colour) {
    IDirect3DSurface9* real = RealBackBuffer(device);
    OwnCall own;
    device->ColorFill(real, nullptr, colour);
    real->Release();
}

class FallbackTest : public testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackTest, WindowIsTheDrawnFrameStretched) {
    const FallbackCase& c = GetParam();
    WrapMethods();
    D3D9Game game({.width = c.width, .height = c.height, .multiSample = c.multiSample});
    ASSERT_TRUE(deviceState.scaling);
    EventMark mark;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const imaging::Image drawn = DrawGameFrame(game.device);
        ASSERT_EQ(drawn.width, deviceState.renderWidth);
        FillRealBackBuffer(game.device, D3DCOLOR_XRGB(12, 200, 34)); // what an old frame left there
        const GameState before = Capture(game.device);
        Arm(c.method, c.call);
        const imaging::Image shown = PresentAndReadBackBuffer(game.device);
        Disarm();
        ExpectSameState(before, Capture(game.device));
        const imaging::Image expected = LinearStretch(game.device, drawn, c.width, c.height);
        ASSERT_EQ(shown.width, c.width);
        ASSERT_EQ(expected.width, c.width);
        EXPECT_LE(MaxDifference(shown, expected), 1);
        EXPECT_GT(MaxDifference(shown, SolidImage(c.width, c.height, 12, 200, 34)), 100);
    }
    EXPECT_EQ(mark.WithCode(c.event).size(), 2u);
    EXPECT_TRUE(mark.WithCode(events::kFallbackStretchFailed).empty());
    EXPECT_TRUE(mark.WithCode(events::kFirstUpscale).empty());
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FallbackTest,
    testing::Values(
        FallbackCase{"passes", kBeginScene, events::kPassesFailed, D3DMULTISAMPLE_NONE, 1920, 1080},
        FallbackCase{"back_buffer_size", kSurfaceGetDesc, events::kBackBufferSizeChanged, D3DMULTISAMPLE_NONE,
                     1920, 1080},
        FallbackCase{"state_capture", kCapture, events::kStateBlockFailed, D3DMULTISAMPLE_NONE, 1920, 1080},
        FallbackCase{"passes_multisampled", kBeginScene, events::kPassesFailed, D3DMULTISAMPLE_4_SAMPLES, 704,
                     396},
        // The draw of either pass refused: a sharpen pass that fails after the upscale drew still
        // leaves the window with the plain stretch, not a half-filtered frame.
        FallbackCase{"upscale_draw", kDrawPrimitiveUP, events::kPassesFailed, D3DMULTISAMPLE_NONE, 1920,
                     1080},
        FallbackCase{"sharpen_draw", kDrawPrimitiveUP, events::kPassesFailed, D3DMULTISAMPLE_NONE, 1920, 1080,
                     2}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

using StretchRectFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DSurface9*, const RECT*,
                                                  IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE);
HRESULT STDMETHODCALLTYPE RefusedStretch(IDirect3DDevice9*, IDirect3DSurface9*, const RECT*,
                                         IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) {
    return D3DERR_INVALIDCALL;
}

// When the stretch fails too, the frame is presented as the back buffer holds it, and said so.
TEST(FallbackTest, StretchFailingTooIsLogged) {
    WrapMethods();
    D3D9Game game;
    ASSERT_TRUE(deviceState.scaling);
    EventMark mark;
    DrawGameFrame(game.device);
    FillRealBackBuffer(game.device, D3DCOLOR_XRGB(12, 200, 34));
    imaging::Image shown;
    {
        ScopedRealMethod refuse(game.device, slots::kDeviceStretchRect,
                                reinterpret_cast<void*>(&RefusedStretch));
        Arm(kBeginScene, 1);
        shown = PresentAndReadBackBuffer(game.device);
        Disarm();
    }
    EXPECT_EQ(mark.Words(events::kFallbackStretchFailed), (Words{static_cast<uint32_t>(D3DERR_INVALIDCALL)}));
    ASSERT_EQ(shown.width, 1920u);
    EXPECT_EQ(shown.Pixel(960, 540)[1], 200);
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

// A present saves only the states the passes change: a device that cannot make whole-state blocks
// (a driver out of them, as under memory pressure) is upscaled at every present all the same.
TEST(PassStateTest, PresentNeedsNoWholeStateBlock) {
    WrapMethods();
    D3D9Game game;
    ASSERT_TRUE(deviceState.scaling);
    SetGameState(game.device);
    EventMark mark;
    PresentArmed(game.device, kCreateStateBlock, 3, 100);
    EXPECT_EQ(mark.WithCode(events::kFirstUpscale).size(), 1u);
    EXPECT_TRUE(mark.WithCode(events::kStateBlockFailed).empty());
    EXPECT_EQ(deviceState.upscaledPresents, 3u);
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

} // namespace
