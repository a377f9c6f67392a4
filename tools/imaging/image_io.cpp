// PNG goes through Debian's stb_image and stb_image_write (libstb-dev). Hand-written here only
// what stb leaves out: binary PPM (stb_image_write has no PPM writer, and stb_image's PNM reader
// takes samples as they stand whatever the header's maximum value says) and the PNG chunk
// checksums, which stb_image skips, so that a damaged file is refused instead of read wrong.
#include "image_io.h"
#include "stb_codecs.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace tarvex::imaging {
namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = ~0u;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Every chunk up to IEND lies inside the file and carries its checksum.
bool CheckPngChunks(const std::vector<uint8_t>& bytes, std::string* error) {
    for (size_t pos = 8;;) {
        if (bytes.size() - pos < 12)
            return Fail(error, "PNG file ends before its IEND chunk");
        const uint32_t length = Be32(&bytes[pos]);
        if (length > bytes.size() - pos - 12)
            return Fail(error, "PNG chunk runs past the end of the file");
        const uint8_t* type = &bytes[pos + 4];
        if (Crc32(type, length + 4) != Be32(type + 4 + length))
            return Fail(error, "PNG chunk checksum mismatch");
        if (!std::memcmp(type, "IEND", 4))
            return true;
        pos += 12 + length;
    }
}

// Skips whitespace and comments of a PPM header and reads one decimal number.
bool PpmNumber(const std::vector<uint8_t>& bytes, size_t& pos, uint32_t& value) {
    for (;;) {
        while (pos < bytes.size() && std::strchr(" \t\r\n", bytes[pos]))
            ++pos;
        if (pos < bytes.size() && bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    if (pos >= bytes.size() || bytes[pos] < '0' || bytes[pos] > '9')
        return false;
    uint64_t v = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
        v = v * 10 + (bytes[pos++] - '0');
        if (v > 1u << 20)
            return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

constexpr uint32_t kMaxDimension = kMaxImageDimension;

bool SizeAllowed(uint32_t width, uint32_t height) {
    return width && height && width <= kMaxDimension && height <= kMaxDimension;
}

} // namespace

Image MakeImage(uint32_t width, uint32_t height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    return image;
}

bool DecodePpm(const std::vector<uint8_t>& bytes, Image& image, std::string* error) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6')
        return Fail(error, "not a binary PPM (P6)");
    size_t pos = 2;
    uint32_t width = 0, height = 0, maxval = 0;
    if (!PpmNumber(bytes, pos, width) || !PpmNumber(bytes, pos, height) || !PpmNumber(bytes, pos, maxval))
        return Fail(error, "damaged PPM header");
    if (maxval != 255)
        return Fail(error, "only 8-bit PPM (maxval 255) is supported");
    if (!SizeAllowed(width, height))
        return Fail(error, "bad PPM size");
    ++pos; // the single whitespace byte after maxval
    const size_t need = static_cast<size_t>(width) * height * 3;
    if (bytes.size() < pos || bytes.size() - pos < need)
        return Fail(error, "PPM pixel data is truncated");
    image = MakeImage(width, height);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        std::memcpy(&image.rgba[i * 4], &bytes[pos + i * 3], 3);
        image.rgba[i * 4 + 3] = 255;
    }
    return true;
}

std::vector<uint8_t> EncodePpm(const Image& image) {
    char header[64];
    const int n = std::snprintf(header, sizeof(header), "P6\n%u %u\n255\n", image.width, image.height);
    std::vector<uint8_t> out(header, header + n);
    out.reserve(out.size() + static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i)
        out.insert(out.end(), &image.rgba[i * 4], &image.rgba[i * 4] + 3);
    return out;
}

bool DecodePng(const std::vector<uint8_t>& bytes, Image& image, std::string* error) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        return Fail(error, "not a PNG file");
    if (!CheckPngChunks(bytes, error))
        return false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::string reason;
    if (!StbDecodePng(bytes, width, height, rgba, reason))
        return Fail(error, "damaged PNG file: " + reason);
    if (!SizeAllowed(width, height))
        return Fail(error, "bad PNG size");
    image.width = width;
    image.height = height;
    image.rgba = std::move(rgba);
    return true;
}

std::vector<uint8_t> EncodePng(const Image& image) {
    return StbEncodePng(image.width, image.height, image.rgba);
}

bool ReadImage(const std::string& path, Image& image, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail(error, "cannot open " + path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    if (EndsWith(path, ".png"))
        return DecodePng(bytes, image, error);
    if (EndsWith(path, ".ppm"))
        return DecodePpm(bytes, image, error);
    return Fail(error, "unknown image extension (use .ppm or .png): " + path);
}

bool WriteImage(const std::string& path, const Image& image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (EndsWith(path, ".png"))
        bytes = EncodePng(image);
    else if (EndsWith(path, ".ppm"))
        bytes = EncodePpm(image);
    else
        return Fail(error, "unknown image extension (use .ppm or .png): " + path);
    if (bytes.empty())
        return Fail(error, "cannot encode a " + std::to_string(image.width) + "x" +
                               std::to_string(image.height) + " image");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return Fail(error, "cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return (std::fclose(file) == 0 && ok) || Fail(error, "cannot write " + path);
}

} // namespace tarvex::imaging
