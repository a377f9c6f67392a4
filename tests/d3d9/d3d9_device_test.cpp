// The d3d9 proxy on real devices in this process: activation and its events, the render surface
// the game is handed, the filtered frame in the real back buffer, the game's reference counts,
// Reset, a second device and the Ex paths.
#include "d3d9_fixture.h"

#include "proxy-d3d9/d3d9_event_codes.h"
#include "proxy-d3d9/d3d9_interception.h"
#include "proxy-d3d9/d3d9_slots.h"
#include "runtime/runtime_settings.h"
#include "tests/filter/filter_reference.h"
#include "tests/filter/image_compare.h"
#include "tests/filter/test_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tarvex;
using namespace tarvex::d3d9;
using namespace tarvex::d3d9::test;

namespace {

using Words = std::vector<uint32_t>;
constexpr uint32_t kX8R8G8B8 = D3DFMT_X8R8G8B8;

D3DSURFACE_DESC GameBackBuffer(IDirect3DDevice9* device) {
    IDirect3DSurface9* surface = nullptr;
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
        surface->GetDesc(&desc);
        surface->Release();
    }
    return desc;
}

// The window shows the filter applied to what the game drew, within the suite's tolerance of the
// exact-reciprocal form (as filter-check holds it).
void ExpectFiltered(const imaging::Image& drawn, const imaging::Image& shown, float sharpness) {
    using namespace tarvex::filter::reference;
    const Comparison c = CompareWithReference(shown, drawn, sharpness, Arithmetic::Exact);
    EXPECT_TRUE(WithinTolerance(c)) << "max " << c.maxDifference << "/255, " << c.overOne << " of "
                                    << c.channels << " channels over 1, " << c.alphaNot255
                                    << " pixels with alpha not 1, worst " << c.worst;
}

// Draws a structured picture into the game's back buffer, presents through the given path and
// compares the real back buffer with the reference of what was drawn.
enum class PresentPath { Device, DeviceEx, SwapChain };

HRESULT PresentVia(D3D9Game& game, PresentPath path) {
    switch (path) {
    case PresentPath::Device:
        return game.device->Present(nullptr, nullptr, nullptr, nullptr);
    case PresentPath::DeviceEx:
        return game.deviceEx->PresentEx(nullptr, nullptr, nullptr, nullptr, 0);
    case PresentPath::SwapChain: {
        IDirect3DSwapChain9* swapChain = nullptr;
        game.device->GetSwapChain(0, &swapChain);
        const HRESULT hr = swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        swapChain->Release();
        return hr;
    }
    }
    return E_FAIL;
}

void PresentPicture(D3D9Game& game, PresentPath path, float sharpness) {
    IDirect3DSurface9* surface = nullptr;
    ASSERT_HRESULT_SUCCEEDED(game.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface));
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    DrawImage(game.device,
              filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, desc.Width, desc.Height));
    const imaging::Image drawn = ReadSurface(game.device, surface);
    surface->Release();
    ASSERT_EQ(drawn.width, desc.Width);
    if (path == PresentPath::Device) {
        ExpectFiltered(drawn, PresentAndReadBackBuffer(game.device), sharpness);
        return;
    }
    // The other methods present a copy-effect back buffer, which keeps the frame afterwards.
    ASSERT_HRESULT_SUCCEEDED(PresentVia(game, path));
    IDirect3DSurface9* real = RealBackBuffer(game.device);
    ExpectFiltered(drawn, ReadSurface(game.device, real), sharpness);
    real->Release();
}

struct ActivationCase {
    uint32_t width, height;
    uint32_t renderWidth, renderHeight; // 0: not activated
};

