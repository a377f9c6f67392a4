// The comparison accepts every legal evaluation and tie of the reference, and nothing else.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/filter/image_compare.h"
#include "tests/filter/reference_candidates.h"
#include "tests/filter/test_images.h"

namespace tarvex::filter::reference {
namespace {

constexpr Arithmetic kForms[] = {Arithmetic::Approximate, Arithmetic::Exact};

imaging::Image Input() { return testimages::MakeTestImage(testimages::Kind::Mosaic, 40, 30); }

TEST(ImageCompare, EveryEvaluationOfTheReferencePasses) {
    const imaging::Image input = Input();
    for (Arithmetic form : kForms) {
        for (float sharpness : {-1.0f, 0.0f, 0.25f}) {
            for (const Evaluation& evaluation : AllEvaluations()) {
                const imaging::Image output = Quantise(RunFilter(input, 53, 41, sharpness, form, evaluation));
                const Comparison c = CompareWithReference(output, input, sharpness, form);
                ASSERT_TRUE(c.sizeMatches);
                EXPECT_EQ(c.maxDifference, 0) << c.worst;
                EXPECT_EQ(c.channels, 53u * 41u * 3u);
            }
        }
    }
}

TEST(ImageCompare, ReportsEveryFaultAndAlpha) {
    const imaging::Image input = Input();
    for (Arithmetic form : kForms) {
        imaging::Image output = Quantise(RunFilter(input, 53, 41, 0.25f, form));
        // Away from any tie, a changed channel is a difference, however small.
        uint8_t* p = output.Pixel(20, 10);
        p[1] = static_cast<uint8_t>(p[1] > 127 ? p[1] - 3 : p[1] + 3);
        output.Pixel(5, 5)[0] ^= 1;
        output.Pixel(7, 7)[3] = 0;
        const Comparison c = CompareWithReference(output, input, 0.25f, form);
        EXPECT_EQ(c.maxDifference, 3);
        EXPECT_EQ(c.overOne, 1u);
        EXPECT_EQ(c.worst.rfind("(20, 10) channel 1", 0), 0u) << c.worst;
        EXPECT_EQ(c.alphaNot255, 1u);
        imaging::Image small = imaging::MakeImage(52, 41);
        EXPECT_FALSE(CompareWithReference(imaging::Image{}, input, 0.25f, form).sizeMatches);
        EXPECT_EQ(CompareWithReference(small, input, 0.25f, form).channels, 52u * 41u * 3u);
    }
}

TEST(ImageCompare, IntermediateTiesMayBeStoredEitherWay) {
    // Symmetric weights across hard edges put intermediate values at or a few ulps from half
    // steps. A runtime that stores one of them the other way differs from the reference's
    // sharpen pass by up to four steps around it, which the comparison must accept.
    const imaging::Image input = testimages::MakeTestImage(testimages::Kind::HardEdges, 20, 15);
    for (Arithmetic form : kForms) {
        const FloatImage upscaled = Upscale(FromImage(input), 30, 20, form, LumaOrder::Factored);
        imaging::Image intermediate = Quantise(upscaled);
        const imaging::Image expected = Quantise(Sharpen(FromImage(intermediate), 0.0f, form));
        bool flipped = false;
        for (uint32_t i = 0; i < 30 * 20 * 3 && !flipped; ++i) {
            const uint32_t x = i / 3 % 30, y = i / 90;
            const int ch = static_cast<int>(i % 3);
            const float scaled = upscaled.At(x, y)[ch] * 255.0f;
            const float below = std::floor(scaled);
            if (std::fabs(scaled - below - 0.5f) > kHalfStepWindow) continue;
            uint8_t& stored = intermediate.Pixel(x, y)[ch];
            stored = static_cast<uint8_t>(stored == below ? below + 1 : below);
            flipped = true;
        }
        ASSERT_TRUE(flipped);
        const imaging::Image output = Quantise(Sharpen(FromImage(intermediate), 0.0f, form));
        EXPECT_NE(output.rgba, expected.rgba);
        const Comparison c = CompareWithReference(output, input, 0.0f, form);
        EXPECT_EQ(c.maxDifference, 0) << c.worst;
    }
}

imaging::WideImage Widened(const imaging::Image& image, uint32_t maxValue) {
    imaging::WideImage wide = imaging::MakeWideImage(image.width, image.height, maxValue);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            for (int ch = 0; ch < 3; ++ch)
                wide.Pixel(x, y)[ch] = static_cast<uint16_t>((image.Pixel(x, y)[ch] * maxValue + 127) / 255);
    return wide;
}

// A 10-bit frame with steps finer than 8 bits: the mosaic widened, plus a code 0 to 3 that
// no 8-bit frame can hold.
imaging::WideImage TenBitInput() {
    imaging::WideImage wide = Widened(Input(), 1023);
    for (uint32_t y = 0; y < wide.height; ++y)
        for (uint32_t x = 0; x < wide.width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                uint16_t& v = wide.Pixel(x, y)[ch];
                v = static_cast<uint16_t>(std::min(1023, v + static_cast<int>((x + 2 * y + ch) % 4)));
            }
    return wide;
}

imaging::Image Shown(const FloatImage& result, uint32_t maxValue) {
    imaging::Image shown = imaging::MakeImage(result.width, result.height);
    for (uint32_t y = 0; y < result.height; ++y)
        for (uint32_t x = 0; x < result.width; ++x) {
            for (int ch = 0; ch < 3; ++ch)
                shown.Pixel(x, y)[ch] = WideCodeTo8(QuantiseUnorm(result.At(x, y)[ch], maxValue), maxValue);
            shown.Pixel(x, y)[3] = 255;
        }
    return shown;
}

TEST(ImageCompareWide, AtEightBitCodesTheWidePathIsTheEightBitReference) {
    const imaging::Image input = Input();
    const imaging::WideImage wide = Widened(input, 255);
    for (Arithmetic form : kForms) {
        for (float sharpness : {-1.0f, 0.25f}) {
            for (const Evaluation& evaluation : AllEvaluations()) {
                EXPECT_EQ(RunFilter(wide, 53, 41, sharpness, form, evaluation).rgb,
                          RunFilter(input, 53, 41, sharpness, form, evaluation).rgb);
            }
        }
    }
}

TEST(ImageCompareWide, TheWindowOfEveryEvaluationOfATenBitFramePasses) {
    const imaging::WideImage input = TenBitInput();
    for (Arithmetic form : kForms) {
        for (float sharpness : {-1.0f, 0.0f, 0.25f}) {
            for (const Evaluation& evaluation : AllEvaluations()) {
                const Comparison c =
                    CompareWithReference(Shown(RunFilter(input, 53, 41, sharpness, form, evaluation), 1023), input,
                                         sharpness, form);
                ASSERT_TRUE(c.sizeMatches);
                EXPECT_EQ(c.maxDifference, 0) << c.worst;
                EXPECT_EQ(c.maxCodeGap, 0);
                EXPECT_EQ(c.channels, 53u * 41u * 3u);
            }
        }
    }
}

TEST(ImageCompareWide, FaultsAndTheEightBitShortcutsAreReported) {
    const imaging::WideImage input = TenBitInput();
    for (Arithmetic form : kForms) {
        const FloatImage result = RunFilter(input, 53, 41, 0.25f, form);
        imaging::Image shown = Shown(result, 1023);
        uint8_t* p = shown.Pixel(20, 10);
        p[1] = static_cast<uint8_t>(p[1] > 127 ? p[1] - 2 : p[1] + 2);
        shown.Pixel(7, 7)[3] = 0;
        Comparison c = CompareWithReference(shown, input, 0.25f, form);
        EXPECT_EQ(c.maxDifference, 2);
        EXPECT_EQ(c.overOne, 1u);
        EXPECT_EQ(c.worst.rfind("(20, 10) channel 1", 0), 0u) << c.worst;
        EXPECT_EQ(c.alphaNot255, 1u);
        EXPECT_GE(c.maxCodeGap, 5); // two 8-bit steps are at least five 10-bit codes

        // An 8-bit intermediate instead of the frame's format: the sharpen pass then reads codes
        // a quarter as fine, which the comparison must not take for the 10-bit runtime's result.
        FloatImage upscaled = Upscale(FromWideImage(input), 53, 41, form, LumaOrder::Factored);
        for (float& v : upscaled.rgb) v = UnormToFloat(QuantiseChannel(v), UnormConversion::ReciprocalProduct);
        c = CompareWithReference(Shown(Sharpen(upscaled, 0.25f, form), 1023), input, 0.25f, form);
        EXPECT_GT(c.overOne, 0u) << c.worst;
    }
    EXPECT_FALSE(CompareWithReference(imaging::Image{}, input, 0.25f, Arithmetic::Approximate).sizeMatches);
}

TEST(ImageCompareWide, TenBitCodesAreShownAsTheNearestEightBitValue) {
    for (uint32_t code = 0; code <= 1023; ++code) {
        const double exact = code * 255.0 / 1023.0;
        ASSERT_EQ(WideCodeTo8(code, 1023), static_cast<int>(std::nearbyint(exact))) << code;
        ASSERT_GT(std::fabs(exact - std::floor(exact) - 0.5), 1.0 / 2046 - 1e-12) << code; // never a tie
    }
    for (uint32_t v = 0; v <= 255; ++v) ASSERT_EQ(WideCodeTo8(v, 255), v);
}

} // namespace
} // namespace tarvex::filter::reference
