// Pictures the dxgi tests draw and compare: flat ones, and what a plain bilinear copy of a frame
// to another size gives, computed on the CPU (the picture a back-end shows when a filter step
// fails).
#pragma once

#include "tools/imaging/image_io.h"

#include <gtest/gtest.h>

namespace tarvex::dxgi::test {

// One colour everywhere, alpha 255.
imaging::Image FlatImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// Each output pixel samples the input at its centre, (x + 0.5) / width of the input's extent,
// between the four nearest texels, clamped at the edges; alpha 255.
imaging::Image PlainCopyReference(const imaging::Image& input, uint32_t width, uint32_t height);

// Whether a window's picture is the filter of the frame the game drew, within what the runtimes
// achieve against the CPU reference (at the start-up sharpness).
::testing::AssertionResult ShowsFilterOf(const imaging::Image& shown, const imaging::Image& drawn);

// The largest difference of red, green or blue between two images of one size; -1 otherwise.
int MaxChannelDifference(const imaging::Image& a, const imaging::Image& b);

} // namespace tarvex::dxgi::test
