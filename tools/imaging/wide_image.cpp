#include "wide_image.h"
#include "stb_codecs.h"

#include <cstdio>
#include <cstring>

namespace tarvex::imaging {
namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool HeaderNumber(const std::vector<uint8_t>& bytes, size_t& pos, uint32_t& value) {
    for (;;) {
        while (pos < bytes.size() && std::strchr(" \t\r\n", bytes[pos])) ++pos;
        if (pos < bytes.size() && bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            continue;
        }
        break;
    }
    if (pos >= bytes.size() || bytes[pos] < '0' || bytes[pos] > '9') return false;
    uint64_t v = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
        v = v * 10 + (bytes[pos++] - '0');
        if (v > 1u << 20) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

} // namespace

WideImage MakeWideImage(uint32_t width, uint32_t height, uint32_t maxValue) {
    WideImage image;
    image.width = width;
    image.height = height;
    image.maxValue = maxValue;
    image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

bool DecodeWidePpm(const std::vector<uint8_t>& bytes, WideImage& image, std::string* error) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return Fail(error, "not a binary PPM (P6)");
    size_t pos = 2;
    uint32_t width = 0, height = 0, maxValue = 0;
    if (!HeaderNumber(bytes, pos, width) || !HeaderNumber(bytes, pos, height) || !HeaderNumber(bytes, pos, maxValue))
        return Fail(error, "damaged PPM header");
    if (maxValue == 0 || maxValue > 65535) return Fail(error, "bad PPM maximum value");
    if (!width || !height || width > kMaxImageDimension || height > kMaxImageDimension)
        return Fail(error, "bad PPM size");
    ++pos; // the single whitespace byte after the maximum value
    const size_t samples = static_cast<size_t>(width) * height * 3;
    const size_t bytesPerSample = maxValue > 255 ? 2 : 1;
    if (bytes.size() < pos || (bytes.size() - pos) / bytesPerSample < samples)
        return Fail(error, "PPM pixel data is truncated");
    image = MakeWideImage(width, height, maxValue);
    for (size_t i = 0; i < samples; ++i) {
        const uint8_t* p = &bytes[pos + i * bytesPerSample];
        const uint32_t v = bytesPerSample == 2 ? (uint32_t{p[0]} << 8 | p[1]) : p[0];
        if (v > maxValue) return Fail(error, "PPM sample above the maximum value");
        image.rgb[i] = static_cast<uint16_t>(v);
    }
    return true;
}

std::vector<uint8_t> EncodeWidePpm(const WideImage& image) {
    const size_t samples = static_cast<size_t>(image.width) * image.height * 3;
    if (!image.width || !image.height || image.maxValue == 0 || image.maxValue > 65535 || image.rgb.size() != samples)
        return {};
    char header[64];
    const int n = std::snprintf(header, sizeof(header), "P6\n%u %u\n%u\n", image.width, image.height, image.maxValue);
    std::vector<uint8_t> out(header, header + n);
    const bool two = image.maxValue > 255;
    out.reserve(out.size() + samples * (two ? 2 : 1));
    for (uint16_t v : image.rgb) {
        if (two) out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

bool ReadWideImage(const std::string& path, WideImage& image, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return Fail(error, "cannot open " + path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return DecodeWidePpm(bytes, image, error);
}

} // namespace tarvex::imaging
