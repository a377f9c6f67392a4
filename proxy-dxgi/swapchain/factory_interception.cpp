#include "swapchain/factory_interception.h"

#include "dxgi_slots.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/swap_chain_hooks.h"

#include <dxgi1_2.h>

namespace tarvex::dxgi {
namespace {

// Nesting of creation calls on this thread.
thread_local int32_t creationDepth = 0;

// The runtime's own calls on swap chains during a creation, on this thread, reach the real
// methods (the hooks see the real-call depth). Nothing is unhooked: other threads go on
// presenting through the hooks meanwhile.
struct CreationScope {
    CreationScope() { ++creationDepth; }
    ~CreationScope() { --creationDepth; }
    RealCallScope realCall;
};

// A runtime may implement one creation method with another (Wine's CreateSwapChain calls
// CreateSwapChainForHwnd); the swap chain is attached once, by the outermost call.
bool Outermost() { return creationDepth == 0; }

HRESULT STDMETHODCALLTYPE CreateSwapChainHook(IDXGIFactory* self, IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** out) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory*, IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**);
    HRESULT hr;
    {
        CreationScope scope;
        hr = RealMethod<Fn>(self, slots::kFactoryCreateSwapChain)(self, device, desc, out);
    }
    if (SUCCEEDED(hr) && out && *out && desc && Outermost()) AttachSwapChain(device, *out, 0, desc->BufferUsage);
    return hr;
}

HRESULT STDMETHODCALLTYPE CreateSwapChainForHwndHook(IDXGIFactory2* self, IUnknown* device, HWND window,
                                                     const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                                     IDXGIOutput* output, IDXGISwapChain1** out) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*, IDXGISwapChain1**);
    HRESULT hr;
    {
        CreationScope scope;
        hr = RealMethod<Fn>(self, slots::kFactory2CreateSwapChainForHwnd)(self, device, window, desc, fullscreen,
                                                                          output, out);
    }
    if (SUCCEEDED(hr) && out && *out && desc && Outermost()) AttachSwapChain(device, *out, 1, desc->BufferUsage);
    return hr;
}

} // namespace

void AttachFactoryInterception(void* object) {
    auto* unknown = static_cast<IUnknown*>(object);
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(unknown->QueryInterface(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
        InstallHook(factory, slots::kFactoryCreateSwapChain, reinterpret_cast<void*>(&CreateSwapChainHook));
        factory->Release();
    }
    IDXGIFactory2* factory2 = nullptr;
    if (SUCCEEDED(unknown->QueryInterface(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory2)))) {
        InstallHook(factory2, slots::kFactory2CreateSwapChainForHwnd,
                    reinterpret_cast<void*>(&CreateSwapChainForHwndHook));
        factory2->Release();
    }
}

} // namespace tarvex::dxgi
