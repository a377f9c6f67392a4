// The filter's Vulkan objects: what a device keeps for every target, the passes and pipelines of a
// target format, and what binds given images to them.
#include "filter/spirv_shaders.h"
#include "filter/vulkan/vulkan_passes.h"

#include <vector>

namespace tarvex::filter {
namespace {

static_assert(sizeof(UpscaleConstants) == kConstantBlockBytes && sizeof(SharpenConstants) == kConstantBlockBytes);

VkResult MakeModule(const VulkanFilterDevice& d, const ShaderBlob& blob, VkShaderModule& module) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = blob.size;
    info.pCode = static_cast<const uint32_t*>(blob.data);
    const VkResult result = d.vkCreateShaderModule(d.device, &info, nullptr, &module);
    if (result != VK_SUCCESS) module = VK_NULL_HANDLE;
    return result;
}

VkResult MakeModules(const VulkanFilterDevice& d, VulkanFilterObjects& o) {
    VkResult result;
    if ((result = MakeModule(d, kSpirvFullscreenVertex, o.vertex)) != VK_SUCCESS ||
        (result = MakeModule(d, kSpirvUpscale, o.upscale)) != VK_SUCCESS ||
        (result = MakeModule(d, kSpirvSharpen, o.sharpen)) != VK_SUCCESS)
        return result;
    return VK_SUCCESS;
}

// One colour attachment whose contents the pass replaces: no load, stored, in the
// colour-attachment layout before and after; one graphics subpass, no dependencies.
VkResult MakeRenderPass(const VulkanFilterDevice& d, VkFormat format, VkRenderPass& pass) {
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
    const VkResult result = d.vkCreateRenderPass(d.device, &info, nullptr, &pass);
    if (result != VK_SUCCESS) pass = VK_NULL_HANDLE;
    return result;
}

VulkanFilterResult Failed(VkResult result, VulkanFilterPart part) { return {result, part}; }

} // namespace

bool LoadVulkanFilterDevice(VkDevice device, PFN_vkGetDeviceProcAddr getDeviceProcAddr, VulkanFilterDevice& d) {
    d = VulkanFilterDevice{};
    d.device = device;
    if (!getDeviceProcAddr) return false;
    bool complete = true;
#define TARVEX_RESOLVE(name)                                                                                   \
    d.name = reinterpret_cast<PFN_##name>(getDeviceProcAddr(device, #name));                                   \
    complete = complete && d.name;
    TARVEX_VK_FILTER_FUNCTIONS(TARVEX_RESOLVE)
#undef TARVEX_RESOLVE
    return complete;
}

VkResult CreateVulkanSourceSampler(const VulkanFilterDevice& d, VkFilter filtering, VkSampler& sampler) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = info.minFilter = filtering;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK; // never sampled with clamp-to-edge
    const VkResult result = d.vkCreateSampler(d.device, &info, nullptr, &sampler);
    if (result != VK_SUCCESS) sampler = VK_NULL_HANDLE;
    return result;
}

VulkanFilterResult CreateVulkanSourceLayouts(const VulkanFilterDevice& d, VkSampler sampler,
                                             VkDescriptorSetLayout& setLayout, VkPipelineLayout& pipelineLayout) {
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    binding.pImmutableSamplers = &sampler;
    VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setInfo.bindingCount = 1;
    setInfo.pBindings = &binding;
    VkResult result = d.vkCreateDescriptorSetLayout(d.device, &setInfo, nullptr, &setLayout);
    if (result != VK_SUCCESS) {
        setLayout = VK_NULL_HANDLE;
        return Failed(result, VulkanFilterPart::SetLayout);
    }
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, kConstantBlockBytes};
    VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    if ((result = d.vkCreatePipelineLayout(d.device, &layoutInfo, nullptr, &pipelineLayout)) != VK_SUCCESS) {
        pipelineLayout = VK_NULL_HANDLE;
        return Failed(result, VulkanFilterPart::PipelineLayout);
    }
    return {};
}

VulkanFilterResult CreateVulkanFilterObjects(const VulkanFilterDevice& d, VulkanFilterObjects& o) {
    VulkanFilterResult made;
    VkResult result;
    if ((result = MakeModules(d, o)) != VK_SUCCESS)
        made = Failed(result, VulkanFilterPart::ShaderModules);
    else if ((result = CreateVulkanSourceSampler(d, VK_FILTER_NEAREST, o.sampler)) != VK_SUCCESS)
        made = Failed(result, VulkanFilterPart::Sampler);
    else
        made = CreateVulkanSourceLayouts(d, o.sampler, o.setLayout, o.pipelineLayout);
    if (!made.Succeeded()) DestroyVulkanFilterObjects(d, o);
    return made;
}

void DestroyVulkanFilterObjects(const VulkanFilterDevice& d, VulkanFilterObjects& o) {
    if (o.pipelineLayout) d.vkDestroyPipelineLayout(d.device, o.pipelineLayout, nullptr);
    if (o.setLayout) d.vkDestroyDescriptorSetLayout(d.device, o.setLayout, nullptr);
    if (o.sampler) d.vkDestroySampler(d.device, o.sampler, nullptr);
    for (VkShaderModule module : {o.vertex, o.upscale, o.sharpen})
        if (module) d.vkDestroyShaderModule(d.device, module, nullptr);
    o = VulkanFilterObjects{};
}

