// Entry points of the dxgi proxy: forward to the real library, attach.
#include "runtime/proxy_startup.h"
#include "runtime/runtime_settings.h"
#include "swapchain/factory_interception.h"
#include "swapchain/swap_chain_hooks.h"

#include <windows.h>

#include <iterator>

namespace {

constexpr UINT kMaxSystemDirectory = 248;

using CreateFactoryFn = HRESULT(WINAPI*)(REFIID, void**);
using CreateFactory2Fn = HRESULT(WINAPI*)(UINT, REFIID, void**);

FARPROC realCreateDXGIFactory = nullptr;
FARPROC realCreateDXGIFactory1 = nullptr;
FARPROC realCreateDXGIFactory2 = nullptr;

const tarvex::RealEntryPoint kEntryPoints[] = {
    {"CreateDXGIFactory", &realCreateDXGIFactory},
    {"CreateDXGIFactory1", &realCreateDXGIFactory1},
    {"CreateDXGIFactory2", &realCreateDXGIFactory2},
};

const tarvex::ProxyDescription kProxy = {
    L"\\dxgi.dll", kMaxSystemDirectory, tarvex::ApiId::Dxgi, "dxgi", kEntryPoints, std::size(kEntryPoints),
};

HRESULT Attach(HRESULT hr, void** factory) {
    if (SUCCEEDED(hr) && factory && *factory && tarvex::IsRuntimeActive())
        tarvex::dxgi::AttachFactoryInterception(*factory);
    return hr;
}

} // namespace

extern "C" {

HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory) {
    if (!realCreateDXGIFactory) return E_FAIL;
    return Attach(tarvex::EntryPointAs<CreateFactoryFn>(realCreateDXGIFactory)(riid, factory), factory);
}

HRESULT WINAPI CreateDXGIFactory1(REFIID riid, void** factory) {
    if (!realCreateDXGIFactory1) return E_FAIL;
    return Attach(tarvex::EntryPointAs<CreateFactoryFn>(realCreateDXGIFactory1)(riid, factory), factory);
}

HRESULT WINAPI CreateDXGIFactory2(UINT flags, REFIID riid, void** factory) {
    if (!realCreateDXGIFactory2) return E_FAIL;
    const auto real = tarvex::EntryPointAs<CreateFactory2Fn>(realCreateDXGIFactory2);
    return Attach(real(flags, riid, factory), factory);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!tarvex::AttachProxy(instance, kProxy)) return FALSE;
        if (tarvex::IsRuntimeActive()) tarvex::dxgi::InstallWindowRedirections();
        return TRUE;
    }
    if (reason == DLL_PROCESS_DETACH) tarvex::DetachProxy();
    return TRUE;
}

} // extern "C"
