#include "render_size.h"

#include "runtime_settings.h"

#include <cmath>

namespace tarvex {

uint32_t ScaleDimension(uint32_t value) {
    const uint32_t product = value * static_cast<uint32_t>(runtimeSettings.renderScale);
    return 2 * static_cast<uint32_t>(std::trunc(product / 100.0 * 0.5 + 0.5));
}

int32_t EffectiveScale(uint32_t renderWidth, uint32_t outputWidth) {
    if (outputWidth == 0) return runtimeSettings.renderScale;
    return static_cast<int32_t>(renderWidth * 100.0 / outputWidth + 0.5);
}

} // namespace tarvex