VkResult CreateVulkanFullscreenPipeline(const VulkanFilterDevice& d, VkShaderModule vertex, VkShaderModule fragment,
                                        VkPipelineLayout layout, VkRenderPass pass, VkPipeline& pipeline) {
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex;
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
    info.layout = layout;
    info.renderPass = pass;
    info.subpass = 0;
    const VkResult result = d.vkCreateGraphicsPipelines(d.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS) pipeline = VK_NULL_HANDLE;
    return result;
}

VulkanFilterResult CreateVulkanFilterPasses(const VulkanFilterDevice& d, const VulkanFilterObjects& o,
                                            VkFormat targetFormat, VkFormat intermediateFormat, bool sharpen,
                                            VulkanFilterPasses& p) {
    p.sharpen = sharpen;
    VulkanFilterResult made;
    VkResult result;
    if ((result = MakeRenderPass(d, targetFormat, p.outputPass)) != VK_SUCCESS) {
        made = Failed(result, VulkanFilterPart::OutputPass);
    } else if (sharpen && (result = MakeRenderPass(d, intermediateFormat, p.intermediatePass)) != VK_SUCCESS) {
        made = Failed(result, VulkanFilterPart::IntermediatePass);
    } else if (sharpen && (result = CreateVulkanFullscreenPipeline(d, o.vertex, o.sharpen, o.pipelineLayout,
                                                                    p.outputPass, p.sharpenPipeline)) != VK_SUCCESS) {
        made = Failed(result, VulkanFilterPart::SharpenPipeline);
    } else if ((result = CreateVulkanFullscreenPipeline(d, o.vertex, o.upscale, o.pipelineLayout,
                                                        sharpen ? p.intermediatePass : p.outputPass,
                                                        p.upscalePipeline)) != VK_SUCCESS) {
        made = Failed(result, VulkanFilterPart::UpscalePipeline);
    }
    if (!made.Succeeded()) DestroyVulkanFilterPasses(d, p);
    return made;
}

void DestroyVulkanFilterPasses(const VulkanFilterDevice& d, VulkanFilterPasses& p) {
    for (VkPipeline pipeline : {p.upscalePipeline, p.sharpenPipeline})
        if (pipeline) d.vkDestroyPipeline(d.device, pipeline, nullptr);
    for (VkRenderPass pass : {p.outputPass, p.intermediatePass})
        if (pass) d.vkDestroyRenderPass(d.device, pass, nullptr);
    p = VulkanFilterPasses{};
}

VkImageCreateInfo VulkanPassImageInfo(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage) {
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

VkResult CreateVulkanPassView(const VulkanFilterDevice& d, VkImage image, VkFormat format, VkImageView& view) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    const VkResult result = d.vkCreateImageView(d.device, &info, nullptr, &view);
    if (result != VK_SUCCESS) view = VK_NULL_HANDLE;
    return result;
}

VkResult CreateVulkanFilterFramebuffer(const VulkanFilterDevice& d, VkRenderPass pass, VkImageView view,
                                       uint32_t width, uint32_t height, VkFramebuffer& framebuffer) {
    VkFramebufferCreateInfo info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    info.renderPass = pass;
    info.attachmentCount = 1;
    info.pAttachments = &view;
    info.width = width;
    info.height = height;
    info.layers = 1;
    const VkResult result = d.vkCreateFramebuffer(d.device, &info, nullptr, &framebuffer);
    if (result != VK_SUCCESS) framebuffer = VK_NULL_HANDLE;
    return result;
}

VkResult CreateVulkanSourcePool(const VulkanFilterDevice& d, uint32_t sets, VkDescriptorPool& pool) {
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, sets};
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.maxSets = sets;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    const VkResult result = d.vkCreateDescriptorPool(d.device, &info, nullptr, &pool);
    if (result != VK_SUCCESS) pool = VK_NULL_HANDLE;
    return result;
}

VkResult AllocateVulkanSourceSets(const VulkanFilterDevice& d, VkDescriptorSetLayout layout, VkDescriptorPool pool,
                                  uint32_t count, const VkImageView* views, VkDescriptorSet* sets) {
    const std::vector<VkDescriptorSetLayout> layouts(count, layout);
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = count;
    allocate.pSetLayouts = layouts.data();
    const VkResult result = d.vkAllocateDescriptorSets(d.device, &allocate, sets);
    if (result != VK_SUCCESS) return result;
    std::vector<VkDescriptorImageInfo> images(count);
    std::vector<VkWriteDescriptorSet> writes(count, {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET});
    for (uint32_t i = 0; i < count; ++i) {
        // The sampler is immutable in the set layout.
        images[i] = {VK_NULL_HANDLE, views[i], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i].dstSet = sets[i];
        writes[i].dstBinding = 0;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    d.vkUpdateDescriptorSets(d.device, count, writes.data(), 0, nullptr);
    return VK_SUCCESS;
}

} // namespace tarvex::filter
