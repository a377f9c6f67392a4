// Vulkan: the SPIR-V passes drawn as the Vulkan back-end draws them (one triangle from the
// vertex index, combined image sampler at set 0 binding 0 with an immutable nearest
// clamp-to-edge sampler, 64 bytes of push constants, dynamic viewport and scissor).
#define VK_NO_PROTOTYPES
#include <windows.h>

#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

#include "filter/filter_constants.h"
#include "filter/spirv_shaders.h"
#include "tools/filter-run/bench_shaders.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

#define TARVEX_VK_INSTANCE_FUNCTIONS(X) \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties) X(vkGetPhysicalDeviceProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr)
#define TARVEX_VK_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkCreateCommandPool) X(vkAllocateCommandBuffers) \
    X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkQueueSubmit) X(vkQueueWaitIdle) X(vkCreateImage) \
    X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkAllocateMemory) X(vkFreeMemory) X(vkBindImageMemory) \
    X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory) X(vkMapMemory) \
    X(vkUnmapMemory) X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateSampler) X(vkCreateDescriptorSetLayout) \
    X(vkCreatePipelineLayout) X(vkCreateShaderModule) X(vkCreateRenderPass) X(vkDestroyRenderPass) \
    X(vkCreateGraphicsPipelines) X(vkDestroyPipeline) X(vkCreateFramebuffer) X(vkDestroyFramebuffer) \
    X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) \
    X(vkCmdPipelineBarrier) X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer) X(vkCmdBeginRenderPass) \
    X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets) X(vkCmdPushConstants) X(vkCmdDraw) \
    X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCreateQueryPool) X(vkDestroyQueryPool) X(vkCmdResetQueryPool) \
    X(vkCmdWriteTimestamp) X(vkGetQueryPoolResults) X(vkResetCommandBuffer)

struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

class VulkanRunner final : public FilterRunner {
public:
    ~VulkanRunner() override;
    bool Init(std::string* error);
    bool Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
             imaging::Image& output, std::string* error) override;
    bool PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                      std::string* error) override;
    bool TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) override;
    bool DrawAndWait(Workload work, int count, std::string* error) override;

private:
    // Everything one pair of sizes needs; released after each Run.
    struct Frame {
        Image input, intermediate, output;
        Buffer upload, readback;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        VkDescriptorSet copySet = VK_NULL_HANDLE;
        VkPipeline upscale = VK_NULL_HANDLE, sharpen = VK_NULL_HANDLE, copy = VK_NULL_HANDLE;
        bool sharpenPass = false;
        uint32_t width = 0, height = 0;
        filter::UpscaleConstants upscaleConstants{};
        filter::SharpenConstants sharpenConstants{};
    };
    bool FindMemory(uint32_t typeBits, VkMemoryPropertyFlags flags, uint32_t& index);
    bool MakeImage(uint32_t w, uint32_t h, VkImageUsageFlags usage, Image& image, std::string* error);
    bool MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, Buffer& buffer, std::string* error);
    VkPipeline MakePipeline(VkShaderModule fragment, VkPipelineLayout layout, std::string* error);
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    void Release(Frame& f);
    void Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                 VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage);
    void Pass(VkCommandBuffer cb, const Frame& f, const Image& target, VkPipeline pipeline, VkPipelineLayout layout,
              VkDescriptorSet set, const void* constants, uint32_t constantSize);
    void RecordUpload(VkCommandBuffer cb, const Frame& f, uint32_t inputWidth, uint32_t inputHeight);
    void RecordFilter(VkCommandBuffer cb, const Frame& f);
    void RecordDraws(VkCommandBuffer cb, const Frame& f, Workload work, int count);
    VkCommandBuffer Begin();
    bool Submit(VkCommandBuffer cb, std::string* error);

    Frame bench_;
    VkQueryPool benchQueries_ = VK_NULL_HANDLE;

    HMODULE library_ = nullptr;
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
#define TARVEX_DECLARE(name) PFN_##name name = nullptr;
    TARVEX_VK_INSTANCE_FUNCTIONS(TARVEX_DECLARE)
    TARVEX_VK_DEVICE_FUNCTIONS(TARVEX_DECLARE)
