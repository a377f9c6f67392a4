// Recording the filter's two passes into a caller's command buffer.
#include "filter/vulkan/vulkan_passes.h"

namespace tarvex::filter {

VkImageMemoryBarrier VulkanImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to,
                                        VkAccessFlags sourceAccess, VkAccessFlags targetAccess) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = targetAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

void SetVulkanWholeTarget(const VulkanFilterDevice& d, VkCommandBuffer cb, uint32_t width, uint32_t height) {
    const VkViewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    const VkRect2D scissor{{0, 0}, {width, height}};
    d.vkCmdSetViewport(cb, 0, 1, &viewport);
    d.vkCmdSetScissor(cb, 0, 1, &scissor);
}

void RecordVulkanFullscreenPass(const VulkanFilterDevice& d, VkCommandBuffer cb, VkRenderPass pass,
                                VkFramebuffer framebuffer, uint32_t width, uint32_t height, VkPipeline pipeline,
                                VkPipelineLayout layout, VkDescriptorSet set, const void* constants, uint32_t size) {
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {width, height}};
    d.vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
    d.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    d.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
    d.vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, size, constants);
    d.vkCmdDraw(cb, 3, 1, 0, 0);
    d.vkCmdEndRenderPass(cb);
}

void RecordVulkanFilterPasses(const VulkanFilterDevice& d, VkCommandBuffer cb, const VulkanFilterObjects& o,
                              const VulkanFilterPasses& p, const VulkanFilterFrame& f) {
    SetVulkanWholeTarget(d, cb, f.width, f.height);
    if (!p.sharpen) {
        RecordVulkanFullscreenPass(d, cb, p.outputPass, f.target, f.width, f.height, p.upscalePipeline,
                                   o.pipelineLayout, f.source, &f.upscale, sizeof(f.upscale));
        return;
    }
    RecordVulkanFullscreenPass(d, cb, p.intermediatePass, f.intermediateFramebuffer, f.width, f.height,
                               p.upscalePipeline, o.pipelineLayout, f.source, &f.upscale, sizeof(f.upscale));
    const VkImageMemoryBarrier readable =
        VulkanImageBarrier(f.intermediate, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                           VK_ACCESS_SHADER_READ_BIT);
    d.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
                           0, nullptr, 0, nullptr, 1, &readable);
    RecordVulkanFullscreenPass(d, cb, p.outputPass, f.target, f.width, f.height, p.sharpenPipeline, o.pipelineLayout,
                               f.intermediateSet, &f.sharpen, sizeof(f.sharpen));
}

} // namespace tarvex::filter
