#include "pixel_rows.h"

#include <cstring>

namespace tarvex::samples {
namespace {

// 8 to 10 bits and back by rounding: every 8-bit value comes back unchanged.
uint32_t To10(uint8_t v) { return (v * 1023u + 127u) / 255u; }
uint8_t From10(uint32_t v) { return static_cast<uint8_t>(((v & 1023u) * 255u + 511u) / 1023u); }

} // namespace

imaging::Image ImageFromRows(const void* rows, uint32_t width, uint32_t height, size_t rowPitch,
                             ChannelOrder order) {
    imaging::Image image = imaging::MakeImage(width, height);
    const bool swap = order == ChannelOrder::Bgra;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = static_cast<const uint8_t*>(rows) + y * rowPitch;
        for (uint32_t x = 0; x < width; ++x, source += 4) {
            uint8_t* p = image.Pixel(x, y);
            if (order == ChannelOrder::Rgb10a2) {
                uint32_t word;
                std::memcpy(&word, source, 4);
                p[0] = From10(word);
                p[1] = From10(word >> 10);
                p[2] = From10(word >> 20);
            } else {
                p[0] = source[swap ? 2 : 0];
                p[1] = source[1];
                p[2] = source[swap ? 0 : 2];
            }
            p[3] = 255;
        }
    }
    return image;
}

imaging::WideImage WideImageFromRgb10a2Rows(const void* rows, uint32_t width, uint32_t height, size_t rowPitch) {
    imaging::WideImage image = imaging::MakeWideImage(width, height, 1023);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = static_cast<const uint8_t*>(rows) + y * rowPitch;
        for (uint32_t x = 0; x < width; ++x, source += 4) {
            uint32_t word;
            std::memcpy(&word, source, 4);
            uint16_t* p = image.Pixel(x, y);
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint16_t>(word >> (10 * ch) & 1023u);
        }
    }
    return image;
}

void ImageToRows(const imaging::Image& image, void* rows, size_t rowPitch, ChannelOrder order) {
    const bool swap = order == ChannelOrder::Bgra;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* target = static_cast<uint8_t*>(rows) + y * rowPitch;
        for (uint32_t x = 0; x < image.width; ++x, target += 4) {
            const uint8_t* p = image.Pixel(x, y);
            if (order == ChannelOrder::Rgb10a2) {
                const uint32_t word = To10(p[0]) | To10(p[1]) << 10 | To10(p[2]) << 20 | (uint32_t{p[3]} >> 6) << 30;
                std::memcpy(target, &word, 4);
                continue;
            }
            target[0] = p[swap ? 2 : 0];
            target[1] = p[1];
            target[2] = p[swap ? 0 : 2];
            target[3] = p[3];
        }
    }
}

} // namespace tarvex::samples
