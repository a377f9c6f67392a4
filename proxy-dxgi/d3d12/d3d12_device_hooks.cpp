// Device and resource methods patched for the D3D12 back-end: a game makes its own views of the
// typeless render textures, which get the swap chain's format, and the textures' descriptions
// report that format.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_iids.h"
#include "d3d12/d3d12_slots.h"
#include "d3d12/d3d12_target_handles.h"

#include "dxgi_formats.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/published_textures.h"

namespace tarvex::dxgi {
namespace {

using namespace d3d12slots;

// The swap-chain format a view of a render texture takes when the game's description is missing
// or leaves the format to the resource; nothing for every other resource or format.
std::optional<DXGI_FORMAT> PublishedFormatFor(ID3D12Resource* resource, bool hasDesc, DXGI_FORMAT format) {
    if (hasDesc && !IsUnresolvedViewFormat(format)) return std::nullopt;
    const std::optional<PublishedTexture> published = FindPublishedTexture(resource);
    if (!published) return std::nullopt;
    return published->format;
}

void STDMETHODCALLTYPE CreateRenderTargetViewHook(ID3D12Device* self, ID3D12Resource* resource,
                                                  const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12Device*, ID3D12Resource*, const D3D12_RENDER_TARGET_VIEW_DESC*,
                                        D3D12_CPU_DESCRIPTOR_HANDLE);
    const bool published = IsPublishedTexture(resource);
    D3D12_RENDER_TARGET_VIEW_DESC copy{};
    if (const auto format = PublishedFormatFor(resource, desc, desc ? desc->Format : DXGI_FORMAT_UNKNOWN)) {
        if (desc) {
            copy = *desc;
        } else {
            copy.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
            copy.Texture2D.MipSlice = 0;
        }
        copy.Format = *format;
        desc = &copy;
    }
    RealMethod<Fn>(self, kDeviceCreateRenderTargetView)(self, resource, desc, destination);
    // The command-list hooks of both paths ask which render texture a descriptor views (the
    // Unreal path's scissors, the swap-chain path's viewport watch). A view of anything else
    // overwrites the descriptor, which costs a lock only while some descriptor is noted.
    NoteTargetHandle(destination.ptr, published ? resource : nullptr);
}

void STDMETHODCALLTYPE CreateShaderResourceViewHook(ID3D12Device* self, ID3D12Resource* resource,
                                                    const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12Device*, ID3D12Resource*, const D3D12_SHADER_RESOURCE_VIEW_DESC*,
                                        D3D12_CPU_DESCRIPTOR_HANDLE);
    D3D12_SHADER_RESOURCE_VIEW_DESC copy{};
    if (const auto format = PublishedFormatFor(resource, desc, desc ? desc->Format : DXGI_FORMAT_UNKNOWN)) {
        if (desc) {
            copy = *desc;
        } else {
            copy.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            copy.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            copy.Texture2D.MostDetailedMip = 0;
            copy.Texture2D.MipLevels = 1;
        }
        copy.Format = *format;
        desc = &copy;
    }
    RealMethod<Fn>(self, kDeviceCreateShaderResourceView)(self, resource, desc, destination);
}

void STDMETHODCALLTYPE CreateUnorderedAccessViewHook(ID3D12Device* self, ID3D12Resource* resource,
                                                     ID3D12Resource* counter,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE destination) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12Device*, ID3D12Resource*, ID3D12Resource*,
                                        const D3D12_UNORDERED_ACCESS_VIEW_DESC*, D3D12_CPU_DESCRIPTOR_HANDLE);
    D3D12_UNORDERED_ACCESS_VIEW_DESC copy{};
    if (const auto format = PublishedFormatFor(resource, desc, desc ? desc->Format : DXGI_FORMAT_UNKNOWN)) {
        if (desc) {
            copy = *desc;
        } else {
            copy.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
        }
        // Unordered-access views cannot be sRGB.
        copy.Format = ViewFormatOf(*format);
        desc = &copy;
    }
    RealMethod<Fn>(self, kDeviceCreateUnorderedAccessView)(self, resource, counter, desc, destination);
}

// GetDesc and GetDesc1 return their structure through the hidden pointer, which comes back.
D3D12_RESOURCE_DESC* STDMETHODCALLTYPE GetDescHook(ID3D12Resource* self, D3D12_RESOURCE_DESC* out) {
    using Fn = D3D12_RESOURCE_DESC*(STDMETHODCALLTYPE*)(ID3D12Resource*, D3D12_RESOURCE_DESC*);
    D3D12_RESOURCE_DESC* result = RealMethod<Fn>(self, kResourceGetDesc)(self, out);
    if (!out) return result;
    if (const std::optional<PublishedTexture> published = FindPublishedTexture(self)) out->Format = published->format;
    return result;
}

// D3D12_RESOURCE_DESC1 begins with the fields of D3D12_RESOURCE_DESC (MinGW's header has no
// DESC1); only the format is replaced.
void* STDMETHODCALLTYPE GetDesc1Hook(IUnknown* self, void* out) {
    using Fn = void*(STDMETHODCALLTYPE*)(IUnknown*, void*);
    void* result = RealMethod<Fn>(self, kResource2GetDesc1)(self, out);
    if (!out) return result;
    if (const std::optional<PublishedTexture> published = FindPublishedTexture(self))
        static_cast<D3D12_RESOURCE_DESC*>(out)->Format = published->format;
    return result;
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

} // namespace

bool IsPublishedTexture(const void* resource) { return FindPublishedTexture(resource).has_value(); }

void PatchD3D12Device(ID3D12Device* device) {
    for (const GUID& id : kDeviceInterfaceIds) {
        IUnknown* version = nullptr;
        if (FAILED(device->QueryInterface(id, reinterpret_cast<void**>(&version))) || !version) continue;
        InstallHook(version, kDeviceCreateRenderTargetView, Address(&CreateRenderTargetViewHook));
        InstallHook(version, kDeviceCreateShaderResourceView, Address(&CreateShaderResourceViewHook));
        InstallHook(version, kDeviceCreateUnorderedAccessView, Address(&CreateUnorderedAccessViewHook));
        version->Release();
    }
}

void PatchD3D12Resource(ID3D12Resource* resource) {
    InstallHook(resource, kResourceGetDesc, Address(&GetDescHook));
    IUnknown* resource2 = nullptr;
    if (SUCCEEDED(resource->QueryInterface(kIidResource2, reinterpret_cast<void**>(&resource2))) && resource2) {
        InstallHook(resource2, kResource2GetDesc1, Address(&GetDesc1Hook));
        resource2->Release();
    }
}

} // namespace tarvex::dxgi
