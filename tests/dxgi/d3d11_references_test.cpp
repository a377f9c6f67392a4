// The reference counts a D3D11 game reads while a boosted swap chain lives: its context, its
// chain and its buffers count what they count without the proxy (a render texture has the
// proxy's own reference besides the game's); its device counts the filter's objects besides,
// one reference each and nothing else; and a Direct3D 10-level device, where the filter cannot
// run, has nothing of the proxy's at all.
#include "d3d11_fixture.h"
#include "runtime/runtime_settings.h"

#include <d3d10.h>
#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

struct Counts {
    ULONG device, context, chain, buffer; // buffer: what the game's Release of buffer 0 returns
};

Counts CountsWith(D3D11Game& game, IDXGISwapChain* chain) {
    Counts counts{References(game.device), References(game.context), References(chain), 0};
    ID3D11Texture2D* buffer = nullptr;
    if (SUCCEEDED(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))))
        counts.buffer = buffer->Release();
    return counts;
}

} // namespace

TEST(D3D11References, TheGameCountsWhatItCountsWithoutTheProxyAndTheDeviceTheFiltersObjects) {
    runtimeSettings = RuntimeSettings{};
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    TestWindow window(1280, 720, 0, 0);
    const ULONG alone = References(game.device);
    IDXGISwapChain* plain = game.CreateUnattachedSwapChain(window);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(IsAttached(plain));
    const Counts without = CountsWith(game, plain);
    EXPECT_EQ(plain->Release(), 0u);

    IDXGISwapChain* chain = game.CreateSwapChain(window, DXGI_FORMAT_R8G8B8A8_UNORM, 2, true);
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(IsActive(chain));
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
    const Counts with = CountsWith(game, chain);
    EXPECT_EQ(with.context, without.context);
    EXPECT_EQ(with.chain, without.chain);
    EXPECT_EQ(with.buffer, without.buffer + 1) << "the render texture has the proxy's own reference";
    const uint32_t backEnd = game.Backend()->DeviceObjects();
    const uint32_t chainObjects = D3D11Game::Targets(chain)->DeviceObjects();
    EXPECT_EQ(with.device - without.device, backEnd + chainObjects)
        << "the device holds one reference per object of the filter's and nothing else";
    std::printf("device references: %lu without the proxy, %lu with it: %u of the back-end's objects (shaders, "
                "sampler, timing queries) and %u of the chain's (render texture, views, intermediate, constants)\n",
                static_cast<unsigned long>(without.device), static_cast<unsigned long>(with.device), backEnd,
                chainObjects);
    EXPECT_EQ(chain->Release(), 0u);
    EXPECT_EQ(References(game.device), alone) << "and they go with the chain";
}

namespace {

struct LevelCase {
    const char* label;
    bool direct3D10; // a Direct3D 10 device, else a D3D11 device of feature level 10_0
};

// A device the filter cannot run on, with its game's own references.
IUnknown* MakeLevel10Device(const LevelCase& c) {
    if (c.direct3D10) {
        ID3D10Device* device = nullptr;
        D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device);
        return device;
    }
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
    ID3D11Device* device = nullptr;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION, &device, nullptr,
                      nullptr);
    return device;
}

} // namespace

TEST(D3D11References, ADirect3D10LevelDeviceGetsNothingAndOneTrueEvent) {
    runtimeSettings = RuntimeSettings{};
    const LevelCase cases[] = {{"Direct3D 10 device", true}, {"D3D11 device of feature level 10_0", false}};
    D3D11Game game; // its intercepted factory
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.label);
        IUnknown* device = MakeLevel10Device(c);
        ASSERT_NE(device, nullptr);
        TestWindow window(1280, 720);
        const ULONG alone = References(device);
        DXGI_SWAP_CHAIN_DESC desc = WindowedChainDesc(window.hwnd, 1, DXGI_SWAP_EFFECT_DISCARD);
        const EventMark mark;
        IDXGISwapChain* chain = nullptr;
        ASSERT_EQ(game.factory->CreateSwapChain(device, &desc, &chain), S_OK);
        const auto logged = mark.WithCode(314);
        ASSERT_EQ(logged.size(), 1u) << "one event says what is true";
        EXPECT_EQ(logged[0].words[0], static_cast<uint32_t>(D3D_FEATURE_LEVEL_10_0));
        for (const uint16_t code : {306, 400, 401, 307}) EXPECT_TRUE(mark.WithCode(code).empty()) << code;
        EXPECT_FALSE(IsAttached(chain));
        DXGI_SWAP_CHAIN_DESC shown{};
        chain->GetDesc(&shown);
        EXPECT_EQ(shown.BufferDesc.Width, 1280u) << "not upscaled";
        EXPECT_EQ(chain->Present(0, 0), S_OK);
        ASSERT_EQ(chain->ResizeBuffers(0, 1024, 576, DXGI_FORMAT_UNKNOWN, 0), S_OK);
        EXPECT_EQ(mark.WithCode(314).size(), 1u) << "once";
        EXPECT_EQ(chain->Release(), 0u);
        EXPECT_EQ(References(device), alone) << "nothing of the proxy's holds the device";
        EXPECT_EQ(device->Release(), 0u);
    }
}