#undef TARVEX_DECLARE
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    uint32_t family_ = 0;
    float timestampPeriod_ = 0;
    uint32_t timestampBits_ = 0;
    VkPhysicalDeviceMemoryProperties memory_{};
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer_ = VK_NULL_HANDLE;
    VkShaderModule vertex_ = VK_NULL_HANDLE, upscale_ = VK_NULL_HANDLE, sharpen_ = VK_NULL_HANDLE,
                   copy_ = VK_NULL_HANDLE;
    VkSampler nearest_ = VK_NULL_HANDLE, linear_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE, copySetLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE, copyPipelineLayout_ = VK_NULL_HANDLE;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
};

constexpr VkFormat kFormat = VK_FORMAT_R8G8B8A8_UNORM;

VulkanRunner::~VulkanRunner() {
    // Device objects go with the device; only the device and instance are destroyed, after the
    // GPU has finished with them.
    if (device_ && vkQueueWaitIdle) vkQueueWaitIdle(queue_);
    if (device_ && vkDestroyDevice) vkDestroyDevice(device_, nullptr);
    if (instance_ && vkDestroyInstance) vkDestroyInstance(instance_, nullptr);
}

bool VulkanRunner::Init(std::string* error) {
    library_ = LoadLibraryW(L"vulkan-1.dll");
    if (!library_) return Fail(error, "vulkan-1.dll cannot be loaded", static_cast<long>(GetLastError()));
    vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(GetProcAddress(library_, "vkGetInstanceProcAddr"));
    auto createInstance =
        reinterpret_cast<PFN_vkCreateInstance>(vkGetInstanceProcAddr(nullptr, "vkCreateInstance"));
    if (!createInstance) return Fail(error, "vkCreateInstance is missing");
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "filter-run";
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    VkResult r = createInstance(&ici, nullptr, &instance_);
    if (r != VK_SUCCESS) return Fail(error, "vkCreateInstance failed", r);
#define TARVEX_LOAD(name) \
    if (!(name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance_, #name)))) return Fail(error, #name " is missing");
    TARVEX_VK_INSTANCE_FUNCTIONS(TARVEX_LOAD)
#undef TARVEX_LOAD
    uint32_t count = 1;
    r = vkEnumeratePhysicalDevices(instance_, &count, &physical_);
    if ((r != VK_SUCCESS && r != VK_INCOMPLETE) || count == 0) return Fail(error, "no Vulkan device", r);
    vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physical_, &props);
    timestampPeriod_ = props.limits.timestampPeriod;
    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, nullptr);
    std::vector<VkQueueFamilyProperties> fam(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, fam.data());
    family_ = UINT32_MAX;
    for (uint32_t i = 0; i < families; ++i) {
        if (fam[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            family_ = i;
            timestampBits_ = fam[i].timestampValidBits;
            break;
        }
    }
    if (family_ == UINT32_MAX) return Fail(error, "no graphics queue");
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = family_;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    if ((r = vkCreateDevice(physical_, &dci, nullptr, &device_)) != VK_SUCCESS) return Fail(error, "vkCreateDevice failed", r);
#define TARVEX_LOAD(name) \
    if (!(name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(device_, #name)))) return Fail(error, #name " is missing");
    TARVEX_VK_DEVICE_FUNCTIONS(TARVEX_LOAD)
#undef TARVEX_LOAD
    vkGetDeviceQueue(device_, family_, 0, &queue_);

    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = family_;
    if ((r = vkCreateCommandPool(device_, &pci, nullptr, &commandPool_)) != VK_SUCCESS) return Fail(error, "vkCreateCommandPool failed", r);
    VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cai.commandPool = commandPool_;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    if ((r = vkAllocateCommandBuffers(device_, &cai, &commandBuffer_)) != VK_SUCCESS) return Fail(error, "vkAllocateCommandBuffers failed", r);

    const filter::ShaderBlob* blobs[] = {&filter::kSpirvFullscreenVertex, &filter::kSpirvUpscale,
                                         &filter::kSpirvSharpen, &kSpirvBilinearCopy};
    VkShaderModule* modules[] = {&vertex_, &upscale_, &sharpen_, &copy_};
    for (int i = 0; i < 4; ++i) {
        VkShaderModuleCreateInfo smci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        smci.codeSize = blobs[i]->size;
        smci.pCode = static_cast<const uint32_t*>(blobs[i]->data);
        if ((r = vkCreateShaderModule(device_, &smci, nullptr, modules[i])) != VK_SUCCESS) return Fail(error, "vkCreateShaderModule failed", r);
    }

    // The filter's sampler: nearest, clamp to edge in u, v and w, level 0 only.
    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sci.magFilter = sci.minFilter = VK_FILTER_NEAREST;
    sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sci.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    if ((r = vkCreateSampler(device_, &sci, nullptr, &nearest_)) != VK_SUCCESS) return Fail(error, "vkCreateSampler failed", r);
    sci.magFilter = sci.minFilter = VK_FILTER_LINEAR;
    if ((r = vkCreateSampler(device_, &sci, nullptr, &linear_)) != VK_SUCCESS) return Fail(error, "vkCreateSampler failed", r);

    VkSampler* samplers[] = {&nearest_, &linear_};
    VkDescriptorSetLayout* setLayouts[] = {&setLayout_, &copySetLayout_};
    VkPipelineLayout* pipelineLayouts[] = {&pipelineLayout_, &copyPipelineLayout_};
    for (int i = 0; i < 2; ++i) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = 0;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        binding.pImmutableSamplers = samplers[i];
        VkDescriptorSetLayoutCreateInfo dslci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        dslci.bindingCount = 1;
        dslci.pBindings = &binding;
        if ((r = vkCreateDescriptorSetLayout(device_, &dslci, nullptr, setLayouts[i])) != VK_SUCCESS) return Fail(error, "vkCreateDescriptorSetLayout failed", r);
        VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 64};
        VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        plci.setLayoutCount = 1;
        plci.pSetLayouts = setLayouts[i];
        plci.pushConstantRangeCount = 1;
        plci.pPushConstantRanges = &range;
        if ((r = vkCreatePipelineLayout(device_, &plci, nullptr, pipelineLayouts[i])) != VK_SUCCESS) return Fail(error, "vkCreatePipelineLayout failed", r);
    }

    // One render pass for every target: they all have the same format.
    VkAttachmentDescription attachment{};
    attachment.format = kFormat;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    VkRenderPassCreateInfo rpci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    rpci.attachmentCount = 1;
    rpci.pAttachments = &attachment;
    rpci.subpassCount = 1;
    rpci.pSubpasses = &subpass;
    if ((r = vkCreateRenderPass(device_, &rpci, nullptr, &renderPass_)) != VK_SUCCESS) return Fail(error, "vkCreateRenderPass failed", r);
    return true;
}

bool VulkanRunner::FindMemory(uint32_t typeBits, VkMemoryPropertyFlags flags, uint32_t& index) {
    for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & flags) == flags) {
            index = i;
            return true;
        }
    }
    return false;
}