class ActivationTest : public testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationTest, RenderSizeEventsAndBackBuffer) {
    const ActivationCase c = GetParam();
    EventMark mark;
    D3D9Game game({c.width, c.height});
    ASSERT_HRESULT_SUCCEEDED(game.created);
    EXPECT_EQ(mark.Words(events::kDeviceCreated),
              (Words{0, c.width, c.height, kX8R8G8B8, 1, 0, 1, D3DSWAPEFFECT_COPY, 0}));
    const D3DSURFACE_DESC desc = GameBackBuffer(game.device);
    if (c.renderWidth == 0) {
        EXPECT_EQ(mark.Words(events::kNotActivated), (Words{c.width, c.height}));
        EXPECT_TRUE(mark.WithCode(events::kActivated).empty());
        EXPECT_EQ(desc.Width, c.width);
        EXPECT_EQ(desc.Height, c.height);
        EXPECT_FALSE(deviceState.scaling);
        return;
    }
    const Words setup = mark.Words(events::kActivated);
    ASSERT_EQ(setup.size(), 10u);
    EXPECT_EQ(Words(setup.begin(), setup.begin() + 9),
              (Words{c.renderWidth, c.renderHeight, 75, c.width, c.height, kX8R8G8B8, 0, 1, 1}));
    EXPECT_EQ(static_cast<int32_t>(setup[9]), deviceState.ownDeviceReferences);
    EXPECT_GT(setup[9], 0u);
    EXPECT_EQ(desc.Width, c.renderWidth);
    EXPECT_EQ(desc.Height, c.renderHeight);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GetStatusBlock()->mode, static_cast<uint32_t>(BlockMode::Upscaling));

    // The game's back buffer from either method is the render surface; no output pointer is an error.
    IDirect3DSwapChain9* swapChain = nullptr;
    ASSERT_HRESULT_SUCCEEDED(game.device->GetSwapChain(0, &swapChain));
    IDirect3DSurface9 *fromDevice = nullptr, *fromSwapChain = nullptr;
    game.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &fromDevice);
    swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &fromSwapChain);
    EXPECT_EQ(fromDevice, deviceState.renderSurface);
    EXPECT_EQ(fromSwapChain, deviceState.renderSurface);
    EXPECT_EQ(game.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, nullptr), D3DERR_INVALIDCALL);
    fromDevice->Release();
    fromSwapChain->Release();
    swapChain->Release();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ActivationTest,
                         testing::Values(ActivationCase{1920, 1080, 1440, 810},
                                         ActivationCase{1280, 720, 960, 540},
                                         ActivationCase{640, 360, 480, 270}, ActivationCase{1024, 340, 0, 0},
                                         ActivationCase{639, 480, 0, 0}, ActivationCase{800, 359, 0, 0}));

struct PresentCase {
    const char* name;
    DeviceOptions options;
    PresentPath path;
    bool separateSurface;
};

class PresentTest : public testing::TestWithParam<PresentCase> {};

TEST_P(PresentTest, RealBackBufferHoldsTheFilteredFrame) {
    const PresentCase& c = GetParam();
    EventMark mark;
    D3D9Game game(c.options);
    ASSERT_HRESULT_SUCCEEDED(game.created);
    ASSERT_TRUE(deviceState.scaling);
    // CreateDeviceEx says so in its creation event; an Ex device made by CreateDevice is still
    // presented through PresentEx.
    const Words created = mark.Words(events::kDeviceCreated);
    ASSERT_EQ(created.size(), 9u);
    EXPECT_EQ(created[0], c.options.ex ? 1u : 0u);
    EXPECT_EQ(deviceState.isEx, c.options.ex || c.options.exObjectPlainCreate);
    EXPECT_EQ(deviceState.separateRenderSurface, c.separateSurface);
    D3DSURFACE_DESC desc = GameBackBuffer(game.device);
    EXPECT_EQ(desc.MultiSampleType, c.options.multiSample);
    for (int frame = 0; frame < 2; ++frame)
        PresentPicture(game, c.path, runtimeSettings.sharpness);
    EXPECT_EQ(mark.WithCode(events::kFirstUpscale).size(), 1u);
    EXPECT_TRUE(mark.WithCode(events::kPassesFailed).empty());
    EXPECT_EQ(deviceState.upscaledPresents, 2u);
}

// llvmpipe, under wined3d here, offers four samples only.
constexpr D3DMULTISAMPLE_TYPE kFourSamples = D3DMULTISAMPLE_4_SAMPLES;

