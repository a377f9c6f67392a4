// filter-check [--sharpness S] [--exact] INPUT OUTPUT: checks that OUTPUT is the filter applied to
// INPUT (upscaled to OUTPUT's size) within the tolerance the compiled forms are held to (every
// channel of either pass within kMaxChannelDifference of the closest legal result of the
// reference, alpha 1.0). Prints the comparison; exit code 0 when it holds, 2 on a bad command line.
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

int main(int argc, char** argv) {
    float sharpness = 0.25f;
    Arithmetic arithmetic = Arithmetic::Approximate;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (!std::strcmp(argv[i], "--sharpness") && i + 1 < argc) {
            char* end = nullptr;
            sharpness = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != 0 || !std::isfinite(sharpness)) {
                std::fprintf(stderr, "filter-check: sharpness '%s' is not a finite number\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--exact")) arithmetic = Arithmetic::Exact;
        else break;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: filter-check [--sharpness S] [--exact] INPUT OUTPUT\n");
        return 2;
    }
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
