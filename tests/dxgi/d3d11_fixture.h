// A real D3D11 device and DXGI factory in this test process with the proxy's interception
// attached, as a game would get them through the proxy.
#pragma once

#include "dxgi_test_support.h"
#include "proxy-dxgi/d3d11/d3d11_backend.h"
#include "tools/imaging/image_io.h"

#include <d3d11.h>
#include <dxgi1_4.h>
#include <gtest/gtest.h>

#include <memory>

namespace tarvex::dxgi::test {

// Each case starts from the start-up settings and a fresh controller.
struct D3D11Test : ::testing::Test {
    void SetUp() override;
};

struct D3D11Game {
    D3D11Game();
    ~D3D11Game();
    // A swap chain through the intercepted factory on a window of this client size.
    IDXGISwapChain* CreateSwapChain(TestWindow& window, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM,
                                    UINT buffers = 2, bool hwndVersion = false);
    // A flip-model swap chain of two buffers made past the proxy (its real CreateSwapChainForHwnd,
    // which the runtime's CreateSwapChain may call too): what DXGI alone answers.
    IDXGISwapChain* CreateUnattachedSwapChain(TestWindow& window);
    // The back-end of this game's device, and a chain's targets on it (null when none).
    D3D11Backend* Backend() const;
    static D3D11ChainTargets* Targets(IDXGISwapChain* chain);

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGIFactory2* factory = nullptr;
};

// Reads back a texture's first mip as 8-bit RGBA rows.
std::vector<uint8_t> ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture);

// The stored values of the real back buffer 0, read past the proxy (four bytes a pixel, in the
// buffer's own channel order); an empty image when it cannot be read.
imaging::Image RealBackBuffer(D3D11Game& game, IDXGISwapChain* chain);

// Writes a picture into the render texture the game gets from GetBuffer, as the game's frame.
void DrawFrame(D3D11Game& game, IDXGISwapChain* chain, const imaging::Image& picture);

// The present's work before the real present (the filter passes and the controller's tick), so
// that the back buffer can be read before the real present.
void RunFilterPass(D3D11Game& game, IDXGISwapChain* chain);


} // namespace tarvex::dxgi::test
