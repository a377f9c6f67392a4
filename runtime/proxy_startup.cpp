#include "proxy_startup.h"

#include "event_codes.h"
#include "real_library.h"
#include "status_block.h"

namespace tarvex {
namespace {

// Any address inside this library names the proxy module: the runtime is linked into each proxy.
void PinThisModule() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&PinThisModule), &self);
}

} // namespace

HMODULE AttachProxy(HINSTANCE instance, const ProxyDescription& proxy) {
    DisableThreadLibraryCalls(instance);
    HMODULE realLibrary = LoadRealSystemLibrary(proxy.realFileName, proxy.maxSystemDirectory);
    if (!realLibrary) return nullptr;
    for (size_t i = 0; i < proxy.entryPointCount; ++i)
        *proxy.entryPoints[i].address = GetProcAddress(realLibrary, proxy.entryPoints[i].name);
    if (RunRuntimeStartup(proxy.api, proxy.apiWord)) PinThisModule();
    return realLibrary;
}

void DetachProxy() { LogEvent(events::kDetached); }

} // namespace tarvex
