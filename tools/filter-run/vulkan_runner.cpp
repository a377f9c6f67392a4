// Vulkan: the SPIR-V passes drawn by the vulkan-1 proxy's own code (filter/vulkan: its modules,
// sampler, layouts, render passes, pipelines and recording of the passes) on images of this runner.
#define VK_NO_PROTOTYPES
#include <windows.h>

#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

#include "filter/filter_constants.h"
#include "filter/vulkan/vulkan_passes.h"
#include "tools/filter-run/bench_shaders.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filterrun {
namespace {

// Besides the filter's own functions (filter::VulkanFilterDevice).
#define TARVEX_VK_INSTANCE_FUNCTIONS(X) \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties) X(vkGetPhysicalDeviceProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr)
#define TARVEX_VK_DEVICE_FUNCTIONS(X) \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkCreateCommandPool) X(vkDestroyCommandPool) \
    X(vkAllocateCommandBuffers) X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkQueueSubmit) X(vkQueueWaitIdle) \
    X(vkCreateImage) \
    X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkAllocateMemory) X(vkFreeMemory) X(vkBindImageMemory) \
    X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory) X(vkMapMemory) \
    X(vkUnmapMemory) X(vkDestroyImageView) X(vkDestroyFramebuffer) X(vkDestroyDescriptorPool) \
    X(vkCmdCopyBufferToImage) X(vkCmdCopyImageToBuffer) X(vkCreateQueryPool) X(vkDestroyQueryPool) X(vkCmdResetQueryPool) \
    X(vkCmdWriteTimestamp) X(vkGetQueryPoolResults) X(vkResetCommandBuffer)

struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
};

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

// What the filter's code could not make, for the runner's messages.
const char* PartName(filter::VulkanFilterPart part) {
    switch (part) {
    case filter::VulkanFilterPart::None: return "nothing";
    case filter::VulkanFilterPart::ShaderModules: return "shader modules";
    case filter::VulkanFilterPart::Sampler: return "sampler";
    case filter::VulkanFilterPart::SetLayout: return "descriptor set layout";
    case filter::VulkanFilterPart::PipelineLayout: return "pipeline layout";
    case filter::VulkanFilterPart::OutputPass: return "output render pass";
    case filter::VulkanFilterPart::IntermediatePass: return "intermediate render pass";
    case filter::VulkanFilterPart::SharpenPipeline: return "sharpen pipeline";
    case filter::VulkanFilterPart::UpscalePipeline: return "upscale pipeline";
    }
    return "?";
}

bool FailedPart(std::string* error, const filter::VulkanFilterResult& made) {
    return Fail(error, std::string("creating the filter's ") + PartName(made.failed) + " failed", made.result);
}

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
        const filter::VulkanFilterPasses* passes = nullptr;
        filter::VulkanFilterFrame filter; // the sets, framebuffers, size and constants of the passes
    };
    bool MakeDeviceObjects(std::string* error);
    bool FindMemory(uint32_t typeBits, VkMemoryPropertyFlags flags, uint32_t& index);
    bool MakeImage(uint32_t w, uint32_t h, VkImageUsageFlags usage, VkRenderPass pass, Image& image,
                   std::string* error);
    bool MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, Buffer& buffer, std::string* error);
    bool Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f, std::string* error);
    void Release(Frame& f);
    void Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                 VkAccessFlags dstAccess, VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage);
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
    filter::VulkanFilterDevice vk_; // device_ with the filter's functions
    bool functionsLoaded_ = false;  // every device function of both lists
    VkQueue queue_ = VK_NULL_HANDLE;
    uint32_t family_ = 0;
    float timestampPeriod_ = 0;
    uint32_t timestampBits_ = 0;
    VkPhysicalDeviceMemoryProperties memory_{};
    VkCommandPool commandPool_ = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer_ = VK_NULL_HANDLE;
    filter::VulkanFilterObjects objects_;
    filter::VulkanFilterPasses passes_[2]; // without and with the sharpen pass
    // The benchmark's bilinear copy: the filter's sampler but linear, drawn like the passes.
    VkShaderModule copyModule_ = VK_NULL_HANDLE;
    VkSampler linear_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout copySetLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout copyPipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline copyPipeline_ = VK_NULL_HANDLE;
};

