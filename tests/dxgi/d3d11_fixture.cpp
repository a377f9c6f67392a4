/*
 * Creates the real device, immediate context and factory through which a test acts as the game,
 * and reads textures back so that the result can be compared pixel by pixel. The constructor
 * attaches the interception to the factory before a swap chain exists, so chains made through the
 * factory's ordinary methods pass through the proxy. Calls made through RealMethod go past it and
 * reach DXGI's own code. Pixels return by way of a staging copy in ReadTexture, which
 * RealBackBuffer feeds with the real buffer.
 */
#include "d3d11_fixture.h"

#include "proxy-dxgi/dxgi_slots.h"
#include "proxy-dxgi/swapchain/chain_records.h"
#include "proxy-dxgi/swapchain/factory_interception.h"
#include "proxy-dxgi/swapchain/swap_chain_hooks.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::dxgi::test {

// Both objects are globals of the process, so a scale or a half-filled controller window left by
// one test would carry into the next. This runs before the test body, and so before the body
// builds its D3D11Game.
void D3D11Test::SetUp() {
    runtimeSettings = RuntimeSettings{};
    controllerState = ControllerState{};
}

D3D11Game::D3D11Game() {
    EventMark ensureBlock;
    D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device, nullptr,
                      &context);
    CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory));
    if (factory) AttachFactoryInterception(factory);
}

D3D11Game::~D3D11Game() {
    // The null checks let a test release the context or device itself and null the member first.
    // Swap chains are not tracked here; the test that made one releases it.
    if (factory) factory->Release();
    if (context) context->Release();
    if (device) device->Release();
}

// The caller owns the one reference returned, or gets null on failure. In the hwnd path the
// IDXGISwapChain1 pointer is handed on as its base interface, so no second reference arises.
IDXGISwapChain* D3D11Game::CreateSwapChain(TestWindow& window, DXGI_FORMAT format, UINT buffers, bool hwndVersion) {
    IDXGISwapChain* chain = nullptr;
    if (hwndVersion) {
        const DXGI_SWAP_CHAIN_DESC1 desc = FlipChainDesc1(window.hwnd, buffers, format);
        IDXGISwapChain1* chain1 = nullptr;
        if (SUCCEEDED(factory->CreateSwapChainForHwnd(device, window.hwnd, &desc, nullptr, nullptr, &chain1)))
            chain = chain1;
    } else {
        // Flip-model swap chains refuse sRGB formats.
        const bool srgb = format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        DXGI_SWAP_CHAIN_DESC desc = WindowedChainDesc(
            window.hwnd, buffers, srgb ? DXGI_SWAP_EFFECT_DISCARD : DXGI_SWAP_EFFECT_FLIP_DISCARD, format);
        factory->CreateSwapChain(device, &desc, &chain);
    }
    return chain;
}

IDXGISwapChain* D3D11Game::CreateUnattachedSwapChain(TestWindow& window) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*, IDXGISwapChain1**);
    const DXGI_SWAP_CHAIN_DESC1 desc = FlipChainDesc1(window.hwnd, 2);
    IDXGISwapChain1* chain = nullptr;
    // Called as a plain function, the COM method takes the object as its explicit first argument,
    // so Fn must match the method's signature and calling convention exactly.
    RealMethod<Fn>(factory, slots::kFactory2CreateSwapChainForHwnd)(factory, device, window.hwnd, &desc, nullptr,
                                                                    nullptr, &chain);
    return chain;
}

D3D11Backend* D3D11Game::Backend() const {
    // COM gives one IUnknown pointer per object whichever interface is asked, which makes it a fit
    // key for the back-end lookup. The reference can go at once because the game's own keeps the
    // device alive.
    IUnknown* identity = nullptr;
    if (!device || FAILED(device->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity)))) return nullptr;
    identity->Release();
    RecordsGuard guard;
    return static_cast<D3D11Backend*>(FindBackend(identity));
}

D3D11ChainTargets* D3D11Game::Targets(IDXGISwapChain* chain) {
    ChainRecord* record = RecordOf(chain);
    return record ? D3D11TargetsOf(*record) : nullptr;
}


// Copies into a CPU-readable staging twin and returns Width * Height * 4 tightly packed bytes, so
// the format must have four bytes a pixel. A failed creation or map gives an empty vector.
std::vector<uint8_t> ReadTexture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    // D3D11 refuses a staging texture with bind flags. The size, format, mip and sample counts
    // stay as they were, since CopyResource needs them to match.
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Texture2D* staging = nullptr;
    std::vector<uint8_t> pixels;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging))) return pixels;
    context->CopyResource(staging, texture);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // Without the do-not-wait flag, Map blocks until the GPU has finished the copy.
    if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        pixels.resize(static_cast<size_t>(desc.Width) * desc.Height * 4);
        // The driver may pad rows, so RowPitch can exceed Width * 4. At 1280 pixels wide, 5120
        // bytes are taken from each row and the padding is skipped.
        for (UINT y = 0; y < desc.Height; ++y)
            memcpy(&pixels[static_cast<size_t>(y) * desc.Width * 4], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                   desc.Width * 4);
        context->Unmap(staging, 0);
    }
    staging->Release();
    return pixels;
}

imaging::Image RealBackBuffer(D3D11Game& game, IDXGISwapChain* chain) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    ID3D11Texture2D* texture = nullptr;
    RealMethod<Fn>(chain, slots::kSwapChainGetBuffer)(chain, 0, __uuidof(ID3D11Texture2D),
                                                      reinterpret_cast<void**>(&texture));
    imaging::Image image;
    if (!texture) return image;
    D3D11_TEXTURE2D_DESC desc;
    texture->GetDesc(&desc);
    image.rgba = ReadTexture(game.device, game.context, texture);
    // The size is filled in only when pixels came back, so a width of 0 tells the caller that the
    // read failed.
    if (!image.rgba.empty()) {
        image.width = desc.Width;
        image.height = desc.Height;
    }
    texture->Release();
    return image;
}

void DrawFrame(D3D11Game& game, IDXGISwapChain* chain, const imaging::Image& picture) {
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)))) return;
    // A null box writes the whole subresource, so the picture must have the render size: 960 x 540
    // for a 1280 x 720 chain at 75 percent, with rows of 3840 bytes.
    game.context->UpdateSubresource(texture, 0, nullptr, picture.rgba.data(), picture.width * 4, 0);
    texture->Release();
}

void RunFilterPass(D3D11Game&, IDXGISwapChain* chain) { FilterFrame(chain, 0); }

} // namespace tarvex::dxgi::test
