#include "app/shell/popup_fade.h"

#include "app/shell/shell_platform.h"

namespace tarvex {

uint8_t FadeAlpha(uint8_t from, bool fadeIn, float progress) {
    const float start = from;
    const float value = fadeIn ? start + (255.0f - start) * progress : start - start * progress;
    return static_cast<uint8_t>(value);
}

void FadeWindow(HWND window, uint8_t from, bool fadeIn) {
    const ShellPlatform& platform = Platform();
    const uint64_t start = platform.nowNs();
    float progress = 0.0f;
    do {
        progress = static_cast<float>(static_cast<double>(platform.nowNs() - start) / 1000000.0 / kFadeMs);
        if (progress > 1.0f) progress = 1.0f;
        SetLayeredWindowAttributes(window, 0, FadeAlpha(from, fadeIn, progress), LWA_ALPHA);
        platform.waitFrame();
    } while (progress < 1.0f);
}

} // namespace tarvex
