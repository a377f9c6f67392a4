// Which upscaled swapchain feeds the process-wide render-scale controller. With two windows
// presenting (each perhaps on its own thread), counting both swapchains' frames would report the
// sum of their frame rates; one swapchain steers instead, and another takes over when it has not
// presented for a second (a window closed or hidden). The steering record is process-wide, guarded
// by its own lock.
#pragma once

#include "vulkan_records.h"

namespace tarvex::vulkan {

// A present of this swapchain is about to be drawn: true when it steers the controller (its
// frames tick it, its GPU timings feed it), claiming the controller when it is free or idle.
bool SteersController(const SwapchainState& state);

// The swapchain's state is going away: the controller is free for the next presenting one.
void ReleaseSteering(const SwapchainState& state);

} // namespace tarvex::vulkan
