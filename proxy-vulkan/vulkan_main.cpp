// Entry point of the vulkan-1 proxy: load the real loader, start the runtime, write the stubs.
#include "forwarding.h"
#include "proc_address.h"
#include "runtime/proxy_startup.h"
#include "runtime/runtime_settings.h"

#include <windows.h>

namespace {

constexpr UINT kMaxSystemDirectory = 244;

// The forwarding stubs resolve every export themselves.
const tarvex::ProxyDescription kProxy = {L"\\vulkan-1.dll", kMaxSystemDirectory, tarvex::ApiId::Vulkan, "vulkan", nullptr, 0};

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE realLoader = tarvex::AttachProxy(instance, kProxy);
        if (!realLoader) return FALSE;
        tarvex::vulkan::SetRealLoader(realLoader);
        tarvex::vulkan::WriteForwardingStubs(realLoader, tarvex::IsRuntimeActive());
    } else if (reason == DLL_PROCESS_DETACH) {
        tarvex::DetachProxy();
    }
    return TRUE;
}
