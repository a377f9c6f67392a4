/*
 * Runs the upscale and sharpen passes on the CPU one pixel at a time, with the order of float
 * operations spelled out because the last bit can decide a result. RunFilter turns the input into
 * floats, Upscale derives the constants from the two sizes and calls UpscalePixel per output
 * pixel, and the result is rounded to the format's codes before Sharpen reads it back. The choice
 * of arithmetic, the rounding orders and an optional fault travel down as arguments. Nothing is
 * kept between calls except the constant list of evaluations.
 */
#include "tests/filter/filter_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tarvex::filter::reference {
namespace {

struct Rgb {
    float c[3];
};

// The inner fmax turns a NaN into 0, so the casts to integer codes further down always get a value
// in range.
float Clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// The weights sum to 2, so luma runs from 0 to 2. The later steps use luma differences either as
// ratios or to find a direction, and neither needs a scale of 1.
float Luma(const Rgb& t, LumaOrder order, Fault fault) {
    if (fault == Fault::LumaWeightsSwapped) return (t.c[0] + t.c[1]) * 0.5f + t.c[2];
    if (order == LumaOrder::Written) return 0.5f * t.c[0] + t.c[1] + 0.5f * t.c[2];
    return (t.c[0] + t.c[2]) * 0.5f + t.c[1];
}

// Step 5's reciprocal of the larger luma difference.
float AnalysisRcp(float x, Arithmetic arithmetic) {
    // A zero difference gives a large finite number in both forms. The caller multiplies it by a
    // gradient that is then zero too, which yields 0 where an infinity would yield NaN.
    if (arithmetic == Arithmetic::Approximate) return RcpLow(x);
    return x >= 1e-15f ? 1.0f / x : 1e15f;
}

// There is no guard against zero here. The callers pass the larger component of a direction that
// has been made non-zero, or a lobe value of about 0.21 to 0.5.
float PlainRcp(float x, Arithmetic arithmetic) { return arithmetic == Arithmetic::Approximate ? RcpLow(x) : 1.0f / x; }

// Adds one "+" of lumas to the direction and edge strength, weighted by w: la is above, lb left,
// lc the centre, ld right and le below. The direction is the luma gradient, with positive y
// pointing down.
void AddDirection(float dir[2], float& len, float w, float la, float lb, float lc, float ld, float le,
                  Arithmetic arithmetic) {
    float lenX = AnalysisRcp(std::fmax(std::fabs(ld - lc), std::fabs(lc - lb)), arithmetic);
    const float dirX = ld - lb;
    dir[0] += dirX * w;
    lenX = Clamp01(std::fabs(dirX) * lenX);
    lenX *= lenX;
    len += lenX * w;

    float lenY = AnalysisRcp(std::fmax(std::fabs(le - lc), std::fabs(lc - la)), arithmetic);
    const float dirY = le - la;
    dir[1] += dirY * w;
    lenY = Clamp01(std::fabs(dirY) * lenY);
    lenY *= lenY;
    len += lenY * w;
}

// Weighs one texel by its distance from the sample point, after rotating the offset into the
// gradient's frame and scaling its axes. With lob 0.5 the weight is 1 at distance 0, falls to 0 at
// d2 = 1 and is negative from there to d2 = 2.
void AddTap(float aC[3], float& aW, float offX, float offY, const UpscalePixelResult& a, const Rgb& c) {
    float vx = offX * a.dir[0] + offY * a.dir[1];
    float vy = offX * (-a.dir[1]) + offY * a.dir[0];
    vx *= a.len2[0];
    vy *= a.len2[1];
    float d2 = vx * vx + vy * vy;
    // The window factor reaches zero at d2 = 1 / lob and would rise again beyond it, so the
    // distance is capped there.
    d2 = std::fmin(d2, a.clp);
    float wB = 0.4f * d2 - 1.0f;
    float wA = a.lob * d2 - 1.0f;
    wB *= wB;
    wA *= wA;
    wB = 1.5625f * wB - 0.5625f;
    const float w = wB * wA;
    for (int i = 0; i < 3; ++i) aC[i] += c.c[i] * w;
    aW += w;
}

// Coordinates are signed because the passes ask for texels at -1 and past the last row or column.
// The image must have at least one pixel.
Rgb Texel(const FloatImage& image, int64_t x, int64_t y) {
    // Clamp-to-edge addressing.
    x = std::clamp<int64_t>(x, 0, image.width - 1);
    y = std::clamp<int64_t>(y, 0, image.height - 1);
    const float* p = image.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return {{p[0], p[1], p[2]}};
}

} // namespace

