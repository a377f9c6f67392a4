// Incremental presents (VkPresentRegionsKHR): the game names the rectangles it changed, in its own
// render-size coordinates. The proxy redraws the whole real image of an upscaled swapchain at every
// present, and the filter reaches past any rectangle, so for those swapchains the real present is
// told that the whole image changed (one rectangle of the output size); the regions of plain
// swapchains pass unchanged.
#pragma once

#include "vulkan_records.h"

namespace tarvex::vulkan {

// The chain for the real present: the game's own, or (when it holds present regions) a copy in
// `scratch` whose regions name the whole image for every swapchain in scratch.presented. A
// structure of a type the proxy does not know ahead of the regions cannot be copied: the chain is
// then passed as it is (event 736, first five times in the process).
const void* ChainForRealPresent(const VkPresentInfoKHR& info, PresentScratch& scratch);

} // namespace tarvex::vulkan
