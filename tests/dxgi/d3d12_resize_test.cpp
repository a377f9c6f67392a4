// Buffer resizes of a D3D12 swap chain while the game holds one of its buffers: DXGI refuses them
// and resizes nothing, and the game holds render textures, so the proxy answers for them as DXGI
// would for its own buffers.
#include "d3d12_fixture.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

constexpr UINT kBuffers = 3;

// A swap chain made past the proxy: what DXGI itself answers.
IDXGISwapChain3* CreateUnattachedSwapChain(D3D12Game& game, TestWindow& window) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*, IDXGISwapChain1**);
    RECT client{};
    GetClientRect(window.hwnd, &client);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = static_cast<UINT>(client.right);
    desc.Height = static_cast<UINT>(client.bottom);
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = kBuffers;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    IDXGISwapChain1* chain1 = nullptr;
    RealMethod<Fn>(game.factory, slots::kFactory2CreateSwapChainForHwnd)(game.factory, game.queue, window.hwnd, &desc,
                                                                         nullptr, nullptr, &chain1);
    if (!chain1) return nullptr;
    IDXGISwapChain3* chain = nullptr;
    chain1->QueryInterface(__uuidof(IDXGISwapChain3), reinterpret_cast<void**>(&chain));
    chain1->Release();
    return chain;
}

struct Sizes {
    UINT real, reported;
};

Sizes WidthsOf(IDXGISwapChain3* chain) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain1*, DXGI_SWAP_CHAIN_DESC1*);
    DXGI_SWAP_CHAIN_DESC1 real{}, reported{};
    if (Fn realGetDesc1 = RealMethod<Fn>(chain, slots::kSwapChain1GetDesc1)) realGetDesc1(chain, &real);
    else chain->GetDesc1(&real);
    chain->GetDesc1(&reported);
    return {real.Width, reported.Width};
}

} // namespace

TEST(D3D12Resize, AResizeWhileTheGameHoldsABufferIsRefusedAsDxgiRefusesIt) {
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    ASSERT_NE(game.queue, nullptr);
    TestWindow window(1280, 720, 0, 0), plainWindow(1280, 720, 300, 300);
    IDXGISwapChain3* chain = game.CreateSwapChain(window, DXGI_FORMAT_R8G8B8A8_UNORM, kBuffers);
    IDXGISwapChain3* plain = CreateUnattachedSwapChain(game, plainWindow);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(plain, nullptr);
    struct Case {
        const char* label;
        int heldIndex; // -1: nothing held
        HRESULT expected;
    };
    const Case cases[] = {
        {"buffer 0 held", 0, DXGI_ERROR_INVALID_CALL},
        {"the last buffer held", kBuffers - 1, DXGI_ERROR_INVALID_CALL},
        {"nothing held", -1, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (IDXGISwapChain3* tried : {plain, chain}) {
            SCOPED_TRACE(tried == chain ? "through the proxy" : "DXGI alone");
            ID3D12Resource* held = nullptr;
            if (c.heldIndex >= 0) {
                ASSERT_EQ(tried->GetBuffer(static_cast<UINT>(c.heldIndex), __uuidof(ID3D12Resource),
                                           reinterpret_cast<void**>(&held)),
                          S_OK);
            }
            game.WaitIdle();
            const Sizes before = WidthsOf(tried);
            EXPECT_EQ(tried->ResizeBuffers(0, 1024, 576, DXGI_FORMAT_UNKNOWN, 0), c.expected);
            if (c.expected != S_OK) {
                const Sizes after = WidthsOf(tried);
                EXPECT_EQ(after.real, before.real) << "nothing was resized";
                EXPECT_EQ(after.reported, before.reported);
                EXPECT_EQ(tried->Present(0, 0), S_OK);
            }
            if (held) held->Release();
        }
    }
    EXPECT_EQ(WidthsOf(chain).real, 1024u);
    EXPECT_EQ(WidthsOf(chain).reported, 768u);
    game.WaitIdle();
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(chain->Release(), 0u);
}
