#include "tests/filter/reference_candidates.h"

#include <algorithm>
#include <cmath>

namespace tarvex::filter::reference {
namespace {

// Beyond this many ties in one "+" only "all nearest" and "all the other way" are tried.
constexpr int kMaxEnumeratedTies = 10;

struct StoredTexel {
    uint16_t nearest[3];
    uint16_t other[3]; // the other neighbour of a tie; equal to nearest elsewhere
};

StoredTexel Store(const float value[3], uint32_t maxValue) {
    StoredTexel t{};
    const float max = static_cast<float>(maxValue);
    for (int ch = 0; ch < 3; ++ch) {
        t.nearest[ch] = t.other[ch] = static_cast<uint16_t>(QuantiseUnorm(value[ch], maxValue));
        const float scaled = std::clamp(value[ch], 0.0f, 1.0f) * max;
        const float below = std::floor(scaled);
        if (std::fabs(scaled - below - 0.5f) <= kHalfStepWindow && below < max) {
            t.other[ch] = static_cast<uint16_t>(t.nearest[ch] == below ? below + 1.0f : below);
        }
    }
    return t;
}

RgbCodes Codes(const float value[3], uint32_t maxValue) {
    RgbCodes codes;
    for (int ch = 0; ch < 3; ++ch) codes.c[ch] = static_cast<uint16_t>(QuantiseUnorm(value[ch], maxValue));
    return codes;
}

} // namespace

CandidateSource PrepareCandidates(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                                  float sharpness, Arithmetic arithmetic) {
    CandidateSource s;
    s.source[static_cast<int>(UnormConversion::ReciprocalProduct)] =
        FromImage(input, UnormConversion::ReciprocalProduct);
    s.source[static_cast<int>(UnormConversion::Quotient)] = FromImage(input, UnormConversion::Quotient);
    s.constants = MakeUpscaleConstants(input.width, input.height, outputWidth, outputHeight);
    s.outputWidth = outputWidth;
    s.outputHeight = outputHeight;
    s.sharpness = sharpness;
    s.arithmetic = arithmetic;
    return s;
}

CandidateSource PrepareCandidates(const imaging::WideImage& input, uint32_t outputWidth, uint32_t outputHeight,
                                  float sharpness, Arithmetic arithmetic) {
    CandidateSource s;
    for (UnormConversion conversion : {UnormConversion::ReciprocalProduct, UnormConversion::Quotient})
        s.source[static_cast<int>(conversion)] = FromWideImage(input, conversion);
    s.constants = MakeUpscaleConstants(input.width, input.height, outputWidth, outputHeight);
    s.outputWidth = outputWidth;
    s.outputHeight = outputHeight;
    s.sharpness = sharpness;
    s.arithmetic = arithmetic;
    s.maxValue = input.maxValue;
    return s;
}

void AppendCandidates(const CandidateSource& s, uint32_t x, uint32_t y, std::vector<RgbCodes>& out) {
    const bool sharpen = SharpenPassEnabled(s.sharpness);
    const float amount = SharpenAmount(s.sharpness);
    for (const Evaluation& evaluation : AllEvaluations()) {
        const FloatImage& source = s.source[static_cast<int>(evaluation.unorm)];
        if (!sharpen) {
            if (evaluation.sum != SharpenSum::CommonFactor) continue; // the same upscale again
            const UpscalePixelResult a = UpscalePixel(source, s.constants, x, y, s.arithmetic, evaluation.luma);
            out.push_back(Codes(a.color, s.maxValue));
            continue;
        }
        // The "+" of b, d, e, f, h with clamp-to-edge, each position upscaled once so that a
        // border texel read twice is stored one way.
        const uint32_t lastX = s.outputWidth - 1, lastY = s.outputHeight - 1;
        const uint32_t px[5] = {x, x ? x - 1 : 0, x, std::min(x + 1, lastX), x};
        const uint32_t py[5] = {y ? y - 1 : 0, y, y, y, std::min(y + 1, lastY)};
        StoredTexel stored[5];
        int slotOf[5];
        int unique = 0;
        for (int i = 0; i < 5; ++i) {
            slotOf[i] = -1;
            for (int j = 0; j < i; ++j) {
                if (px[j] == px[i] && py[j] == py[i]) slotOf[i] = slotOf[j];
            }
            if (slotOf[i] >= 0) continue;
            slotOf[i] = unique;
            const UpscalePixelResult a = UpscalePixel(source, s.constants, px[i], py[i], s.arithmetic, evaluation.luma);
            stored[unique++] = Store(a.color, s.maxValue);
        }
        int ties[15][2];
        int tieCount = 0;
        for (int slot = 0; slot < unique; ++slot) {
            for (int ch = 0; ch < 3; ++ch) {
                if (stored[slot].other[ch] != stored[slot].nearest[ch]) {
                    ties[tieCount][0] = slot;
                    ties[tieCount++][1] = ch;
                }
            }
        }
        const uint32_t all = (1u << tieCount) - 1;
        std::vector<uint32_t> masks;
        if (tieCount <= kMaxEnumeratedTies) {
            for (uint32_t m = 0; m <= all; ++m) masks.push_back(m);
        } else {
            masks = {0, all};
        }
        for (uint32_t mask : masks) {
            float texel[5][3];
            for (int slot = 0; slot < unique; ++slot) {
                for (int ch = 0; ch < 3; ++ch)
                    texel[slot][ch] = UnormCodeToFloat(stored[slot].nearest[ch], s.maxValue, evaluation.unorm);
            }
            for (int t = 0; t < tieCount; ++t) {
                if (mask & (1u << t)) {
                    const int slot = ties[t][0], ch = ties[t][1];
                    texel[slot][ch] = UnormCodeToFloat(stored[slot].other[ch], s.maxValue, evaluation.unorm);
                }
            }
            float result[3];
            SharpenPixel(texel[slotOf[0]], texel[slotOf[1]], texel[slotOf[2]], texel[slotOf[3]], texel[slotOf[4]],
                         amount, s.arithmetic, evaluation.sum, result);
            out.push_back(Codes(result, s.maxValue));
        }
    }
}

} // namespace tarvex::filter::reference
