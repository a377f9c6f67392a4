// Recording one present's work per image: what every frame shares (pool, fence, timings,
// timestamps) and the filter passes themselves.
#include "present_recording.h"

#include "filter_resources.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "vulkan_event_codes.h"

#include <algorithm>

namespace tarvex::vulkan {
namespace {

// Intervals of this many milliseconds or more are not passed on as samples; they still move the
// reference point, so the next interval is measured normally.
constexpr double kOutlierIntervalMs = 250.0;

// Pool failures and fence timeouts share one counter per swapchain, so a run of one kind also uses
// up the log limit of the other.
void LogPresentFailure(SwapchainState& s, uint16_t code, uint32_t word) { LogRepeatedFailure(s.presentFailures, code, word); }

// Makes the swapchain's pool and one command buffer per image for the presenting family. A pool
// belongs to one queue family, so a present from another family rebuilds everything, while
// repeated presents from the same one return at once.
bool PrepareCommandPool(SwapchainState& s, uint32_t family) {
    DeviceRecord& d = *s.device;
    if (s.commandPoolFamily == family) return s.commandPool != VK_NULL_HANDLE;
    ReleaseCommandPool(s);
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets each image's command buffer be begun again on its own, without resetting the pool the
    // other images still use.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = family;
    bool made = d.vkCreateCommandPool(d.device, &pool, nullptr, &s.commandPool) == VK_SUCCESS;
    if (!made) s.commandPool = VK_NULL_HANDLE;
    for (ImageRecord& image : s.images) {
        if (!made) break;
        VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocate.commandPool = s.commandPool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        made = d.vkAllocateCommandBuffers(d.device, &allocate, &image.commandBuffer) == VK_SUCCESS;
        if (!made) image.commandBuffer = VK_NULL_HANDLE;
    }
    // One failed allocation gives up the whole pool, so no image is left with a buffer while
    // another has none.
    if (!made) {
        ReleaseCommandPool(s);
        LogPresentFailure(s, events::kCommandPoolFailed, family);
        return false;
    }
    s.commandPoolFamily = family;
    // Timestamp support differs per family, so it is worked out again with each pool. With 36
    // valid bits the mask is (1 << 36) - 1; 64 is handled apart because shifting a 64-bit value by
    // 64 is undefined.
    const uint32_t bits = family < d.queueFamilies.size() ? d.queueFamilies[family].timestampValidBits : 0;
    s.timestampsValid = s.queryPool && bits != 0;
    s.timestampMask = bits >= 64 ? ~0ull : (1ull << bits) - 1;
    // Timestamps from different queue families cannot be compared, so measuring starts afresh.
    s.pendingTimings.clear();
    s.lastEndTimestamp = 0;
    if (runtimeSettings.adaptive && !s.timestampsValid) LogEventWords(events::kNoTimestamps, family);
    return true;
}

// Hands the controller the timings of frames whose fences have signalled; never waits.
void ReadFinishedTimings(SwapchainState& s, uint32_t imageIndex, bool feedsController) {
    DeviceRecord& d = *s.device;
    // Entries are in submission order, so the loop stops at the first unsignalled fence. Image i
    // owns queries 2i and 2i + 1: image 2 reads 4 (start) and 5 (end).
    while (!s.pendingTimings.empty()) {
        const uint32_t done = s.pendingTimings.front();
        if (d.vkGetFenceStatus(d.device, s.images[done].fence) != VK_SUCCESS) break;
        s.pendingTimings.erase(s.pendingTimings.begin());
        uint64_t stamps[2] = {};
        if (d.vkGetQueryPoolResults(d.device, s.queryPool, 2 * done, 2, sizeof(stamps), stamps, sizeof(uint64_t),
                                    VK_QUERY_RESULT_64_BIT) != VK_SUCCESS) {
            // Zero means no previous end, so the next frame yields no interval rather than one
            // that spans the lost frame.
            s.lastEndTimestamp = 0;
            continue;
        }
        const uint64_t start = stamps[0] & s.timestampMask, end = stamps[1] & s.timestampMask;
        // A counter that wrapped makes an end smaller than the one before it; that sample is
        // dropped.
        if (s.lastEndTimestamp != 0 && s.lastEndTimestamp < end && start <= end) {
            const double period = d.timestampPeriod;
            // The period is in nanoseconds per tick: at 10 ns, 1,600,000 ticks between two ends
            // give 16 ms.
            const double interval = static_cast<double>(end - s.lastEndTimestamp) * period / 1000000.0;
            if (interval < kOutlierIntervalMs && feedsController)
                AddGpuTiming(interval, static_cast<double>(end - start) * period / 1000000.0);
        }
        s.lastEndTimestamp = end;
    }
    // This image's queries are about to be reset. If its entry is still queued behind an
    // unfinished one, its timing is given up, and the gap it leaves must not count as one
    // interval.
    const auto pending = std::find(s.pendingTimings.begin(), s.pendingTimings.end(), imageIndex);
    if (pending != s.pendingTimings.end()) {
        s.pendingTimings.erase(pending);
        s.lastEndTimestamp = 0;
    }
}

// The upscale pass, and the sharpen pass after it, from game-facing image i into real image i.
void RecordPasses(const SwapchainState& s, const ImageRecord& image) {
    const DeviceRecord& d = *s.device;
    const VkCommandBuffer cb = image.commandBuffer;
    const VkImageMemoryBarrier before[3] = {
        VulkanImageBarrier(image.gameImage, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                           VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT),
        VulkanImageBarrier(image.realImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT),
        VulkanImageBarrier(s.intermediateImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)};
    // The submission's semaphore waits cover all commands, so this source stage puts the layout
    // changes after them. The intermediate image's barrier is last in the array so that a count of
    // 2 leaves it out when there is no sharpen pass.
    d.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                           VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0,
                           nullptr, 0, nullptr, s.passes.sharpen ? 3 : 2, before);

