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

// The tolerances every compiled form is held to: the upscale pass alone at most 1/255 anywhere;
// with the sharpen pass at most 4/255 anywhere and at most 1/255 on all but 0.1 % of the
// channels; alpha 1.0 everywhere, and the sizes must match.
bool WithinConformance(const Comparison& c, bool sharpened);
int ConformanceMaxDifference(bool sharpened);
uint64_t ConformanceOverOne(const Comparison& c, bool sharpened);

} // namespace tarvex::filter::reference