// Every image of the runner: input, intermediate and output.
constexpr VkFormat kFormat = VK_FORMAT_R8G8B8A8_UNORM;

VulkanRunner::~VulkanRunner() {
    // Everything made on the device goes before it, once the GPU has finished with it (destroying a
    // null handle does nothing).
    if (functionsLoaded_) {
        Release(bench_); // waits for the queue
        vkDestroyQueryPool(device_, benchQueries_, nullptr);
        vk_.vkDestroyPipeline(device_, copyPipeline_, nullptr);
        vk_.vkDestroyPipelineLayout(device_, copyPipelineLayout_, nullptr);
        vk_.vkDestroyDescriptorSetLayout(device_, copySetLayout_, nullptr);
        vk_.vkDestroySampler(device_, linear_, nullptr);
        vk_.vkDestroyShaderModule(device_, copyModule_, nullptr);
        for (filter::VulkanFilterPasses& passes : passes_) filter::DestroyVulkanFilterPasses(vk_, passes);
        filter::DestroyVulkanFilterObjects(vk_, objects_);
        vkDestroyCommandPool(device_, commandPool_, nullptr);
    }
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
    if (!filter::LoadVulkanFilterDevice(device_, vkGetDeviceProcAddr, vk_))
        return Fail(error, "a device function of the filter is missing");
    functionsLoaded_ = true;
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

    return MakeDeviceObjects(error);
}

