// The D3D11 back-end when its own resource creation fails: the specified event, the game's
// calls unaffected, the frame presented unfiltered.
#include "d3d11_fixture.h"
#include "proxy-dxgi/swapchain/published_textures.h"
#include "runtime/runtime_settings.h"
#include "tests/filter/image_compare.h"
#include "tests/filter/test_images.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

// Device method slots the back-end calls.
enum Slot { kCreateBuffer = 3, kCreateTexture2D = 5, kCreateSrv = 7, kCreateRtv = 9, kCreateVs = 12,
            kCreatePs = 15, kCreateSampler = 23, kSlots = 24 };

// Calls left before a method starts failing (0 = never), how many calls fail from there, and the
// method each wrapper passes on to.
int failIn[kSlots];
int failTimes[kSlots];
void* next[kSlots];

bool ShouldFail(Slot slot) {
    if (failIn[slot] == 0 || --failIn[slot] > 0) return false;
    if (--failTimes[slot] > 0) failIn[slot] = 1;
    return true;
}

void Arm(Slot slot, int call, int times = 1) {
    for (int i = 0; i < kSlots; ++i) failIn[i] = failTimes[i] = 0;
    failIn[slot] = call;
    failTimes[slot] = times;
}

// While set, every shader the device makes gets a reference of the test's own, so the test can
// see afterwards whether the back-end still holds one (Release returns what is left).
bool keepShaders = false;
std::vector<IUnknown*> keptShaders;

template <typename T> void KeepShader(T** out) {
    if (!out || !*out) return;
    (*out)->AddRef();
    keptShaders.push_back(*out);
}

template <Slot slot, typename... Args> HRESULT STDMETHODCALLTYPE Failing(ID3D11Device* self, Args... args) {
    if (ShouldFail(slot)) return E_OUTOFMEMORY;
    const HRESULT hr =
        reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, Args...)>(next[slot])(self, args...);
    if constexpr (slot == kCreateVs || slot == kCreatePs) {
        if (SUCCEEDED(hr) && keepShaders) KeepShader(std::get<sizeof...(Args) - 1>(std::tie(args...)));
    }
    return hr;
}

// Native Windows refuses a render-target view whose format differs from a typed resource's own
// (Wine accepts it); while this is set, the wrapper refuses such views of sRGB textures too.
bool refuseRetypedSrgbViews = false;
int refusedViews = 0;

bool IsSrgb(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
}

HRESULT STDMETHODCALLTYPE CreateRtvWrapper(ID3D11Device* self, ID3D11Resource* resource,
                                           const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) {
    if (ShouldFail(kCreateRtv)) return E_OUTOFMEMORY;
    if (refuseRetypedSrgbViews && resource && desc) {
        ID3D11Texture2D* texture = nullptr;
        if (SUCCEEDED(
                resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)))) {
            D3D11_TEXTURE2D_DESC own{};
            texture->GetDesc(&own);
            texture->Release();
            if (IsSrgb(own.Format) && desc->Format != own.Format) {
                ++refusedViews;
                return E_INVALIDARG;
            }
        }
    }
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, ID3D11Resource*,
                                           const D3D11_RENDER_TARGET_VIEW_DESC*, ID3D11RenderTargetView**);
    return reinterpret_cast<Fn>(next[kCreateRtv])(self, resource, desc, view);
}

void Wrap(void** table, Slot slot, void* wrapper) {
    if (table[slot] == wrapper) return;
    DWORD old;
    VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &old);
    next[slot] = table[slot];
    table[slot] = wrapper;
    VirtualProtect(&table[slot], sizeof(void*), old, &old);
}

