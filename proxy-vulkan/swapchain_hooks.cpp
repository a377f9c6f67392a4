// Swapchains: a game's swapchain at the reported render size becomes a real swapchain at the
// window's size plus game-facing images of the render size; any other request is left alone.
#include "filter_resources.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "surface_scale.h"
#include "vulkan_event_codes.h"
#include "vulkan_handlers.h"
#include "vulkan_records.h"

#include <algorithm>

namespace tarvex::vulkan {
namespace {

// Reasons of a pass-through (word 0 of its event), in the order they are tested.
enum PassThroughReason : uint32_t {
    kNoCapabilities = 0,   // no instance record, or the real capabilities query failed
    kSizeFromSwapchain = 1, // the surface leaves the size to the swapchain
    kArrayLayers = 2,
    kCreateFlags = 3,       // flags besides mutable-format
    kFullSize = 4,          // the game asked for the window's own size
    kOtherSize = 5,
    kPresentedWithoutGraphics = 6, // the window's frames were presented from a family that cannot draw
};

constexpr VkSwapchainCreateFlagsKHR kAcceptedCreateFlags = VK_SWAPCHAIN_CREATE_MUTABLE_FORMAT_BIT_KHR;

bool IsUpscaledRequest(const VkExtent2D& asked, uint32_t w, uint32_t h, const SurfaceEntry& surface) {
    if (IsRuntimeActive() && IsUpscaledSize(w, h)) {
        const ScaledExtent scaled = ScaleExtent(w, h);
        if (asked.width == scaled.width && asked.height == scaled.height) return true;
    }
    // A size reported before a scale change, for the same window size.
    return surface.realWidth == w && surface.realHeight == h && surface.scaledWidth == asked.width &&
           surface.scaledHeight == asked.height;
}

VkResult CreateAsAsked(const DeviceRecord& d, const VkSwapchainCreateInfoKHR& info,
                       const VkAllocationCallbacks* allocator, VkSwapchainKHR* swapchain, bool dropOld) {
    VkSwapchainCreateInfoKHR copy = info;
    // After a failed creation the old swapchain is retired already and must not be passed again.
    if (dropOld) copy.oldSwapchain = VK_NULL_HANDLE;
    return d.vkCreateSwapchainKHR(d.device, &copy, allocator, swapchain);
}

VkResult CreateUpscaled(DeviceRecord& d, const VkSwapchainCreateInfoKHR& info, const VkAllocationCallbacks* allocator,
                        VkSwapchainKHR* swapchain, const VkSurfaceCapabilitiesKHR& caps, HWND window) {
    const uint32_t w = caps.currentExtent.width, h = caps.currentExtent.height;
    VkSwapchainCreateInfoKHR real = info;
    real.imageExtent = {w, h};
    real.imageUsage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // The plain path writes the real images with transfers, where the surface allows it.
    const bool transferTarget = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) != 0;
    if (transferTarget) real.imageUsage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkResult result = d.vkCreateSwapchainKHR(d.device, &real, allocator, swapchain);
    if (result != VK_SUCCESS) {
        LogEventWords(events::kRealSwapchainFailed, w, h, static_cast<uint32_t>(result));
        return CreateAsAsked(d, info, allocator, swapchain, true);
    }
    auto* state = new SwapchainState;
    state->device = &d;
    state->swapchain = *swapchain;
    state->surface = info.surface;
    state->window = window;
    state->realTransferTarget = transferTarget;
    state->format = info.imageFormat;
    state->renderWidth = info.imageExtent.width;
    state->renderHeight = info.imageExtent.height;
    state->outputWidth = w;
    state->outputHeight = h;
    if (!SetUpSwapchainFilter(*state, info)) {
        TearDownSwapchainFilter(*state);
        d.vkDestroySwapchainKHR(d.device, *swapchain, allocator);
        delete state;
        *swapchain = VK_NULL_HANDLE;
        LogEvent(events::kSetUpFailed);
        return CreateAsAsked(d, info, allocator, swapchain, true);
    }
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        swapchainStates[*swapchain] = state;
    }
    ResetControllerWindow();
    LogEventWords(events::kSwapchainUpscaled, state->renderWidth, state->renderHeight,
                  EffectiveScale(state->renderWidth, w), w, h, static_cast<uint32_t>(state->images.size()),
                  state->passes.sharpen ? 1 : 0, state->intermediateFormat != state->format ? 1 : 0, window ? 0 : 1);
    SetMode(BlockMode::Upscaling);
    return VK_SUCCESS;
}

} // namespace

