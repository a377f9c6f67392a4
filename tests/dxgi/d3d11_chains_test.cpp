// Several swap chains and devices in one D3D11 game, as real games have them: a chain made to
// probe a feature or for a launcher window, a second device. Each chain keeps what it was given
// for its whole life, and a device the game lets go ends with the game's last reference.
#include "d3d11_fixture.h"
#include "pictures.h"
#include "present_spy.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "tests/filter/test_images.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

DXGI_SWAP_CHAIN_DESC Desc(IDXGISwapChain* chain) {
    DXGI_SWAP_CHAIN_DESC desc{};
    chain->GetDesc(&desc);
    return desc;
}

void Upload(D3D11Game& game, ID3D11Texture2D* texture, const imaging::Image& picture) {
    game.context->UpdateSubresource(texture, 0, nullptr, picture.rgba.data(), picture.width * 4, 0);
}

enum class Second { Released, KeptNeverPresented };

} // namespace

// The game draws into the buffer it got before a second swap chain came; its window must go on
// showing the filter of what it draws, and its description must not change.
TEST(D3D11Chains, ASecondSwapChainTakesNothingFromTheFirst) {
    runtimeSettings = RuntimeSettings{};
    for (const Second second : {Second::Released, Second::KeptNeverPresented}) {
        SCOPED_TRACE(second == Second::Released ? "second chain released" : "second chain kept, never presented");
        D3D11Game game;
        ASSERT_NE(game.device, nullptr);
        TestWindow window(1280, 720, 0, 0), otherWindow(1024, 576, 400, 300);
        IDXGISwapChain* chain = game.CreateSwapChain(window);
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(Desc(chain).BufferDesc.Width, 960u);
        ID3D11Texture2D* held = nullptr;
        ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&held)), S_OK);
        const imaging::Image red = FlatImage(960, 540, 255, 0, 0);
        for (int frame = 0; frame < 8; ++frame) {
            Upload(game, held, red);
            ASSERT_EQ(chain->Present(0, 0), S_OK);
        }

        IDXGISwapChain* other = game.CreateSwapChain(otherWindow);
        ASSERT_NE(other, nullptr);
        if (second == Second::Released) {
            EXPECT_EQ(other->Release(), 0u);
            other = nullptr;
        }

        const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 960, 540);
        imaging::Image shown;
        {
            PresentSpy spy(chain, [&](IDXGISwapChain* presented) {
                if (presented == chain) shown = RealBackBuffer(game, chain);
            });
            for (int frame = 0; frame < 20; ++frame) {
                Upload(game, held, frame < 19 ? FlatImage(960, 540, 0, 255, 0) : drawn);
                ASSERT_EQ(chain->Present(0, 0), S_OK);
                EXPECT_EQ(Desc(chain).BufferDesc.Width, 960u) << "frame " << frame;
                EXPECT_EQ(Desc(chain).BufferDesc.Height, 540u) << "frame " << frame;
            }
        }
        ASSERT_EQ(shown.width, 1280u);
        EXPECT_TRUE(ShowsFilterOf(shown, drawn)) << "the window shows the filter of the frame drawn last";
        if (other) {
            EXPECT_EQ(Desc(other).BufferDesc.Width, 768u) << "the kept chain has its own render size";
            other->Release();
        }
        held->Release();
        EXPECT_EQ(chain->Release(), 0u);
    }
}

// Two devices, each with an 800 x 600 swap chain: when the game lets the first device go, its last
// Release ends it, as it would without the proxy; the second device's chain is still filtered.
TEST(D3D11Chains, TheFirstDeviceEndsWithTheGamesLastReleaseWhileASecondLives) {
    runtimeSettings = RuntimeSettings{};
    D3D11Game first, second;
    ASSERT_NE(first.device, nullptr);
    ASSERT_NE(second.device, nullptr);
    TestWindow firstWindow(800, 600, 0, 0), secondWindow(800, 600, 500, 100);
    IDXGISwapChain* firstChain = first.CreateSwapChain(firstWindow);
    IDXGISwapChain* secondChain = second.CreateSwapChain(secondWindow);
    ASSERT_NE(firstChain, nullptr);
    ASSERT_NE(secondChain, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(firstChain->Present(0, 0), S_OK);
        ASSERT_EQ(secondChain->Present(0, 0), S_OK);
    }
    EXPECT_EQ(firstChain->Release(), 0u);
    first.context->Release();
    first.context = nullptr;
    EXPECT_EQ(first.device->Release(), 0u) << "nothing of the proxy's holds the first device";
    first.device = nullptr;

    EXPECT_EQ(Desc(secondChain).BufferDesc.Width, 600u);
    const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Photo, 600, 450);
    imaging::Image shown;
    {
        PresentSpy spy(secondChain, [&](IDXGISwapChain*) { shown = RealBackBuffer(second, secondChain); });
        DrawFrame(second, secondChain, drawn);
        ASSERT_EQ(secondChain->Present(0, 0), S_OK);
    }
    EXPECT_TRUE(ShowsFilterOf(shown, drawn));
    EXPECT_EQ(secondChain->Release(), 0u);
}

// The controller is steered by one chain at a time, the one that presents: another chain's
// frames are filtered but not counted, and it takes over only once the steering chain has not
// presented for a second. A chain that never presents takes nothing.
TEST(D3D11Chains, TheControllerFollowsTheChainThatPresents) {
    runtimeSettings = RuntimeSettings{};
    controllerState = ControllerState{};
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    TestWindow firstWindow(1280, 720, 0, 0), secondWindow(1024, 576, 400, 300), idleWindow(800, 600, 200, 200);
    IDXGISwapChain* first = game.CreateSwapChain(firstWindow);
    IDXGISwapChain* second = game.CreateSwapChain(secondWindow);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(first->Present(0, 0), S_OK);
    IDXGISwapChain* idle = game.CreateSwapChain(idleWindow); // never presented
    ASSERT_NE(idle, nullptr);
    const uint64_t counted = controllerState.frameCount;
    ASSERT_EQ(first->Present(0, 0), S_OK);
    EXPECT_EQ(controllerState.frameCount, counted + 1) << "the first chain steers";
    ASSERT_EQ(second->Present(0, 0), S_OK);
    EXPECT_EQ(controllerState.frameCount, counted + 1) << "the second chain's frame is not counted";
    EXPECT_EQ(DrawnFrames(second), 1) << "but filtered";
    ASSERT_EQ(first->Present(0, 0), S_OK);
    EXPECT_EQ(controllerState.frameCount, counted + 2);

    Sleep(static_cast<DWORD>(kSteeringHandoverMs) + 100);
    ASSERT_EQ(second->Present(0, 0), S_OK); // takes over: the measurement starts again with it
    EXPECT_EQ(controllerState.frameCount, 1u);
    ASSERT_EQ(second->Present(0, 0), S_OK);
    EXPECT_EQ(controllerState.frameCount, 2u);
    ASSERT_EQ(first->Present(0, 0), S_OK);
    EXPECT_EQ(controllerState.frameCount, 2u) << "now the first chain's frame is not counted";
    EXPECT_EQ(DrawnFrames(idle), 0);
    for (IDXGISwapChain* chain : {idle, second, first}) EXPECT_EQ(chain->Release(), 0u);
}
