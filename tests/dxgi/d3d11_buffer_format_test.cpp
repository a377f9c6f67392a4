// The render texture a D3D11 game gets from GetBuffer, for each swap-chain format of the format
// table: its description names the swap chain's format, so a game that copies it for textures of
// its own, or makes views with no description, gets what it would get without the proxy.
#include "d3d11_fixture.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

struct FormatCase {
    DXGI_FORMAT swapFormat;
    DXGI_FORMAT underneath; // the render texture's own format
};

const FormatCase kFormats[] = {
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS},
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_TYPELESS},
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_TYPELESS},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS},
};

DXGI_FORMAT RenderTargetFormat(ID3D11Device* device, ID3D11Resource* resource,
                               const D3D11_RENDER_TARGET_VIEW_DESC* desc) {
    ID3D11RenderTargetView* view = nullptr;
    if (FAILED(device->CreateRenderTargetView(resource, desc, &view))) return DXGI_FORMAT_UNKNOWN;
    D3D11_RENDER_TARGET_VIEW_DESC got{};
    view->GetDesc(&got);
    view->Release();
    return got.Format;
}

DXGI_FORMAT ShaderResourceFormat(ID3D11Device* device, ID3D11Resource* resource) {
    ID3D11ShaderResourceView* view = nullptr;
    if (FAILED(device->CreateShaderResourceView(resource, nullptr, &view))) return DXGI_FORMAT_UNKNOWN;
    D3D11_SHADER_RESOURCE_VIEW_DESC got{};
    view->GetDesc(&got);
    view->Release();
    return got.Format;
}

} // namespace

TEST(D3D11BufferFormat, TheRenderTextureDescribesItselfWithTheSwapChainFormat) {
    runtimeSettings = RuntimeSettings{};
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.swapFormat);
        TestWindow window(1280, 720);
        IDXGISwapChain* chain = game.CreateSwapChain(window, c.swapFormat);
        ASSERT_NE(chain, nullptr);
        ID3D11Texture2D* texture = nullptr;
        ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)), S_OK);

        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        EXPECT_EQ(desc.Format, c.swapFormat);
        EXPECT_EQ(desc.Width, 960u);
        EXPECT_EQ(desc.Height, 540u);
        // Underneath it stays typeless, so that the filter can read it without sRGB conversion.
        using GetDescFn = void(STDMETHODCALLTYPE*)(ID3D11Texture2D*, D3D11_TEXTURE2D_DESC*);
        GetDescFn realGetDesc = RealMethod<GetDescFn>(texture, slots::kD3D11Texture2DGetDesc);
        if (!realGetDesc) // not patched
            realGetDesc = reinterpret_cast<GetDescFn>(MethodTableOf(texture)[slots::kD3D11Texture2DGetDesc]);
        D3D11_TEXTURE2D_DESC real{};
        realGetDesc(texture, &real);
        EXPECT_EQ(real.Format, c.underneath);

        // Views of the render texture, with and without a description.
        EXPECT_EQ(RenderTargetFormat(game.device, texture, nullptr), c.swapFormat);
        EXPECT_EQ(ShaderResourceFormat(game.device, texture), c.swapFormat);
        D3D11_RENDER_TARGET_VIEW_DESC typed{};
        typed.Format = desc.Format;
        typed.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        EXPECT_EQ(RenderTargetFormat(game.device, texture, &typed), c.swapFormat);

        // A texture of the game's own made from the copied description takes views with none.
        D3D11_TEXTURE2D_DESC copy = desc;
        copy.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture2D* own = nullptr;
        ASSERT_EQ(game.device->CreateTexture2D(&copy, nullptr, &own), S_OK);
        EXPECT_EQ(RenderTargetFormat(game.device, own, nullptr), c.swapFormat);
        EXPECT_EQ(ShaderResourceFormat(game.device, own), c.swapFormat);
        own->Release();

        // Other textures describe themselves as they are.
        D3D11_TEXTURE2D_DESC otherDesc = copy;
        otherDesc.Format = c.underneath;
        ID3D11Texture2D* other = nullptr;
        ASSERT_EQ(game.device->CreateTexture2D(&otherDesc, nullptr, &other), S_OK);
        D3D11_TEXTURE2D_DESC otherGot{};
        other->GetDesc(&otherGot);
        EXPECT_EQ(otherGot.Format, c.underneath);
        other->Release();

        texture->Release();
        chain->Release();
    }
}
