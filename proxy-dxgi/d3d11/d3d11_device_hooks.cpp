// Device, context and texture methods patched for the D3D11 back-end: the game's own views and
// description of the render-size texture, and the viewport and scissor rectangles it sets.
#include "d3d11/d3d11_backend.h"
#include "dxgi_formats.h"
#include "dxgi_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/client_remap.h"
#include "swapchain/published_textures.h"

namespace tarvex::dxgi {
namespace {

// The most viewports and scissor rectangles a pipeline takes.
constexpr UINT kMaxViewports = D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE;

HMODULE d3d11Module = nullptr;

// The swap-chain format a view of a render texture takes when the game's description leaves the
// format to the resource; nothing for every other resource or format.
std::optional<DXGI_FORMAT> PublishedFormatFor(ID3D11Resource* resource, DXGI_FORMAT format) {
    if (!IsUnresolvedViewFormat(format)) return std::nullopt;
    const std::optional<PublishedTexture> published = FindPublishedTexture(resource);
    if (!published) return std::nullopt;
    return published->format;
}

// The render texture is typeless underneath (the filter reads it without sRGB conversion); the game
// sees the swap chain's format, as it would on the real back buffer. A game that copies the
// description for textures of its own and then makes views with no description needs a typed one.
void STDMETHODCALLTYPE Texture2DGetDescHook(ID3D11Texture2D* self, D3D11_TEXTURE2D_DESC* desc) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D11Texture2D*, D3D11_TEXTURE2D_DESC*);
    RealMethod<Fn>(self, slots::kD3D11Texture2DGetDesc)(self, desc);
    if (!desc) return;
    if (const std::optional<PublishedTexture> published = FindPublishedTexture(self)) desc->Format = published->format;
}

HRESULT STDMETHODCALLTYPE CreateRenderTargetViewHook(ID3D11Device* self, ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, ID3D11Resource*, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                           ID3D11RenderTargetView**);
    D3D11_RENDER_TARGET_VIEW_DESC copy{};
    if (const std::optional<DXGI_FORMAT> format = PublishedFormatFor(resource, desc ? desc->Format : DXGI_FORMAT_UNKNOWN)) {
        if (desc) {
            copy = *desc;
        } else {
            copy.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            copy.Texture2D.MipSlice = 0;
        }
        copy.Format = *format;
        desc = &copy;
    }
    return RealMethod<Fn>(self, slots::kD3D11DeviceCreateRenderTargetView)(self, resource, desc, view);
}

HRESULT STDMETHODCALLTYPE CreateShaderResourceViewHook(ID3D11Device* self, ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ID3D11Device*, ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                           ID3D11ShaderResourceView**);
    D3D11_SHADER_RESOURCE_VIEW_DESC copy{};
    if (const std::optional<DXGI_FORMAT> format = PublishedFormatFor(resource, desc ? desc->Format : DXGI_FORMAT_UNKNOWN)) {
        if (desc) {
            copy = *desc;
        } else {
            copy.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            copy.Texture2D.MostDetailedMip = 0;
            copy.Texture2D.MipLevels = 1;
        }
        copy.Format = *format;
        desc = &copy;
    }
    return RealMethod<Fn>(self, slots::kD3D11DeviceCreateShaderResourceView)(self, resource, desc, view);
}

void STDMETHODCALLTYPE RSSetViewportsHook(ID3D11DeviceContext* self, UINT count, const D3D11_VIEWPORT* viewports) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, UINT, const D3D11_VIEWPORT*);
    // The game sizes its viewport from the window: show it the render size from now on. The
    // atomic test first: nearly every call finds no chain waiting for this.
    if (count && viewports && ClientRemapWatchForGameCall()) {
        if (const std::optional<Size> edges = ViewportEdges(viewports[0])) StartClientRemap(*edges);
    }
    RealMethod<Fn>(self, slots::kD3D11ContextRSSetViewports)(self, count, viewports);
}

struct IntRect {
    int64_t left, top, right, bottom;
};

