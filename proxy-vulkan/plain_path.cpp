// The plain path: what the window shows when the filter passes cannot run. The game's frame is
// stretched into the real image with linear filtering (a blit needs a graphics queue), or, on a
// queue that only has transfers, copied at its own size into the top-left corner of a black image.
// Either way the window shows what the game drew, never an image nothing drew.
#include "present_recording.h"

namespace tarvex::vulkan {

void RecordPlainPath(const SwapchainState& s, const ImageRecord& image, VkCommandBuffer cb, FrameWork work) {
    const DeviceRecord& d = *s.device;
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    const VkImageMemoryBarrier before[2] = {
        VulkanImageBarrier(image.gameImage, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT),
        VulkanImageBarrier(image.realImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                     VK_ACCESS_TRANSFER_WRITE_BIT)};
    d.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                           nullptr, 2, before);
    const int32_t rw = static_cast<int32_t>(s.renderWidth), rh = static_cast<int32_t>(s.renderHeight);
    if (work == FrameWork::LinearBlit) {
        VkImageBlit blit{};
        blit.srcSubresource = layers;
        blit.srcOffsets[1] = {rw, rh, 1};
        blit.dstSubresource = layers;
        blit.dstOffsets[1] = {static_cast<int32_t>(s.outputWidth), static_cast<int32_t>(s.outputHeight), 1};
        d.vkCmdBlitImage(cb, image.gameImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.realImage,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    } else {
        const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
        d.vkCmdClearColorImage(cb, image.realImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
        const VkImageMemoryBarrier cleared =
            VulkanImageBarrier(image.realImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT);
        d.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                               nullptr, 1, &cleared);
        VkImageCopy copy{};
        copy.srcSubresource = layers;
        copy.dstSubresource = layers;
        copy.extent = {s.renderWidth, s.renderHeight, 1};
        d.vkCmdCopyImage(cb, image.gameImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.realImage,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    }
    const VkImageMemoryBarrier after[2] = {
        VulkanImageBarrier(image.realImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                     VK_ACCESS_TRANSFER_WRITE_BIT, 0),
        // Back to where the game believes its swapchain image is.
        VulkanImageBarrier(image.gameImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0)};
    d.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                           nullptr, 2, after);
}

} // namespace tarvex::vulkan
