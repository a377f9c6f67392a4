// The filter's Vulkan form on one device: its fixed objects (the SPIR-V modules, the sampler, the
// descriptor set and pipeline layouts), the render passes and pipelines of the two passes for a
// target format, the framebuffers and descriptor sets that bind given images to them, and the
// recording of the two passes. The vulkan-1 proxy draws every filtered present with it and
// tools/filter-run's Vulkan runner draws the conformance tests' and benchmark's frames with it, so
// the tests prove what the proxy ships. It knows no swapchain, hook or status block: failures come
// back as results for the caller to report.
#pragma once

#include "filter/filter_constants.h"

// Callers resolve every function themselves (the proxy's exports carry the loader's own names).
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

namespace tarvex::filter {

// The device functions the filter calls.
#define TARVEX_VK_FILTER_FUNCTIONS(X)                                                                         \
    X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreateSampler) X(vkDestroySampler)                   \
    X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) X(vkCreatePipelineLayout)                  \
    X(vkDestroyPipelineLayout) X(vkCreateRenderPass) X(vkDestroyRenderPass) X(vkCreateGraphicsPipelines)      \
    X(vkDestroyPipeline) X(vkCreateImageView) X(vkCreateFramebuffer) X(vkCreateDescriptorPool)                \
    X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) X(vkCmdPipelineBarrier)                             \
    X(vkCmdBeginRenderPass) X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets)             \
    X(vkCmdPushConstants) X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdDraw)

#define TARVEX_VK_FILTER_DECLARE_FUNCTION(name) PFN_##name name = nullptr;

// A device with the functions the filter calls on it, as the caller resolved them.
struct VulkanFilterDevice {
    VkDevice device = VK_NULL_HANDLE;
    TARVEX_VK_FILTER_FUNCTIONS(TARVEX_VK_FILTER_DECLARE_FUNCTION)
};

// Resolves every function of the list through getDeviceProcAddr; false when one is missing.
bool LoadVulkanFilterDevice(VkDevice device, PFN_vkGetDeviceProcAddr getDeviceProcAddr, VulkanFilterDevice& d);

// The fixed objects of a device, shared by the passes of every target on it.
struct VulkanFilterObjects {
    VkShaderModule vertex = VK_NULL_HANDLE;  // the full-screen triangle
    VkShaderModule upscale = VK_NULL_HANDLE; // gathers through the sampler
    VkShaderModule sharpen = VK_NULL_HANDLE; // texel fetches
    VkSampler sampler = VK_NULL_HANDLE;      // nearest, clamp to edge in u, v and w, level 0
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE; // binding 0: the source, the sampler immutable
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE; // setLayout, 64 bytes of fragment push constants
};

// The render passes and pipelines of the two passes for one target format. Without sharpening only
// the output pass and the upscale pipeline exist, and the upscale pass writes the target.
struct VulkanFilterPasses {
    bool sharpen = false;
    VkRenderPass outputPass = VK_NULL_HANDLE;       // the target's format
    VkRenderPass intermediatePass = VK_NULL_HANDLE; // the intermediate image's format
    VkPipeline upscalePipeline = VK_NULL_HANDLE;    // in the intermediate pass with sharpening
    VkPipeline sharpenPipeline = VK_NULL_HANDLE;    // in the output pass
};

// The first object that could not be made.
enum class VulkanFilterPart {
    None,
    ShaderModules,
    Sampler,
    SetLayout,
    PipelineLayout,
    OutputPass,
    IntermediatePass,
    SharpenPipeline,
    UpscalePipeline,
};

struct VulkanFilterResult {
    VkResult result = VK_SUCCESS;
    VulkanFilterPart failed = VulkanFilterPart::None;
    bool Succeeded() const { return failed == VulkanFilterPart::None; }
};

// Makes the device's fixed objects into an empty `objects`, in the order of the parts; on failure
// none is kept.
VulkanFilterResult CreateVulkanFilterObjects(const VulkanFilterDevice& d, VulkanFilterObjects& objects);
// Destroys what `objects` holds (any of it may be null) and clears it.
void DestroyVulkanFilterObjects(const VulkanFilterDevice& d, VulkanFilterObjects& objects);

// Makes the passes for targets of targetFormat into an empty `passes`: the output pass, then with
// sharpening the intermediate pass and the sharpen pipeline, then the upscale pipeline. On failure
// none is kept.
VulkanFilterResult CreateVulkanFilterPasses(const VulkanFilterDevice& d, const VulkanFilterObjects& objects,
                                            VkFormat targetFormat, VkFormat intermediateFormat, bool sharpen,
                                            VulkanFilterPasses& passes);
