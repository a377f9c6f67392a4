// The render size the runtime gives a game for a real (output) size, shared by every proxy's
// swap-chain set-up, resize handling, window remapping and the controller.
#pragma once

#include <cstdint>

namespace tarvex {

// Below this client size nothing is upscaled: the game renders at its real size.
constexpr uint32_t kMinUpscaleWidth = 640;
constexpr uint32_t kMinUpscaleHeight = 360;

// Whether a real size is large enough to be upscaled.
constexpr bool IsUpscaledSize(uint32_t width, uint32_t height) {
    return width >= kMinUpscaleWidth && height >= kMinUpscaleHeight;
}

// A size scaled by `renderScale` and rounded to an even number of pixels. Callers apply it only
// to a size for which IsUpscaledSize holds.
uint32_t ScaleDimension(uint32_t value);

// The scale a render width stands for: trunc(renderWidth x 100.0 / outputWidth + 0.5), or
// `renderScale` when outputWidth is 0. The controller compares it with `renderScale`.
int32_t EffectiveScale(uint32_t renderWidth, uint32_t outputWidth);

} // namespace tarvex
