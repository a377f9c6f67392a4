// Entry points of the d3d9 proxy: load the real library, forward, attach.
#include "d3d9_event_codes.h"
#include "d3d9_interception.h"
#include "runtime/proxy_startup.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

#include <windows.h>

#include <iterator>

namespace {

constexpr UINT kMaxSystemDirectory = 248;

// The interfaces stay opaque here; the interception code knows their layout.
using Direct3DCreate9Fn = void*(WINAPI*)(UINT);
using Direct3DCreate9ExFn = HRESULT(WINAPI*)(UINT, void**);
using Direct3DCreate9On12Fn = void*(WINAPI*)(UINT, void*, UINT);
using Direct3DCreate9On12ExFn = HRESULT(WINAPI*)(UINT, void*, UINT, void**);

constexpr HRESULT kNotAvailable = static_cast<HRESULT>(0x8876086A); // D3DERR_NOTAVAILABLE
constexpr uint32_t kAttachCompleteWord = 64;

FARPROC realDirect3DCreate9 = nullptr;
FARPROC realDirect3DCreate9Ex = nullptr;
FARPROC realDirect3DCreate9On12 = nullptr;
FARPROC realDirect3DCreate9On12Ex = nullptr;

const tarvex::RealEntryPoint kEntryPoints[] = {
    {"Direct3DCreate9", &realDirect3DCreate9},
    {"Direct3DCreate9Ex", &realDirect3DCreate9Ex},
    {"Direct3DCreate9On12", &realDirect3DCreate9On12},
    {"Direct3DCreate9On12Ex", &realDirect3DCreate9On12Ex},
};

const tarvex::ProxyDescription kProxy = {
    L"\\d3d9.dll", kMaxSystemDirectory, tarvex::ApiId::D3d9, "d3d9", kEntryPoints, std::size(kEntryPoints),
};

void* AttachObject(void* direct3d) {
    if (direct3d && tarvex::IsRuntimeActive())
        tarvex::d3d9::AttachDirect3DInterception(direct3d, false);
    return direct3d;
}

HRESULT AttachObjectEx(HRESULT hr, void** direct3d) {
    if (SUCCEEDED(hr) && direct3d && *direct3d && tarvex::IsRuntimeActive())
        tarvex::d3d9::AttachDirect3DInterception(*direct3d, true);
    return hr;
}

} // namespace

extern "C" {

void* WINAPI Direct3DCreate9(UINT sdkVersion) {
    if (!realDirect3DCreate9)
        return nullptr;
    return AttachObject(tarvex::EntryPointAs<Direct3DCreate9Fn>(realDirect3DCreate9)(sdkVersion));
}

HRESULT WINAPI Direct3DCreate9Ex(UINT sdkVersion, void** direct3d) {
    if (!realDirect3DCreate9Ex)
        return kNotAvailable;
    const auto real = tarvex::EntryPointAs<Direct3DCreate9ExFn>(realDirect3DCreate9Ex);
    return AttachObjectEx(real(sdkVersion, direct3d), direct3d);
}

void* WINAPI Direct3DCreate9On12(UINT sdkVersion, void* overrides, UINT overrideCount) {
    if (!realDirect3DCreate9On12)
        return nullptr;
    const auto real = tarvex::EntryPointAs<Direct3DCreate9On12Fn>(realDirect3DCreate9On12);
    return AttachObject(real(sdkVersion, overrides, overrideCount));
}

HRESULT WINAPI Direct3DCreate9On12Ex(UINT sdkVersion, void* overrides, UINT overrideCount, void** direct3d) {
    if (!realDirect3DCreate9On12Ex)
        return kNotAvailable;
    const auto real = tarvex::EntryPointAs<Direct3DCreate9On12ExFn>(realDirect3DCreate9On12Ex);
    return AttachObjectEx(real(sdkVersion, overrides, overrideCount, direct3d), direct3d);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (!tarvex::AttachProxy(instance, kProxy))
            return FALSE;
        tarvex::LogEventWords(tarvex::d3d9::events::kAttachComplete, kAttachCompleteWord);
    } else if (reason == DLL_PROCESS_DETACH) {
        tarvex::DetachProxy();
    }
    return TRUE;
}

} // extern "C"
