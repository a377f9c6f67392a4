// The swap-chain interception and the D3D11 back-end on a real device in this process.
#include "d3d11_fixture.h"
#include "pictures.h"
#include "present_spy.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "proxy-dxgi/swapchain/published_windows.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"
#include "tests/filter/image_compare.h"
#include "tests/filter/test_images.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

using D3D11InterceptionTest = D3D11Test;

// Takes just the words the event says it has, so comparing with an expected vector checks their
// number as well as their values.
std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

// Asks through the chain's ordinary GetBuffer, so the answer is what the caller of the moment is
// shown: the render texture for the game, the real buffer while inRealPresent is set. On failure
// the description stays zeroed. The texture is released at once, since DXGI refuses to resize a
// chain whose buffers are still referenced.
D3D11_TEXTURE2D_DESC BufferDesc(IDXGISwapChain* chain, UINT index) {
    ID3D11Texture2D* texture = nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    if (SUCCEEDED(chain->GetBuffer(index, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)))) {
        texture->GetDesc(&desc);
        texture->Release();
    }
    return desc;
}


} // namespace

TEST_F(D3D11InterceptionTest, SwapChainsAreSetUpAtTheRenderScale) {
    struct Case { int scale; int w, h; bool setUp; uint32_t rw, rh; };
    // The render size is the scale's share of the client size, and the expected sizes are even: 67
    // percent of 1920 x 1080 is 1286.4 x 723.6, expected as 1286 x 724. The last two cases are
    // sizes that get no render size and stay as they are.
    const Case cases[] = {
        {75, 1920, 1080, true, 1440, 810},
        {67, 1920, 1080, true, 1286, 724},
        {50, 1280, 720, true, 640, 360},
        {50, 1024, 576, true, 512, 288},
        {75, 1024, 352, false, 0, 0},
        {75, 639, 480, false, 0, 0},
    };
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        // The scale has to be in place before the chain is created, because the setup at creation
        // reads it.
        runtimeSettings.renderScale = c.scale;
        TestWindow window(c.w, c.h);
        // A new mark per case keeps the events of earlier cases out of the counts.
        const EventMark mark;
        IDXGISwapChain* chain = game.CreateSwapChain(window);
        ASSERT_NE(chain, nullptr);
        const auto attached = mark.WithCode(309);
        ASSERT_EQ(attached.size(), 1u);
        // A chain that is too small for upscaling is attached as well, so this event is expected
        // in both branches and carries the full client size.
        EXPECT_EQ(Words(attached[0]), (std::vector<uint32_t>{0, uint32_t(c.w), uint32_t(c.h), 28, 2, 1, 4}));
        DXGI_SWAP_CHAIN_DESC desc{};
        ASSERT_TRUE(SUCCEEDED(chain->GetDesc(&desc)));
        if (c.setUp) {
            const auto setUp = mark.WithCode(307);
            ASSERT_EQ(setUp.size(), 1u);
            EXPECT_EQ(Words(setUp[0]), (std::vector<uint32_t>{c.rw, c.rh, uint32_t(c.scale), uint32_t(c.w), uint32_t(c.h), 0}));
            EXPECT_EQ(desc.BufferDesc.Width, c.rw);
            EXPECT_EQ(desc.BufferDesc.Height, c.rh);
            EXPECT_EQ(GetStatusBlock()->mode, 1u);
        } else {
            const auto small = mark.WithCode(304);
            ASSERT_EQ(small.size(), 1u);
            EXPECT_EQ(Words(small[0]), (std::vector<uint32_t>{uint32_t(c.w), uint32_t(c.h)}));
            EXPECT_EQ(desc.BufferDesc.Width, uint32_t(c.w));
            // The description and the buffer must agree: a game told one size and given a texture
            // of another would draw a wrong frame.
            EXPECT_EQ(BufferDesc(chain, 0).Width, uint32_t(c.w));
        }
        // The device and factory serve all the cases, but the window ends with this round, so the
        // chain has to go first.
        chain->Release();
    }
}

