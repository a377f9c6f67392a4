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

VkRenderPass MakeRenderPass(const DeviceRecord& d, VkFormat format) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    return d.vkCreateRenderPass(d.device, &info, nullptr, &pass) == VK_SUCCESS ? pass : VK_NULL_HANDLE;
}

VkPipeline MakePipeline(const DeviceRecord& d, VkShaderModule fragment, VkRenderPass pass) {
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = d.filter.vertex;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragment;
    stages[1].pName = "main";
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineColorBlendAttachmentState blendAttachment{};
    blendAttachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                     VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    blend.attachmentCount = 1;
    blend.pAttachments = &blendAttachment;
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;
    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = d.filter.pipelineLayout;
    info.renderPass = pass;
    info.subpass = 0;
    VkPipeline pipeline = VK_NULL_HANDLE;
    return d.vkCreateGraphicsPipelines(d.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) == VK_SUCCESS
               ? pipeline
               : VK_NULL_HANDLE;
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

VkImageView MakeView(const DeviceRecord& d, VkImage image, VkFormat format) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    return d.vkCreateImageView(d.device, &info, nullptr, &view) == VK_SUCCESS ? view : VK_NULL_HANDLE;
}

VkFramebuffer MakeFramebuffer(const DeviceRecord& d, VkRenderPass pass, VkImageView view, uint32_t width,
                              uint32_t height) {
    VkFramebufferCreateInfo info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    info.renderPass = pass;
    info.attachmentCount = 1;
    info.pAttachments = &view;
    info.width = width;
    info.height = height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    return d.vkCreateFramebuffer(d.device, &info, nullptr, &framebuffer) == VK_SUCCESS ? framebuffer
                                                                                        : VK_NULL_HANDLE;
}

// The format list the game chained to its swapchain, if any.
const VkImageFormatListCreateInfo* FindFormatList(const VkSwapchainCreateInfoKHR& info) {
    for (auto* next = static_cast<const VkBaseInStructure*>(info.pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO)
            return reinterpret_cast<const VkImageFormatListCreateInfo*>(next);
    }
    return nullptr;
}

// A 2D image of one level, layer and sample, optimal tiling, exclusive, initially undefined.
VkImageCreateInfo PlainImageInfo(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage) {
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

bool MakeImages(SwapchainState& s, const VkSwapchainCreateInfoKHR& game, const std::vector<VkImage>& realImages) {
    const DeviceRecord& d = *s.device;
    VkImageFormatListCreateInfo formatList{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    VkImageUsageFlags usage = game.imageUsage;
    if (s.filterPasses) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (s.plainBlit || s.plainCopy) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    VkImageCreateInfo info = PlainImageInfo(s.format, s.renderWidth, s.renderHeight, usage);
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
            image.gameView = MakeView(d, image.gameImage, s.format);
            image.realView = image.gameView ? MakeView(d, image.realImage, s.format) : VK_NULL_HANDLE;
            image.framebuffer = image.realView ? MakeFramebuffer(d, s.outputPass, image.realView, s.outputWidth,
                                                                 s.outputHeight)
                                               : VK_NULL_HANDLE;
            if (!image.framebuffer) {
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
    const VkImageCreateInfo info = PlainImageInfo(s.intermediateFormat, s.outputWidth, s.outputHeight,
                                                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    if (MakeImageWithMemory(d, info, s.intermediateImage, s.intermediateMemory) &&
        (s.intermediateView = MakeView(d, s.intermediateImage, s.intermediateFormat)) &&
        (s.intermediateFramebuffer =
             MakeFramebuffer(d, s.intermediatePass, s.intermediateView, s.outputWidth, s.outputHeight)))
        return true;
    LogEvent(events::kIntermediateFailed);
    return false;
}

bool MakeDescriptors(SwapchainState& s) {
    const DeviceRecord& d = *s.device;
    const uint32_t n = static_cast<uint32_t>(s.images.size());
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, n + 1};
    VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool.maxSets = n + 1;
    pool.poolSizeCount = 1;
    pool.pPoolSizes = &size;
    if (d.vkCreateDescriptorPool(d.device, &pool, nullptr, &s.descriptorPool) != VK_SUCCESS) {
        s.descriptorPool = VK_NULL_HANDLE;
        LogEvent(events::kDescriptorPoolFailed);
        return false;
    }
    std::vector<VkDescriptorSetLayout> layouts(n + (s.sharpen ? 1 : 0), d.filter.setLayout);
    std::vector<VkDescriptorSet> sets(layouts.size());
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = s.descriptorPool;
    allocate.descriptorSetCount = static_cast<uint32_t>(layouts.size());
    allocate.pSetLayouts = layouts.data();
    if (d.vkAllocateDescriptorSets(d.device, &allocate, sets.data()) != VK_SUCCESS) {
        LogEvent(events::kDescriptorSetsFailed);
        return false;
    }
    std::vector<VkDescriptorImageInfo> views(sets.size());
    std::vector<VkWriteDescriptorSet> writes(sets.size(), {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET});
    for (size_t i = 0; i < sets.size(); ++i) {
        const bool intermediate = i == n;
        if (intermediate) s.intermediateSet = sets[i];
        else s.images[i].descriptorSet = sets[i];
        // The sampler is immutable in the set layout.
        views[i] = {VK_NULL_HANDLE, intermediate ? s.intermediateView : s.images[i].gameView,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i].dstSet = sets[i];
        writes[i].dstBinding = 0;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &views[i];
    }
    d.vkUpdateDescriptorSets(d.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    return true;
}

// The render passes and pipelines of the two passes (the filter's per-swapchain fixed objects).
bool MakePassObjects(SwapchainState& s) {
    const DeviceRecord& d = *s.device;
    s.sharpen = filter::SharpenPassEnabled(runtimeSettings.sharpness);
    s.intermediateFormat = ChooseIntermediateFormat(d, s.format);
    if (!(s.outputPass = MakeRenderPass(d, s.format))) {
        LogEventWords(events::kOutputRenderPassFailed, s.format);
        return false;
    }
    if (s.sharpen && (!(s.intermediatePass = MakeRenderPass(d, s.intermediateFormat)) ||
                      !(s.sharpenPipeline = MakePipeline(d, d.filter.sharpen, s.outputPass)))) {
        LogEvent(events::kSharpenObjectsFailed);
        return false;
    }
    if (!(s.upscalePipeline = MakePipeline(d, d.filter.upscale, s.sharpen ? s.intermediatePass : s.outputPass))) {
        LogEvent(events::kUpscalePipelineFailed);
        return false;
    }
    return true;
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
    if (s.filterPasses && s.sharpen && !MakeIntermediate(s)) return false;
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
    for (VkPipeline pipeline : {s.upscalePipeline, s.sharpenPipeline})
        if (pipeline) d.vkDestroyPipeline(device, pipeline, nullptr);
    for (VkRenderPass pass : {s.outputPass, s.intermediatePass})
        if (pass) d.vkDestroyRenderPass(device, pass, nullptr);
    s.queryPool = VK_NULL_HANDLE;
    s.descriptorPool = VK_NULL_HANDLE;
    s.intermediateSet = VK_NULL_HANDLE;
    s.intermediateFramebuffer = VK_NULL_HANDLE;
    s.intermediateView = VK_NULL_HANDLE;
    s.intermediateImage = VK_NULL_HANDLE;
    s.intermediateMemory = VK_NULL_HANDLE;
    s.upscalePipeline = s.sharpenPipeline = VK_NULL_HANDLE;
    s.outputPass = s.intermediatePass = VK_NULL_HANDLE;
}

} // namespace tarvex::vulkan
