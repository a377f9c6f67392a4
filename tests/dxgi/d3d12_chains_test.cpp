// Several swap chains, queues and devices in one D3D12 game, as real games have them: a chain
// made to probe a feature or for a launcher window, a renderer restarted on a second device.
// Each chain keeps what it was given for its whole life, and a device the game lets go ends
// with the game's last reference.
#include "d3d12_images.h"
#include "pictures.h"
#include "present_spy.h"
#include "runtime/runtime_settings.h"
#include "tests/filter/test_images.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

UINT DescWidth(IDXGISwapChain3* chain) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    chain->GetDesc1(&desc);
    return desc.Width;
}

enum class Second { Released, KeptNeverPresented };

constexpr UINT kBuffers = 3;

} // namespace

// The game draws into the buffers it got before a second swap chain came; its window must go on
// showing the filter of what it draws, and its description must not change.
TEST(D3D12Chains, ASecondSwapChainTakesNothingFromTheFirst) {
    runtimeSettings = RuntimeSettings{};
    for (const Second second : {Second::Released, Second::KeptNeverPresented}) {
        SCOPED_TRACE(second == Second::Released ? "second chain released" : "second chain kept, never presented");
        D3D12Game game;
        ASSERT_NE(game.queue, nullptr);
        TestWindow window(1280, 720, 0, 0), otherWindow(1024, 576, 400, 300);
        IDXGISwapChain3* chain = game.CreateSwapChain(window, DXGI_FORMAT_R8G8B8A8_UNORM, kBuffers);
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(DescWidth(chain), 960u);
        ID3D12Resource* held[kBuffers] = {};
        for (UINT i = 0; i < kBuffers; ++i)
            ASSERT_EQ(chain->GetBuffer(i, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&held[i])), S_OK);
        const imaging::Image red = FlatImage(960, 540, 255, 0, 0);
        for (int frame = 0; frame < 8; ++frame) {
            UploadD3D12Texture(game, held[chain->GetCurrentBackBufferIndex()], red);
            ASSERT_EQ(chain->Present(0, 0), S_OK);
        }

        IDXGISwapChain3* other = game.CreateSwapChain(otherWindow);
        ASSERT_NE(other, nullptr);
        if (second == Second::Released) {
            game.WaitIdle();
            EXPECT_EQ(other->Release(), 0u);
            other = nullptr;
        }

        const imaging::Image green = FlatImage(960, 540, 0, 255, 0);
        const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 960, 540);
        imaging::Image shown;
        {
            PresentSpy spy(chain, [&](IDXGISwapChain* presented) {
                if (presented == chain) shown = RealD3D12BackBuffer(game, chain);
            });
            for (int frame = 0; frame < 20; ++frame) {
                UploadD3D12Texture(game, held[chain->GetCurrentBackBufferIndex()], frame < 19 ? green : drawn);
                ASSERT_EQ(chain->Present(0, 0), S_OK);
                EXPECT_EQ(DescWidth(chain), 960u) << "frame " << frame;
            }
        }
        ASSERT_EQ(shown.width, 1280u);
        EXPECT_TRUE(ShowsFilterOf(shown, drawn)) << "the window shows the filter of the frame drawn last";
        game.WaitIdle();
        if (other) {
            EXPECT_EQ(DescWidth(other), 768u) << "the kept chain has its own render size";
            other->Release();
        }
        for (ID3D12Resource* texture : held) texture->Release();
        EXPECT_EQ(chain->Release(), 0u);
    }
}

// Two devices, each with a queue and an 800 x 600 swap chain: when the game lets the first go,
// its last Release ends it, as it would without the proxy; the second chain is still filtered.
TEST(D3D12Chains, TheFirstDeviceEndsWithTheGamesLastReleaseWhileASecondLives) {
    NoteVirtualHeapsWorkaround("a 32-bit process with two devices and their descriptor heaps otherwise ends in "
                               "winevulkan's assertion (loader_thunks.c:74)");
    runtimeSettings = RuntimeSettings{};
    D3D12Game first, second;
    ASSERT_NE(first.queue, nullptr);
    ASSERT_NE(second.queue, nullptr);
    TestWindow firstWindow(800, 600, 0, 0), secondWindow(800, 600, 500, 100);
    IDXGISwapChain3* firstChain = first.CreateSwapChain(firstWindow);
    IDXGISwapChain3* secondChain = second.CreateSwapChain(secondWindow);
    ASSERT_NE(firstChain, nullptr);
    ASSERT_NE(secondChain, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(firstChain->Present(0, 0), S_OK);
        ASSERT_EQ(secondChain->Present(0, 0), S_OK);
    }
    first.WaitIdle();
    EXPECT_EQ(firstChain->Release(), 0u);
    first.factory->Release();
    first.factory = nullptr;
    first.fence->Release();
    first.fence = nullptr;
    EXPECT_EQ(first.queue->Release(), 0u);
    first.queue = nullptr;
    EXPECT_EQ(first.device->Release(), 0u) << "nothing of the proxy's holds the first device";
    first.device = nullptr;

    EXPECT_EQ(DescWidth(secondChain), 600u);
    ID3D12Resource* texture = nullptr;
    ASSERT_EQ(secondChain->GetBuffer(secondChain->GetCurrentBackBufferIndex(), __uuidof(ID3D12Resource),
                                     reinterpret_cast<void**>(&texture)),
              S_OK);
    const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Photo, 600, 450);
    UploadD3D12Texture(second, texture, drawn);
    texture->Release();
    imaging::Image shown;
    {
        PresentSpy spy(secondChain, [&](IDXGISwapChain*) { shown = RealD3D12BackBuffer(second, secondChain); });
        ASSERT_EQ(secondChain->Present(0, 0), S_OK);
    }
    EXPECT_TRUE(ShowsFilterOf(shown, drawn));
    second.WaitIdle();
    EXPECT_EQ(secondChain->Release(), 0u);
}
