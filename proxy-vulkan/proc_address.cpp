/*
 * Answers the game's proc-address queries by asking the real loader first and then swapping in the
 * proxy's handler where one exists. SetRealLoader must run before the first query, because each
 * real function is looked up once and the result, even null, is kept.
 */
#include "proc_address.h"

#include "forwarding.h"

#include <mutex>

namespace tarvex::vulkan {
namespace {

using ProcAddressFn = VoidFunction(TARVEX_VKAPI*)(void*, const char*);

HMODULE realLoaderModule = nullptr;

// The once flag and the cache belong to the calling function, so the instance and device lookups
// are resolved independently, and concurrent first calls do so only once.
ProcAddressFn RealProcAddress(const char* which, std::once_flag& once, ProcAddressFn& cached) {
    std::call_once(once, [&] {
        cached = reinterpret_cast<ProcAddressFn>(reinterpret_cast<void*>(GetProcAddress(realLoaderModule, which)));
    });
    return cached;
}

VoidFunction Intercept(ProcAddressFn real, void* handle, const char* name) {
    if (!name || !real) return nullptr;
    VoidFunction result = real(handle, name);
    // Never offer a function the real loader does not have.
    if (!result) return nullptr;
    // Names without a handler keep the real pointer.
    if (PROC handler = FindInterceptHandler(name)) return reinterpret_cast<VoidFunction>(handler);
    return result;
}

} // namespace

void SetRealLoader(HMODULE realLoader) { realLoaderModule = realLoader; }

HMODULE RealLoader() { return realLoaderModule; }

VoidFunction TARVEX_VKAPI InterceptedGetInstanceProcAddr(void* instance, const char* name) {
    static std::once_flag once;
    static ProcAddressFn real = nullptr;
    if (!name) return nullptr;
    return Intercept(RealProcAddress("vkGetInstanceProcAddr", once, real), instance, name);
}

VoidFunction TARVEX_VKAPI InterceptedGetDeviceProcAddr(void* device, const char* name) {
    static std::once_flag once;
    static ProcAddressFn real = nullptr;
    if (!name) return nullptr;
    return Intercept(RealProcAddress("vkGetDeviceProcAddr", once, real), device, name);
}

} // namespace tarvex::vulkan