// One chain gives two answers. Outside the real present the game sees 1440 x 810, 75 percent of
// the window; with inRealPresent set, the same calls give the true 1920 x 1080.
TEST_F(D3D11InterceptionTest, TheGameGetsTheRenderSizeAndTheRuntimeTheRealBuffers) {
    D3D11Game game;
    TestWindow window(1920, 1080);
    IDXGISwapChain* chain = game.CreateSwapChain(window, DXGI_FORMAT_R8G8B8A8_UNORM, 2, true);
    ASSERT_NE(chain, nullptr);
    const D3D11_TEXTURE2D_DESC first = BufferDesc(chain, 0);
    EXPECT_EQ(first.Width, 1440u);
    EXPECT_EQ(first.Height, 810u);
    EXPECT_EQ(first.Format, DXGI_FORMAT_R8G8B8A8_UNORM); // typeless underneath (d3d11_buffer_format_test)
    // Buffer 1 answers as the real chain's buffer 1 does (d3d11_buffer_index_test), in the render size.
    EXPECT_EQ(BufferDesc(chain, 1).Width, 1440u);

    IDXGISwapChain1* chain1 = nullptr;
    // GetDesc1 is a separate method from GetDesc, so the newer interface is checked for the render
    // size too. This query adds a reference, released at the end.
    ASSERT_TRUE(SUCCEEDED(chain->QueryInterface(__uuidof(IDXGISwapChain1), reinterpret_cast<void**>(&chain1))));
    DXGI_SWAP_CHAIN_DESC1 desc1{};
    ASSERT_TRUE(SUCCEEDED(chain1->GetDesc1(&desc1)));
    EXPECT_EQ(desc1.Width, 1440u);
    EXPECT_EQ(desc1.Height, 810u);

    // What the runtime (or other software) sees from inside the real present.
    inRealPresent = true;
    DXGI_SWAP_CHAIN_DESC desc{};
    chain->GetDesc(&desc);
    chain1->GetDesc1(&desc1);
    const D3D11_TEXTURE2D_DESC real = BufferDesc(chain, 0);
    // Cleared before the checks, so that the later calls are treated as the game's again.
    inRealPresent = false;
    EXPECT_EQ(desc.BufferDesc.Width, 1920u);
    EXPECT_EQ(desc1.Height, 1080u);
    EXPECT_EQ(real.Width, 1920u);
    EXPECT_EQ(real.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    chain1->Release();
    chain->Release();
}

// Compares the filter's output on the GPU with the CPU reference. The window of 1280 x 720 gives a
// render texture of 960 x 540, which is why the picture has that size.
TEST_F(D3D11InterceptionTest, PresentUpscalesIntoTheRealBackBuffer) {
    D3D11Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    // A picture with edges, lines, gradients and noise: only the filter's own passes give the
    // CPU reference's result within the tolerances the compiled forms are held to.
    const imaging::Image drawn =
        filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 960, 540);
    DrawFrame(game, chain, drawn);
    const EventMark mark;
    // Does the filtering without presenting, because a flip-discard chain need not keep the
    // buffer's contents after a present.
    RunFilterPass(game, chain);
    const imaging::Image shown = RealBackBuffer(game, chain);
    // This also catches a failed read, which leaves the size at 0.
    ASSERT_EQ(shown.width, 1280u);
    ASSERT_EQ(shown.height, 720u);
    // The reference takes the sharpness from the same settings as the filter, so the two work from
    // equal inputs.
    const filter::reference::Comparison c = filter::reference::CompareWithReference(
        shown, drawn, runtimeSettings.sharpness, filter::reference::Arithmetic::Approximate);
    EXPECT_TRUE(filter::reference::WithinTolerance(c))
        << "max " << c.maxDifference << ", " << c.overOne << " of " << c.channels << " channels over 1, "
        << c.alphaNot255 << " pixels with alpha not 1, worst " << c.worst;
    EXPECT_EQ(mark.WithCode(409).size(), 1u);
    ASSERT_TRUE(SUCCEEDED(chain->Present(0, 0)));
    // RunFilterPass counted one drawn frame and this Present the second.
    EXPECT_EQ(DrawnFrames(chain), 2);
    EXPECT_EQ(mark.WithCode(409).size(), 1u); // the first frame only
    chain->Release();
}

TEST_F(D3D11InterceptionTest, TestPresentsAreNeitherFilteredNorCounted) {
    D3D11Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    chain->Present(0, 0); // starts the controller's window
    chain->Present(0, 0);
    // The baselines are taken once the controller's window is running, so that a later ordinary
    // present adds exactly one to both counters.
    const int64_t drawn = DrawnFrames(chain);
    const uint64_t counted = controllerState.frameCount;
    // DXGI_PRESENT_TEST asks for the status and shows no frame. The ordinary present after it
    // proves that the counters still move, so their standing still here means something.
    chain->Present(0, DXGI_PRESENT_TEST);
    EXPECT_EQ(DrawnFrames(chain), drawn);
    EXPECT_EQ(controllerState.frameCount, counted);
    chain->Present(0, 0);
    EXPECT_EQ(DrawnFrames(chain), drawn + 1);
    EXPECT_EQ(controllerState.frameCount, counted + 1);
    chain->Release();
}

