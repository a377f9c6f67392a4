// The reference's results at single output pixels for every legal evaluation, for the pixels
// where a runtime's output differs from the default evaluation's, as codes of the output format
// (8-bit, or the wider format of a 10-bit frame).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/filter/filter_reference.h"

namespace tarvex::filter::reference {

// An intermediate channel whose reference value lies within this many steps of a half step is
// a tie that the runtime may store either way: its value and the reference's differ by a few
// ulps of evaluation order (at most 3e-5 steps measured on lavapipe and wined3d), and the
// sharpen pass amplifies the one-step difference up to fourfold.
constexpr float kHalfStepWindow = 1e-3f;

struct RgbCodes {
    uint16_t c[3];
};

// What the per-pixel evaluation needs, prepared once per image.
struct CandidateSource {
    FloatImage source[2]; // the input, indexed by UnormConversion
    UpscaleConstants constants;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    float sharpness = 0;
    Arithmetic arithmetic = Arithmetic::Approximate;
    uint32_t maxValue = 255; // the code of 1.0 of the input's, the intermediate's and the output's format
};

CandidateSource PrepareCandidates(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                                  float sharpness, Arithmetic arithmetic);
// For a frame of a wider format, which the intermediate and the output share.
CandidateSource PrepareCandidates(const imaging::WideImage& input, uint32_t outputWidth, uint32_t outputHeight,
                                  float sharpness, Arithmetic arithmetic);

// Appends the results at output pixel (x, y) for every evaluation and, when the sharpen pass
// runs, for every way of storing the ties of its "+" of intermediate texels.
void AppendCandidates(const CandidateSource& source, uint32_t x, uint32_t y, std::vector<RgbCodes>& out);

} // namespace tarvex::filter::reference