// Fractions are cut off so that a float viewport can be compared with an integer scissor
// rectangle.
IntRect ViewportRect(const D3D11_VIEWPORT& v) {
    return {static_cast<int64_t>(v.TopLeftX), static_cast<int64_t>(v.TopLeftY),
            static_cast<int64_t>(v.TopLeftX + v.Width), static_cast<int64_t>(v.TopLeftY + v.Height)};
}

void STDMETHODCALLTYPE RSSetScissorRectsHook(ID3D11DeviceContext* self, UINT count, const D3D11_RECT* rects) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D11DeviceContext*, UINT, const D3D11_RECT*);
    Fn real = RealMethod<Fn>(self, slots::kD3D11ContextRSSetScissorRects);
    if (!AnyPublishedTexture() || !rects || count < 1 || count > kMaxViewports) return real(self, count, rects);

    ID3D11RenderTargetView* target = nullptr;
    self->OMGetRenderTargets(1, &target, nullptr);
    ID3D11Resource* resource = nullptr;
    if (target) {
        target->GetResource(&resource);
        target->Release();
    }
    if (resource) resource->Release();
    const std::optional<PublishedTexture> published = FindPublishedTexture(resource);
    if (!published || published->scissorReference.width == 0 || published->scissorReference.height == 0)
        return real(self, count, rects);
    const Size reference = published->scissorReference;

    D3D11_VIEWPORT viewports[kMaxViewports];
    UINT viewportCount = kMaxViewports;
    self->RSGetViewports(&viewportCount, viewports);
    const Size render = published->render;
    D3D11_RECT scaled[kMaxViewports];
    bool anyScaled = false;
    for (UINT i = 0; i < count; ++i) {
        scaled[i] = rects[i];
        bool differs = true;
        if (viewportCount) {
            const IntRect v = ViewportRect(viewports[i < viewportCount ? i : 0]);
            differs = v.left != rects[i].left || v.top != rects[i].top || v.right != rects[i].right ||
                      v.bottom != rects[i].bottom;
        }
        if (!differs) continue;
        const int64_t rw = render.width, rh = render.height, wr = reference.width, hr = reference.height;
        scaled[i].left = static_cast<LONG>(rw * rects[i].left / wr);
        scaled[i].top = static_cast<LONG>(rh * rects[i].top / hr);
        scaled[i].right = static_cast<LONG>((rw * rects[i].right + wr - 1) / wr);
        scaled[i].bottom = static_cast<LONG>((rh * rects[i].bottom + hr - 1) / hr);
        anyScaled = true;
    }
    real(self, count, anyScaled ? scaled : rects);
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

// Looks the module up until it is found, then keeps the handle. GetModuleHandleW neither loads the
// library nor adds a reference.
void RememberD3D11Module() {
    if (!d3d11Module) d3d11Module = GetModuleHandleW(L"d3d11.dll");
}

} // namespace

void PatchD3D11Device(ID3D11Device* device, ID3D11DeviceContext* context) {
    InstallHook(device, slots::kD3D11DeviceCreateRenderTargetView, Address(&CreateRenderTargetViewHook));
    InstallHook(device, slots::kD3D11DeviceCreateShaderResourceView, Address(&CreateShaderResourceViewHook));
    RehookD3D11Context(context);
}

void PatchD3D11RenderTexture(ID3D11Texture2D* texture) {
    InstallHook(texture, slots::kD3D11Texture2DGetDesc, Address(&Texture2DGetDescHook));
}

void RehookD3D11Context(ID3D11DeviceContext* context) {
    RememberD3D11Module();
    if (IsUnrealLayoutGame())
        RehookIfOwnedBy(context, slots::kD3D11ContextRSSetScissorRects, Address(&RSSetScissorRectsHook),
                        d3d11Module);
    else
        RehookIfOwnedBy(context, slots::kD3D11ContextRSSetViewports, Address(&RSSetViewportsHook),
                        d3d11Module);
}

} // namespace tarvex::dxgi