// The filter's objects as the proxy makes them per device, its passes as it makes them per
// swapchain (both kinds, all images in one format), and the benchmark's copy beside them.
bool VulkanRunner::MakeDeviceObjects(std::string* error) {
    filter::VulkanFilterResult made = filter::CreateVulkanFilterObjects(vk_, objects_);
    for (int sharpen = 0; sharpen < 2 && made.Succeeded(); ++sharpen)
        made = filter::CreateVulkanFilterPasses(vk_, objects_, kFormat, kFormat, sharpen != 0, passes_[sharpen]);
    if (!made.Succeeded()) return FailedPart(error, made);
    VkShaderModuleCreateInfo module{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    module.codeSize = kSpirvBilinearCopy.size;
    module.pCode = static_cast<const uint32_t*>(kSpirvBilinearCopy.data);
    VkResult r = vk_.vkCreateShaderModule(device_, &module, nullptr, &copyModule_);
    if (r != VK_SUCCESS) return Fail(error, "vkCreateShaderModule failed", r);
    if ((r = filter::CreateVulkanSourceSampler(vk_, VK_FILTER_LINEAR, linear_)) != VK_SUCCESS)
        return Fail(error, "vkCreateSampler failed", r);
    made = filter::CreateVulkanSourceLayouts(vk_, linear_, copySetLayout_, copyPipelineLayout_);
    if (!made.Succeeded()) return Fail(error, "creating the copy's layouts failed", made.result);
    r = filter::CreateVulkanFullscreenPipeline(vk_, objects_.vertex, copyModule_, copyPipelineLayout_,
                                               passes_[0].outputPass, copyPipeline_);
    return r == VK_SUCCESS || Fail(error, "vkCreateGraphicsPipelines failed", r);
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

bool VulkanRunner::MakeImage(uint32_t w, uint32_t h, VkImageUsageFlags usage, VkRenderPass pass, Image& image,
                             std::string* error) {
    const VkImageCreateInfo ici = filter::VulkanPassImageInfo(kFormat, w, h, usage);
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
    if ((r = filter::CreateVulkanPassView(vk_, image.image, kFormat, image.view)) != VK_SUCCESS)
        return Fail(error, "vkCreateImageView failed", r);
    if (pass && (r = filter::CreateVulkanFilterFramebuffer(vk_, pass, image.view, w, h, image.framebuffer)) != VK_SUCCESS)
        return Fail(error, "vkCreateFramebuffer failed", r);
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

bool VulkanRunner::Prepare(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, Frame& f,
                           std::string* error) {
    const bool sharpen = filter::SharpenPassEnabled(sharpness);
    f.passes = &passes_[sharpen ? 1 : 0];
    f.filter.width = ow;
    f.filter.height = oh;
    f.filter.upscale = filter::MakeUpscaleConstants(input.width, input.height, ow, oh);
    f.filter.sharpen = filter::MakeSharpenConstants(sharpness, ow, oh);
    const VkImageUsageFlags target = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (!MakeImage(input.width, input.height, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                   VK_NULL_HANDLE, f.input, error) ||
        (sharpen && !MakeImage(ow, oh, target | VK_IMAGE_USAGE_SAMPLED_BIT, f.passes->intermediatePass,
                               f.intermediate, error)) ||
        !MakeImage(ow, oh, target | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, f.passes->outputPass, f.output, error) ||
        !MakeBuffer(input.rgba.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, f.upload, error) ||
        !MakeBuffer(VkDeviceSize{ow} * oh * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, f.readback, error)) {
        return false;
    }
    f.filter.target = f.output.framebuffer;
    f.filter.intermediate = f.intermediate.image;
    f.filter.intermediateFramebuffer = f.intermediate.framebuffer;
    void* mapped = nullptr;
    VkResult r = vkMapMemory(device_, f.upload.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    if (r != VK_SUCCESS) return Fail(error, "vkMapMemory failed", r);
    std::memcpy(mapped, input.rgba.data(), input.rgba.size());
    vkUnmapMemory(device_, f.upload.memory);

    // The input as the passes read it and as the copy reads it, and the intermediate image.
    if ((r = filter::CreateVulkanSourcePool(vk_, 3, f.pool)) != VK_SUCCESS)
        return Fail(error, "vkCreateDescriptorPool failed", r);
    if ((r = filter::AllocateVulkanSourceSets(vk_, objects_.setLayout, f.pool, 1, &f.input.view, &f.filter.source)) !=
            VK_SUCCESS ||
        (r = filter::AllocateVulkanSourceSets(vk_, copySetLayout_, f.pool, 1, &f.input.view, &f.copySet)) !=
            VK_SUCCESS ||
        (sharpen && (r = filter::AllocateVulkanSourceSets(vk_, objects_.setLayout, f.pool, 1, &f.intermediate.view,
                                                          &f.filter.intermediateSet)) != VK_SUCCESS)) {
        return Fail(error, "vkAllocateDescriptorSets failed", r);
    }
    return true;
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
    if (f.pool) vkDestroyDescriptorPool(device_, f.pool, nullptr);
    f = Frame{};
}

void VulkanRunner::Barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
                           VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                           VkPipelineStageFlags dstStage) {
    const VkImageMemoryBarrier b = filter::VulkanImageBarrier(image, from, to, srcAccess, dstAccess);
    vk_.vkCmdPipelineBarrier(cb, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

void VulkanRunner::RecordFilter(VkCommandBuffer cb, const Frame& f) {
    filter::RecordVulkanFilterPasses(vk_, cb, objects_, *f.passes, f.filter);
    if (f.passes->sharpen) {
        // Back to a colour attachment for the next frame of a timing run.
        Barrier(cb, f.intermediate.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    }
}

void VulkanRunner::RecordDraws(VkCommandBuffer cb, const Frame& f, Workload work, int count) {
    const uint32_t w = f.filter.width, h = f.filter.height;
    const float copyConstants[4] = {1.0f / w, 1.0f / h, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i) {
        if (work == Workload::Filter) {
            RecordFilter(cb, f);
        } else {
            filter::SetVulkanWholeTarget(vk_, cb, w, h);
            filter::RecordVulkanFullscreenPass(vk_, cb, f.passes->outputPass, f.output.framebuffer, w, h,
                                               copyPipeline_, copyPipelineLayout_, f.copySet, copyConstants,
                                               sizeof(copyConstants));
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