TEST_F(D3D11InterceptionTest, AResizeSetsTheSwapChainUpAgainAtTheNewSize) {
    D3D11Game game;
    TestWindow window(1920, 1080);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    struct Step { UINT w, h; int clientW, clientH; uint32_t rw, rh, ow, oh; };
    // The output follows the size passed to ResizeBuffers, not the window: the first and last
    // steps differ from the client size on purpose. At 75 percent, 1600 x 900 gives 1200 x 675,
    // and the expected height is the even 676.
    const Step steps[] = {
        {1280, 720, 1920, 1080, 960, 540, 1280, 720},
        {0, 0, 1600, 900, 1200, 676, 1600, 900}, // 0 x 0 takes the client size
        {2560, 1440, 1600, 900, 1920, 1080, 2560, 1440},
    };
    for (const Step& s : steps) {
        // SetWindowPos takes the outer size, so the frame is added to reach the wanted client
        // size.
        SetWindowPos(window.hwnd, nullptr, 0, 0, s.clientW + window.frameWidth, s.clientH + window.frameHeight,
                     SWP_NOMOVE | SWP_NOZORDER);
        // A posted WM_SIZE the game has not answered yet, and one that went unanswered before.
        controllerState.resizePostedAt = 1000.0;
        // Both fields are given nonzero values in each round, so the zeros checked below prove a
        // reset and not just an untouched start.
        controllerState.resizeTimeouts = 1;
        const EventMark mark;
        // A buffer count of 0 and DXGI_FORMAT_UNKNOWN tell DXGI to keep what the chain has.
        ASSERT_TRUE(SUCCEEDED(chain->ResizeBuffers(0, s.w, s.h, DXGI_FORMAT_UNKNOWN, 0)));
        const auto setUp = mark.WithCode(307);
        ASSERT_EQ(setUp.size(), 1u) << s.w;
        EXPECT_EQ(Words(setUp[0]), (std::vector<uint32_t>{s.rw, s.rh, 75, s.ow, s.oh, 0}));
        EXPECT_EQ(BufferDesc(chain, 0).Width, s.rw);
        // The resize answers the post: the controller's window was reset.
        EXPECT_EQ(controllerState.resizePostedAt, 0.0);
        EXPECT_EQ(controllerState.resizeTimeouts, 0);
    }
    // A failed real resize (a reference to a real buffer is still held) is reported, and the swap
    // chain is set up again at the size it still has.
    using GetBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    ID3D11Texture2D* held = nullptr;
    // The reference must come from the real method. The chain's ordinary GetBuffer hands out the
    // render texture, and holding that would not block the real resize.
    RealMethod<GetBufferFn>(chain, slots::kSwapChainGetBuffer)(chain, 0, __uuidof(ID3D11Texture2D),
                                                               reinterpret_cast<void**>(&held));
    ASSERT_NE(held, nullptr);
    const EventMark mark;
    const HRESULT hr = chain->ResizeBuffers(0, 1280, 720, DXGI_FORMAT_UNKNOWN, 0);
    EXPECT_FALSE(SUCCEEDED(hr));
    const auto failed = mark.WithCode(308);
    ASSERT_EQ(failed.size(), 1u);
    // The logged word is the same HRESULT that the game gets back.
    EXPECT_EQ(failed[0].words[0], static_cast<uint32_t>(hr));
    const auto again = mark.WithCode(307);
    ASSERT_EQ(again.size(), 1u);
    // The output is still the 2560 x 1440 of the last step, not the 1280 x 720 just refused, so
    // the render size is 1920 x 1080 again.
    EXPECT_EQ(Words(again[0]), (std::vector<uint32_t>{1920, 1080, 75, 2560, 1440, 0}));
    held->Release();
    chain->Release();
}