// Subtracting the bits of a positive float negates its exponent, which gives a rough reciprocal:
// RcpLow(1) is about 0.939. An input of 0 gives a large finite value.
float RcpLow(float x) { return std::bit_cast<float>(0x7EF07EBBu - std::bit_cast<uint32_t>(x)); }

// The shift halves the exponent and the subtraction negates it, giving a rough 1 / sqrt(x). Zero
// again gives a finite result.
float RsqLow(float x) { return std::bit_cast<float>(0x5F347D74u - (std::bit_cast<uint32_t>(x) >> 1)); }

// One Newton step, b * (2 - a * b), squares the relative error of the first guess. For a = 1 the
// guess is about 0.944 and the result about 0.997.
float RcpMedium(float a) {
    const float b = std::bit_cast<float>(0x7EF19FFFu - std::bit_cast<uint32_t>(a));
    return b * (2.0f - a * b);
}

FloatImage MakeFloatImage(uint32_t width, uint32_t height) {
    FloatImage image;
    image.width = width;
    image.height = height;
    // Widening before the multiplication keeps the element count from overflowing 32 bits.
    image.rgb.assign(static_cast<size_t>(width) * height * 3, 0.0f);
    return image;
}

// Built once on the first call, so the reference stays valid for the rest of the program. The
// eight entries start with the default evaluation.
const std::vector<Evaluation>& AllEvaluations() {
    static const std::vector<Evaluation> all = [] {
        std::vector<Evaluation> list;
        for (LumaOrder luma : {LumaOrder::Factored, LumaOrder::Written}) {
            for (UnormConversion unorm : {UnormConversion::ReciprocalProduct, UnormConversion::Quotient}) {
                for (SharpenSum sum : {SharpenSum::CommonFactor, SharpenSum::Written}) list.push_back({luma, unorm, sum});
            }
        }
        return list;
    }();
    return all;
}

// The product rounds twice, once for the reciprocal and once for the multiplication; the quotient
// rounds once.
float UnormToFloat(uint8_t v, UnormConversion conversion) {
    if (conversion == UnormConversion::Quotient) return static_cast<float>(v) / 255.0f;
    constexpr float kReciprocal = 1.0f / 255.0f;
    return static_cast<float>(v) * kReciprocal;
}

FloatImage FromImage(const imaging::Image& image, UnormConversion conversion) {
    float table[256];
    for (int v = 0; v < 256; ++v) table[v] = UnormToFloat(static_cast<uint8_t>(v), conversion);
    FloatImage out = MakeFloatImage(image.width, image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            float* q = out.At(x, y);
            for (int i = 0; i < 3; ++i) q[i] = table[p[i]];
        }
    }
    return out;
}

// nearbyint follows the current rounding mode, so the default, nearest even, must be in force. An
// input of 0.5 gives 127.5 and is stored as 128.
uint8_t QuantiseChannel(float v) {
    // The single-precision product rounded to nearest even, as lavapipe's and wined3d's render
    // targets store it (measured around every half step): a product of exactly k + 0.5 goes to
    // the even neighbour, and floor(x + 0.5) would also turn 0.49999997 into 1.
    return static_cast<uint8_t>(std::nearbyint(Clamp01(v) * 255.0f));
}

imaging::Image Quantise(const FloatImage& image) {
    imaging::Image out = imaging::MakeImage(image.width, image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const float* p = image.At(x, y);
            uint8_t* q = out.Pixel(x, y);
            for (int i = 0; i < 3; ++i) q[i] = QuantiseChannel(p[i]);
            q[3] = 255;
        }
    }
    return out;
}

// maxValue must not be zero. At 255 this gives the same floats as UnormToFloat.
float UnormCodeToFloat(uint32_t code, uint32_t maxValue, UnormConversion conversion) {
    const float max = static_cast<float>(maxValue);
    if (conversion == UnormConversion::Quotient) return static_cast<float>(code) / max;
    return static_cast<float>(code) * (1.0f / max);
}

// At maxValue 1023 an input of 0.5 gives 511.5, which goes to the even code 512.
uint32_t QuantiseUnorm(float v, uint32_t maxValue) {
    return static_cast<uint32_t>(std::nearbyint(Clamp01(v) * static_cast<float>(maxValue)));
}

