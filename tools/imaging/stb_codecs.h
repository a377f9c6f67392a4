// The PNG codec of stb_image and stb_image_write behind plain C++ types, so that only one file
// includes the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::imaging {

// Largest width or height read or written; stb refuses larger images before allocating.
constexpr uint32_t kMaxImageDimension = 1u << 15;

// Any PNG (grey, grey+alpha, palette, RGB, RGBA; 1 to 16 bits; interlaced or not; transparency
// chunks applied) as 8-bit RGBA. False with stb's reason on a damaged file.
bool StbDecodePng(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height,
                  std::vector<uint8_t>& rgba, std::string& reason);
// 8-bit RGBA PNG; empty when the image is empty or too large.
std::vector<uint8_t> StbEncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

} // namespace tarvex::imaging
