// The command buffer of image i for one present: the command pool of the presenting family, the
// GPU timings read back, then the filter passes or the plain path between two timestamps.
#pragma once

#include "runtime/status_block.h"
#include "vulkan_records.h"

namespace tarvex::vulkan {

enum class RecordResult {
    Recorded,
    Skipped, // no command buffer to record into (events 727, 728): this swapchain is skipped
    Failed,  // beginning or ending the command buffer failed: another work may be recorded instead
};

// Records image i's work for a present on queue family `family`. Timings of finished frames go to
// the controller only when feedsController is set.
RecordResult RecordFrame(SwapchainState& state, uint32_t imageIndex, uint32_t family, FrameWork work,
                         bool feedsController);

// The plain path's commands (plain_path.cpp): game-facing image i stretched or copied into real image i.
void RecordPlainPath(const SwapchainState& state, const ImageRecord& image, VkCommandBuffer commands, FrameWork work);

using filter::VulkanImageBarrier;

// Logs a repeated failure of a swapchain's presents while its counter is below the runtime's limit.
template <typename... Words> void LogRepeatedFailure(uint32_t& counter, uint16_t code, Words... words) {
    if (counter >= static_cast<uint32_t>(kRepeatedFailureEvents)) return;
    ++counter;
    LogEventWords(code, words...);
}

} // namespace tarvex::vulkan
