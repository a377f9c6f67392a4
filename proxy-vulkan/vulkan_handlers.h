// The proxy's handlers of the intercepted loader entry points (besides the proc-address pair).
#pragma once

#include "vulkan_api.h"

namespace tarvex::vulkan {

// Instances and surfaces.
VKAPI_ATTR VkResult VKAPI_CALL CreateInstanceHandler(const VkInstanceCreateInfo* info,
                                                     const VkAllocationCallbacks* allocator, VkInstance* instance);
VKAPI_ATTR void VKAPI_CALL DestroyInstanceHandler(VkInstance instance, const VkAllocationCallbacks* allocator);
VKAPI_ATTR VkResult VKAPI_CALL CreateWin32SurfaceHandler(VkInstance instance, const VkWin32SurfaceCreateInfoKHR* info,
                                                         const VkAllocationCallbacks* allocator,
                                                         VkSurfaceKHR* surface);
VKAPI_ATTR void VKAPI_CALL DestroySurfaceHandler(VkInstance instance, VkSurfaceKHR surface,
                                                 const VkAllocationCallbacks* allocator);
VKAPI_ATTR VkResult VKAPI_CALL SurfaceCapabilitiesHandler(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface,
                                                          VkSurfaceCapabilitiesKHR* capabilities);
VKAPI_ATTR VkResult VKAPI_CALL SurfaceCapabilities2Handler(VkPhysicalDevice physicalDevice,
                                                           const VkPhysicalDeviceSurfaceInfo2KHR* surfaceInfo,
                                                           VkSurfaceCapabilities2KHR* capabilities);

// Devices and queues.
VKAPI_ATTR VkResult VKAPI_CALL CreateDeviceHandler(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                                   const VkAllocationCallbacks* allocator, VkDevice* device);
VKAPI_ATTR void VKAPI_CALL DestroyDeviceHandler(VkDevice device, const VkAllocationCallbacks* allocator);
VKAPI_ATTR void VKAPI_CALL GetDeviceQueueHandler(VkDevice device, uint32_t family, uint32_t index, VkQueue* queue);
VKAPI_ATTR void VKAPI_CALL GetDeviceQueue2Handler(VkDevice device, const VkDeviceQueueInfo2* info, VkQueue* queue);

// Swapchains and presentation.
VKAPI_ATTR VkResult VKAPI_CALL CreateSwapchainHandler(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                                      const VkAllocationCallbacks* allocator,
                                                      VkSwapchainKHR* swapchain);
VKAPI_ATTR void VKAPI_CALL DestroySwapchainHandler(VkDevice device, VkSwapchainKHR swapchain,
                                                   const VkAllocationCallbacks* allocator);
VKAPI_ATTR VkResult VKAPI_CALL GetSwapchainImagesHandler(VkDevice device, VkSwapchainKHR swapchain, uint32_t* count,
                                                         VkImage* images);
VKAPI_ATTR VkResult VKAPI_CALL QueuePresentHandler(VkQueue queue, const VkPresentInfoKHR* presentInfo);

} // namespace tarvex::vulkan
