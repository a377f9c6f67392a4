// The Vulkan objects of the two filter passes: once per device (shader modules, sampler,
// layouts) and once per upscaled swapchain (game-facing images, passes, pipelines, framebuffers,
// descriptor sets, fences, semaphores, the sharpen pass's intermediate image, timing queries).
// The filter's own objects are made by filter/vulkan, as for tools/filter-run; what is kept here is
// when they are made, for which swapchain, and the events of their failures.
#pragma once

#include "vulkan_records.h"

namespace tarvex::vulkan {

// Makes the device's objects once; false when they are not there (an earlier attempt failed).
bool EnsureDeviceFilter(DeviceRecord& device);

// Formats whose values may lie above 1 (scRGB and other float formats): the filter passes are left
// out for them, and their frames take the plain path.
bool IsFloatFormat(VkFormat format);

// Makes the swapchain's objects from its real images. The game's create info gives the
// game-facing images their usage, sharing and format list. On failure the caller tears down.
bool SetUpSwapchainFilter(SwapchainState& state, const VkSwapchainCreateInfoKHR& gameInfo);

// Waits for the swapchain's work, then destroys everything SetUpSwapchainFilter or the present
// made; safe on a partly made state.
void TearDownSwapchainFilter(SwapchainState& state);

// Frees the command pool and its buffers after waiting for every image's fence.
void ReleaseCommandPool(SwapchainState& state);

// Device destruction: every swapchain state of the device, then the device's own objects.
void TearDownDeviceFilter(DeviceRecord& device);

} // namespace tarvex::vulkan