INSTANTIATE_TEST_SUITE_P(
    Paths, PresentTest,
    testing::Values(PresentCase{"device", {}, PresentPath::Device, false},
                    PresentCase{"swapchain", {}, PresentPath::SwapChain, false},
                    PresentCase{"ex", {.ex = true}, PresentPath::DeviceEx, false},
                    PresentCase{"exobject", {.exObjectPlainCreate = true}, PresentPath::DeviceEx, false},
                    PresentCase{"pure",
                                {.flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
                                PresentPath::Device,
                                false},
                    PresentCase{"multisampled",
                                {.width = 704, .height = 396, .multiSample = kFourSamples},
                                PresentPath::Device,
                                true}),
    [](const testing::TestParamInfo<PresentCase>& info) { return std::string(info.param.name); });

// The game's references: its last Release answers 0 while the proxy's own objects still hold
// the device, which they then let go; a device the proxy never set up counts as it is.
TEST(ReferenceCountTest, LastReleaseOfTheGameAnswersZero) {
    EventMark mark;
    {
        D3D9Game game;
        ASSERT_TRUE(deviceState.scaling);
        ASSERT_GT(deviceState.ownDeviceReferences, 0);
        game.device->AddRef();
        EXPECT_EQ(game.device->Release(), 1u);
        EXPECT_EQ(game.ReleaseDevice(), 0u);
        EXPECT_EQ(mark.WithCode(events::kTornDown).size(), 1u);
        EXPECT_EQ(deviceState.device, nullptr);
        EXPECT_FALSE(deviceState.scaling);
    }
    // The next device is hooked and set up afresh.
    EventMark next;
    D3D9Game again;
    EXPECT_EQ(next.WithCode(events::kActivated).size(), 1u);
    EXPECT_EQ(GameBackBuffer(again.device).Width, 1440u);
}

TEST(ReferenceCountTest, ResourcesOfTheGameKeepTheDeviceUntilTheyGo) {
    EventMark mark;
    D3D9Game game;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        game.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    EXPECT_EQ(game.ReleaseDevice(), 1u); // the texture's reference, as without the proxy
    EXPECT_TRUE(mark.WithCode(events::kTornDown).empty());
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(mark.WithCode(events::kTornDown).size(), 1u);
    EXPECT_EQ(deviceState.device, nullptr);
}

TEST(ReferenceCountTest, DeviceNeverSetUpReachesZero) {
    EventMark mark;
    D3D9Game game({1000, 350});
    EXPECT_EQ(deviceState.ownDeviceReferences, 0);
    EXPECT_EQ(game.ReleaseDevice(), 0u);
    EXPECT_EQ(mark.WithCode(events::kDeviceReachedZero).size(), 1u);
    EXPECT_TRUE(mark.WithCode(events::kTornDown).empty());
    EXPECT_EQ(deviceState.device, nullptr);
}

D3DPRESENT_PARAMETERS ResetParameters(const D3D9Game& game, uint32_t width, uint32_t height) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = game.window;
    p.Windowed = TRUE;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

// Reset (and ResetEx) re-activate at the new size, below the limit the device is left unscaled,
// and the proxy's own references come out the same each time.
TEST(ResetTest, ReactivatesAtEachNewSize) {
    for (const bool ex : {false, true}) {
        SCOPED_TRACE(ex ? "ResetEx" : "Reset");
        D3D9Game game({.ex = ex});
        ASSERT_TRUE(deviceState.scaling);
        const int32_t references = deviceState.ownDeviceReferences;
        const auto reset = [&](uint32_t w, uint32_t h) {
            D3DPRESENT_PARAMETERS p = ResetParameters(game, w, h);
            return ex ? game.deviceEx->ResetEx(&p, nullptr) : game.device->Reset(&p);
        };
        EventMark mark;
        ASSERT_HRESULT_SUCCEEDED(reset(1280, 720));
        EXPECT_EQ(mark.Words(events::kResetRequested),
                  (Words{1280, 720, kX8R8G8B8, 1, 0, 1, D3DSWAPEFFECT_COPY}));
        const Words setup = mark.Words(events::kActivated);
        ASSERT_EQ(setup.size(), 10u);
        EXPECT_EQ(Words(setup.begin(), setup.begin() + 5), (Words{960, 540, 75, 1280, 720}));
        EXPECT_EQ(setup[9], static_cast<uint32_t>(references));
        EXPECT_EQ(GameBackBuffer(game.device).Width, 960u);
        PresentPicture(game, ex ? PresentPath::DeviceEx : PresentPath::Device, runtimeSettings.sharpness);

        EventMark small;
        ASSERT_HRESULT_SUCCEEDED(reset(1000, 350));
        EXPECT_EQ(small.Words(events::kNotActivated), (Words{1000, 350}));
        EXPECT_FALSE(deviceState.scaling);
        EXPECT_EQ(GameBackBuffer(game.device).Width, 1000u);
        EXPECT_HRESULT_SUCCEEDED(game.device->Present(nullptr, nullptr, nullptr, nullptr));

        EventMark back;
        ASSERT_HRESULT_SUCCEEDED(reset(1920, 1080));
        EXPECT_EQ(back.WithCode(events::kActivated).size(), 1u);
        EXPECT_EQ(deviceState.ownDeviceReferences, references);
        EXPECT_EQ(game.ReleaseDevice(), 0u);
    }
}

// A game that resets to the size its back buffer shows keeps its real buffers at the window's
// size; its parameters keep the numbers it gave.
TEST(ResetTest, ResetToTheShownSizeKeepsTheRealSize) {
    D3D9Game game;
    for (int round = 0; round < 3; ++round) {
        const D3DSURFACE_DESC shown = GameBackBuffer(game.device);
        ASSERT_EQ(shown.Width, 1440u);
        EventMark mark;
        D3DPRESENT_PARAMETERS p = ResetParameters(game, shown.Width, shown.Height);
        ASSERT_HRESULT_SUCCEEDED(game.device->Reset(&p));
        EXPECT_EQ(p.BackBufferWidth, 1440u);
        EXPECT_EQ(p.BackBufferHeight, 810u);
        EXPECT_EQ(mark.Words(events::kResetRequested).at(0), 1440u);
        const Words setup = mark.Words(events::kActivated);
        ASSERT_EQ(setup.size(), 10u);
        EXPECT_EQ(Words(setup.begin(), setup.begin() + 5), (Words{1440, 810, 75, 1920, 1080}));
        IDirect3DSurface9* real = RealBackBuffer(game.device);
        D3DSURFACE_DESC desc{};
        real->GetDesc(&desc);
        real->Release();
        EXPECT_EQ(desc.Width, 1920u);
        EXPECT_EQ(desc.Height, 1080u);
    }
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

// A reset the runtime refuses (the game still holds a default-pool resource) is reported and
// passed on; the next one, after the game let go, works.
TEST(ResetTest, FailedResetIsReportedAndTheNextOneWorks) {
    D3D9Game game;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_HRESULT_SUCCEEDED(game.device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                        D3DPOOL_DEFAULT, &texture, nullptr));
    EventMark mark;
    D3DPRESENT_PARAMETERS p = ResetParameters(game, 1280, 720);
    const HRESULT hr = game.device->Reset(&p);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(mark.Words(events::kResetFailed), (Words{static_cast<uint32_t>(hr)}));
    EXPECT_FALSE(deviceState.scaling);
    texture->Release();
    EventMark retry;
    p = ResetParameters(game, 1280, 720);
    ASSERT_HRESULT_SUCCEEDED(game.device->Reset(&p));
    EXPECT_EQ(retry.WithCode(events::kActivated).size(), 1u);
    EXPECT_EQ(game.ReleaseDevice(), 0u);
}

// A second device while one is hooked is neither set up nor filtered; the first goes on working.
TEST(SecondDeviceTest, IsLeftAlone) {
    D3D9Game first;
    ASSERT_TRUE(deviceState.scaling);
    EventMark mark;
    D3D9Game second;
    ASSERT_HRESULT_SUCCEEDED(second.created);
    EXPECT_EQ(mark.WithCode(events::kDeviceCreated).size(), 1u);
    EXPECT_EQ(mark.WithCode(events::kSecondDevice).size(), 1u);
    EXPECT_TRUE(mark.WithCode(events::kActivated).empty());
    EXPECT_EQ(deviceState.device, first.device);
    EXPECT_EQ(GameBackBuffer(second.device).Width, 1920u);
    EXPECT_HRESULT_SUCCEEDED(second.device->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(deviceState.upscaledPresents, 0u);
    PresentPicture(first, PresentPath::Device, runtimeSettings.sharpness);
    EXPECT_EQ(second.ReleaseDevice(), 0u);
    EXPECT_EQ(deviceState.device, first.device);
    EXPECT_EQ(first.ReleaseDevice(), 0u);
}

// Across a present the game's render targets, viewport and scissor stay as it set them, both as
// it reads them back and as the device holds them.
TEST(PresentStateTest, GameStateSurvivesPresent) {
    D3D9Game game;
    IDirect3DDevice9* device = game.device;
    const D3DVIEWPORT9 full{0, 0, 1920, 1080, 0, 1}, viewport{10, 20, 300, 200, 0.25f, 0.75f};
    device->SetViewport(&full);
    device->SetViewport(&viewport);
    const RECT scissor{5, 6, 700, 500};
    device->SetScissorRect(&scissor);
    const D3DVIEWPORT9 realViewport = RealViewport(device);
    const RECT realScissor = RealScissor(device);
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    ASSERT_HRESULT_SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr));
    IDirect3DSurface9* after = nullptr;
    device->GetRenderTarget(0, &after);
    EXPECT_EQ(after, target);
    D3DVIEWPORT9 got{};
    device->GetViewport(&got);
    EXPECT_EQ(std::memcmp(&got, &viewport, sizeof(got)), 0);
    RECT gotScissor{};
    device->GetScissorRect(&gotScissor);
    EXPECT_TRUE(EqualRect(&gotScissor, &scissor));
    const D3DVIEWPORT9 realAfter = RealViewport(device);
    EXPECT_EQ(std::memcmp(&realAfter, &realViewport, sizeof(realAfter)), 0);
    const RECT realScissorAfter = RealScissor(device);
    EXPECT_TRUE(EqualRect(&realScissorAfter, &realScissor));
    after->Release();
    target->Release();
}

