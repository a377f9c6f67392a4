#include "tests/filter/image_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/filter/reference_candidates.h"

namespace tarvex::filter::reference {
namespace {

int LargestDifference(const uint8_t* a, const uint8_t* b) {
    int worst = 0;
    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int{a[ch]} - int{b[ch]}));
    return worst;
}

} // namespace

bool WithinTolerance(const Comparison& c) {
    return c.sizeMatches && c.maxDifference <= kMaxChannelDifference && c.alphaNot255 == 0;
}

Comparison CompareWithReference(const imaging::Image& output, const imaging::Image& input, float sharpness,
                                Arithmetic arithmetic) {
    Comparison c;
    c.sizeMatches = output.width > 0 && output.height > 0 &&
                    output.rgba.size() == static_cast<size_t>(output.width) * output.height * 4;
    if (!c.sizeMatches) return c;
    // The default evaluation over the whole image; the others only where it differs.
    const imaging::Image primary = Quantise(RunFilter(input, output.width, output.height, sharpness, arithmetic));
    std::optional<CandidateSource> alternatives;
    std::vector<Rgb8> candidates;
    for (uint32_t y = 0; y < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x) {
            const uint8_t* o = output.Pixel(x, y);
            const uint8_t* r = primary.Pixel(x, y);
            if (LargestDifference(o, r) > 0) {
                if (!alternatives) {
                    alternatives = PrepareCandidates(input, output.width, output.height, sharpness, arithmetic);
                }
                candidates.clear();
                AppendCandidates(*alternatives, x, y, candidates);
                for (const Rgb8& candidate : candidates) {
                    if (LargestDifference(o, candidate.c) < LargestDifference(o, r)) r = candidate.c;
                }
            }
            for (int ch = 0; ch < 3; ++ch) {
                const int d = std::abs(int{o[ch]} - int{r[ch]});
                ++c.channels;
                if (d > 1) ++c.overOne;
                if (d > c.maxDifference) {
                    c.maxDifference = d;
                    char text[80];
                    std::snprintf(text, sizeof(text), "(%u, %u) channel %d: %d vs %d", x, y, ch, o[ch], r[ch]);
                    c.worst = text;
                }
            }
            if (o[3] != 255) ++c.alphaNot255;
        }
    }
    return c;
}

int ConformanceMaxDifference(bool sharpened) { return sharpened ? 4 : 1; }

uint64_t ConformanceOverOne(const Comparison& c, bool sharpened) { return sharpened ? c.channels / 1000 : 0; }

bool WithinConformance(const Comparison& c, bool sharpened) {
    return c.sizeMatches && c.maxDifference <= ConformanceMaxDifference(sharpened) &&
           c.overOne <= ConformanceOverOne(c, sharpened) && c.alphaNot255 == 0;
}

} // namespace tarvex::filter::reference
