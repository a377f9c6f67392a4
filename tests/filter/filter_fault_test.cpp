// The comparison the conformance tests apply must reject a filter with any of the faults a
// compiled form could carry. Each fault is committed by the reference itself, so that only the
// fault differs, and must fail the comparison on at least one fixture.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/filter/image_compare.h"
#include "tests/filter/test_images.h"

namespace tarvex::filter::reference {
namespace {

using testimages::Kind;

struct Fixture {
    Kind kind;
    uint32_t rw, rh, ow, oh;
    float sharpness; // negative: upscale pass only
};

// Small images of each kind, at a render scale of about 75 %, upscale alone and with default and
// strongest sharpening; one case of equal sizes.
std::vector<Fixture> Fixtures() {
    std::vector<Fixture> list;
    for (Kind kind : {Kind::HardEdges, Kind::Lines, Kind::Gradient, Kind::Noise, Kind::Plasma, Kind::Photo,
                      Kind::Mosaic}) {
        for (float sharpness : {-1.0f, 0.25f, 0.0f})
            list.push_back({kind, 42, 30, 56, 40, sharpness});
    }
    list.push_back({Kind::Mosaic, 40, 30, 40, 30, 0.25f});
    return list;
}

std::string Describe(const Fixture& f) {
    return testimages::KindName(f.kind) + " " + std::to_string(f.rw) + "x" + std::to_string(f.rh) + "->" +
           std::to_string(f.ow) + "x" + std::to_string(f.oh) + " sharpness " + std::to_string(f.sharpness);
}

struct FaultCase {
    const char* name;
    Fault fault;
    Arithmetic due;      // the form the compiled filter must compute
    Arithmetic computed; // the form the faulty filter computes
};

constexpr Arithmetic kApproximate = Arithmetic::Approximate, kExact = Arithmetic::Exact;

const FaultCase kVisibleFaults[] = {
    {"12-tap window shifted one texel", Fault::WindowShifted, kApproximate, kApproximate},
    {"last row of taps read one row too low", Fault::LastRowTooLow, kApproximate, kApproximate},
    {"red and blue swapped", Fault::RedBlueSwapped, kApproximate, kApproximate},
    {"luma weights of green and blue swapped", Fault::LumaWeightsSwapped, kApproximate, kApproximate},
    {"bilinear weights swapped", Fault::BilinearWeightsSwapped, kApproximate, kApproximate},
    {"deringing removed", Fault::NoDeringing, kApproximate, kApproximate},
    {"pixel index not truncated", Fault::IndexNotTruncated, kApproximate, kApproximate},
    {"lobe limit -0.125 instead of -0.1875", Fault::WrongLobeLimit, kApproximate, kApproximate},
    {"exact reciprocals where approximate ones are due", Fault::None, kApproximate, kExact},
    {"approximate reciprocals where exact ones are due", Fault::None, kExact, kApproximate},
    {"Shader Model 3: window shifted", Fault::WindowShifted, kExact, kExact},
    {"Shader Model 3: deringing removed", Fault::NoDeringing, kExact, kExact},
    {"Shader Model 3: lobe limit -0.125", Fault::WrongLobeLimit, kExact, kExact},
};

// The first fixture on which the faulty filter fails the comparison, or an empty string.
std::string FirstRejecting(const FaultCase& c) {
    for (const Fixture& f : Fixtures()) {
        const imaging::Image input = testimages::MakeTestImage(f.kind, f.rw, f.rh);
        const imaging::Image output =
            Quantise(RunFilter(input, f.ow, f.oh, f.sharpness, c.computed, {}, c.fault));
        const Comparison comparison = CompareWithReference(output, input, f.sharpness, c.due);
        if (!WithinTolerance(comparison)) {
            return Describe(f) + ": max " + std::to_string(comparison.maxDifference) + "/255 at " +
                   comparison.worst;
        }
    }
    return {};
}

TEST(FilterFaults, EachFaultFailsTheComparisonOnSomeFixture) {
    for (const FaultCase& c : kVisibleFaults) {
        const std::string rejected = FirstRejecting(c);
        EXPECT_FALSE(rejected.empty()) << c.name << " passes every fixture";
        std::printf("%-52s rejected on %s\n", c.name, rejected.c_str());
    }
}

// What 8-bit output cannot see, so no comparison of images can catch it: an exact reciprocal in
// place of the sharpen pass's medium-precision one (step 7) changes a result by at most 1/255,
// as the runtimes' own rounding does. The statement is checked, not assumed.
TEST(FilterFaults, ExactSharpenReciprocalIsBelowWhatEightBitsShow) {
    const FaultCase c{"exact reciprocal in the sharpen pass", Fault::ExactSharpenRcp, kApproximate,
                      kApproximate};
    EXPECT_EQ(FirstRejecting(c), "");
}

} // namespace
} // namespace tarvex::filter::reference
