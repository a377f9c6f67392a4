// The filter's objects of one upscaled swapchain, made from its real images and torn down with it.
#include "controller_steering.h"
#include "filter_resources.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "vulkan_event_codes.h"

namespace tarvex::vulkan {
namespace {

constexpr VkFormat kFallbackIntermediateFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormatFeatureFlags kIntermediateFeatures =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
constexpr VkFormatFeatureFlags kBlitEndsFeatures = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT;
constexpr VkFormatFeatureFlags kBlitFeatures = kBlitEndsFeatures | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
constexpr VkFormatFeatureFlags kCopyFeatures =
    VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;

// The format's optimal-tiling features; known is false when the device cannot be asked.
VkFormatFeatureFlags OptimalFeatures(const DeviceRecord& d, VkFormat format, bool& known) {
    known = d.instance && d.instance->vkGetPhysicalDeviceFormatProperties;
    if (!known) return 0;
    VkFormatProperties properties{};
    d.instance->vkGetPhysicalDeviceFormatProperties(d.physicalDevice, format, &properties);
    return properties.optimalTilingFeatures;
}

VkFormat ChooseIntermediateFormat(const DeviceRecord& d, VkFormat format) {
    bool known = false;
    const VkFormatFeatureFlags features = OptimalFeatures(d, format, known);
    const bool renders = known && (features & kIntermediateFeatures) == kIntermediateFeatures;
    return renders ? format : kFallbackIntermediateFormat;
}

// Which plain ways of showing the game's frame the swapchain allows: both need the real images as
// transfer destinations; stretching needs blits with linear filtering of the format, copying only
// transfers (which every format had before the transfer feature bits existed).
void ChoosePlainPath(SwapchainState& s) {
    bool known = false;
    const VkFormatFeatureFlags features = OptimalFeatures(*s.device, s.format, known);
    s.plainBlit = s.realTransferTarget && known && (features & kBlitFeatures) == kBlitFeatures;
    s.plainCopy = s.realTransferTarget && (!known || (features & kCopyFeatures) == kCopyFeatures ||
                                           (features & kBlitEndsFeatures) == kBlitEndsFeatures);
}

// The first allowed type that is device-local, else the first allowed type.
bool ChooseMemoryType(const DeviceRecord& d, uint32_t allowed, uint32_t& index) {
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < d.memory.memoryTypeCount; ++i) {
            if (!(allowed & (1u << i))) continue;
            if (pass == 0 && !(d.memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) continue;
            index = i;
            return true;
        }
    }
    return false;
}

bool MakeImageWithMemory(const DeviceRecord& d, const VkImageCreateInfo& info, VkImage& image,
                         VkDeviceMemory& memory) {
    if (d.vkCreateImage(d.device, &info, nullptr, &image) != VK_SUCCESS) {
        image = VK_NULL_HANDLE;
        return false;
    }
    VkMemoryRequirements requirements{};
    d.vkGetImageMemoryRequirements(d.device, image, &requirements);
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    if (!ChooseMemoryType(d, requirements.memoryTypeBits, allocate.memoryTypeIndex)) return false;
    if (d.vkAllocateMemory(d.device, &allocate, nullptr, &memory) != VK_SUCCESS) {
        memory = VK_NULL_HANDLE;
        return false;
    }
    return d.vkBindImageMemory(d.device, image, memory, 0) == VK_SUCCESS;
}

// The format list the game chained to its swapchain, if any.
const VkImageFormatListCreateInfo* FindFormatList(const VkSwapchainCreateInfoKHR& info) {
    for (auto* next = static_cast<const VkBaseInStructure*>(info.pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO)
            return reinterpret_cast<const VkImageFormatListCreateInfo*>(next);
    }
    return nullptr;
}

bool MakeImages(SwapchainState& s, const VkSwapchainCreateInfoKHR& game, const std::vector<VkImage>& realImages) {
    const DeviceRecord& d = *s.device;
    VkImageFormatListCreateInfo formatList{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    VkImageUsageFlags usage = game.imageUsage;
    if (s.filterPasses) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (s.plainBlit || s.plainCopy) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImageCreateInfo info = filter::VulkanPassImageInfo(s.format, s.renderWidth, s.renderHeight, usage);
    info.sharingMode = game.imageSharingMode;
    if (game.imageSharingMode == VK_SHARING_MODE_CONCURRENT) {
        info.queueFamilyIndexCount = game.queueFamilyIndexCount;
        info.pQueueFamilyIndices = game.pQueueFamilyIndices;
    }
    if (game.flags & VK_SWAPCHAIN_CREATE_MUTABLE_FORMAT_BIT_KHR) {
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        if (const VkImageFormatListCreateInfo* list = FindFormatList(game)) {
            formatList = *list;
            formatList.pNext = nullptr;
            info.pNext = &formatList;
        }
    }
    for (uint32_t i = 0; i < realImages.size(); ++i) {
        ImageRecord& image = s.images[i];
        image.realImage = realImages[i];
        if (!MakeImageWithMemory(d, info, image.gameImage, image.gameMemory)) {
            LogEventWords(events::kGameImageFailed, i, s.renderWidth, s.renderHeight, s.format, info.usage);
            return false;
        }
        if (s.filterPasses) {
            const bool made =
                filter::CreateVulkanPassView(d, image.gameImage, s.format, image.gameView) == VK_SUCCESS &&
                filter::CreateVulkanPassView(d, image.realImage, s.format, image.realView) == VK_SUCCESS &&
                filter::CreateVulkanFilterFramebuffer(d, s.passes.outputPass, image.realView, s.outputWidth,
                                                      s.outputHeight, image.framebuffer) == VK_SUCCESS;
            if (!made) {
                LogEventWords(events::kImageViewsFailed, i);
                return false;
            }
        }
        VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        if (d.vkCreateFence(d.device, &fence, nullptr, &image.fence) != VK_SUCCESS) image.fence = VK_NULL_HANDLE;
        if (d.vkCreateSemaphore(d.device, &semaphore, nullptr, &image.semaphore) != VK_SUCCESS)
            image.semaphore = VK_NULL_HANDLE;
        if (d.vkCreateSemaphore(d.device, &semaphore, nullptr, &image.gate) != VK_SUCCESS)
            image.gate = VK_NULL_HANDLE;
        if (!image.fence || !image.semaphore || !image.gate) {
            LogEvent(events::kImageSyncFailed);
            return false;
        }
    }
    return true;
}

bool MakeIntermediate(SwapchainState& s) {
    const DeviceRecord& d = *s.device;
    const VkImageCreateInfo info =
        filter::VulkanPassImageInfo(s.intermediateFormat, s.outputWidth, s.outputHeight,
                                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    if (MakeImageWithMemory(d, info, s.intermediateImage, s.intermediateMemory) &&
        filter::CreateVulkanPassView(d, s.intermediateImage, s.intermediateFormat, s.intermediateView) == VK_SUCCESS &&
        filter::CreateVulkanFilterFramebuffer(d, s.passes.intermediatePass, s.intermediateView, s.outputWidth,
                                              s.outputHeight, s.intermediateFramebuffer) == VK_SUCCESS)
        return true;
    LogEvent(events::kIntermediateFailed);
    return false;
}

// One set per game-facing image and, with sharpening, one for the intermediate image (the last).
bool MakeDescriptors(SwapchainState& s) {
    const DeviceRecord& d = *s.device;
    const uint32_t n = static_cast<uint32_t>(s.images.size());
    if (filter::CreateVulkanSourcePool(d, n + 1, s.descriptorPool) != VK_SUCCESS) {
        LogEvent(events::kDescriptorPoolFailed);
        return false;
    }
    std::vector<VkImageView> views;
    for (const ImageRecord& image : s.images) views.push_back(image.gameView);
    if (s.passes.sharpen) views.push_back(s.intermediateView);
    std::vector<VkDescriptorSet> sets(views.size());
    if (filter::AllocateVulkanSourceSets(d, d.filter.objects.setLayout, s.descriptorPool,
                                         static_cast<uint32_t>(views.size()), views.data(),
                                         sets.data()) != VK_SUCCESS) {
        LogEvent(events::kDescriptorSetsFailed);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) s.images[i].descriptorSet = sets[i];
    if (s.passes.sharpen) s.intermediateSet = sets[n];
    return true;
}

// The render passes and pipelines of the two passes (the filter's per-swapchain fixed objects).
bool MakePassObjects(SwapchainState& s) {
    const DeviceRecord& d = *s.device;
    const bool sharpen = filter::SharpenPassEnabled(runtimeSettings.sharpness);
    s.intermediateFormat = ChooseIntermediateFormat(d, s.format);
    const filter::VulkanFilterResult made =
        filter::CreateVulkanFilterPasses(d, d.filter.objects, s.format, s.intermediateFormat, sharpen, s.passes);
    switch (made.failed) {
    case filter::VulkanFilterPart::None: return true;
    case filter::VulkanFilterPart::OutputPass: LogEventWords(events::kOutputRenderPassFailed, s.format); break;
    case filter::VulkanFilterPart::UpscalePipeline: LogEvent(events::kUpscalePipelineFailed); break;
    default: LogEvent(events::kSharpenObjectsFailed); break; // the intermediate pass or the sharpen pipeline
    }
    return false;
}

} // namespace

bool IsFloatFormat(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R16_SFLOAT:
    case VK_FORMAT_R16G16_SFLOAT:
    case VK_FORMAT_R16G16B16_SFLOAT:
    case VK_FORMAT_R16G16B16A16_SFLOAT:
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_R32G32_SFLOAT:
    case VK_FORMAT_R32G32B32_SFLOAT:
    case VK_FORMAT_R32G32B32A32_SFLOAT:
    case VK_FORMAT_R64_SFLOAT:
    case VK_FORMAT_R64G64_SFLOAT:
    case VK_FORMAT_R64G64B64_SFLOAT:
    case VK_FORMAT_R64G64B64A64_SFLOAT:
    case VK_FORMAT_B10G11R11_UFLOAT_PACK32:
    case VK_FORMAT_E5B9G9R9_UFLOAT_PACK32:
        return true;
    default:
        return false;
    }
}

bool SetUpSwapchainFilter(SwapchainState& s, const VkSwapchainCreateInfoKHR& game) {
    DeviceRecord& d = *s.device;
    s.filterPasses = !IsFloatFormat(s.format);
    if (s.filterPasses && !EnsureDeviceFilter(d)) return false;

    uint32_t n = 0;
    std::vector<VkImage> realImages;
    VkResult result = d.vkGetSwapchainImagesKHR(d.device, s.swapchain, &n, nullptr);
    if (result == VK_SUCCESS && n > 0) {
        realImages.resize(n);
        result = d.vkGetSwapchainImagesKHR(d.device, s.swapchain, &n, realImages.data());
        realImages.resize(n);
    }
    if (result != VK_SUCCESS || n == 0) {
        LogEvent(events::kSwapchainImagesFailed);
        return false;
    }
    s.images.assign(n, ImageRecord{});
    s.pendingTimings.reserve(n);
    ChoosePlainPath(s);
    if (!s.filterPasses) {
        s.intermediateFormat = s.format; // no intermediate image
        LogEventWords(events::kFloatFormatPlain, s.format, game.imageColorSpace, s.plainBlit ? 1 : 0);
        // Without a linear blit the frames of a float swapchain could only be shown unscaled.
        if (!s.plainBlit) return false;
    } else if (!MakePassObjects(s)) {
        return false;
    }
    if (!MakeImages(s, game, realImages)) return false;
    if (s.filterPasses && s.passes.sharpen && !MakeIntermediate(s)) return false;
    if (s.filterPasses && !MakeDescriptors(s)) return false;
    if (runtimeSettings.adaptive) {
        VkQueryPoolCreateInfo queries{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        queries.queryType = VK_QUERY_TYPE_TIMESTAMP;
        queries.queryCount = 2 * n;
        if (d.vkCreateQueryPool(d.device, &queries, nullptr, &s.queryPool) != VK_SUCCESS) {
            s.queryPool = VK_NULL_HANDLE;
            LogEvent(events::kQueryPoolFailed); // the filter goes on without timing
        }
    }
    s.upscaleConstants = filter::MakeUpscaleConstants(s.renderWidth, s.renderHeight, s.outputWidth, s.outputHeight);
    s.sharpenConstants = filter::MakeSharpenConstants(runtimeSettings.sharpness, s.outputWidth, s.outputHeight);
    return true;
}

void ReleaseCommandPool(SwapchainState& s) {
    const DeviceRecord& d = *s.device;
    for (const ImageRecord& image : s.images) {
        if (image.fence && d.vkWaitForFences(d.device, 1, &image.fence, VK_TRUE, kFenceTimeoutNs) != VK_SUCCESS)
            LogEvent(events::kTeardownFenceTimeout);
    }
    if (s.commandPool) {
        for (ImageRecord& image : s.images) {
            if (image.commandBuffer) d.vkFreeCommandBuffers(d.device, s.commandPool, 1, &image.commandBuffer);
            image.commandBuffer = VK_NULL_HANDLE;
        }
        d.vkDestroyCommandPool(d.device, s.commandPool, nullptr);
    }
    s.commandPool = VK_NULL_HANDLE;
    s.commandPoolFamily = -1;
}

void TearDownSwapchainFilter(SwapchainState& s) {
    ReleaseSteering(s);
    const DeviceRecord& d = *s.device;
    const VkDevice device = d.device;
    ReleaseCommandPool(s);
    for (ImageRecord& image : s.images) {
        if (image.fence) d.vkDestroyFence(device, image.fence, nullptr);
        if (image.semaphore) d.vkDestroySemaphore(device, image.semaphore, nullptr);
        if (image.gate) d.vkDestroySemaphore(device, image.gate, nullptr);
        if (image.framebuffer) d.vkDestroyFramebuffer(device, image.framebuffer, nullptr);
        if (image.realView) d.vkDestroyImageView(device, image.realView, nullptr);
        if (image.gameView) d.vkDestroyImageView(device, image.gameView, nullptr);
        if (image.gameImage) d.vkDestroyImage(device, image.gameImage, nullptr);
        if (image.gameMemory) d.vkFreeMemory(device, image.gameMemory, nullptr);
        image = ImageRecord{};
    }
    if (s.queryPool) d.vkDestroyQueryPool(device, s.queryPool, nullptr);
    if (s.descriptorPool) d.vkDestroyDescriptorPool(device, s.descriptorPool, nullptr);
    if (s.intermediateFramebuffer) d.vkDestroyFramebuffer(device, s.intermediateFramebuffer, nullptr);
    if (s.intermediateView) d.vkDestroyImageView(device, s.intermediateView, nullptr);
    if (s.intermediateImage) d.vkDestroyImage(device, s.intermediateImage, nullptr);
    if (s.intermediateMemory) d.vkFreeMemory(device, s.intermediateMemory, nullptr);
    filter::DestroyVulkanFilterPasses(d, s.passes);
    s.queryPool = VK_NULL_HANDLE;
    s.descriptorPool = VK_NULL_HANDLE;
    s.intermediateSet = VK_NULL_HANDLE;
    s.intermediateFramebuffer = VK_NULL_HANDLE;
    s.intermediateView = VK_NULL_HANDLE;
    s.intermediateImage = VK_NULL_HANDLE;
    s.intermediateMemory = VK_NULL_HANDLE;
}

} // namespace tarvex::vulkan
