// The render size the proxy reports for a window's surface and expects back in a swapchain.
#pragma once

#include "runtime/render_size.h"

#include <cstdint>

namespace tarvex::vulkan {

// The surface's current extent when the swapchain decides the size.
constexpr uint32_t kExtentFromSwapchain = 0xFFFFFFFFu;

struct ScaledExtent {
    uint32_t width;
    uint32_t height;
};

// Each side at the current render scale (ScaleDimension); only for sizes IsUpscaledSize accepts.
inline ScaledExtent ScaleExtent(uint32_t width, uint32_t height) {
    return {ScaleDimension(width), ScaleDimension(height)};
}

} // namespace tarvex::vulkan