// Installed once for the whole device class; the wrappers pass every call on unless armed.
void WrapDeviceMethods(ID3D11Device* device) {
    void** table = *reinterpret_cast<void***>(device);
    Wrap(table, kCreateBuffer, reinterpret_cast<void*>(&Failing<kCreateBuffer, const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**>));
    Wrap(table, kCreateTexture2D, reinterpret_cast<void*>(&Failing<kCreateTexture2D, const D3D11_TEXTURE2D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture2D**>));
    Wrap(table, kCreateSrv, reinterpret_cast<void*>(&Failing<kCreateSrv, ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*, ID3D11ShaderResourceView**>));
    Wrap(table, kCreateRtv, reinterpret_cast<void*>(&CreateRtvWrapper));
    Wrap(table, kCreateVs, reinterpret_cast<void*>(&Failing<kCreateVs, const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11VertexShader**>));
    Wrap(table, kCreatePs, reinterpret_cast<void*>(&Failing<kCreatePs, const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11PixelShader**>));
    Wrap(table, kCreateSampler, reinterpret_cast<void*>(&Failing<kCreateSampler, const D3D11_SAMPLER_DESC*, ID3D11SamplerState**>));
}

// The wrappers go in before any test of this program makes a back-end, so that the proxy's own
// device hooks, installed later, record them as the real methods. Wrapped after a hook, they would
// be bypassed as soon as the next back-end patched its slots again, and the cases here would pass
// or fail by the order the tests run in.
struct WrapperEnvironment : ::testing::Environment {
    void SetUp() override {
        D3D11Game game;
        ASSERT_NE(game.device, nullptr);
        WrapDeviceMethods(game.device);
    }
};
const ::testing::Environment* const wrapperEnvironment =
    ::testing::AddGlobalTestEnvironment(new WrapperEnvironment);

struct FaultCase {
    const char* label;
    Slot slot;
    int call; // which call of that method, counted from the swap chain's creation, fails
    uint16_t event;
    bool stillSetUp; // the intermediate is optional: the back-end goes on without sharpening
};

const FaultCase kFaults[] = {
    {"vertex shader", kCreateVs, 1, 401, false},
    {"sharpen shader", kCreatePs, 2, 401, false},
    {"sampler", kCreateSampler, 1, 402, false},
    {"render texture", kCreateTexture2D, 1, 403, false},
    {"render texture view", kCreateSrv, 1, 404, false},
    {"intermediate texture", kCreateTexture2D, 2, 405, true},
    {"intermediate target", kCreateRtv, 1, 405, true},
    {"intermediate view", kCreateSrv, 2, 405, true},
    {"upscale constants", kCreateBuffer, 1, 406, false},
    {"sharpen constants", kCreateBuffer, 2, 406, false},
};

} // namespace

TEST(D3D11Faults, EachFailedStepLogsItsEventAndLeavesTheGameUntouched) {
    runtimeSettings = RuntimeSettings{};
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.label);
        D3D11Game game; // a fresh device: a fresh back-end that makes its shaders again
        ASSERT_NE(game.device, nullptr);
        Arm(c.slot, c.call);
        TestWindow window(1280, 720);
        const EventMark mark;
        IDXGISwapChain* chain = game.CreateSwapChain(window);
        Arm(c.slot, 0);
        ASSERT_NE(chain, nullptr) << "the game's creation call must succeed";
        EXPECT_EQ(mark.WithCode(c.event).size(), 1u);
        EXPECT_EQ(mark.WithCode(306).size(), c.stillSetUp ? 0u : 1u);
        EXPECT_EQ(IsActive(chain), c.stillSetUp);
        DXGI_SWAP_CHAIN_DESC desc{};
        chain->GetDesc(&desc);
        EXPECT_EQ(desc.BufferDesc.Width, c.stillSetUp ? 960u : 1280u);
        D3D11ChainTargets* targets = D3D11Game::Targets(chain);
        if (!c.stillSetUp) {
            EXPECT_FALSE(AnyPublishedTexture()) << "nothing half made is left published";
            EXPECT_TRUE(!targets || !targets->renderTexture);
        }
        EXPECT_EQ(chain->Present(0, 0), S_OK);
        EXPECT_EQ(DrawnFrames(chain), c.stillSetUp ? 1 : 0);
        if (c.stillSetUp) {
            ASSERT_NE(targets, nullptr);
            EXPECT_EQ(targets->intermediateTarget, nullptr);
        }
        chain->Release();
    }
}

