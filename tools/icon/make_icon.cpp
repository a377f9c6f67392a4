// Draws the program's icon and writes it as a Windows icon file whose eight images (16 to 256
// pixels) are all 32-bit PNG, the form the program's icon resource 1 carries.
//   make-icon OUT.ico      (make-icon --help prints the usage)
// Exit code 0 when the file was written, 1 when it could not be, 2 on a bad command line.
// Drawn from distance functions with 4x4 supersampling, so every size is drawn for itself
// rather than scaled down from the largest.
#include "tools/imaging/image_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tarvex::imaging::EncodePng;
using tarvex::imaging::Image;
using tarvex::imaging::MakeImage;

constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
constexpr int kSamples = 4;

struct Colour {
    float r, g, b;
};
constexpr Colour kTop = {0x5a / 255.0f, 0x90 / 255.0f, 0xff / 255.0f};    // accent, lighter
constexpr Colour kBottom = {0x3b / 255.0f, 0x5b / 255.0f, 0xe0 / 255.0f}; // accent, deeper
constexpr Colour kMark = {0xf4 / 255.0f, 0xf6 / 255.0f, 0xfa / 255.0f};

// Signed distance to a rounded square of half size h and corner radius r, centred at 0.5.
float RoundedSquare(float x, float y, float h, float r) {
    const float qx = std::fabs(x - 0.5f) - (h - r), qy = std::fabs(y - 0.5f) - (h - r);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Distance to the segment from (ax, ay) to (bx, by).
float Segment(float x, float y, float ax, float ay, float bx, float by) {
    const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    const float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - dx * t, py - dy * t);
}

// Two upward chevrons: the boost.
bool InMark(float x, float y) {
    const float width = 0.075f;
    for (float top : {0.26f, 0.48f}) {
        if (Segment(x, y, 0.28f, top + 0.2f, 0.5f, top) < width)
            return true;
        if (Segment(x, y, 0.5f, top, 0.72f, top + 0.2f) < width)
            return true;
    }
    return false;
}

Image Draw(int size) {
    Image image = MakeImage(size, size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float x = (px + (sx + 0.5f) / kSamples) / size;
                    const float y = (py + (sy + 0.5f) / kSamples) / size;
                    if (RoundedSquare(x, y, 0.47f, 0.12f) > 0)
                        continue;
                    const Colour c = InMark(x, y) ? kMark
                                                  : Colour{kTop.r + (kBottom.r - kTop.r) * y,
                                                           kTop.g + (kBottom.g - kTop.g) * y,
                                                           kTop.b + (kBottom.b - kTop.b) * y};
                    r += c.r, g += c.g, b += c.b, a += 1;
                }
            }
            uint8_t* out = image.Pixel(px, py);
            if (a > 0) {
                // Straight (not premultiplied) alpha, as icon PNGs are.
                out[0] = static_cast<uint8_t>(std::lround(r / a * 255));
                out[1] = static_cast<uint8_t>(std::lround(g / a * 255));
                out[2] = static_cast<uint8_t>(std::lround(b / a * 255));
            }
            out[3] = static_cast<uint8_t>(std::lround(a / (kSamples * kSamples) * 255));
        }
    }
    return image;
}

void Put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(value & 0xff);
    out.push_back((value >> 8) & 0xff);
}

void Put32(std::vector<uint8_t>& out, unsigned value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

constexpr char kUsage[] = "usage: make-icon OUT.ico   (draws the program's icon into OUT.ico)\n";

// Why the command line is not "make-icon OUT.ico", or empty when it is.
std::string CommandLineFault(int argc, char** argv) {
    if (argc != 2) return "expected one argument, the icon file to write";
    const std::string out = argv[1];
    if (!out.empty() && out[0] == '-') return "unknown option '" + out + "'";
    std::string extension = out.size() >= 4 ? out.substr(out.size() - 4) : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Guards against writing an icon over a file meant for something else.
    if (extension != ".ico") return "'" + out + "' does not end in .ico";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string fault = CommandLineFault(argc, argv);
    if (!fault.empty()) {
        std::fprintf(stderr, "make-icon: %s\n%s", fault.c_str(), kUsage);
        return 2;
    }
    std::vector<std::vector<uint8_t>> images;
    for (int size : kSizes)
        images.push_back(EncodePng(Draw(size)));

    // ICONDIR, one ICONDIRENTRY per image, then the PNG streams.
    const unsigned count = static_cast<unsigned>(images.size());
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, count);
    unsigned offset = 6 + 16 * count;
    for (unsigned i = 0; i < count; ++i) {
        const int size = kSizes[i];
        file.push_back(size >= 256 ? 0 : size); // 0 means 256
        file.push_back(size >= 256 ? 0 : size);
        file.push_back(0); // no palette
        file.push_back(0);
        Put16(file, 1);  // planes
        Put16(file, 32); // bits per pixel
        Put32(file, static_cast<unsigned>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const std::vector<uint8_t>& image : images)
        file.insert(file.end(), image.begin(), image.end());

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