VKAPI_ATTR VkResult VKAPI_CALL CreateSwapchainHandler(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                                      const VkAllocationCallbacks* allocator,
                                                      VkSwapchainKHR* swapchain) {
    DeviceRecord* d = FindDeviceRecord(device);
    if (!d || !d->vkCreateSwapchainKHR || !info) {
        static const auto real = RealLoaderFunction<PFN_vkCreateSwapchainKHR>("vkCreateSwapchainKHR");
        return real ? real(device, info, allocator, swapchain) : VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    LogEventWords(events::kSwapchainRequested, info->imageExtent.width, info->imageExtent.height, info->imageFormat,
                  info->imageColorSpace, info->minImageCount, info->imageUsage, info->presentMode, info->flags,
                  info->oldSwapchain ? 1 : 0);
    SurfaceEntry surface;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        const auto found = surfaceEntries.find(info->surface);
        if (found != surfaceEntries.end()) surface = found->second;
    }
    VkSurfaceCapabilitiesKHR caps{};
    const bool known = d->instance && d->instance->vkGetPhysicalDeviceSurfaceCapabilitiesKHR &&
                       d->instance->vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d->physicalDevice, info->surface,
                                                                              &caps) == VK_SUCCESS;
    const uint32_t w = known ? caps.currentExtent.width : 0, h = known ? caps.currentExtent.height : 0;
    uint32_t reason = kOtherSize;
    bool upscale = false;
    if (!known) reason = kNoCapabilities;
    else if (w == kExtentFromSwapchain) reason = kSizeFromSwapchain;
    else if (info->imageArrayLayers != 1) reason = kArrayLayers;
    else if (info->flags & ~kAcceptedCreateFlags) reason = kCreateFlags;
    else if (!surface.presentedWithoutGraphics && IsUpscaledRequest(info->imageExtent, w, h, surface)) upscale = true;
    else if (info->imageExtent.width == w && info->imageExtent.height == h) reason = kFullSize;
    else if (surface.presentedWithoutGraphics) reason = kPresentedWithoutGraphics;
    if (upscale) return CreateUpscaled(*d, *info, allocator, swapchain, caps, surface.window);
    LogEventWords(events::kSwapchainPassThrough, reason, w, h);
    return d->vkCreateSwapchainKHR(device, info, allocator, swapchain);
}

VKAPI_ATTR void VKAPI_CALL DestroySwapchainHandler(VkDevice device, VkSwapchainKHR swapchain,
                                                   const VkAllocationCallbacks* allocator) {
    SwapchainState* state = nullptr;
    if (swapchain) {
        std::lock_guard<std::mutex> hold(recordsMutex);
        const auto found = swapchainStates.find(swapchain);
        if (found != swapchainStates.end()) {
            state = found->second;
            swapchainStates.erase(found);
        }
    }
    if (state) {
        TearDownSwapchainFilter(*state);
        LogEventWords(events::kSwapchainDestroyed, state->outputWidth, state->outputHeight,
                      static_cast<uint32_t>(state->upscaledPresents), static_cast<uint32_t>(state->lastPresentResult),
                      state->rescalePending ? 1 : 0);
        delete state;
    }
    DeviceRecord* d = FindDeviceRecord(device);
    if (d && d->vkDestroySwapchainKHR) {
        d->vkDestroySwapchainKHR(device, swapchain, allocator);
    } else if (auto real = RealLoaderFunction<PFN_vkDestroySwapchainKHR>("vkDestroySwapchainKHR")) {
        real(device, swapchain, allocator);
    }
}

VKAPI_ATTR VkResult VKAPI_CALL GetSwapchainImagesHandler(VkDevice device, VkSwapchainKHR swapchain, uint32_t* count,
                                                         VkImage* images) {
    std::vector<VkImage> gameImages;
    bool upscaled = false;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        const auto found = swapchainStates.find(swapchain);
        if (found != swapchainStates.end()) {
            upscaled = true;
            for (const ImageRecord& image : found->second->images) gameImages.push_back(image.gameImage);
        }
    }
    if (!upscaled) {
        DeviceRecord* d = FindDeviceRecord(device);
        if (d && d->vkGetSwapchainImagesKHR) return d->vkGetSwapchainImagesKHR(device, swapchain, count, images);
        static const auto real = RealLoaderFunction<PFN_vkGetSwapchainImagesKHR>("vkGetSwapchainImagesKHR");
        return real ? real(device, swapchain, count, images) : VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    const uint32_t n = static_cast<uint32_t>(gameImages.size());
    if (!images) {
        *count = n;
        return VK_SUCCESS;
    }
    const uint32_t copied = std::min(n, *count);
    std::copy(gameImages.begin(), gameImages.begin() + copied, images);
    *count = copied;
    return copied < n ? VK_INCOMPLETE : VK_SUCCESS;
}

} // namespace tarvex::vulkan
