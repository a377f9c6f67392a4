// Reading and writing 8-bit images as binary PPM (P6) or PNG, chosen by the file extension.
// Plain C++ with no platform dependency: built for the build machine and for Windows alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::imaging {

// 8-bit RGBA, rows top to bottom, 4 bytes per pixel.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* Pixel(uint32_t x, uint32_t y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* Pixel(uint32_t x, uint32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

Image MakeImage(uint32_t width, uint32_t height);

// ".ppm" (P6, maxval 255; alpha read as 255 and not written) or ".png" (read: every colour type
// and bit depth, 16-bit rounded to 8; written: 8-bit RGBA). On failure returns false and says why
// in *error.
bool ReadImage(const std::string& path, Image& image, std::string* error = nullptr);
bool WriteImage(const std::string& path, const Image& image, std::string* error = nullptr);

bool DecodePpm(const std::vector<uint8_t>& bytes, Image& image, std::string* error = nullptr);
std::vector<uint8_t> EncodePpm(const Image& image);
bool DecodePng(const std::vector<uint8_t>& bytes, Image& image, std::string* error = nullptr);
std::vector<uint8_t> EncodePng(const Image& image);

} // namespace tarvex::imaging
