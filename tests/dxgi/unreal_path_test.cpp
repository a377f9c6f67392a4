// The Unreal path on a real D3D11 device: this program's name ends in "-Shipping.exe", so the
// runtime's start-up takes it for an Unreal Engine game. The cases run in order in one process,
// as one engine's life would: the last one switches the Unreal remapping off for good.
#include "d3d11_fixture.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

DXGI_SWAP_CHAIN_DESC Desc(IDXGISwapChain* chain) {
    DXGI_SWAP_CHAIN_DESC desc{};
    chain->GetDesc(&desc);
    return desc;
}

// The engine's own view of its window: GetClientRect through this program's import, which the
// proxy redirected.
RECT EngineClientRect(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

struct Engine {
    D3D11Game game;
    TestWindow window{1920, 1080};
    IDXGISwapChain* chain = nullptr;
};

Engine* engine = nullptr;

} // namespace

TEST(UnrealPath, TheSwapChainWaitsUntilTheEngineResizesToTheScaledClient) {
    ASSERT_TRUE(IsUnrealLayoutGame()) << "this program's name must end in -Shipping.exe";
    engine = new Engine;
    SetForegroundWindow(engine->window.hwnd);
    const EventMark mark;
    engine->chain = engine->game.CreateSwapChain(engine->window);
    ASSERT_NE(engine->chain, nullptr);
    EXPECT_EQ(mark.WithCode(311).size(), 1u);
    EXPECT_EQ(Words(mark.WithCode(311).at(0)), std::vector<uint32_t>{1});
    ASSERT_EQ(mark.WithCode(305).size(), 1u);
    EXPECT_EQ(Words(mark.WithCode(305)[0]), (std::vector<uint32_t>{1440, 810}));
    EXPECT_TRUE(mark.WithCode(307).empty());
    EXPECT_EQ(Desc(engine->chain).BufferDesc.Width, 1920u) << "nothing is set up yet";

    // The engine sees a smaller client area...
    const RECT client = EngineClientRect(engine->window.hwnd);
    EXPECT_EQ(client.right, 1440);
    EXPECT_EQ(client.bottom, 810);
    // ...and is nudged with WM_SIZE while it has not resized. (The size sent is checked by the
    // controller's tests: here the runtime shares this program's redirected GetClientRect, which a
    // game's proxy never does, so the words would count the scaling twice.)
    engine->chain->Present(0, 0);
    const auto posted = mark.WithCode(203);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].words[2], 75u);
}

TEST(UnrealPath, AResizeToTheScaledClientKeepsTheRealBuffersAtTheWindowSize) {
    ASSERT_NE(engine, nullptr);
    const EventMark mark;
    ASSERT_EQ(engine->chain->ResizeBuffers(0, 1440, 810, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    const auto setUp = mark.WithCode(307);
    ASSERT_EQ(setUp.size(), 1u);
    EXPECT_EQ(Words(setUp[0]), (std::vector<uint32_t>{1440, 810, 75, 1920, 1080, 1}));
    EXPECT_EQ(Desc(engine->chain).BufferDesc.Width, 1440u);
    inRealPresent = true;
    EXPECT_EQ(Desc(engine->chain).BufferDesc.Width, 1920u) << "the real buffers have the window's size";
    inRealPresent = false;
    EXPECT_EQ(GetStatusBlock()->mode, 1u);
    // A size it was given before is accepted too.
    ASSERT_EQ(engine->chain->ResizeBuffers(0, 1440, 810, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    EXPECT_EQ(mark.WithCode(307).size(), 2u);
    EXPECT_TRUE(mark.WithCode(301).empty());
}

TEST(UnrealPath, ExclusiveFullscreenIsReportedAndNotSetUp) {
    D3D11Game game;
    TestWindow window(1280, 720, 100, 100);
    const EventMark mark;
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = 1280;
    desc.BufferDesc.Height = 720;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window.hwnd;
    desc.Windowed = FALSE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    IDXGISwapChain* chain = nullptr;
    ASSERT_EQ(game.factory->CreateSwapChain(game.device, &desc, &chain), S_OK);
    EXPECT_EQ(mark.WithCode(303).size(), 1u);
    EXPECT_EQ(GetStatusBlock()->mode, 2u);
    EXPECT_TRUE(mark.WithCode(307).empty());
    chain->SetFullscreenState(FALSE, nullptr);
    chain->Release();
    // The engine's windowed swap chain takes over again.
    SetForegroundWindow(engine->window.hwnd);
}

TEST(UnrealPath, FiveUnknownSizesInARowEndTheRemappingAndScissorsFollowTheRenderSize) {
    ASSERT_NE(engine, nullptr);
    // The engine makes its swap chain again after its fullscreen attempt.
    engine->chain->Release();
    engine->chain = engine->game.CreateSwapChain(engine->window);
    ASSERT_NE(engine->chain, nullptr);
    const EventMark mark;
    for (UINT width : {1000u, 1010u, 1020u, 1030u, 1040u})
        ASSERT_EQ(engine->chain->ResizeBuffers(0, width, 600, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    EXPECT_EQ(mark.WithCode(301).size(), 5u);
    EXPECT_EQ(mark.WithCode(302).size(), 1u);
    EXPECT_FALSE(process.unrealRemap.load());
    EXPECT_EQ(EngineClientRect(engine->window.hwnd).right, 1920) << "the client area is real again";

    // From now on the engine renders for the real window into the render-size texture; its
    // scissor rectangles of the real size are scaled down to the texture.
    ASSERT_EQ(engine->chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(Words(mark.WithCode(307).back()), (std::vector<uint32_t>{1440, 810, 75, 1920, 1080, 0}));
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(engine->chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)), S_OK);
    ID3D11RenderTargetView* target = nullptr;
    ASSERT_EQ(engine->game.device->CreateRenderTargetView(texture, nullptr, &target), S_OK);
    ID3D11DeviceContext* context = engine->game.context;
    context->OMSetRenderTargets(1, &target, nullptr);
    const D3D11_VIEWPORT viewport{0, 0, 1440, 810, 0, 1};
    context->RSSetViewports(1, &viewport);
    struct Case { D3D11_RECT set, expected; };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1440, 810}},
        {{100, 50, 1001, 601}, {75, 37, 751, 451}}, // left and top truncate, right and bottom round up
        {{0, 0, 1440, 810}, {0, 0, 1440, 810}},     // equal to the viewport: left alone
    };
    for (const Case& c : cases) {
        context->RSSetScissorRects(1, &c.set);
        D3D11_RECT got{};
        UINT count = 1;
        context->RSGetScissorRects(&count, &got);
        EXPECT_EQ(got.left, c.expected.left) << c.set.right;
        EXPECT_EQ(got.top, c.expected.top) << c.set.right;
        EXPECT_EQ(got.right, c.expected.right) << c.set.right;
        EXPECT_EQ(got.bottom, c.expected.bottom) << c.set.right;
    }
    context->OMSetRenderTargets(0, nullptr, nullptr);
    target->Release();
    texture->Release();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // What the proxy's entry point does when a game loads it.
    RunRuntimeStartup(ApiId::Dxgi, "dxgi");
    return RUN_ALL_TESTS();
}
