// The command buffer that upscales (and sharpens) game-facing image i into real image i.
#pragma once

#include "vulkan_records.h"

namespace tarvex::vulkan {

// Records image i's command buffer for a present on queue family `family`: command pool for
// that family, timing readback, barriers, the passes. False when this swapchain is skipped.
bool RecordFilterPasses(SwapchainState& state, uint32_t imageIndex, uint32_t family);

} // namespace tarvex::vulkan
