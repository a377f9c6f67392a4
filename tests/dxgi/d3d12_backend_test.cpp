// The D3D12 back-end on a real device: the queue it accepts, the formats of its render textures
// and the views a game makes of them, its buffers, and the GPU timings it hands the controller.
#include "d3d12_fixture.h"
#include "proxy-dxgi/dxgi_formats.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

} // namespace

TEST(D3D12Backend, AComputeOrCopyQueueGetsNoFilterAndItsPresentsWork) {
    runtimeSettings = RuntimeSettings{};
    for (const D3D12_COMMAND_LIST_TYPE type : {D3D12_COMMAND_LIST_TYPE_COMPUTE, D3D12_COMMAND_LIST_TYPE_COPY}) {
        SCOPED_TRACE(type);
        D3D12Game game(type);
        ASSERT_NE(game.queue, nullptr);
        TestWindow window(1280, 720);
        const EventMark mark;
        IDXGISwapChain3* chain = game.CreateSwapChain(window);
        if (chain) {
            // The runtime took the queue: the proxy leaves the swap chain alone.
            EXPECT_FALSE(swapChain.active);
            EXPECT_EQ(chain->Present(0, 0), S_OK);
            chain->Release();
        } else {
            // The runtime refuses a swap chain on such a queue (Windows and Wine do): the back-end
            // is made, and refuses, when it is asked directly.
            std::printf("note: the runtime refuses a swap chain on queue type %d\n", type);
            DxgiBackend* backend = CreateD3D12Backend(game.queue);
            ASSERT_NE(backend, nullptr);
            EXPECT_FALSE(backend->Setup(nullptr, 960, 540, 1280, 720, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 2));
            backend->PresentPass(nullptr, 0); // not ready: does nothing
        }
        ASSERT_EQ(mark.WithCode(500).size(), 1u);
        EXPECT_EQ(Words(mark.WithCode(500)[0]), std::vector<uint32_t>{static_cast<uint32_t>(type)});
        ASSERT_EQ(mark.WithCode(502).size(), 1u);
        EXPECT_EQ(Words(mark.WithCode(502)[0]), std::vector<uint32_t>{0});
        EXPECT_TRUE(mark.WithCode(514).empty());
    }
    // Anything else is no D3D12 queue at all.
    D3D12Game game;
    EXPECT_EQ(CreateD3D12Backend(game.device), nullptr);
}
