/*
 * Computes expected pictures on the CPU and measures how far a shown picture is from them. Images
 * are tightly packed RGBA with four bytes per pixel, and the pictures built here are opaque. A
 * test can compare a window's picture with the filter of the drawn frame, or measure its largest
 * channel difference from a flat or bilinear picture.
 */
#include "pictures.h"

#include "runtime/runtime_settings.h"
#include "tests/filter/image_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvex::dxgi::test {

imaging::Image FlatImage(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    imaging::Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = r;
        image.rgba[i + 1] = g;
        image.rgba[i + 2] = b;
        image.rgba[i + 3] = 255;
    }
    return image;
}

imaging::Image PlainCopyReference(const imaging::Image& input, uint32_t width, uint32_t height) {
    imaging::Image out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    // At the borders x0 can be -1 and x0 + 1 can equal the width, so clamping is done on signed
    // values and repeats the edge texel.
    const auto clampX = [&](int x) { return static_cast<uint32_t>(std::clamp(x, 0, static_cast<int>(input.width) - 1)); };
    const auto clampY = [&](int y) { return static_cast<uint32_t>(std::clamp(y, 0, static_cast<int>(input.height) - 1)); };
    for (uint32_t y = 0; y < height; ++y) {
        // Maps the output pixel's centre into input texels. From 540 rows to 720, row 0 gives 0.5
        // * 540 / 720 - 0.5 = -0.125; floor makes y0 -1 and fy 0.875, where a plain cast would
        // give 0 and a negative weight.
        const double sy = (y + 0.5) * input.height / height - 0.5;
        const int y0 = static_cast<int>(std::floor(sy));
        const double fy = sy - y0;
        for (uint32_t x = 0; x < width; ++x) {
            const double sx = (x + 0.5) * input.width / width - 0.5;
            const int x0 = static_cast<int>(std::floor(sx));
            const double fx = sx - x0;
            const uint8_t* a = input.Pixel(clampX(x0), clampY(y0));
            const uint8_t* b = input.Pixel(clampX(x0 + 1), clampY(y0));
            const uint8_t* c = input.Pixel(clampX(x0), clampY(y0 + 1));
            const uint8_t* d = input.Pixel(clampX(x0 + 1), clampY(y0 + 1));
            uint8_t* o = out.Pixel(x, y);
            for (int i = 0; i < 3; ++i) {
                const double top = a[i] + (b[i] - a[i]) * fx, bottom = c[i] + (d[i] - c[i]) * fx;
                // Both weights lie in 0 to 1, so the blend stays within 0 to 255 and the cast
                // loses nothing after rounding.
                o[i] = static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
            }
            o[3] = 255;
        }
    }
    return out;
}

::testing::AssertionResult ShowsFilterOf(const imaging::Image& shown, const imaging::Image& drawn) {
    // The reference uses the sharpness set at the time of this call, so it must still be the one
    // the frame was filtered with.
    const filter::reference::Comparison c = filter::reference::CompareWithReference(
        shown, drawn, runtimeSettings.sharpness, filter::reference::Arithmetic::Approximate);
    if (filter::reference::WithinTolerance(c)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the filter of the frame drawn: " << shown.width << "x" << shown.height
                                         << ", max difference " << c.maxDifference << ", worst " << c.worst;
}

int MaxChannelDifference(const imaging::Image& a, const imaging::Image& b) {
    // Equal sizes keep the loop's index valid in both images, and -1 cannot be mistaken for a real
    // difference, which is 0 to 255.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    return worst;
}

} // namespace tarvex::dxgi::test
