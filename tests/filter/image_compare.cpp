#include "tests/filter/image_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/filter/reference_candidates.h"

namespace tarvex::filter::reference {
namespace {

template <typename A, typename B> int LargestDifference(const A* a, const B* b) {
    int worst = 0;
    for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int{a[ch]} - int{b[ch]}));
    return worst;
}

void Count(Comparison& c, const uint8_t* o, const uint8_t* r, uint32_t x, uint32_t y) {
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

bool SizeMatches(const imaging::Image& output) {
    return output.width > 0 && output.height > 0 &&
           output.rgba.size() == static_cast<size_t>(output.width) * output.height * 4;
}

} // namespace

bool WithinTolerance(const Comparison& c) {
    return c.sizeMatches && c.maxDifference <= kMaxChannelDifference && c.alphaNot255 == 0;
}

Comparison CompareWithReference(const imaging::Image& output, const imaging::Image& input, float sharpness,
                                Arithmetic arithmetic) {
    Comparison c;
    c.sizeMatches = SizeMatches(output);
    if (!c.sizeMatches) return c;
    // The default evaluation over the whole image; the others only where it differs.
    const imaging::Image primary = Quantise(RunFilter(input, output.width, output.height, sharpness, arithmetic));
    std::optional<CandidateSource> alternatives;
    std::vector<RgbCodes> candidates;
    for (uint32_t y = 0; y < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x) {
            const uint8_t* o = output.Pixel(x, y);
            const uint8_t* r = primary.Pixel(x, y);
            uint8_t best[3];
            if (LargestDifference(o, r) > 0) {
                if (!alternatives) {
                    alternatives = PrepareCandidates(input, output.width, output.height, sharpness, arithmetic);
                }
                candidates.clear();
                AppendCandidates(*alternatives, x, y, candidates);
                for (const RgbCodes& candidate : candidates) {
                    if (LargestDifference(o, candidate.c) < LargestDifference(o, r)) {
                        for (int ch = 0; ch < 3; ++ch) best[ch] = static_cast<uint8_t>(candidate.c[ch]);
                        r = best;
                    }
                }
            }
            Count(c, o, r, x, y);
        }
    }
    return c;
}

uint8_t WideCodeTo8(uint32_t code, uint32_t maxValue) {
    return static_cast<uint8_t>((uint64_t{code} * 510 + maxValue) / (uint64_t{maxValue} * 2));
}

Comparison CompareWithReference(const imaging::Image& shown, const imaging::WideImage& input, float sharpness,
                                Arithmetic arithmetic) {
    Comparison c;
    c.sizeMatches = SizeMatches(shown) && input.maxValue > 0;
    if (!c.sizeMatches) return c;
    const uint32_t max = input.maxValue;
    // The codes each shown value stands for: from lowest[v] up to lowest[v + 1] - 1.
    std::vector<int> lowest(257, static_cast<int>(max) + 1);
    for (int code = static_cast<int>(max); code >= 0; --code) lowest[WideCodeTo8(code, max)] = code;
    for (int v = 255; v >= 0; --v) lowest[v] = std::min(lowest[v], lowest[v + 1]);
    auto codeGap = [&](uint8_t value, int code) {
        return std::max({0, lowest[value] - code, code - (lowest[value + 1] - 1)});
    };
    const FloatImage primary = RunFilter(input, shown.width, shown.height, sharpness, arithmetic);
    std::optional<CandidateSource> alternatives;
    std::vector<RgbCodes> candidates;
    for (uint32_t y = 0; y < shown.height; ++y) {
        for (uint32_t x = 0; x < shown.width; ++x) {
            const uint8_t* o = shown.Pixel(x, y);
            RgbCodes chosen;
            uint8_t r[3];
            for (int ch = 0; ch < 3; ++ch) {
                chosen.c[ch] = static_cast<uint16_t>(QuantiseUnorm(primary.At(x, y)[ch], max));
                r[ch] = WideCodeTo8(chosen.c[ch], max);
            }
            if (LargestDifference(o, r) > 0) {
                if (!alternatives) alternatives = PrepareCandidates(input, shown.width, shown.height, sharpness, arithmetic);
                candidates.clear();
                AppendCandidates(*alternatives, x, y, candidates);
                for (const RgbCodes& candidate : candidates) {
                    uint8_t t[3];
                    for (int ch = 0; ch < 3; ++ch) t[ch] = WideCodeTo8(candidate.c[ch], max);
                    if (LargestDifference(o, t) < LargestDifference(o, r)) {
                        chosen = candidate;
                        std::copy(t, t + 3, r);
                    }
                }
            }
            for (int ch = 0; ch < 3; ++ch) c.maxCodeGap = std::max(c.maxCodeGap, codeGap(o[ch], chosen.c[ch]));
            Count(c, o, r, x, y);
        }
    }
    return c;
}

} // namespace tarvex::filter::reference
