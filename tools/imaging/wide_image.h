// Images of more than 8 bits per channel kept losslessly, such as a frame read back from an
// R10G10B10A2 render target: red, green and blue codes of up to 16 bits, as binary PPM (P6 with
// a maximum value above 255 stores two bytes per sample, most significant first). stb_image_write
// writes only 8-bit PNG, so the lossless form is PPM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::imaging {

struct WideImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxValue = 0; // the code of 1.0: 1023 for 10-bit channels
    std::vector<uint16_t> rgb;

    uint16_t* Pixel(uint32_t x, uint32_t y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint16_t* Pixel(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

WideImage MakeWideImage(uint32_t width, uint32_t height, uint32_t maxValue);

// P6 with any maximum value from 1 to 65535; a sample above it is refused.
bool DecodeWidePpm(const std::vector<uint8_t>& bytes, WideImage& image, std::string* error = nullptr);
// Empty when the image is empty or its maximum value is not 1 to 65535.
std::vector<uint8_t> EncodeWidePpm(const WideImage& image);
bool ReadWideImage(const std::string& path, WideImage& image, std::string* error = nullptr);

} // namespace tarvex::imaging
