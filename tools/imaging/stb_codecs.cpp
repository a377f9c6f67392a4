#include "stb_codecs.h"

#include <limits>

// Memory only: the callers read and write the files themselves, and on Windows stb's own file
// functions would take paths in the ANSI code page.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS (1 << 15)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace tarvex::imaging {
namespace {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageDimension);

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool StbDecodePng(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height,
                  std::vector<uint8_t>& rgba, std::string& reason) {
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        reason = "file too large";
        return false;
    }
    const auto* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (stbi_is_16_bit_from_memory(data, size)) {
        // Rounded to the nearest 8-bit value; stb's own conversion drops the low byte.
        stbi_us* pixels = stbi_load_16_from_memory(data, size, &w, &h, &channels, 4);
        if (!pixels) {
            reason = stbi_failure_reason();
            return false;
        }
        rgba.resize(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = static_cast<uint8_t>((pixels[i] * 255u + 32767u) / 65535u);
        stbi_image_free(pixels);
    } else {
        stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
        if (!pixels) {
            reason = stbi_failure_reason();
            return false;
        }
        rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
        stbi_image_free(pixels);
    }
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

std::vector<uint8_t> StbEncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> out;
    if (!width || !height || width > kMaxImageDimension || height > kMaxImageDimension ||
        rgba.size() != static_cast<size_t>(width) * height * 4) {
        return out;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (!stbi_write_png_to_func(AppendBytes, &out, w, h, 4, rgba.data(), w * 4))
        out.clear();
    return out;
}

} // namespace tarvex::imaging