    filter::VulkanFilterFrame frame;
    frame.source = image.descriptorSet;
    frame.target = image.framebuffer;
    frame.width = s.outputWidth;
    frame.height = s.outputHeight;
    frame.intermediate = s.intermediateImage;
    frame.intermediateFramebuffer = s.intermediateFramebuffer;
    frame.intermediateSet = s.intermediateSet;
    frame.upscale = s.upscaleConstants;
    frame.sharpen = s.sharpenConstants;
    filter::RecordVulkanFilterPasses(d, cb, d.filter.objects, s.passes, frame);

    const VkImageMemoryBarrier after[2] = {
        VulkanImageBarrier(image.realImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                           VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0),
        // Back to where the game believes its swapchain image is.
        VulkanImageBarrier(image.gameImage, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                           0, 0)};
    // Nothing later in this command buffer uses the images, so no access is waited for; the
    // semaphore signalled by the submission orders the present after this.
    d.vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                           VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 2, after);
}

} // namespace

// The order matters: the pool supplies the command buffer, the fence wait frees it, and old
// timings are read before their queries are reset. The fence is not reset here but just before
// submission, so a frame that is recorded and never submitted leaves it signalled for the next
// wait.
RecordResult RecordFrame(SwapchainState& s, uint32_t imageIndex, uint32_t family, FrameWork work,
                         bool feedsController) {
    DeviceRecord& d = *s.device;
    if (imageIndex >= s.images.size()) return RecordResult::Skipped;
    if (!PrepareCommandPool(s, family)) return RecordResult::Skipped;
    ImageRecord& image = s.images[imageIndex];
    // Until this fence signals, the GPU may still be executing the command buffer from the image's
    // previous present, and beginning it again would be invalid.
    if (d.vkWaitForFences(d.device, 1, &image.fence, VK_TRUE, kFenceTimeoutNs) != VK_SUCCESS) {
        LogPresentFailure(s, events::kPresentFenceTimeout, imageIndex);
        return RecordResult::Skipped;
    }
    if (s.timestampsValid) ReadFinishedTimings(s, imageIndex, feedsController);
    const VkCommandBuffer cb = image.commandBuffer;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (d.vkBeginCommandBuffer(cb, &begin) != VK_SUCCESS) return RecordResult::Failed;
    if (s.timestampsValid) {
        // Queries must be reset before they are written again, and this has to happen outside a
        // render pass.
        d.vkCmdResetQueryPool(cb, s.queryPool, 2 * imageIndex, 2);
        d.vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, s.queryPool, 2 * imageIndex);
    }
    if (work == FrameWork::Filter) RecordPasses(s, image);
    else RecordPlainPath(s, image, cb, work);
    if (s.timestampsValid)
        d.vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, s.queryPool, 2 * imageIndex + 1);
    return d.vkEndCommandBuffer(cb) == VK_SUCCESS ? RecordResult::Recorded : RecordResult::Failed;
}

} // namespace tarvex::vulkan
