// The popup's short fade in and out through its layered alpha.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarvex {

inline constexpr double kFadeMs = 120.0;

// The alpha at `progress` (0 to 1) of a fade from `from` to 255 (in) or to 0 (out).
uint8_t FadeAlpha(uint8_t from, bool fadeIn, float progress);

// Runs the fade on the calling thread, one alpha per composition, about 120 ms.
void FadeWindow(HWND window, uint8_t from, bool fadeIn);

} // namespace tarvex
