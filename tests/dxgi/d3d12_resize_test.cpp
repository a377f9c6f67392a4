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

struct Sizes {
    UINT real, reported;
};

// Reads the width twice: once through the real GetDesc1, once as the game would. Where RealMethod
// gives null, both come from the chain's own GetDesc1 and are equal.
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
    // Two windows, since a window can carry only one flip-model swap chain at a time.
    TestWindow window(1280, 720, 0, 0), plainWindow(1280, 720, 300, 300);
    IDXGISwapChain3* chain = game.CreateSwapChain(window, DXGI_FORMAT_R8G8B8A8_UNORM, kBuffers);
    IDXGISwapChain3* plain = game.CreateUnattachedSwapChain(plainWindow, kBuffers);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(IsAttached(plain)) << "DXGI alone answers for this one";
    struct Case {
        const char* label;
        int heldIndex; // -1: nothing held
        HRESULT expected;
    };
    // The successful case must stay last: it changes the size for good, and the checks after the
    // loop read its result.
    const Case cases[] = {
        {"buffer 0 held", 0, DXGI_ERROR_INVALID_CALL},
        {"the last buffer held", kBuffers - 1, DXGI_ERROR_INVALID_CALL},
        {"nothing held", -1, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The plain chain runs first against the same expected value, so a wrong assumption about
        // DXGI itself shows up under its own trace label.
        for (IDXGISwapChain3* tried : {plain, chain}) {
            SCOPED_TRACE(tried == chain ? "through the proxy" : "DXGI alone");
            ID3D12Resource* held = nullptr;
            if (c.heldIndex >= 0) {
                ASSERT_EQ(tried->GetBuffer(static_cast<UINT>(c.heldIndex), __uuidof(ID3D12Resource),
                                           reinterpret_cast<void**>(&held)),
                          S_OK);
            }
            // The Present of the previous case may still be in flight; waiting leaves the held
            // buffer as the only reason for a refusal.
            game.WaitIdle();
            const Sizes before = WidthsOf(tried);
            // Zero buffers and an UNKNOWN format keep the current count and format, so only the
            // size is asked to change.
            EXPECT_EQ(tried->ResizeBuffers(0, 1024, 576, DXGI_FORMAT_UNKNOWN, 0), c.expected);
            if (c.expected != S_OK) {
                const Sizes after = WidthsOf(tried);
                EXPECT_EQ(after.real, before.real) << "nothing was resized";
                EXPECT_EQ(after.reported, before.reported);
                // A refused resize must leave the chain usable, even with the buffer still held.
                EXPECT_EQ(tried->Present(0, 0), S_OK);
            }
            // Released before the next case, or this reference would make the "nothing held"
            // resize fail too.
            if (held) held->Release();
        }
    }
    // The real buffers take the full 1024 asked for, while the game is told the render width,
    // three quarters of it: 1024 * 0.75 = 768.
    EXPECT_EQ(WidthsOf(chain).real, 1024u);
    EXPECT_EQ(WidthsOf(chain).reported, 768u);
    game.WaitIdle();
    // Zero from both releases shows that neither the refused nor the successful resizes left a
    // reference on a chain.
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(chain->Release(), 0u);
}