// A device that cannot be made without the pure-device flag is made as the game asked and left
// alone.
using CreateDeviceFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                                   IDirect3DDevice9**);
using CreateDeviceExFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3D9Ex*, UINT, D3DDEVTYPE, HWND, DWORD,
                                                     D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*, IDirect3DDevice9Ex**);
void* realCreate = nullptr;
void* realCreateEx = nullptr;
int refusals = 0;

HRESULT STDMETHODCALLTYPE PureOnly(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                   D3DPRESENT_PARAMETERS* p, IDirect3DDevice9** device) {
    if (!(flags & D3DCREATE_PUREDEVICE)) {
        ++refusals;
        p->BackBufferWidth = 7; // what a failed call may leave behind
        return D3DERR_NOTAVAILABLE;
    }
    return reinterpret_cast<CreateDeviceFn>(realCreate)(d3d, adapter, type, window, flags, p, device);
}

HRESULT STDMETHODCALLTYPE PureOnlyEx(IDirect3D9Ex* d3d, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                     D3DPRESENT_PARAMETERS* p, D3DDISPLAYMODEEX* mode, IDirect3DDevice9Ex** device) {
    if (!(flags & D3DCREATE_PUREDEVICE)) {
        ++refusals;
        p->BackBufferWidth = 7;
        return D3DERR_NOTAVAILABLE;
    }
    return reinterpret_cast<CreateDeviceExFn>(realCreateEx)(d3d, adapter, type, window, flags, p, mode, device);
}

