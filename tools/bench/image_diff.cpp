// image-diff A B [--max N] [--mean M] [--resample]: compares two images (PNG or binary PPM) over
// every pixel and prints their size, the largest difference per colour channel, where the largest
// one is, and the mean difference per colour channel. Alpha (what a window shows has none) is
// printed beside them but counts in neither. --resample first scales B to A's size with bilinear
// filtering (pixel centres aligned), to compare an upscaler's output with the frame it was given.
// The line ends with the limits and the verdict, PASS or FAIL. Exit code 0 when the sizes match, no
// channel differs by more than N (0 to 255, default 0) and the mean is at most M (default: no
// limit); 1 when not; 2 on a bad command line or an unreadable image. --help prints the usage.
#include "tools/imaging/image_io.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using tarvex::imaging::Image;

namespace {

// B at the given size, each output pixel centre mapped onto B's pixel grid and interpolated.
Image Resample(const Image& source, uint32_t width, uint32_t height) {
    Image result = tarvex::imaging::MakeImage(width, height);
    auto clampIndex = [](double v, uint32_t size) {
        return v < 0 ? 0u : v > size - 1 ? size - 1 : static_cast<uint32_t>(v);
    };
    for (uint32_t y = 0; y < height; ++y) {
        const double sy = (y + 0.5) * source.height / height - 0.5;
        const double fy = sy - std::floor(sy);
        const uint32_t y0 = clampIndex(std::floor(sy), source.height), y1 = clampIndex(std::floor(sy) + 1, source.height);
        for (uint32_t x = 0; x < width; ++x) {
            const double sx = (x + 0.5) * source.width / width - 0.5;
            const double fx = sx - std::floor(sx);
            const uint32_t x0 = clampIndex(std::floor(sx), source.width), x1 = clampIndex(std::floor(sx) + 1, source.width);
            for (int c = 0; c < 4; ++c) {
                const double top = source.Pixel(x0, y0)[c] * (1 - fx) + source.Pixel(x1, y0)[c] * fx;
                const double bottom = source.Pixel(x0, y1)[c] * (1 - fx) + source.Pixel(x1, y1)[c] * fx;
                result.Pixel(x, y)[c] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
            }
        }
    }
    return result;
}

constexpr char kUsage[] =
    "usage: image-diff A B [--max N] [--mean M] [--resample]\n"
    "  A, B: PNG or binary PPM; N: the largest allowed difference of a colour channel, 0 to 255\n"
    "  (default 0); M: the largest allowed mean difference, a number from 0 (default: no limit);\n"
    "  --resample: scale B to A's size first. Exit 0 within the limits, 1 outside, 2 on bad input.\n";

int BadCommandLine(const std::string& why) {
    std::fprintf(stderr, "image-diff: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// A whole number from 0 to 255, digits only.
bool ParseMax(const std::string& text, int& value) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return value <= 255;
}

// A finite number from 0, written out entirely.
bool ParseMean(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value) && value >= 0;
}

} // namespace

int main(int argc, char** argv) {
    int allowed = 0;
    double allowedMean = -1;
    bool resample = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((arg == "--max" || arg == "--mean") && i + 1 >= argc) return BadCommandLine(arg + " needs a value");
        if (arg == "--max") {
            if (!ParseMax(argv[++i], allowed))
                return BadCommandLine(std::string("--max '") + argv[i] + "' is not a whole number from 0 to 255");
        } else if (arg == "--mean") {
            if (!ParseMean(argv[++i], allowedMean))
                return BadCommandLine(std::string("--mean '") + argv[i] + "' is not a number from 0");
        } else if (arg == "--resample") {
            resample = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return BadCommandLine("unknown option '" + arg + "'");
        } else if (files.size() == 2) {
            return BadCommandLine("one image too many: '" + arg + "'");
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return BadCommandLine("expected two images, got " + std::to_string(files.size()));
    char limits[96];
    if (allowedMean < 0) std::snprintf(limits, sizeof(limits), "allowed max %d, mean any", allowed);
    else std::snprintf(limits, sizeof(limits), "allowed max %d, mean %.4f", allowed, allowedMean);
    Image a, b;
    std::string error;
    for (int i = 0; i < 2; ++i) {
        if (!tarvex::imaging::ReadImage(files[i], i ? b : a, &error)) {
            std::fprintf(stderr, "image-diff: %s: %s\n", files[i], error.c_str());
            return 2;
        }
    }
    if (resample && b.width && b.height && a.width && a.height) b = Resample(b, a.width, a.height);
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %ux%u and %ux%u: FAIL\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    int largest[4] = {};
    int worst = 0;
    uint32_t worstX = 0, worstY = 0;
    double sum = 0;
    for (uint32_t y = 0; y < a.height; ++y) {
        for (uint32_t x = 0; x < a.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]);
                if (d > largest[c]) largest[c] = d;
                if (c == 3) continue;
                sum += d;
                if (d > worst) {
                    worst = d;
                    worstX = x;
                    worstY = y;
                }
            }
        }
    }
    const double channels = 3.0 * a.width * a.height;
    const double mean = channels > 0 ? sum / channels : 0.0;
    const bool within = worst <= allowed && (allowedMean < 0 || mean <= allowedMean);
    std::printf("size %ux%u max %d (r %d g %d b %d; alpha %d, not counted) at %u,%u mean %.4f; %s: %s\n", a.width,
                a.height, worst, largest[0], largest[1], largest[2], largest[3], worstX, worstY, mean, limits,
                within ? "PASS" : "FAIL");
    return within ? 0 : 1;
}
