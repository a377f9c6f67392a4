// CPU reference of the upscale and sharpen passes in single precision, in both arithmetic
// forms: approximate integer-trick reciprocals (SPIR-V, Shader Model 5) and exact guarded
// reciprocals (Shader Model 3). The conformance tests compare each compiled form with it.
#pragma once

#include <cstdint>
#include <vector>

#include "filter/filter_constants.h"
#include "tools/imaging/image_io.h"
#include "tools/imaging/wide_image.h"

namespace tarvex::filter::reference {

enum class Arithmetic { Approximate, Exact };

// Rounding order of the luma 0.5 R + G + 0.5 B. The compiled forms write it as (R + B) * 0.5 + G,
// but shader compilers may reassociate it; where three texels of a "+" have exactly equal lumas,
// one ulp decides between a flat (lenX 0) and a steady (lenX 1) gradient, so a test accepts
// either order.
enum class LumaOrder { Factored, Written };

// How an 8-bit UNORM texel becomes a float. Lavapipe's and wined3d's samplers (measured for all
// 256 values through gathers, texel loads and point samples) multiply by the single-precision
// reciprocal, v * (1 / 255), which for 126 of the values is one ulp off the correctly rounded
// quotient v / 255 that most hardware returns; Direct3D's conversion rules do not require it
// to be correctly rounded. Like the luma order, that ulp decides ties of luma differences
// (see the luma note above), so a test accepts either conversion.
enum class UnormConversion { ReciprocalProduct, Quotient };

// Rounding order of the sharpen pass's weighted sum, lobe b + lobe d + lobe h + lobe f + e as
// written. Shader compilers may take the common factor out, lobe (b + d + h + f) + e, and
// wined3d's Direct3D 9 path on llvmpipe does (every channel of a 1920x1080 image matched that
// order, 7 % did not match the written one). With exact reciprocals and lobe -0.1875 every
// result is a multiple of a quarter step, so half of them are ties that the order decides.
enum class SharpenSum { CommonFactor, Written };

// One legal way for a runtime to evaluate the passes where the arithmetic leaves it a choice.
// The defaults are what lavapipe and wined3d do.
struct Evaluation {
    LumaOrder luma = LumaOrder::Factored;
    UnormConversion unorm = UnormConversion::ReciprocalProduct;
    SharpenSum sum = SharpenSum::CommonFactor;
};

// Faults a compiled form could carry, which the reference can be made to commit so that a test
// proves the comparison rejects each. None is the filter as it must be.
enum class Fault {
    None,
    WindowShifted,       // the twelve taps read one texel to the right of where they belong
    LastRowTooLow,       // texels n and o read one row below their place
    RedBlueSwapped,      // the output's red and blue exchanged
    LumaWeightsSwapped,  // luma 0.5 R + 0.5 G + B: green's and blue's weights exchanged
    BilinearWeightsSwapped, // the quad's weights mirrored in x: f weighs as g, j as k
    NoDeringing,         // the upscale result not clamped to the quad's range
    IndexNotTruncated,   // the upscale pass takes the pixel centre x + 0.5 as its index
    WrongLobeLimit,      // the sharpen lobe limited at -0.125 instead of -0.1875
    ExactSharpenRcp,     // an exact reciprocal in place of the medium-precision one of step 7
};

// Every combination of the choices above.
const std::vector<Evaluation>& AllEvaluations();

// Red, green, blue per pixel, rows top to bottom.
struct FloatImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgb;

    float* At(uint32_t x, uint32_t y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const float* At(uint32_t x, uint32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

FloatImage MakeFloatImage(uint32_t width, uint32_t height);
// 8-bit UNORM to float, alpha dropped.
float UnormToFloat(uint8_t v, UnormConversion conversion);
FloatImage FromImage(const imaging::Image& image, UnormConversion conversion = UnormConversion::ReciprocalProduct);
// Float to 8-bit UNORM as a render target stores it (clamp, times 255, round to nearest even);
// alpha 255.
uint8_t QuantiseChannel(float v);
imaging::Image Quantise(const FloatImage& image);

// The same for any UNORM channel whose code of 1.0 is maxValue (1023 for R10G10B10A2): the
// samplers' conversion and the render target's rounding, as above, at that code of 1.0.
float UnormCodeToFloat(uint32_t code, uint32_t maxValue, UnormConversion conversion);
uint32_t QuantiseUnorm(float v, uint32_t maxValue);
FloatImage FromWideImage(const imaging::WideImage& image,
                         UnormConversion conversion = UnormConversion::ReciprocalProduct);

// The quantities of one upscaled pixel, for tests of the analysis steps.
struct UpscalePixelResult {
    float dir[2];
    float len;     // after shaping, in [0, 1]
    float stretch;
    float len2[2];
    float lob;
    float clp;
    float color[3];
};

UpscalePixelResult UpscalePixel(const FloatImage& source, const UpscaleConstants& k, uint32_t x, uint32_t y,
                                Arithmetic arithmetic, LumaOrder order = LumaOrder::Factored,
                                Fault fault = Fault::None);
FloatImage Upscale(const FloatImage& source, uint32_t outputWidth, uint32_t outputHeight, Arithmetic arithmetic,
                   LumaOrder order = LumaOrder::Factored, Fault fault = Fault::None);
// The sharpen pass at one pixel from its "+" of texels (red, green, blue each).
void SharpenPixel(const float b[3], const float d[3], const float e[3], const float f[3], const float h[3],
                  float amount, Arithmetic arithmetic, SharpenSum sum, float result[3], Fault fault = Fault::None);
// The sharpen pass over an image of the output size.
FloatImage Sharpen(const FloatImage& source, float sharpness, Arithmetic arithmetic,
                   SharpenSum sum = SharpenSum::CommonFactor, Fault fault = Fault::None);

// Both passes as a runtime runs them with an 8-bit intermediate; a negative sharpness skips
// the sharpen pass. Returns the float result before the final quantisation.
FloatImage RunFilter(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                     Arithmetic arithmetic, Evaluation evaluation = {}, Fault fault = Fault::None);

// Both passes on a frame of a wider UNORM format, as a runtime runs them when the render
// texture, the intermediate and the back buffer all have that format: the input and the
// intermediate are read through the format's conversion, the intermediate stored at its codes.
// Returns the float result before the back buffer's quantisation (QuantiseUnorm).
FloatImage RunFilter(const imaging::WideImage& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                     Arithmetic arithmetic, Evaluation evaluation = {});

// The low- and medium-precision reciprocals of the approximate form.
float RcpLow(float x);
float RsqLow(float x);
float RcpMedium(float x);

} // namespace tarvex::filter::reference
