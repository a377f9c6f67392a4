// Per-channel comparison of a runtime's 8-bit output with the reference, over the whole image.
#pragma once

#include <cstdint>
#include <string>

#include "tests/filter/filter_reference.h"

namespace tarvex::filter::reference {

struct Comparison {
    bool sizeMatches = false;
    int maxDifference = 0;       // largest |output - reference| over red, green, blue, in 1/255
    uint64_t channels = 0;       // red, green and blue channels compared
    uint64_t overOne = 0;        // channels differing by more than 1/255
    uint64_t alphaNot255 = 0;    // pixels whose alpha is not 1.0
    std::string worst;           // where the largest difference is, for messages
    // Wide inputs only: the largest distance, in codes of the input's format, from the reference's
    // code to the nearest code that the shown 8-bit value stands for.
    int maxCodeGap = 0;
};

// What the runtimes achieve against the closest legal result of the reference: across every
// conformance case on Vulkan, D3D11, D3D12 and D3D9, 64-bit and 32-bit, no channel differs by
// more than 1/255 in either pass. The conformance tests and the injected faults are held to it.
constexpr int kMaxChannelDifference = 1;

// The size matches, every channel is within kMaxChannelDifference and every alpha is 1.0.
bool WithinTolerance(const Comparison& c);

// Compares `output` with the filter applied to `input` at the output's size. Each pixel is
// compared with whichever legal result of the reference is closest to it (the largest channel
// difference decides): every evaluation (AllEvaluations) and every way of storing the
// intermediate's ties (kHalfStepWindow). These differ from the default evaluation only where
// one ulp, or the rounding of a value a few ulps from a half step, is a choice the runtime may
// make either way, so elsewhere the comparison is as strict as with one reference. The choice
// is per pixel because a compiler may evaluate some of a shader's expressions one way and some
// the other.
Comparison CompareWithReference(const imaging::Image& output, const imaging::Image& input, float sharpness,
                                Arithmetic arithmetic);

// The 8-bit value a window shows for a code of a wider format: the nearest one. No 10-bit code
// lies within 1/2046 of an 8-bit step of a tie, so every conversion that rounds to nearest gives
// this.
uint8_t WideCodeTo8(uint32_t code, uint32_t maxValue);

// Compares the 8-bit window of a swap chain of a wider format with the filter applied to the
// lossless `input` as a runtime of that format runs it (input, intermediate and back buffer of
// the input's format; RunFilter for wide images), each result shown as WideCodeTo8. Legal
// results as above, at the wider format's ties.
Comparison CompareWithReference(const imaging::Image& shown, const imaging::WideImage& input, float sharpness,
                                Arithmetic arithmetic);

} // namespace tarvex::filter::reference