FloatImage FromWideImage(const imaging::WideImage& image, UnormConversion conversion) {
    FloatImage out = MakeFloatImage(image.width, image.height);
    // Copies component by component, so the wide image must hold three values per pixel in the
    // same row order.
    for (size_t i = 0; i < image.rgb.size(); ++i) out.rgb[i] = UnormCodeToFloat(image.rgb[i], image.maxValue, conversion);
    return out;
}

UpscalePixelResult UpscalePixel(const FloatImage& source, const UpscaleConstants& k, uint32_t x, uint32_t y,
                                Arithmetic arithmetic, LumaOrder order, Fault fault) {
    UpscalePixelResult a{};
    const float centre = fault == Fault::IndexNotTruncated ? 0.5f : 0.0f;
    // Maps the output pixel to a position in the source. At a scale of 0.75, x = 2 gives 2 * 0.75
    // - 0.125 = 1.375, that is texel 1 and fraction 0.375.
    float ppX = (static_cast<float>(x) + centre) * k.con0[0] + k.con0[2];
    float ppY = (static_cast<float>(y) + centre) * k.con0[1] + k.con0[3];
    // floor, not a cast: x = 0 at the same scale gives -0.125, which must become texel -1 with
    // fraction 0.875.
    const float fpX = std::floor(ppX);
    const float fpY = std::floor(ppY);
    ppX -= fpX;
    ppY -= fpY;
    const int64_t fx = static_cast<int64_t>(fpX) + (fault == Fault::WindowShifted ? 1 : 0);
    const int64_t fy = static_cast<int64_t>(fpY);
    const int64_t lastRow = fy + (fault == Fault::LastRowTooLow ? 3 : 2);

    // The taps form rows b c, e f g h, i j k l and n o. The sample point lies inside the quad f,
    // g, j, k, and each of those four has its complete "+" within the window.
    const Rgb b = Texel(source, fx + 0, fy - 1), c = Texel(source, fx + 1, fy - 1);
    const Rgb e = Texel(source, fx - 1, fy + 0), f = Texel(source, fx + 0, fy + 0);
    const Rgb g = Texel(source, fx + 1, fy + 0), h = Texel(source, fx + 2, fy + 0);
    const Rgb i = Texel(source, fx - 1, fy + 1), j = Texel(source, fx + 0, fy + 1);
    const Rgb kk = Texel(source, fx + 1, fy + 1), l = Texel(source, fx + 2, fy + 1);
    const Rgb n = Texel(source, fx + 0, lastRow), o = Texel(source, fx + 1, lastRow);
    const float bL = Luma(b, order, fault), cL = Luma(c, order, fault), eL = Luma(e, order, fault);
    const float fL = Luma(f, order, fault), gL = Luma(g, order, fault), hL = Luma(h, order, fault);
    const float iL = Luma(i, order, fault), jL = Luma(j, order, fault), kL = Luma(kk, order, fault);
    const float lL = Luma(l, order, fault), nL = Luma(n, order, fault), oL = Luma(o, order, fault);

    float dir[2] = {0.0f, 0.0f};
    float len = 0.0f;
    const float wX = fault == Fault::BilinearWeightsSwapped ? 1.0f - ppX : ppX;
    // The four "+" shapes are blended by the bilinear weights of their centres, which sum to 1. A
    // horizontal and a vertical term of up to 1 each therefore keep len at 2 or below.
    AddDirection(dir, len, (1.0f - wX) * (1.0f - ppY), bL, eL, fL, gL, jL, arithmetic);
    AddDirection(dir, len, wX * (1.0f - ppY), cL, fL, gL, hL, kL, arithmetic);
    AddDirection(dir, len, (1.0f - wX) * ppY, fL, iL, jL, kL, nL, arithmetic);
    AddDirection(dir, len, wX * ppY, gL, jL, kL, lL, oL, arithmetic);

    const float r = dir[0] * dir[0] + dir[1] * dir[1];
    const bool degenerate = r < (1.0f / 32768.0f);
    float rcpM = arithmetic == Arithmetic::Approximate ? RsqLow(r) : 1.0f / std::sqrt(r);
    // A gradient this small has no usable direction, so the x axis stands in for it. This also
    // discards the infinity that the exact form gets from r = 0.
    if (degenerate) {
        rcpM = 1.0f;
        dir[0] = 1.0f;
    }
    dir[0] *= rcpM;
    dir[1] *= rcpM;

    len = len * 0.5f;
    len *= len;
    // For a unit direction this is 1 along an axis and about 1.414 on a diagonal. The squared
    // length stays in the formula because the approximate root leaves the vector slightly off unit
    // length.
    const float stretch = (dir[0] * dir[0] + dir[1] * dir[1]) *
                          PlainRcp(std::fmax(std::fabs(dir[0]), std::fabs(dir[1])), arithmetic);
    a.dir[0] = dir[0];
    a.dir[1] = dir[1];
    a.len = len;
    a.stretch = stretch;
    // On a strong edge, len 1, the axis across it is scaled by stretch and the axis along it by
    // 0.5, so the kernel reaches twice as far along the edge.
    a.len2[0] = 1.0f + (stretch - 1.0f) * len;
    a.len2[1] = 1.0f - 0.5f * len;
    // Going from len 0 to 1 takes lob from 0.5 to 0.21, which moves the end of the window, clp,
    // from d2 = 2 to about 4.76.
    a.lob = 0.5f + (-0.29f) * len;
    a.clp = PlainRcp(a.lob, arithmetic);

    float aC[3] = {0.0f, 0.0f, 0.0f};
    float aW = 0.0f;
    // Offsets run from the sample point to the texel. The order of the twelve calls is part of the
    // result, since float sums depend on it.
    AddTap(aC, aW, 0.0f - ppX, -1.0f - ppY, a, b);
    AddTap(aC, aW, 1.0f - ppX, -1.0f - ppY, a, c);
    AddTap(aC, aW, -1.0f - ppX, 0.0f - ppY, a, e);
    AddTap(aC, aW, 0.0f - ppX, 0.0f - ppY, a, f);
    AddTap(aC, aW, 1.0f - ppX, 0.0f - ppY, a, g);
    AddTap(aC, aW, 2.0f - ppX, 0.0f - ppY, a, h);
    AddTap(aC, aW, -1.0f - ppX, 1.0f - ppY, a, i);
    AddTap(aC, aW, 0.0f - ppX, 1.0f - ppY, a, j);
    AddTap(aC, aW, 1.0f - ppX, 1.0f - ppY, a, kk);
    AddTap(aC, aW, 2.0f - ppX, 1.0f - ppY, a, l);
    AddTap(aC, aW, 0.0f - ppX, 2.0f - ppY, a, n);
    AddTap(aC, aW, 1.0f - ppX, 2.0f - ppY, a, o);

    const float rcpW = 1.0f / aW;
    for (int ch = 0; ch < 3; ++ch) {
        // Negative weights can push the sum past its neighbours at an edge, so the result is held
        // to the range of the four nearest texels, channel by channel.
        const float min4 = std::fmin(std::fmin(f.c[ch], g.c[ch]), std::fmin(j.c[ch], kk.c[ch]));
        const float max4 = std::fmax(std::fmax(f.c[ch], g.c[ch]), std::fmax(j.c[ch], kk.c[ch]));
        a.color[ch] = fault == Fault::NoDeringing ? aC[ch] * rcpW : std::fmin(max4, std::fmax(min4, aC[ch] * rcpW));
    }
    return a;
}

