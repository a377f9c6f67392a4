// What a test window shows, and what it should show: the filter of the frame the game drew, the
// plain path's linear blit or copy of it, or the frame itself.
#pragma once

#include "tools/imaging/image_io.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace tarvex::vulkan::test {

// What the window's client area shows on the screen once what was presented has reached it.
bool CaptureWindow(HWND window, imaging::Image& shown, std::string& error);

// Empty when `shown` is the filter (upscale and sharpen at the default sharpness) of `drawn` at
// the shown size, within the filter's tolerance; else what differs, for the test's message.
std::string FilterMismatch(const imaging::Image& shown, const imaging::Image& drawn);

// vkCmdBlitImage with linear filtering of the whole of `drawn` onto the whole of a width x height
// image: each pixel centre mapped back into the source, the four texels around it weighed
// bilinearly, edges clamped.
imaging::Image LinearBlitOf(const imaging::Image& drawn, uint32_t width, uint32_t height);

// `drawn` at its own size in the top-left corner of a black width x height image.
imaging::Image CopyOf(const imaging::Image& drawn, uint32_t width, uint32_t height);

// The largest difference of red, green or blue between two images of one size (256 when the sizes
// differ).
int MaxDifference(const imaging::Image& a, const imaging::Image& b);

// Lavapipe weighs the texels of its linear filtering in fixed point: 1/255 off the exact weights
// at most (measured on the test images).
inline constexpr int kBlitTolerance = 1;
// A window that shows a frame as it is: as the sample games hold it without a proxy.
inline constexpr int kShownTolerance = 2;

} // namespace tarvex::vulkan::test