bool VulkanRunner::MakeImage(uint32_t w, uint32_t h, VkImageUsageFlags usage, Image& image, std::string* error) {
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = kFormat;
    ici.extent = {w, h, 1};
    ici.mipLevels = 1;
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = usage;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult r = vkCreateImage(device_, &ici, nullptr, &image.image);
    if (r != VK_SUCCESS) return Fail(error, "vkCreateImage failed", r);
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device_, image.image, &req);
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    if (!FindMemory(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, mai.memoryTypeIndex) &&
        !FindMemory(req.memoryTypeBits, 0, mai.memoryTypeIndex)) {
        return Fail(error, "no memory type for an image");
    }
    if ((r = vkAllocateMemory(device_, &mai, nullptr, &image.memory)) != VK_SUCCESS) return Fail(error, "vkAllocateMemory failed", r);
    if ((r = vkBindImageMemory(device_, image.image, image.memory, 0)) != VK_SUCCESS) return Fail(error, "vkBindImageMemory failed", r);
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = image.image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = kFormat;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if ((r = vkCreateImageView(device_, &vci, nullptr, &image.view)) != VK_SUCCESS) return Fail(error, "vkCreateImageView failed", r);
    if (usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) {
        VkFramebufferCreateInfo fci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        fci.renderPass = renderPass_;
        fci.attachmentCount = 1;
        fci.pAttachments = &image.view;
        fci.width = w;
        fci.height = h;
        fci.layers = 1;
        if ((r = vkCreateFramebuffer(device_, &fci, nullptr, &image.framebuffer)) != VK_SUCCESS) return Fail(error, "vkCreateFramebuffer failed", r);
    }
    return true;
}