TEST(D3D11Faults, NoViewOnTheBackBufferSkipsTheFrameAndIsLoggedFiveTimes) {
    runtimeSettings = RuntimeSettings{};
    D3D11Game game;
    Arm(kCreateRtv, 0);
    TestWindow window(1280, 720);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    const EventMark mark;
    for (int frame = 0; frame < 7; ++frame) {
        // Both attempts of this frame (with the view format, then without a description) fail.
        Arm(kCreateRtv, 1, 2);
        EXPECT_EQ(chain->Present(0, 0), S_OK);
    }
    Arm(kCreateRtv, 0);
    EXPECT_EQ(mark.WithCode(408).size(), 5u);
    // No view on the back buffer, so no plain copy either: presented as it is, and said so.
    const auto unshown = mark.WithCode(316);
    ASSERT_EQ(unshown.size(), 5u);
    EXPECT_EQ(unshown[0].words[0], 408u);
    EXPECT_TRUE(mark.WithCode(315).empty());
    EXPECT_EQ(DrawnFrames(chain), 0);
    chain->Release();
}

TEST(D3D11Faults, ARefusedViewOfAnSrgbBackBufferNeverEncodesTwice) {
    runtimeSettings = RuntimeSettings{};
    for (const DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB}) {
        SCOPED_TRACE(format);
        D3D11Game game;
        Arm(kCreateRtv, 0);
        TestWindow window(1280, 720);
        IDXGISwapChain* chain = game.CreateSwapChain(window, format);
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(IsActive(chain));
        // The game's frame, as stored values (the filter never converts them; red and blue carry
        // the same weight in it, so the channel order of a BGRA buffer does not matter here).
        const imaging::Image drawn =
            filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 960, 540);
        DrawFrame(game, chain, drawn);
        const EventMark mark;
        refuseRetypedSrgbViews = true;
        refusedViews = 0;
        for (int frame = 0; frame < 2; ++frame) RunFilterPass(game, chain);
        refuseRetypedSrgbViews = false;
        EXPECT_EQ(refusedViews, 1) << "the UNORM view of the back buffer is asked for once and refused";
        EXPECT_EQ(mark.WithCode(408).size(), 0u);
        EXPECT_EQ(DrawnFrames(chain), 2);
        const imaging::Image shown = RealBackBuffer(game, chain);
        const filter::reference::Comparison c = filter::reference::CompareWithReference(
            shown, drawn, runtimeSettings.sharpness, filter::reference::Arithmetic::Approximate);
        EXPECT_TRUE(filter::reference::WithinTolerance(c))
            << "max " << c.maxDifference << ", " << c.overOne << " of " << c.channels
            << " channels over 1, worst " << c.worst;
        EXPECT_EQ(chain->Present(0, 0), S_OK);
        chain->Release();
    }
}

TEST(D3D11Faults, ShadersOfASetUpWhoseSamplerFailedAreReleased) {
    runtimeSettings = RuntimeSettings{};
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    TestWindow window(1280, 720);
    keptShaders.clear();
    keepShaders = true;
    Arm(kCreateSampler, 1);
    const EventMark mark;
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    keepShaders = false;
    Arm(kCreateSampler, 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(mark.WithCode(402).size(), 1u);
    EXPECT_FALSE(IsActive(chain));
    const std::vector<IUnknown*> firstShaders = keptShaders;
    ASSERT_EQ(firstShaders.size(), 4u) << "the vertex stage, both passes and the plain copy";

    // The next set-up makes its shaders and sampler again and succeeds.
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    EXPECT_TRUE(IsActive(chain));
    // Only the test's own reference is left on the first set-up's shaders.
    for (IUnknown* shader : firstShaders) EXPECT_EQ(shader->Release(), 0u);
    chain->Release();
}
