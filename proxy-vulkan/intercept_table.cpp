// The loader entry points the proxy routes to its own handlers when the runtime is active.
#include "forwarding.h"
#include "proc_address.h"
#include "vulkan_handlers.h"

#include <cstring>

namespace tarvex::vulkan {
namespace {

// One exported Vulkan name and the function handed out in its place; the name must match the
// Vulkan spelling exactly, because lookup compares the whole string.
struct InterceptEntry {
    const char* name;
    PROC handler;
};

// Erases the handler's signature, so the compiler cannot check it against the Vulkan prototype.
// Each handler must keep the exact parameters and calling convention of the function it replaces.
template <typename Fn> PROC Handler(Fn* fn) { return reinterpret_cast<PROC>(reinterpret_cast<void*>(fn)); }

const InterceptEntry interceptTable[] = {
    {"vkGetInstanceProcAddr", Handler(&InterceptedGetInstanceProcAddr)},
    {"vkGetDeviceProcAddr", Handler(&InterceptedGetDeviceProcAddr)},
    {"vkCreateInstance", Handler(&CreateInstanceHandler)},
    {"vkDestroyInstance", Handler(&DestroyInstanceHandler)},
    {"vkCreateDevice", Handler(&CreateDeviceHandler)},
    {"vkDestroyDevice", Handler(&DestroyDeviceHandler)},
    {"vkCreateWin32SurfaceKHR", Handler(&CreateWin32SurfaceHandler)},
    {"vkDestroySurfaceKHR", Handler(&DestroySurfaceHandler)},
    {"vkGetPhysicalDeviceSurfaceCapabilitiesKHR", Handler(&SurfaceCapabilitiesHandler)},
    {"vkGetPhysicalDeviceSurfaceCapabilities2KHR", Handler(&SurfaceCapabilities2Handler)},
    {"vkGetDeviceQueue", Handler(&GetDeviceQueueHandler)},
    {"vkGetDeviceQueue2", Handler(&GetDeviceQueue2Handler)},
    {"vkCreateSwapchainKHR", Handler(&CreateSwapchainHandler)},
    {"vkDestroySwapchainKHR", Handler(&DestroySwapchainHandler)},
    {"vkGetSwapchainImagesKHR", Handler(&GetSwapchainImagesHandler)},
    {"vkQueuePresentKHR", Handler(&QueuePresentHandler)},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(sizeof(interceptTable) / sizeof(interceptTable[0]) == 16);

} // namespace

// Linear search; null means the name has no handler and the caller should keep the real function.
// Since whole strings are compared, vkGetDeviceQueue2 does not stop at the vkGetDeviceQueue row.
PROC FindInterceptHandler(const char* name) {
    if (!name) return nullptr;
    for (const InterceptEntry& entry : interceptTable) {
        if (std::strcmp(entry.name, name) == 0) return entry.handler;
    }
    return nullptr;
}

} // namespace tarvex::vulkan
