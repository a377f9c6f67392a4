// Buffer and target resizes of a tracked swap chain on the swap-chain path: a game that resizes to
// the size the proxy reported keeps its real buffers at the window size, and a real resize works.
#include "d3d11_fixture.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tarvex::dxgi {
void PrintTo(const Size& s, std::ostream* os) { *os << s.width << "x" << s.height; }
} // namespace tarvex::dxgi

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

using D3D11ResizeTest = D3D11Test;

Size RealBufferSize(IDXGISwapChain* chain) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, DXGI_SWAP_CHAIN_DESC*);
    DXGI_SWAP_CHAIN_DESC desc{};
    RealMethod<Fn>(chain, slots::kSwapChainGetDesc)(chain, &desc);
    return {desc.BufferDesc.Width, desc.BufferDesc.Height};
}

Size ReportedSize(IDXGISwapChain* chain) {
    DXGI_SWAP_CHAIN_DESC desc{};
    chain->GetDesc(&desc);
    return {desc.BufferDesc.Width, desc.BufferDesc.Height};
}

Size ClientOf(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)};
}

void SetClient(TestWindow& window, Size client) {
    SetWindowPos(window.hwnd, nullptr, 0, 0, static_cast<int>(client.width) + window.frameWidth,
                 static_cast<int>(client.height) + window.frameHeight, SWP_NOMOVE | SWP_NOZORDER);
}

enum class Call { ResizeBuffers, ResizeTarget };

struct ResizeStep {
    const char* label;
    int scale;         // renderScale before the call
    Size client;       // the window's client size before the call
    Call call;
    bool asReported;   // the game takes the size from GetDesc just before the call, as many do
    Size requested;    // otherwise this size
    Size real;         // the real buffers (or, for ResizeTarget, the client) afterwards
    Size reported;     // what GetDesc reports afterwards
};

} // namespace

TEST_F(D3D11ResizeTest, ResizesToTheReportedSizeKeepTheWindowSize) {
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    TestWindow window(1920, 1080);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(ReportedSize(chain), (Size{1440, 810}));
    const Size full{1920, 1080};
    const ResizeStep steps[] = {
        {"reported size, once", 75, full, Call::ResizeBuffers, true, {}, full, {1440, 810}},
        {"reported size, twice", 75, full, Call::ResizeBuffers, true, {}, full, {1440, 810}},
        {"reported size, three times", 75, full, Call::ResizeBuffers, true, {}, full, {1440, 810}},
        {"target of the reported mode", 75, full, Call::ResizeTarget, true, {}, full, {1440, 810}},
        {"new scale, 0 x 0", 70, full, Call::ResizeBuffers, false, {0, 0}, full, {1344, 756}},
        {"a size reported before the new scale", 70, full, Call::ResizeBuffers, false, {1440, 810}, full,
         {1344, 756}},
        {"target of a size reported before", 70, full, Call::ResizeTarget, false, {1440, 810}, full,
         {1344, 756}},
        {"a real resize to a new window size", 75, {1600, 900}, Call::ResizeBuffers, false, {1600, 900},
         {1600, 900}, {1200, 676}},
        // The window really has the size the game asks for: nothing stands in for anything.
        {"a window really of the reported size", 75, {1200, 676}, Call::ResizeBuffers, true, {}, {1200, 676},
         {900, 508}},
    };
    for (const ResizeStep& s : steps) {
        SCOPED_TRACE(s.label);
        runtimeSettings.renderScale = s.scale;
        SetClient(window, s.client);
        ASSERT_EQ(ClientOf(window.hwnd), s.client);
        const Size requested = s.asReported ? ReportedSize(chain) : s.requested;
        if (s.call == Call::ResizeBuffers) {
            ASSERT_EQ(chain->ResizeBuffers(0, requested.width, requested.height, DXGI_FORMAT_UNKNOWN, 0),
                      S_OK);
            EXPECT_EQ(RealBufferSize(chain), s.real);
        } else {
            DXGI_MODE_DESC mode{};
            mode.Width = requested.width;
            mode.Height = requested.height;
            mode.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            ASSERT_EQ(chain->ResizeTarget(&mode), S_OK);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            EXPECT_EQ(ClientOf(window.hwnd), s.real);
            // The game answers the target resize with a buffer resize of its own size.
            ASSERT_EQ(chain->ResizeBuffers(0, requested.width, requested.height, DXGI_FORMAT_UNKNOWN, 0),
                      S_OK);
            EXPECT_EQ(RealBufferSize(chain), s.real);
        }
        EXPECT_EQ(ReportedSize(chain), s.reported);
    }
    chain->Release();
}

namespace {

enum class Held { Nothing, Texture, View };

} // namespace

// DXGI refuses a buffer resize while the game holds a buffer, and resizes nothing; the game holds
// render textures, so the proxy answers for them as DXGI would. A view of a buffer counts where
// the runtime's views hold their resource (Windows refuses then; Wine's views do not, and Wine
// resizes): the proxy answers as the runtime beneath it does.
TEST_F(D3D11ResizeTest, AResizeWhileTheGameHoldsABufferIsRefusedAsDxgiRefusesIt) {
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    TestWindow window(1280, 720, 0, 0), plainWindow(1280, 720, 300, 300);
    IDXGISwapChain* chain = game.CreateSwapChain(window);
    IDXGISwapChain* plain = game.CreateUnattachedSwapChain(plainWindow);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(IsAttached(plain)) << "DXGI alone answers for this one";
    struct Case {
        const char* label;
        Held held;
        std::optional<HRESULT> expected; // nothing: what DXGI alone answers
    };
    const Case cases[] = {
        {"the buffer held", Held::Texture, DXGI_ERROR_INVALID_CALL},
        {"a view of the buffer held", Held::View, std::nullopt},
        {"nothing held", Held::Nothing, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HRESULT answers[2] = {};
        for (IDXGISwapChain* tried : {plain, chain}) {
            SCOPED_TRACE(tried == chain ? "through the proxy" : "DXGI alone");
            ID3D11Texture2D* texture = nullptr;
            ID3D11RenderTargetView* view = nullptr;
            if (c.held != Held::Nothing) {
                ASSERT_EQ(tried->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)), S_OK);
                if (c.held == Held::View) {
                    ASSERT_EQ(game.device->CreateRenderTargetView(texture, nullptr, &view), S_OK);
                    texture->Release();
                    texture = nullptr;
                }
            }
            const Size real = RealBufferSize(tried), reported = ReportedSize(tried);
            const HRESULT hr = tried->ResizeBuffers(0, 1024, 576, DXGI_FORMAT_UNKNOWN, 0);
            answers[tried == chain ? 1 : 0] = hr;
            if (c.expected) {
                EXPECT_EQ(hr, *c.expected);
            }
            if (FAILED(hr)) {
                EXPECT_EQ(RealBufferSize(tried), real) << "nothing was resized";
                EXPECT_EQ(ReportedSize(tried), reported);
                EXPECT_EQ(tried->Present(0, 0), S_OK);
            }
            if (texture) texture->Release();
            if (view) view->Release();
        }
        EXPECT_EQ(answers[1], answers[0]) << "the proxy answers as DXGI alone does";
    }
    EXPECT_EQ(RealBufferSize(chain), (Size{1024, 576}));
    EXPECT_EQ(ReportedSize(chain), (Size{768, 432}));
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(chain->Release(), 0u);
}
