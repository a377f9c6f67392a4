// filter-check [--sharpness S] [--exact] INPUT OUTPUT: checks that OUTPUT is the filter applied to
// INPUT (upscaled to OUTPUT's size) within the tolerances the compiled forms are held to:
// upscale alone at most 1/255 anywhere; with the sharpen pass at most 4/255 anywhere and at most
// 1/255 on all but 0.1 % of the channels. Prints the comparison; exit code 0 when it holds.
// Used by the end-to-end tests on what a boosted game's window shows.
#include "tests/filter/filter_reference.h"
#include "tests/filter/image_compare.h"
#include "tools/imaging/image_io.h"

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
        if (!std::strcmp(argv[i], "--sharpness") && i + 1 < argc) sharpness = std::strtof(argv[++i], nullptr);
        else if (!std::strcmp(argv[i], "--exact")) arithmetic = Arithmetic::Exact;
        else break;
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: filter-check [--sharpness S] [--exact] INPUT OUTPUT\n");
        return 2;
    }
    imaging::Image input, output;
    std::string error;
    if (!imaging::ReadImage(argv[i], input, &error) || !imaging::ReadImage(argv[i + 1], output, &error)) {
        std::fprintf(stderr, "filter-check: %s\n", error.c_str());
        return 2;
    }
    const Comparison c = CompareWithReference(output, input, sharpness, arithmetic);
    const bool sharpened = sharpness >= 0;
    const uint64_t allowedOverOne = ConformanceOverOne(c, sharpened);
    const int allowedMax = ConformanceMaxDifference(sharpened);
    const bool ok = WithinConformance(c, sharpened);
    std::printf("filter-check: %ux%u -> %ux%u, max difference %d/255 (allowed %d), %llu of %llu channels over 1/255 "
                "(allowed %llu), %llu pixels with alpha not 1%s%s: %s\n",
                input.width, input.height, output.width, output.height, c.maxDifference, allowedMax,
                static_cast<unsigned long long>(c.overOne), static_cast<unsigned long long>(c.channels),
                static_cast<unsigned long long>(allowedOverOne), static_cast<unsigned long long>(c.alphaNot255),
                c.worst.empty() ? "" : ", worst ", c.worst.c_str(), ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