TEST(CreationTest, PureDeviceOnlyIsCreatedAsAskedAndLeftAlone) {
    for (const bool ex : {false, true}) {
        SCOPED_TRACE(ex ? "CreateDeviceEx" : "CreateDevice");
        StartRuntime();
        IDirect3D9Ex* probe = nullptr;
        ASSERT_HRESULT_SUCCEEDED(Direct3DCreate9Ex(D3D_SDK_VERSION, &probe));
        AttachDirect3DInterception(probe, true);
        ScopedRealMethod swap(probe, ex ? slots::kDirect3DCreateDeviceEx : slots::kDirect3DCreateDevice,
                              ex ? reinterpret_cast<void*>(&PureOnlyEx) : reinterpret_cast<void*>(&PureOnly));
        (ex ? realCreateEx : realCreate) = swap.previous;
        refusals = 0;
        EventMark mark;
        {
            D3D9Game game({.ex = ex, .flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE});
            ASSERT_HRESULT_SUCCEEDED(game.created);
            EXPECT_EQ(refusals, 1);
            EXPECT_EQ(mark.WithCode(ex ? events::kCreateDeviceExRetried : events::kCreateDeviceRetried).size(), 1u);
            EXPECT_TRUE(mark.WithCode(events::kDeviceCreated).empty());
            EXPECT_EQ(deviceState.device, nullptr);
            EXPECT_EQ(GameBackBuffer(game.device).Width, 1920u); // the parameters were the game's again
        }
        probe->Release();
    }
}

// A game that renders at the render size itself gives present rectangles of that size; the real
// back buffer has the output size. In full-size coordinates the rectangle is already right.
TEST(PresentStateTest, SourceRectangleOfARenderSizeGame) {
    struct Case {
        D3DVIEWPORT9 firstViewport;
        RECT given, presented;
    } cases[] = {
        {{0, 0, 1440, 810, 0, 1}, {0, 0, 720, 404}, {0, 0, 960, 538}},
        {{0, 0, 1920, 1080, 0, 1}, {0, 0, 960, 540}, {0, 0, 960, 540}},
    };
    for (const Case& c : cases) {
        D3D9Game game;
        game.device->SetViewport(&c.firstViewport);
        presentedWithSource = false;
        PresentAndReadBackBuffer(game.device, &c.given);
        ASSERT_TRUE(presentedWithSource);
        EXPECT_TRUE(EqualRect(&presentedSource, &c.presented)) << c.given.right << " -> " << presentedSource.right;
    }
}

} // namespace
