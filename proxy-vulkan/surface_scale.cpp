/*
 * Size arithmetic for scaled surfaces, including the whole percentage that relates a render width
 * to an output width.
 */
#include "surface_scale.h"

#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"

namespace tarvex::vulkan {
namespace {

constexpr uint32_t kMinimumWidth = 640;
constexpr uint32_t kMinimumHeight = 360;

} // namespace

bool IsScalableExtent(uint32_t width, uint32_t height) { return width >= kMinimumWidth && height >= kMinimumHeight; }

ScaledExtent ScaleExtent(uint32_t width, uint32_t height) { return {ScaleDimension(width), ScaleDimension(height)}; }

int32_t EffectiveScale(uint32_t renderWidth, uint32_t outputWidth) {
    if (outputWidth == 0) return runtimeSettings.renderScale;
    // Adding 0.5 rounds to nearest: 1280 of 1920 is 66.67, plus 0.5 is 67.17, which truncates to
    // 67.
    return static_cast<int32_t>(renderWidth * 100.0 / outputWidth + 0.5);
}

} // namespace tarvex::vulkan