void DestroyVulkanFilterPasses(const VulkanFilterDevice& d, VulkanFilterPasses& passes);

// Pieces of the above, for a caller's own pass drawn alike (the benchmark's bilinear copy):
// a sampler of the filter's settings but for `filtering`; the set layout with `sampler` immutable at
// binding 0 and the pipeline layout over it; the pipeline of the full-screen triangle.
VkResult CreateVulkanSourceSampler(const VulkanFilterDevice& d, VkFilter filtering, VkSampler& sampler);
VulkanFilterResult CreateVulkanSourceLayouts(const VulkanFilterDevice& d, VkSampler sampler,
                                             VkDescriptorSetLayout& setLayout, VkPipelineLayout& pipelineLayout);
VkResult CreateVulkanFullscreenPipeline(const VulkanFilterDevice& d, VkShaderModule vertex, VkShaderModule fragment,
                                        VkPipelineLayout layout, VkRenderPass pass, VkPipeline& pipeline);

// Binding given images to the passes. The images the passes read and write are 2D, of one level,
// layer and sample: the create info of one in optimal tiling, exclusive, initially undefined.
VkImageCreateInfo VulkanPassImageInfo(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage);
// A view of all of such an image in its own format, identity swizzle.
VkResult CreateVulkanPassView(const VulkanFilterDevice& d, VkImage image, VkFormat format, VkImageView& view);
// A framebuffer of `pass` on `view`, width x height, one layer.
VkResult CreateVulkanFilterFramebuffer(const VulkanFilterDevice& d, VkRenderPass pass, VkImageView view,
                                       uint32_t width, uint32_t height, VkFramebuffer& framebuffer);
// A pool of `sets` descriptor sets of the source layouts above (a combined image sampler each).
VkResult CreateVulkanSourcePool(const VulkanFilterDevice& d, uint32_t sets, VkDescriptorPool& pool);
// One set of `layout` per view, from `pool`, each with its view at binding 0 in the shader-read-only
// layout (the layout's immutable sampler samples it). On failure no set is written.
VkResult AllocateVulkanSourceSets(const VulkanFilterDevice& d, VkDescriptorSetLayout layout, VkDescriptorPool pool,
                                  uint32_t count, const VkImageView* views, VkDescriptorSet* sets);

// The images of one frame. Before the passes: the source readable by fragment shaders in the
// shader-read-only layout, the target (and the intermediate) in the colour-attachment layout. After:
// the target written in the colour-attachment layout, the intermediate in the shader-read-only one.
struct VulkanFilterFrame {
    VkDescriptorSet source = VK_NULL_HANDLE; // the render-size image, from AllocateVulkanSourceSets
    VkFramebuffer target = VK_NULL_HANDLE;   // on passes.outputPass
    uint32_t width = 0;                      // the output size: the target's and the intermediate's
    uint32_t height = 0;
    VkImage intermediate = VK_NULL_HANDLE;   // with sharpening only
    VkFramebuffer intermediateFramebuffer = VK_NULL_HANDLE; // on passes.intermediatePass
    VkDescriptorSet intermediateSet = VK_NULL_HANDLE;
    UpscaleConstants upscale{};
    SharpenConstants sharpen{};
};

// Sets the viewport and scissor to the whole frame, records the upscale pass and, with sharpening,
// the barrier that makes the intermediate readable and the sharpen pass.
void RecordVulkanFilterPasses(const VulkanFilterDevice& d, VkCommandBuffer commands, const VulkanFilterObjects& objects,
                              const VulkanFilterPasses& passes, const VulkanFilterFrame& frame);

// The viewport (depth 0 to 1) and scissor of a whole width x height target.
void SetVulkanWholeTarget(const VulkanFilterDevice& d, VkCommandBuffer commands, uint32_t width, uint32_t height);
// One full-screen triangle in `pass` on `framebuffer` (width x height, no clear) with `pipeline`,
// `set` as set 0 and `size` bytes of `constants` pushed to the fragment stage at offset 0.
void RecordVulkanFullscreenPass(const VulkanFilterDevice& d, VkCommandBuffer commands, VkRenderPass pass,
                                VkFramebuffer framebuffer, uint32_t width, uint32_t height, VkPipeline pipeline,
                                VkPipelineLayout layout, VkDescriptorSet set, const void* constants, uint32_t size);

// One image barrier on the colour aspect of a one-level, one-layer image, ownership unchanged.
VkImageMemoryBarrier VulkanImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                        VkAccessFlags sourceAccess, VkAccessFlags targetAccess);

} // namespace tarvex::filter
