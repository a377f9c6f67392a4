// The render size the proxy reports for a window's surface and expects back in a swapchain.
#pragma once

#include <cstdint>

namespace tarvex::vulkan {

// The surface's current extent when the swapchain decides the size.
constexpr uint32_t kExtentFromSwapchain = 0xFFFFFFFFu;

// The real extent is large enough to be rendered at a reduced size.
bool IsScalableExtent(uint32_t width, uint32_t height);

// Each side at the current render scale, rounded to an even number of pixels.
struct ScaledExtent {
    uint32_t width;
    uint32_t height;
};
ScaledExtent ScaleExtent(uint32_t width, uint32_t height);

// trunc(render width x 100 / output width + 0.5), the scale a render size amounts to.
int32_t EffectiveScale(uint32_t renderWidth, uint32_t outputWidth);

} // namespace tarvex::vulkan