FloatImage Upscale(const FloatImage& source, uint32_t outputWidth, uint32_t outputHeight, Arithmetic arithmetic,
                   LumaOrder order, Fault fault) {
    const UpscaleConstants k = MakeUpscaleConstants(source.width, source.height, outputWidth, outputHeight);
    FloatImage out = MakeFloatImage(outputWidth, outputHeight);
    for (uint32_t y = 0; y < outputHeight; ++y) {
        for (uint32_t x = 0; x < outputWidth; ++x) {
            const UpscalePixelResult a = UpscalePixel(source, k, x, y, arithmetic, order, fault);
            std::copy(a.color, a.color + 3, out.At(x, y));
        }
    }
    return out;
}

// Finds the most negative neighbour weight that keeps the result within 0 to 1. With neighbours
// 0.5, centre 0.6 and amount 1, hitMin is 0.25 and hitMax -0.2, so the lobe is -0.2, limited to
// -0.1875. In exact arithmetic the result is (0.6 - 0.375) / 0.25 = 0.9.
void SharpenPixel(const float b[3], const float d[3], const float e[3], const float f[3], const float h[3],
                  float amount, Arithmetic arithmetic, SharpenSum sum, float result[3], Fault fault) {
    float lobeMax = -INFINITY;
    for (int ch = 0; ch < 3; ++ch) {
        const float mn4 = std::fmin(std::fmin(b[ch], d[ch]), std::fmin(f[ch], h[ch]));
        const float mx4 = std::fmax(std::fmax(b[ch], d[ch]), std::fmax(f[ch], h[ch]));
        float lowDen = 4.0f * mx4;
        float highDen = 4.0f * mn4 - 4.0f;
        if (arithmetic == Arithmetic::Exact) {
            // The exact form keeps both denominators away from zero, so flat black gives 0 * 1e15
            // = 0 and no NaN arises.
            lowDen = std::fmax(lowDen, 1e-15f);
            highDen = std::fmin(highDen, -1e-15f);
        }
        const float hitMin = std::fmin(mn4, e[ch]) * (1.0f / lowDen);
        const float hitMax = (1.0f - std::fmax(mx4, e[ch])) * (1.0f / highDen);
        // fmax drops a NaN operand (0 times infinity on flat black or white), as the
        // compiled forms' maximum does.
        const float lobeC = std::fmax(-hitMin, hitMax);
        // The value nearest zero among the three channels wins, so a single lobe suits them all.
        lobeMax = ch == 0 ? lobeC : std::fmax(lobeMax, lobeC);
    }
    const float limit = fault == Fault::WrongLobeLimit ? -0.125f : -0.1875f;
    // The upper bound of 0 keeps the pass from blurring, and the lower one keeps den at 0.25 or
    // above while amount is at most 1.
    const float lobe = std::fmax(limit, std::fmin(lobeMax, 0.0f)) * amount;
    const float den = 4.0f * lobe + 1.0f;
    const bool medium = arithmetic == Arithmetic::Approximate && fault != Fault::ExactSharpenRcp;
    const float rcp = medium ? RcpMedium(den) : 1.0f / den;
    for (int ch = 0; ch < 3; ++ch) {
        const float weighted = sum == SharpenSum::Written
                                   ? lobe * b[ch] + lobe * d[ch] + lobe * h[ch] + lobe * f[ch] + e[ch]
                                   : lobe * (b[ch] + d[ch] + h[ch] + f[ch]) + e[ch];
        result[ch] = weighted * rcp;
    }
}

