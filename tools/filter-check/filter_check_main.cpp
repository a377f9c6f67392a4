// filter-check [--sharpness S] [--exact] INPUT OUTPUT: checks that OUTPUT is the filter applied to
// INPUT (upscaled to OUTPUT's size) within the tolerance the compiled forms are held to (every
// channel of either pass within kMaxChannelDifference of the closest legal result of the
// reference, alpha 1.0). Prints the comparison; exit code 0 when it holds, 1 when not, 2 on a bad
// command line, an unreadable image or an OUTPUT smaller than INPUT.
// Used by the end-to-end tests on what a boosted game's window shows. An INPUT of more than 8 bits
// per channel (a PPM whose maximum value is above 255, such as a 10-bit frame) is filtered as a
// runtime of that format filters it and compared with the 8-bit OUTPUT as a window shows it (see
// the wide CompareWithReference); the figure in the input's codes is printed with it.
#include "tests/filter/filter_reference.h"
#include "tests/filter/image_compare.h"
#include "tools/imaging/image_io.h"
#include "tools/imaging/wide_image.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace tarvex;
using namespace tarvex::filter::reference;

namespace {

constexpr char kUsage[] = "usage: filter-check [--sharpness S] [--exact] INPUT OUTPUT\n"
                          "  INPUT: the frame the game drew (render size); OUTPUT: what the window showed, at least\n"
                          "  as large on each side (PNG or binary PPM); --exact: the reference without the reciprocal\n"
                          "  approximations (the Direct3D 9 form). Exit 0 within tolerance, 1 outside, 2 on bad input.\n";

int BadInput(const std::string& why) {
    std::fprintf(stderr, "filter-check: %s\n%s", why.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    float sharpness = 0.25f;
    Arithmetic arithmetic = Arithmetic::Approximate;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--sharpness") && i + 1 < argc) {
            char* end = nullptr;
            sharpness = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != 0 || !std::isfinite(sharpness)) {
                std::fprintf(stderr, "filter-check: sharpness '%s' is not a finite number\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--exact")) {
            arithmetic = Arithmetic::Exact;
        } else if (!std::strcmp(argv[i], "--sharpness")) {
            return BadInput("--sharpness needs a value");
        } else {
            return BadInput(std::string("unknown option '") + argv[i] + "'");
        }
    }
    if (argc - i != 2) return BadInput("expected INPUT and OUTPUT, got " + std::to_string(argc - i) + " files");
    imaging::Image input, output;
    imaging::WideImage wide;
    std::string error;
    const bool isWide = imaging::ReadWideImage(argv[i], wide, nullptr) && wide.maxValue > 255;
    if ((!isWide && !imaging::ReadImage(argv[i], input, &error)) || !imaging::ReadImage(argv[i + 1], output, &error)) {
        std::fprintf(stderr, "filter-check: %s\n", error.c_str());
        return 2;
    }
    if (isWide) {
        input.width = wide.width;
        input.height = wide.height;
    }
    // The filter only upscales: a window smaller than the frame means the files are swapped or wrong.
    if (output.width < input.width || output.height < input.height) {
        std::fprintf(stderr,
                     "filter-check: OUTPUT %ux%u is smaller than INPUT %ux%u: the filter only upscales (INPUT is the "
                     "frame the game drew, OUTPUT the window)\n",
                     output.width, output.height, input.width, input.height);
        return 2;
    }
    const Comparison c = isWide ? CompareWithReference(output, wide, sharpness, arithmetic)
                                : CompareWithReference(output, input, sharpness, arithmetic);
    const bool ok = WithinTolerance(c);
    if (isWide)
        std::printf("filter-check: input of %u codes per channel, largest gap to the shown value's codes %d\n",
                    wide.maxValue + 1, c.maxCodeGap);
    std::printf("filter-check: %ux%u -> %ux%u, max difference %d/255 (allowed %d), %llu of %llu channels over 1/255, "
                "%llu pixels with alpha not 1%s%s: %s\n",
                input.width, input.height, output.width, output.height, c.maxDifference, kMaxChannelDifference,
                static_cast<unsigned long long>(c.overOne), static_cast<unsigned long long>(c.channels),
                static_cast<unsigned long long>(c.alphaNot255),
                c.worst.empty() ? "" : ", worst ", c.worst.c_str(), ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