// A second swap chain takes nothing from the first: each is filtered for as long as it lives.
TEST_F(D3D11InterceptionTest, EverySwapChainIsFilteredForItsWholeLife) {
    D3D11Game game;
    // The sizes differ so that a mix-up of the two chains' records would show: their render widths
    // are 960 and 1200.
    TestWindow firstWindow(1280, 720, 0, 0), secondWindow(1600, 900, 300, 300);
    IDXGISwapChain* first = game.CreateSwapChain(firstWindow);
    IDXGISwapChain* second = game.CreateSwapChain(secondWindow);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->Present(0, 0);
    EXPECT_EQ(DrawnFrames(first), 1);
    EXPECT_EQ(BufferDesc(first, 0).Width, 960u);
    second->Present(0, 0);
    second->Present(0, 0);
    EXPECT_EQ(DrawnFrames(second), 2);
    // The second chain's two presents leave the first one's count alone, as frames are counted per
    // chain.
    EXPECT_EQ(DrawnFrames(first), 1);
    EXPECT_EQ(BufferDesc(second, 0).Width, 1200u);
    EXPECT_EQ(BufferDesc(first, 0).Width, 960u);
    first->Release();
    second->Release();
}

TEST_F(D3D11InterceptionTest, ViewsOfThePublishedTextureTakeTheSwapChainFormat) {
    D3D11Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain* chain = game.CreateSwapChain(window, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    ASSERT_NE(chain, nullptr);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_TRUE(SUCCEEDED(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture))));
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);

    ID3D11RenderTargetView* target = nullptr;
    // With a null description D3D11 takes the view's format from the texture, and a typeless
    // texture cannot supply one. Success with the sRGB format shows that the swap chain's format
    // was filled in.
    ASSERT_TRUE(SUCCEEDED(game.device->CreateRenderTargetView(texture, nullptr, &target)));
    D3D11_RENDER_TARGET_VIEW_DESC targetDesc;
    target->GetDesc(&targetDesc);
    EXPECT_EQ(targetDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(targetDesc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2D);
    target->Release();

    ID3D11ShaderResourceView* resource = nullptr;
    ASSERT_TRUE(SUCCEEDED(game.device->CreateShaderResourceView(texture, nullptr, &resource)));
    D3D11_SHADER_RESOURCE_VIEW_DESC resourceDesc;
    resource->GetDesc(&resourceDesc);
    EXPECT_EQ(resourceDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // A null description covers all the mips of the texture, so this also shows that the render
    // texture has a single one.
    EXPECT_EQ(resourceDesc.Texture2D.MipLevels, 1u);
    resource->Release();

    // A typeless format in the game's description is resolved too; a typed one is kept.
    D3D11_RENDER_TARGET_VIEW_DESC typeless{DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_RTV_DIMENSION_TEXTURE2D, {}};
    ASSERT_TRUE(SUCCEEDED(game.device->CreateRenderTargetView(texture, &typeless, &target)));
    target->GetDesc(&targetDesc);
    EXPECT_EQ(targetDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    target->Release();
    // The game may choose a plain UNORM view of an sRGB chain to write values without conversion,
    // so its typed format has to survive.
    D3D11_RENDER_TARGET_VIEW_DESC typed{DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_RTV_DIMENSION_TEXTURE2D, {}};
    ASSERT_TRUE(SUCCEEDED(game.device->CreateRenderTargetView(texture, &typed, &target)));
    target->GetDesc(&targetDesc);
    EXPECT_EQ(targetDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    target->Release();
    texture->Release();
    chain->Release();
}

// A step the filter cannot take (here: the back buffer was resized behind the proxy's back) shows
// what the game drew, plainly copied to the back buffer, never the buffer's old content.
TEST_F(D3D11InterceptionTest, ABackBufferOfAnotherSizeShowsTheGamesFramePlainlyCopied) {
    D3D11Game game;
    TestWindow window(1920, 1080);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    // One normal frame of a different picture goes first, so that old content left in the buffer
    // would not pass for the frame drawn later.
    DrawFrame(game, chain, filter::testimages::MakeTestImage(filter::testimages::Kind::HardEdges, 1440, 810));
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    // Someone resizes the buffers behind the proxy's back.
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
    // Going past the proxy leaves its record at 1920 x 1080 while the real buffers become 1280 x
    // 720. DXGI allows this only when no reference to a real buffer is outstanding.
    ASSERT_TRUE(SUCCEEDED(RealMethod<Fn>(chain, slots::kSwapChainResizeBuffers)(chain, 0, 1280, 720,
                                                                                DXGI_FORMAT_UNKNOWN, 0)));
    const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Plasma, 1440, 810);
    DrawFrame(game, chain, drawn);
    // Taken after the one good present, so the check below shows that none of the mismatched
    // frames was counted as filtered.
    const int64_t filtered = DrawnFrames(chain);
    const EventMark mark;
    imaging::Image shown;
    {
        // The buffer is read from inside the present, when the plain copy is already in it and its
        // contents are still defined. The spy is confined to this scope.
        PresentSpy spy(chain, [&](IDXGISwapChain*) { shown = RealBackBuffer(game, chain); });
        // Seven presents go past the limit of five logged frames, so the checks below cover the
        // limit as well as the events.
        for (int i = 0; i < 7; ++i) EXPECT_TRUE(SUCCEEDED(chain->Present(0, 0)));
    }
    const auto mismatched = mark.WithCode(407);
    ASSERT_EQ(mismatched.size(), 5u);
    // The size found comes first, then the size the chain was set up for.
    EXPECT_EQ(Words(mismatched[0]), (std::vector<uint32_t>{1280, 720, 1920, 1080}));
    const auto plain = mark.WithCode(315);
    ASSERT_EQ(plain.size(), 5u) << "the first five such frames are logged";
    // The word is the code of the event that gives the cause, here the size mismatch checked
    // above.
    EXPECT_EQ(Words(plain[0]), std::vector<uint32_t>{407});
    EXPECT_EQ(DrawnFrames(chain), filtered) << "the filter itself drew nothing";
    // The reference is scaled to the size the real buffer now has. Two levels a channel are
    // allowed for rounding differences between GPU and CPU.
    EXPECT_LE(MaxChannelDifference(shown, PlainCopyReference(drawn, 1280, 720)), 2)
        << "the window shows the game's frame, plainly upscaled";
    chain->Release();
}

// A game that sets a viewport of 1920 x 1080 on a 1440 x 810 target is working from the window's
// size and not the buffer's. That is the sign that starts the remapping.
TEST_F(D3D11InterceptionTest, AViewportOfTheRealSizeStartsTheClientAreaRemappingOnce) {
    D3D11Game game;
    TestWindow window(1920, 1080);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    // Looks the window up afresh at each call. A window with no published entry reads as not
    // remapped.
    const auto remapped = [&] { return ChainWindowOf(window.hwnd).value_or(ChainWindow{}).clientRemap; };
    const EventMark mark;
    const D3D11_VIEWPORT render{0, 0, 1440, 810, 0, 1};
    game.context->RSSetViewports(1, &render);
    EXPECT_FALSE(remapped());
    // The filter's own viewports never count.
    const D3D11_VIEWPORT real{0, 0, 1920, 1080, 0, 1};
    // Set by hand to play the filter's part. The same viewport is then sent with the flag clear,
    // so the flag alone makes the difference.
    inFilterPass = true;
    game.context->RSSetViewports(1, &real);
    inFilterPass = false;
    EXPECT_FALSE(remapped());
    game.context->RSSetViewports(1, &real);
    EXPECT_TRUE(remapped());
    // The repeat must not log a second event, as the count of one below checks.
    game.context->RSSetViewports(1, &real);
    const auto started = mark.WithCode(312);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(Words(started[0]), (std::vector<uint32_t>{1920, 1080, 1440, 810}));
    // The viewport call itself reaches the runtime unchanged.
    D3D11_VIEWPORT bound{};
    // The count goes in as the room in the array and comes back as the number of viewports.
    UINT count = 1;
    game.context->RSGetViewports(&count, &bound);
    EXPECT_EQ(bound.Width, 1920.0f);
    chain->Release();
}

TEST_F(D3D11InterceptionTest, ReleasingTheSwapChainLetsTheDeviceEndWithTheGamesLastReference) {
    D3D11Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(IsActive(chain));
    // Presenting makes the filter run, so the objects it needs exist before the references are
    // checked.
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    EXPECT_EQ(chain->Release(), 0u);
    EXPECT_FALSE(IsAttached(chain)) << "the record went with the chain";
    // Exactly the game's own references are left: the device ends with its last one.
    game.context->Release();
    // The context goes first because a reference to the immediate context keeps its device alive.
    // With it gone, the device's Release can return 0.
    game.context = nullptr;
    EXPECT_EQ(game.device->Release(), 0u);
    // Nulled so that the destructor of game does not release the device a second time.
    game.device = nullptr;

    // Another device afterwards gets a back-end of its own and is upscaled as before.
    D3D11Game next;
    TestWindow nextWindow(1280, 720);
    // A new device may get the address of the one just freed, and back-ends are looked up by the
    // device's identity, so an entry left behind could be taken for this device's own.
    IDXGISwapChain* nextChain = next.CreateSwapChain(nextWindow);
    ASSERT_NE(nextChain, nullptr);
    EXPECT_TRUE(IsActive(nextChain));
    EXPECT_EQ(nextChain->Present(0, 0), S_OK);
    EXPECT_EQ(DrawnFrames(nextChain), 1);
    nextChain->Release();
}
