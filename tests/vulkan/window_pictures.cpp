/*
 * Gives a window test its two sides: the picture read back from the screen, and the pictures
 * computed from the drawn frame to hold it against. CaptureWindow fills the shown image.
 * FilterMismatch judges it against the filter's reference, while LinearBlitOf and CopyOf build an
 * expected image for MaxDifference to compare. The computed images are written with alpha 255, and
 * MaxDifference looks at red, green and blue alone.
 */
#include "window_pictures.h"

#include "tests/filter/image_compare.h"
#include "tests/samples/common/sample_window.h"
#include "tests/samples/common/screen_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvex::vulkan::test {
namespace {

// What X needs to show a presented frame, as the sample games wait before their capture.
constexpr DWORD kSettleMilliseconds = 250;
constexpr float kSharpness = 0.25f;

} // namespace

bool CaptureWindow(HWND window, imaging::Image& shown, std::string& error) {
    samples::PumpMessagesFor(kSettleMilliseconds);
    return samples::CaptureClientArea(window, shown, error);
}

std::string FilterMismatch(const imaging::Image& shown, const imaging::Image& drawn) {
    using namespace filter::reference;
    const Comparison c = CompareWithReference(shown, drawn, kSharpness, Arithmetic::Approximate);
    if (WithinTolerance(c)) return {};
    return c.sizeMatches ? "largest difference " + std::to_string(c.maxDifference) + " at " + c.worst +
                               ", channels over 1: " + std::to_string(c.overOne)
                         : "the shown image's size differs";
}

imaging::Image LinearBlitOf(const imaging::Image& drawn, uint32_t width, uint32_t height) {
    imaging::Image out = imaging::MakeImage(width, height);
    // Takes signed coordinates because the neighbours of an edge pixel can lie at -1 or at the
    // width itself; clamping repeats the edge texel there.
    const auto texel = [&drawn](int64_t x, int64_t y, int channel) {
        x = std::clamp<int64_t>(x, 0, drawn.width - 1);
        y = std::clamp<int64_t>(y, 0, drawn.height - 1);
        return static_cast<double>(drawn.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y))[channel]);
    };
    for (uint32_t y = 0; y < height; ++y) {
        // Halves stand for pixel centres. With 2 source rows onto 4, y = 1 gives 1.5 * 2 / 4 - 0.5
        // = 0.25, so three quarters of row 0 and one quarter of row 1; y = 0 gives -0.25, where
        // rows -1 and 0 both clamp to row 0.
        const double v = (y + 0.5) * drawn.height / height - 0.5;
        const double y0 = std::floor(v), fy = v - y0;
        for (uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) * drawn.width / width - 0.5;
            const double x0 = std::floor(u), fx = u - x0;
            uint8_t* p = out.Pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const int64_t ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
                const double top = texel(ix, iy, c) * (1 - fx) + texel(ix + 1, iy, c) * fx;
                const double bottom = texel(ix, iy + 1, c) * (1 - fx) + texel(ix + 1, iy + 1, c) * fx;
                // The four weights add up to 1, so the rounded sum stays within 0 to 255 and the
                // cast loses nothing.
                p[c] = static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
            p[3] = 255;
        }
    }
    return out;
}

imaging::Image CopyOf(const imaging::Image& drawn, uint32_t width, uint32_t height) {
    imaging::Image out = imaging::MakeImage(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = out.Pixel(x, y);
            // Tested before the source is read: a larger target gets black here, a smaller one
            // cuts the frame off at the right and bottom.
            const bool inside = x < drawn.width && y < drawn.height;
            for (int c = 0; c < 3; ++c) p[c] = inside ? drawn.Pixel(x, y)[c] : 0;
            p[3] = 255;
        }
    }
    return out;
}

int MaxDifference(const imaging::Image& a, const imaging::Image& b) {
    // One more than two bytes can differ by, so a wrong size fails every tolerance up to 255.
    if (a.width != b.width || a.height != b.height) return 256;
    int worst = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]));
    return worst;
}

} // namespace tarvex::vulkan::test
