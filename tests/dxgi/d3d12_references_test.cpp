// The reference counts a D3D12 game reads while a boosted swap chain lives: its queue, its chain
// and its buffers count what they count without the proxy (a render texture has the proxy's own
// reference besides the game's); its device counts the filter's objects besides, one reference
// each and nothing else.
#include "d3d12_fixture.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

struct Counts {
    ULONG device, queue, chain, buffer; // buffer: what the game's Release of buffer 0 returns
};

Counts CountsWith(D3D12Game& game, IDXGISwapChain3* chain) {
    Counts counts{References(game.device), References(game.queue), References(chain), 0};
    ID3D12Resource* buffer = nullptr;
    if (SUCCEEDED(chain->GetBuffer(0, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&buffer))))
        counts.buffer = buffer->Release();
    return counts;
}

} // namespace

TEST(D3D12References, TheGameCountsWhatItCountsWithoutTheProxyAndTheDeviceTheFiltersObjects) {
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    ASSERT_NE(game.queue, nullptr);
    TestWindow window(1280, 720, 0, 0);
    const ULONG alone = References(game.device);
    IDXGISwapChain3* plain = game.CreateUnattachedSwapChain(window);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(IsAttached(plain));
    const Counts without = CountsWith(game, plain);
    EXPECT_EQ(plain->Release(), 0u);

    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(IsActive(chain));
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
    game.WaitIdle();
    const Counts with = CountsWith(game, chain);
    EXPECT_EQ(with.queue, without.queue);
    EXPECT_EQ(with.chain, without.chain);
    EXPECT_EQ(with.buffer, without.buffer + 1) << "the render texture has the proxy's own reference";
    const uint32_t backEnd = game.Backend()->DeviceObjects();
    const uint32_t chainObjects = RecordOf(chain)->targets->DeviceObjects();
    EXPECT_EQ(with.device - without.device, backEnd + chainObjects)
        << "the device holds one reference per object of the filter's and nothing else";
    std::printf("device references: %lu without the proxy, %lu with it: %u of the back-end's objects (root "
                "signature, fence, allocators, lists, timing, pipelines, descriptor heaps) and %u of the chain's "
                "(render textures, intermediate)\n",
                static_cast<unsigned long>(without.device), static_cast<unsigned long>(with.device), backEnd,
                chainObjects);
    EXPECT_EQ(chain->Release(), 0u);
    EXPECT_EQ(References(game.device), alone) << "and they go with the chain";
}