bool VulkanRunner::MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, Buffer& buffer, std::string* error) {
    VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bci.size = size;
    bci.usage = usage;
    VkResult r = vkCreateBuffer(device_, &bci, nullptr, &buffer.buffer);
    if (r != VK_SUCCESS) return Fail(error, "vkCreateBuffer failed", r);
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device_, buffer.buffer, &req);
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = req.size;
    if (!FindMemory(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                    mai.memoryTypeIndex)) {
        return Fail(error, "no host-visible memory");
    }
    if ((r = vkAllocateMemory(device_, &mai, nullptr, &buffer.memory)) != VK_SUCCESS) return Fail(error, "vkAllocateMemory failed", r);
    if ((r = vkBindBufferMemory(device_, buffer.buffer, buffer.memory, 0)) != VK_SUCCESS) return Fail(error, "vkBindBufferMemory failed", r);
    return true;
}

VkPipeline VulkanRunner::MakePipeline(VkShaderModule fragment, VkPipelineLayout layout, std::string* error) {
    VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                 {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertex_;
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
    const VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamics;
    VkGraphicsPipelineCreateInfo gpci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    gpci.stageCount = 2;
    gpci.pStages = stages;
    gpci.pVertexInputState = &vertexInput;
    gpci.pInputAssemblyState = &assembly;
    gpci.pViewportState = &viewport;
    gpci.pRasterizationState = &raster;
    gpci.pMultisampleState = &multisample;
    gpci.pColorBlendState = &blend;
    gpci.pDynamicState = &dynamic;
    gpci.layout = layout;
    gpci.renderPass = renderPass_;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult r = vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &gpci, nullptr, &pipeline);
    if (r != VK_SUCCESS) {
        Fail(error, "vkCreateGraphicsPipelines failed", r);
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

bool VulkanRunner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                           std::string* error) {
    f.width = ow;
    f.height = oh;
    f.sharpenPass = filter::SharpenPassEnabled(sharpness);
    f.upscaleConstants = filter::MakeUpscaleConstants(input.width, input.height, ow, oh);
    f.sharpenConstants = filter::MakeSharpenConstants(sharpness, ow, oh);
    const VkImageUsageFlags target = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (!MakeImage(input.width, input.height, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, f.input, error) ||
        (f.sharpenPass && !MakeImage(ow, oh, target | VK_IMAGE_USAGE_SAMPLED_BIT, f.intermediate, error)) ||
        !MakeImage(ow, oh, target | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, f.output, error) ||
        !MakeBuffer(input.rgba.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, f.upload, error) ||
        !MakeBuffer(VkDeviceSize{ow} * oh * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, f.readback, error)) {
        return false;
    }
    void* mapped = nullptr;
    VkResult r = vkMapMemory(device_, f.upload.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (r != VK_SUCCESS) return Fail(error, "vkMapMemory failed", r);
    std::memcpy(mapped, input.rgba.data(), input.rgba.size());
    vkUnmapMemory(device_, f.upload.memory);

    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3};
    VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpci.maxSets = 3;
    dpci.poolSizeCount = 1;
    dpci.pPoolSizes = &size;
    if ((r = vkCreateDescriptorPool(device_, &dpci, nullptr, &f.pool)) != VK_SUCCESS) return Fail(error, "vkCreateDescriptorPool failed", r);
    struct SetToMake {
        VkDescriptorSetLayout layout;
        VkImageView view;
        VkDescriptorSet* set;
    } sets[] = {{setLayout_, f.input.view, &f.input.set},
                {copySetLayout_, f.input.view, &f.copySet},
                {setLayout_, f.intermediate.view, &f.intermediate.set}};
    for (const SetToMake& s : sets) {
        if (s.view == VK_NULL_HANDLE) continue;
        VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        dsai.descriptorPool = f.pool;
        dsai.descriptorSetCount = 1;
        dsai.pSetLayouts = &s.layout;
        if ((r = vkAllocateDescriptorSets(device_, &dsai, s.set)) != VK_SUCCESS) return Fail(error, "vkAllocateDescriptorSets failed", r);
        VkDescriptorImageInfo info{VK_NULL_HANDLE, s.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = *s.set;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &info;
        vkUpdateDescriptorSets(device_, 1, &write, 0, nullptr);
    }
    f.upscale = MakePipeline(upscale_, pipelineLayout_, error);
    f.sharpen = MakePipeline(sharpen_, pipelineLayout_, error);
    f.copy = MakePipeline(copy_, copyPipelineLayout_, error);
    return f.upscale && f.sharpen && f.copy;
}

void VulkanRunner::Release(Frame& f) {
    vkQueueWaitIdle(queue_);
    for (Image* image : {&f.input, &f.intermediate, &f.output}) {
        if (image->framebuffer) vkDestroyFramebuffer(device_, image->framebuffer, nullptr);
        if (image->view) vkDestroyImageView(device_, image->view, nullptr);
        if (image->image) vkDestroyImage(device_, image->image, nullptr);
        if (image->memory) vkFreeMemory(device_, image->memory, nullptr);
    }
    for (Buffer* buffer : {&f.upload, &f.readback}) {
        if (buffer->buffer) vkDestroyBuffer(device_, buffer->buffer, nullptr);
        if (buffer->memory) vkFreeMemory(device_, buffer->memory, nullptr);
    }
    for (VkPipeline p : {f.upscale, f.sharpen, f.copy}) {
        if (p) vkDestroyPipeline(device_, p, nullptr);
    }
    if (f.pool) vkDestroyDescriptorPool(device_, f.pool, nullptr);
    f = Frame{};
}

void VulkanRunner::Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
                           VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                           VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cb, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

void VulkanRunner::Pass(VkCommandBuffer cb, const Frame& f, const Image& target, VkPipeline pipeline,
                        VkPipelineLayout layout, VkDescriptorSet set, const void* constants, uint32_t constantSize) {
    VkRenderPassBeginInfo rpbi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    rpbi.renderPass = renderPass_;
    rpbi.framebuffer = target.framebuffer;
    rpbi.renderArea = {{0, 0}, {f.width, f.height}};
    vkCmdBeginRenderPass(cb, &rpbi, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, constantSize, constants);
    vkCmdDraw(cb, 3, 1, 0, 0);
    vkCmdEndRenderPass(cb);
}

void VulkanRunner::RecordFilter(VkCommandBuffer cb, const Frame& f) {
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(f.width), static_cast<float>(f.height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {f.width, f.height}};
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    const Image& first = f.sharpenPass ? f.intermediate : f.output;
    Pass(cb, f, first, f.upscale, pipelineLayout_, f.input.set, &f.upscaleConstants, 64);
    if (f.sharpenPass) {
        Barrier(cb, f.intermediate.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        Pass(cb, f, f.output, f.sharpen, pipelineLayout_, f.intermediate.set, &f.sharpenConstants, 64);
        // Back to a colour attachment for the next frame of a timing run.
        Barrier(cb, f.intermediate.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
}

void VulkanRunner::RecordDraws(VkCommandBuffer cb, const Frame& f, Workload work, int count) {
    const float copyConstants[4] = {1.0f / f.width, 1.0f / f.height, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        if (work == Workload::Filter) {
            RecordFilter(cb, f);
        } else {
            Pass(cb, f, f.output, f.copy, copyPipelineLayout_, f.copySet, copyConstants, sizeof(copyConstants));
        }
    }
}

// The input uploaded and every image in the layout the passes expect.
void VulkanRunner::RecordUpload(VkCommandBuffer cb, const Frame& f, uint32_t inputWidth, uint32_t inputHeight) {
    Barrier(cb, f.input.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {inputWidth, inputHeight, 1};
    vkCmdCopyBufferToImage(cb, f.upload.buffer, f.input.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    Barrier(cb, f.input.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    for (const Image* target : {&f.intermediate, &f.output}) {
        if (!target->image) continue;
        Barrier(cb, target->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
}

VkCommandBuffer VulkanRunner::Begin() {
    VkCommandBuffer cb = commandBuffer_;
    vkResetCommandBuffer(cb, 0);
    VkCommandBufferBeginInfo cbbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    cbbi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &cbbi);
    return cb;
}

bool VulkanRunner::Submit(VkCommandBuffer cb, std::string* error) {
    VkResult r = vkEndCommandBuffer(cb);
    if (r != VK_SUCCESS) return Fail(error, "vkEndCommandBuffer failed", r);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb;
    if ((r = vkQueueSubmit(queue_, 1, &si, VK_NULL_HANDLE)) != VK_SUCCESS) return Fail(error, "vkQueueSubmit failed", r);
    if ((r = vkQueueWaitIdle(queue_)) != VK_SUCCESS) return Fail(error, "vkQueueWaitIdle failed", r);
    return true;
}


bool VulkanRunner::Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                       imaging::Image& output, std::string* error) {
    Frame f;
    bool ok = Prepare(input, outputWidth, outputHeight, sharpness, f, error);
    if (ok) {
        VkCommandBuffer cb = Begin();
        RecordUpload(cb, f, input.width, input.height);
        RecordFilter(cb, f);
        Barrier(cb, f.output.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {outputWidth, outputHeight, 1};
        vkCmdCopyImageToBuffer(cb, f.output.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.readback.buffer, 1, &copy);
        ok = Submit(cb, error);
    }
    if (ok) {
        void* mapped = nullptr;
        const VkResult r = vkMapMemory(device_, f.readback.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (r != VK_SUCCESS) {
            ok = Fail(error, "vkMapMemory failed", r);
        } else {
            output = imaging::MakeImage(outputWidth, outputHeight);
            std::memcpy(output.rgba.data(), mapped, output.rgba.size());
            vkUnmapMemory(device_, f.readback.memory);
        }
    }
    Release(f);
    return ok;
}

bool VulkanRunner::PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                                float sharpness, std::string* error) {
    Release(bench_);
    if (!Prepare(input, outputWidth, outputHeight, sharpness, bench_, error)) return false;
    VkCommandBuffer cb = Begin();
    RecordUpload(cb, bench_, input.width, input.height);
    if (!Submit(cb, error)) return false;
    if (!benchQueries_ && timestampBits_ != 0 && timestampPeriod_ > 0) {
        VkQueryPoolCreateInfo qpci{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        qpci.queryType = VK_QUERY_TYPE_TIMESTAMP;
        qpci.queryCount = 2;
        const VkResult r = vkCreateQueryPool(device_, &qpci, nullptr, &benchQueries_);
        if (r != VK_SUCCESS) return Fail(error, "vkCreateQueryPool failed", r);
    }
    return true;
}

bool VulkanRunner::TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) {
    if (!benchQueries_) return Fail(error, "the queue has no timestamps");
    VkCommandBuffer cb = Begin();
    vkCmdResetQueryPool(cb, benchQueries_, 0, 2);
    vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, benchQueries_, 0);
    RecordDraws(cb, bench_, work, count);
    vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, benchQueries_, 1);
    if (!Submit(cb, error)) return false;
    uint64_t stamps[2] = {};
    const VkResult r = vkGetQueryPoolResults(device_, benchQueries_, 0, 2, sizeof(stamps), stamps, 8,
                                             VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    if (r != VK_SUCCESS) return Fail(error, "vkGetQueryPoolResults failed", r);
    const uint64_t mask = timestampBits_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << timestampBits_) - 1;
    gpuMs = static_cast<double>((stamps[1] - stamps[0]) & mask) * timestampPeriod_ / 1e6;
    return true;
}

bool VulkanRunner::DrawAndWait(Workload work, int count, std::string* error) {
    VkCommandBuffer cb = Begin();
    RecordDraws(cb, bench_, work, count);
    return Submit(cb, error); // waits for the queue to be idle
}

} // namespace

std::unique_ptr<FilterRunner> CreateVulkanRunner(std::string* error) {
    auto runner = std::make_unique<VulkanRunner>();
    if (!runner->Init(error)) return nullptr;
    return runner;
}

} // namespace tarvex::filterrun