FloatImage Sharpen(const FloatImage& source, float sharpness, Arithmetic arithmetic, SharpenSum sum, Fault fault) {
    const float amount = SharpenAmount(sharpness);
    FloatImage out = MakeFloatImage(source.width, source.height);
    for (uint32_t y = 0; y < source.height; ++y) {
        for (uint32_t x = 0; x < source.width; ++x) {
            // Widened before subtracting: in unsigned arithmetic 0 - 1 would wrap and be clamped
            // to the far edge instead of the near one.
            const Rgb b = Texel(source, x, int64_t{y} - 1), d = Texel(source, int64_t{x} - 1, y);
            const Rgb e = Texel(source, x, y), f = Texel(source, int64_t{x} + 1, y);
            const Rgb h = Texel(source, x, int64_t{y} + 1);
            SharpenPixel(b.c, d.c, e.c, f.c, h.c, amount, arithmetic, sum, out.At(x, y), fault);
        }
    }
    return out;
}

FloatImage RunFilter(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                     Arithmetic arithmetic, Evaluation evaluation, Fault fault) {
    FloatImage result =
        Upscale(FromImage(input, evaluation.unorm), outputWidth, outputHeight, arithmetic, evaluation.luma, fault);
    // When the pass is skipped, the upscale result is returned without the intermediate rounding.
    if (SharpenPassEnabled(sharpness)) {
        // The intermediate is an 8-bit render target, read back through the same conversion.
        result = Sharpen(FromImage(Quantise(result), evaluation.unorm), sharpness, arithmetic, evaluation.sum, fault);
    }
    if (fault == Fault::RedBlueSwapped) {
        for (size_t i = 0; i < result.rgb.size(); i += 3) std::swap(result.rgb[i], result.rgb[i + 2]);
    }
    return result;
}

FloatImage RunFilter(const imaging::WideImage& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                     Arithmetic arithmetic, Evaluation evaluation) {
    FloatImage result =
        Upscale(FromWideImage(input, evaluation.unorm), outputWidth, outputHeight, arithmetic, evaluation.luma);
    if (SharpenPassEnabled(sharpness)) {
        // Rounds the intermediate in place to the codes of the wide format and reads it back, as
        // the 8-bit path does through an image.
        for (float& v : result.rgb)
            v = UnormCodeToFloat(QuantiseUnorm(v, input.maxValue), input.maxValue, evaluation.unorm);
        result = Sharpen(result, sharpness, arithmetic, evaluation.sum);
    }
    return result;
}

} // namespace tarvex::filter::reference
