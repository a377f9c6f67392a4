// Instances and surfaces: the proxy's records of them, and the reduced current extent it reports
// for a window's surface, which is how the game comes to render at the render size.
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "surface_scale.h"
#include "vulkan_event_codes.h"
#include "vulkan_handlers.h"
#include "vulkan_records.h"

#include <algorithm>

namespace tarvex::vulkan {
namespace {

uint32_t ApiMajor(uint32_t version) { return (version >> 22) & 0x7F; }
uint32_t ApiMinor(uint32_t version) { return (version >> 12) & 0x3FF; }

InstanceRecord* MakeInstanceRecord(VkInstance instance) {
    auto* record = new InstanceRecord;
    record->instance = instance;
    record->getInstanceProcAddr = RealLoaderFunction<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    if (record->getInstanceProcAddr) {
#define TARVEX_RESOLVE(name) record->name = reinterpret_cast<PFN_##name>(record->getInstanceProcAddr(instance, #name));
        TARVEX_VK_INSTANCE_FUNCTIONS(TARVEX_RESOLVE)
#undef TARVEX_RESOLVE
    }
    return record;
}

// The instance's real function, or the real loader's export when the instance is not tracked.
template <typename Fn> Fn InstanceFunction(VkInstance instance, Fn InstanceRecord::*member, const char* name) {
    if (InstanceRecord* record = FindInstanceRecord(instance); record && record->*member) return record->*member;
    return RealLoaderFunction<Fn>(name);
}

void AdjustCapabilities(VkSurfaceKHR surface, VkSurfaceCapabilitiesKHR& caps) {
    const uint32_t w = caps.currentExtent.width, h = caps.currentExtent.height;
    if (w == kExtentFromSwapchain || !IsRuntimeActive() || !IsUpscaledSize(w, h)) return;
    const int32_t scale = runtimeSettings.renderScale;
    const ScaledExtent scaled = ScaleExtent(w, h);

    std::lock_guard<std::mutex> hold(recordsMutex);
    SurfaceEntry& entry = surfaceEntries[surface];
    // Its frames could not be filtered: the game is told the real size, and renders at it.
    if (entry.presentedWithoutGraphics) return;
    caps.currentExtent = {scaled.width, scaled.height};
    caps.minImageExtent.width = std::min(caps.minImageExtent.width, scaled.width);
    caps.minImageExtent.height = std::min(caps.minImageExtent.height, scaled.height);
    caps.maxImageExtent = {scaled.width, scaled.height};
    if (entry.realWidth != w || entry.realHeight != h || entry.scaledWidth != scaled.width ||
        entry.scaledHeight != scaled.height)
        LogEventWords(events::kSurfaceSizeReported, w, h, scaled.width, scaled.height, scale);
    entry.realWidth = w;
    entry.realHeight = h;
    entry.scaledWidth = scaled.width;
    entry.scaledHeight = scaled.height;
}

} // namespace

VKAPI_ATTR VkResult VKAPI_CALL CreateInstanceHandler(const VkInstanceCreateInfo* info,
                                                     const VkAllocationCallbacks* allocator, VkInstance* instance) {
    static const auto real = RealLoaderFunction<PFN_vkCreateInstance>("vkCreateInstance");
    if (!real) return VK_ERROR_INITIALIZATION_FAILED;
    const VkResult result = real(info, allocator, instance);
    if (result != VK_SUCCESS) return result;
    InsertInstanceRecord(MakeInstanceRecord(*instance));
    const uint32_t version =
        info && info->pApplicationInfo ? info->pApplicationInfo->apiVersion : VK_API_VERSION_1_0;
    LogEventWords(events::kInstanceCreated, ApiMajor(version), ApiMinor(version));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyInstanceHandler(VkInstance instance, const VkAllocationCallbacks* allocator) {
    if (!instance) return;
    InstanceRecord* record = nullptr;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        const auto found = instanceRecords.find(instance);
        if (found != instanceRecords.end()) {
            record = found->second;
            instanceRecords.erase(found);
        }
    }
    if (record && record->vkDestroyInstance) {
        record->vkDestroyInstance(instance, allocator);
        delete record;
        return;
    }
    delete record;
    if (auto real = RealLoaderFunction<PFN_vkDestroyInstance>("vkDestroyInstance")) real(instance, allocator);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateWin32SurfaceHandler(VkInstance instance, const VkWin32SurfaceCreateInfoKHR* info,
                                                         const VkAllocationCallbacks* allocator,
                                                         VkSurfaceKHR* surface) {
    const auto real = InstanceFunction(instance, &InstanceRecord::vkCreateWin32SurfaceKHR,
                                       "vkCreateWin32SurfaceKHR");
    if (!real) return VK_ERROR_EXTENSION_NOT_PRESENT;
    const VkResult result = real(instance, info, allocator, surface);
    if (result == VK_SUCCESS) {
        std::lock_guard<std::mutex> hold(recordsMutex);
        surfaceEntries[*surface] = SurfaceEntry{info ? info->hwnd : nullptr, 0, 0, 0, 0};
    }
    return result;
}

VKAPI_ATTR void VKAPI_CALL DestroySurfaceHandler(VkInstance instance, VkSurfaceKHR surface,
                                                 const VkAllocationCallbacks* allocator) {
    bool tracked = false;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        tracked = surfaceEntries.erase(surface) != 0;
    }
    if (tracked) LogEvent(events::kSurfaceDestroyed);
    const auto real = InstanceFunction(instance, &InstanceRecord::vkDestroySurfaceKHR, "vkDestroySurfaceKHR");
    if (real) real(instance, surface, allocator);
}

// The size is reported reduced only for an instance the proxy keeps a record of: its swapchain
// creation, which queries the real size through that record, is the one that recognises it.
VKAPI_ATTR VkResult VKAPI_CALL SurfaceCapabilitiesHandler(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface,
                                                          VkSurfaceCapabilitiesKHR* capabilities) {
    const InstanceRecord* record = FindInstanceOfPhysicalDevice(physicalDevice);
    const auto real = record && record->vkGetPhysicalDeviceSurfaceCapabilitiesKHR
                          ? record->vkGetPhysicalDeviceSurfaceCapabilitiesKHR
                          : RealLoaderFunction<PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR>(
                                "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    if (!real) return VK_ERROR_EXTENSION_NOT_PRESENT;
    const VkResult result = real(physicalDevice, surface, capabilities);
    if (result == VK_SUCCESS && capabilities && record) AdjustCapabilities(surface, *capabilities);
    return result;
}

VKAPI_ATTR VkResult VKAPI_CALL SurfaceCapabilities2Handler(VkPhysicalDevice physicalDevice,
                                                           const VkPhysicalDeviceSurfaceInfo2KHR* surfaceInfo,
                                                           VkSurfaceCapabilities2KHR* capabilities) {
    const InstanceRecord* record = FindInstanceOfPhysicalDevice(physicalDevice);
    const auto real = record && record->vkGetPhysicalDeviceSurfaceCapabilities2KHR
                          ? record->vkGetPhysicalDeviceSurfaceCapabilities2KHR
                          : RealLoaderFunction<PFN_vkGetPhysicalDeviceSurfaceCapabilities2KHR>(
                                "vkGetPhysicalDeviceSurfaceCapabilities2KHR");
    if (!real) return VK_ERROR_EXTENSION_NOT_PRESENT;
    const VkResult result = real(physicalDevice, surfaceInfo, capabilities);
    if (result == VK_SUCCESS && capabilities && surfaceInfo && record)
        AdjustCapabilities(surfaceInfo->surface, capabilities->surfaceCapabilities);
    return result;
}

} // namespace tarvex::vulkan
