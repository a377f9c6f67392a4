// Each compiled form on its real runtime against the CPU reference of the same arithmetic:
// SPIR-V on Vulkan, Shader Model 5 on D3D11 and D3D12 (approximate reciprocals), Shader
// Model 3 on D3D9 (exact reciprocals). Run as: filter_conformance_test --api NAME.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/filter/filter_reference.h"
#include "tests/filter/image_compare.h"
#include "tests/filter/test_images.h"
#include "tests/samples/common/test_picture.h"
#include "tools/filter-run/filter_runner.h"

namespace tarvex::filter::reference {
namespace {

using filterrun::Api;
using testimages::Kind;

Api gApi = Api::D3D11;

struct SizePair {
    uint32_t rw, rh, ow, oh;
};

// The default render scale at 1080p, equal sizes, odd sizes both ways, and tiny images whose
// every pixel is a border pixel.
const SizePair kSizePairs[] = {
    {64, 48, 64, 48}, {333, 187, 517, 301}, {101, 77, 160, 91}, {7, 5, 13, 11}, {3, 2, 3, 2},
};

std::unique_ptr<filterrun::FilterRunner> gRunner; // made in main, before any test

filterrun::FilterRunner& Runner() { return *gRunner; }

Arithmetic FormOf(Api api) { return api == Api::D3D9 ? Arithmetic::Exact : Arithmetic::Approximate; }

// Runs one case on the runtime and checks it against the reference: every channel of either
// pass within what the runtimes achieve (kMaxChannelDifference), every alpha 1.0.
void CheckCase(const imaging::Image& input, uint32_t ow, uint32_t oh, float sharpness, const std::string& label) {
    SCOPED_TRACE(label);
    imaging::Image output;
    std::string error;
    ASSERT_TRUE(Runner().Run(input, ow, oh, sharpness, output, &error)) << error;
    const Comparison c = CompareWithReference(output, input, sharpness, FormOf(gApi));
    ASSERT_TRUE(c.sizeMatches);
    EXPECT_EQ(c.alphaNot255, 0u);
    std::printf("%-7s %-40s max %d/255, %llu of %llu channels over 1/255%s%s\n", filterrun::ApiName(gApi),
                label.c_str(), c.maxDifference, static_cast<unsigned long long>(c.overOne),
                static_cast<unsigned long long>(c.channels), c.maxDifference ? ", worst at " : "", c.worst.c_str());
    EXPECT_TRUE(WithinTolerance(c)) << "max " << c.maxDifference << "/255, worst at " << c.worst;
}

TEST(FilterConformance, RenderScale75At1080p) {
    const imaging::Image input = testimages::MakeTestImage(Kind::Mosaic, 1440, 810);
    CheckCase(input, 1920, 1080, -1.0f, "mosaic 1440x810->1920x1080 upscale");
    CheckCase(input, 1920, 1080, 0.25f, "mosaic 1440x810->1920x1080 sharpen 0.25");
}

TEST(FilterConformance, EveryKindAtEverySizePair) {
    for (const SizePair& s : kSizePairs) {
        for (Kind kind : testimages::AllKinds()) {
            const imaging::Image input = testimages::MakeTestImage(kind, s.rw, s.rh);
            const std::string size = std::to_string(s.rw) + "x" + std::to_string(s.rh) + "->" +
                                     std::to_string(s.ow) + "x" + std::to_string(s.oh);
            CheckCase(input, s.ow, s.oh, -1.0f, testimages::KindName(kind) + " " + size + " upscale");
            CheckCase(input, s.ow, s.oh, 0.25f, testimages::KindName(kind) + " " + size + " sharpen 0.25");
        }
    }
}

// Content like what games show, which none of the cases above was tuned on: smooth fractal
// noise, a photograph-like scene, and the sample games' test picture, at the default render
// scale and at a small size, with no, default and strongest sharpening.
TEST(FilterConformance, ContentLikeGames) {
    const SizePair sizes[] = {{1440, 810, 1920, 1080}, {480, 270, 640, 360}};
    for (const SizePair& s : sizes) {
        const std::string size = std::to_string(s.rw) + "x" + std::to_string(s.rh) + "->" + std::to_string(s.ow) +
                                 "x" + std::to_string(s.oh);
        const std::pair<std::string, imaging::Image> inputs[] = {
            {"plasma", testimages::MakeTestImage(Kind::Plasma, s.rw, s.rh)},
            {"photo", testimages::MakeTestImage(Kind::Photo, s.rw, s.rh)},
            {"test-picture", samples::MakeTestPicture(s.rw, s.rh)},
        };
        for (const auto& [name, input] : inputs) {
            for (float sharpness : {-1.0f, 0.25f, 0.0f}) {
                const std::string pass = sharpness < 0 ? "upscale" : "sharpen " + std::to_string(sharpness).substr(0, 4);
                CheckCase(input, s.ow, s.oh, sharpness, name + " " + size + " " + pass);
            }
        }
    }
}

TEST(FilterConformance, StrongestSharpeningOnEdgesAndLines) {
    for (Kind kind : {Kind::HardEdges, Kind::Lines, Kind::Noise}) {
        const imaging::Image input = testimages::MakeTestImage(kind, 120, 90);
        CheckCase(input, 160, 120, 0.0f, testimages::KindName(kind) + " 120x90->160x120 sharpen 0");
    }
}

} // namespace
} // namespace tarvex::filter::reference

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--api") == 0 && !tarvex::filterrun::ParseApi(argv[i + 1], tarvex::filter::reference::gApi)) {
            std::fprintf(stderr, "unknown api %s\n", argv[i + 1]);
            return 2;
        }
    }
    // A runtime fault recognised by the runner (not a fault of the filter or the runner) makes
    // the whole program a skipped test (CTest SKIP_RETURN_CODE 77), saying why.
    using namespace tarvex;
    std::string error;
    bool runtimeLimited = false;
    filter::reference::gRunner = filterrun::CreateFilterRunner(filter::reference::gApi, &error, &runtimeLimited);
    if (!filter::reference::gRunner) {
        std::printf("%s: %s\n", runtimeLimited ? "SKIPPED" : "FAILED", error.c_str());
        return runtimeLimited ? 77 : 1;
    }
    return RUN_ALL_TESTS();
}
