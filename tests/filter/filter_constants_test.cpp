/*
 * Pins the numbers that the upscale and sharpen passes receive, by building constant blocks from
 * literal sizes and sharpness values and comparing them with results written out here. Some tests
 * compare floats by value; others copy a block into 32-bit words and compare the bits, because a
 * float comparison cannot tell 0.0 from -0.0. The Direct3D 9 register arrays are checked
 * separately, since they carry the sizes in another form. Apart from one read-only table of
 * expected words the tests share no state, so they can run in any order.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "filter/filter_constants.h"

namespace tarvex::filter {
namespace {

TEST(FilterConstants, UpscaleBlockForRenderScale75At1080p) {
    const UpscaleConstants k = MakeUpscaleConstants(1440, 810, 1920, 1080);
    // con0 holds the scale and the offset: 1440 / 1920 = 0.75, and 0.75 * 0.5 - 0.5 = -0.125. The
    // other three vectors are signed multiples of one render texel, 1/1440 by 1/810, and do not
    // involve the output size.
    const float expected[4][4] = {
        {0.75f, 0.75f, -0.125f, -0.125f},
        {1.0f / 1440, 1.0f / 810, 1.0f / 1440, -1.0f / 810},
        {-1.0f / 1440, 2.0f / 810, 1.0f / 1440, 2.0f / 810},
        {0.0f, 4.0f / 810, 0.0f, 0.0f},
    };
    const float* got[4] = {k.con0, k.con1, k.con2, k.con3};
    for (int v = 0; v < 4; ++v) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(got[v][c], expected[v][c]) << "con" << v << "[" << c << "]";
    }
}

// At a ratio of 1 the offset is 0.5 - 0.5 = 0, so output pixel x samples exactly at texel x with
// no fraction. The comparison is exact because any residue would blur an image that needs no
// scaling.
TEST(FilterConstants, EqualSizesMapPixelsOntoTexels) {
    for (uint32_t size : {1u, 7u, 1920u}) {
        const UpscaleConstants k = MakeUpscaleConstants(size, size + 3, size, size + 3);
        EXPECT_EQ(k.con0[0], 1.0f);
        EXPECT_EQ(k.con0[1], 1.0f);
        EXPECT_EQ(k.con0[2], 0.0f);
        EXPECT_EQ(k.con0[3], 0.0f);
    }
}

TEST(FilterConstants, UpscaleOffsetIsComputedInTheWrittenOrder) {
    // (Rw * 0.5) / Ow - 0.5 in single precision, for sizes whose ratio is not exact.
    const UpscaleConstants k = MakeUpscaleConstants(333, 517, 1001, 1003);
    // Halving a size is exact in binary, so the division is the first step that rounds.
    EXPECT_EQ(k.con0[0], 333.0f / 1001.0f);
    EXPECT_EQ(k.con0[2], (333.0f * 0.5f) / 1001.0f - 0.5f);
    EXPECT_EQ(k.con0[3], (517.0f * 0.5f) / 1003.0f - 0.5f);
}

// Every back-end of both bitnesses must hand its pass the same bits. The words below are the
// single-precision results of the written expressions, each operation rounded to nearest even,
// worked out apart from this code; extended-precision (x87) arithmetic gives another con0.z or
// con0.w for many of these pairs (326 -> 640: 0xbe7b3333).
struct ConstantBits {
    uint32_t renderWidth, renderHeight, outputWidth, outputHeight;
    // Word i is component i % 4 of con(i / 4), in memory order.
    uint32_t words[16]; // con0 to con3
};

// Rows with the same ratio repeat the con0 words, as 1440x810 -> 1920x1080 and 2880x1620 ->
// 3840x2160 do, while con1 to con3 follow the render size alone.
const ConstantBits kConstantBits[] = {
    {326, 184, 640, 360,
     {0x3f026666, 0x3f02d82e, 0xbe7b3334, 0xbe7a4fa4, 0x3b4907da, 0x3bb21643, 0x3b4907da, 0xbbb21643,
      0xbb4907da, 0x3c321643, 0x3b4907da, 0x3c321643, 0x00000000, 0x3cb21643, 0x00000000, 0x00000000}},
    {1440, 810, 1920, 1080,
     {0x3f400000, 0x3f400000, 0xbe000000, 0xbe000000, 0x3a360b61, 0x3aa1d13a, 0x3a360b61, 0xbaa1d13a,
      0xba360b61, 0x3b21d13a, 0x3a360b61, 0x3b21d13a, 0x00000000, 0x3ba1d13a, 0x00000000, 0x00000000}},
    {1286, 724, 1920, 1080,
     {0x3f2b7777, 0x3f2b9d65, 0xbe291112, 0xbe28c536, 0x3a4bd830, 0x3ab509e7, 0x3a4bd830, 0xbab509e7,
      0xba4bd830, 0x3b3509e7, 0x3a4bd830, 0x3b3509e7, 0x00000000, 0x3bb509e7, 0x00000000, 0x00000000}},
    {960, 540, 1280, 720,
     {0x3f400000, 0x3f400000, 0xbe000000, 0xbe000000, 0x3a888889, 0x3af2b9d6, 0x3a888889, 0xbaf2b9d6,
      0xba888889, 0x3b72b9d6, 0x3a888889, 0x3b72b9d6, 0x00000000, 0x3bf2b9d6, 0x00000000, 0x00000000}},
    {333, 517, 1001, 1003,
     {0x3eaa535f, 0x3f03f4c5, 0xbeaad650, 0xbe781676, 0x3b44ce08, 0x3afd8631, 0x3b44ce08, 0xbafd8631,
      0xbb44ce08, 0x3b7d8631, 0x3b44ce08, 0x3b7d8631, 0x00000000, 0x3bfd8631, 0x00000000, 0x00000000}},
    {1344, 756, 1920, 1080,
     {0x3f333333, 0x3f333333, 0xbe19999a, 0xbe19999a, 0x3a430c31, 0x3aad602b, 0x3a430c31, 0xbaad602b,
      0xba430c31, 0x3b2d602b, 0x3a430c31, 0x3b2d602b, 0x00000000, 0x3bad602b, 0x00000000, 0x00000000}},
    {1716, 964, 2560, 1440,
     {0x3f2b999a, 0x3f2b60b6, 0xbe28cccc, 0xbe293e94, 0x3a18c3bb, 0x3a87f781, 0x3a18c3bb, 0xba87f781,
      0xba18c3bb, 0x3b07f781, 0x3a18c3bb, 0x3b07f781, 0x00000000, 0x3b87f781, 0x00000000, 0x00000000}},
    {600, 338, 800, 450,
     {0x3f400000, 0x3f4048d1, 0xbe000000, 0xbdfedcbc, 0x3ada740e, 0x3b41e4bc, 0x3ada740e, 0xbb41e4bc,
      0xbada740e, 0x3bc1e4bc, 0x3ada740e, 0x3bc1e4bc, 0x00000000, 0x3c41e4bc, 0x00000000, 0x00000000}},
    {1200, 676, 1600, 900,
     {0x3f400000, 0x3f4048d1, 0xbe000000, 0xbdfedcbc, 0x3a5a740e, 0x3ac1e4bc, 0x3a5a740e, 0xbac1e4bc,
      0xba5a740e, 0x3b41e4bc, 0x3a5a740e, 0x3b41e4bc, 0x00000000, 0x3bc1e4bc, 0x00000000, 0x00000000}},
    {440, 248, 800, 450,
     {0x3f0ccccd, 0x3f0d159e, 0xbe666666, 0xbe65d4c4, 0x3b14f209, 0x3b842108, 0x3b14f209, 0xbb842108,
      0xbb14f209, 0x3c042108, 0x3b14f209, 0x3c042108, 0x00000000, 0x3c842108, 0x00000000, 0x00000000}},
    {2880, 1620, 3840, 2160,
     {0x3f400000, 0x3f400000, 0xbe000000, 0xbe000000, 0x39b60b61, 0x3a21d13a, 0x39b60b61, 0xba21d13a,
      0xb9b60b61, 0x3aa1d13a, 0x39b60b61, 0x3aa1d13a, 0x00000000, 0x3b21d13a, 0x00000000, 0x00000000}},
    {1001, 563, 1366, 768,
     {0x3f3b988d, 0x3f3baaab, 0xbe08cee6, 0xbe08aaaa, 0x3a82f0e9, 0x3ae8cf59, 0x3a82f0e9, 0xbae8cf59,
      0xba82f0e9, 0x3b68cf59, 0x3a82f0e9, 0x3b68cf59, 0x00000000, 0x3be8cf59, 0x00000000, 0x00000000}},
};

TEST(FilterConstants, UpscaleBlockBitsAreTheSameOnEveryBuild) {
    for (const ConstantBits& c : kConstantBits) {
        // The loop goes on after a mismatch, so the trace has to name the pair of sizes that
        // failed.
        SCOPED_TRACE(testing::Message() << c.renderWidth << "x" << c.renderHeight << " -> " << c.outputWidth
                                        << "x" << c.outputHeight);
        const UpscaleConstants k =
            MakeUpscaleConstants(c.renderWidth, c.renderHeight, c.outputWidth, c.outputHeight);
        uint32_t words[16];
        // Copying the bytes reads the bits without breaking aliasing rules. It relies on con0 to
        // con3 lying back to back from the start of the block, 64 bytes in all.
        std::memcpy(words, &k, sizeof(words));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(words[i], c.words[i]) << "con" << i / 4 << "[" << i % 4 << "]: 0x" << std::hex
                                            << words[i];
    }
}

TEST(FilterConstants, SharpenBlockHoldsAFloatAndTwoIntegers) {
    const SharpenConstants k = MakeSharpenConstants(0.25f, 1920, 1080);
    // The decimal literal gets a tolerance of a few ulps; the next check demands the very float
    // that exp2 returns.
    EXPECT_FLOAT_EQ(k.con0[0], 0.8408964f);
    EXPECT_EQ(k.con0[0], std::exp2(-0.25f));
    // con1 holds the last valid pixel index, not the size: 1920 - 1 = 1919.
    EXPECT_EQ(k.con1[0], 1919);
    EXPECT_EQ(k.con1[1], 1079);
    // Every other word is zero: the block is uploaded as sixteen 32-bit words.
    uint32_t words[16];
    std::memcpy(words, &k, sizeof(words));
    for (int i = 0; i < 16; ++i) {
        // Words 0, 4 and 5 are con0[0], con1[0] and con1[1], the only ones in use.
        if (i != 0 && i != 4 && i != 5) {
            EXPECT_EQ(words[i], 0u) << "word " << i;
        }
    }
    // Read as raw words, these prove that the indices are stored as integers; 1919.0f would have a
    // different bit pattern.
    EXPECT_EQ(words[4], 1919u);
    EXPECT_EQ(words[5], 1079u);
}

// The amount is 2 to the power of -sharpness, with negative sharpness taken as 0. Without the
// clamp -3 would give 8 instead of 1.
TEST(FilterConstants, SharpnessIsClampedAtZeroBeforeTheExponential) {
    struct Case {
        float sharpness;
        float amount;
    } cases[] = {{0.0f, 1.0f}, {-0.5f, 1.0f}, {-3.0f, 1.0f}, {1.0f, 0.5f}, {2.0f, 0.25f}, {0.25f, std::exp2(-0.25f)}};
    for (const Case& c : cases) {
        EXPECT_EQ(MakeSharpenConstants(c.sharpness, 8, 8).con0[0], c.amount) << c.sharpness;
        EXPECT_EQ(MakeSharpenRegisters(c.sharpness, 8, 8).c0[0], c.amount) << c.sharpness;
        // The sharpen pass multiplies a lobe of at least -0.1875 by this amount and divides by 4 *
        // lobe + 1. An amount of 1 keeps that divisor at 0.25 or more, while 4/3 would bring it to
        // zero.
        EXPECT_LE(SharpenAmount(c.sharpness), 1.0f);
    }
}

// Zero is the strongest setting and keeps the pass on; only values below zero turn it off. The
// test is therefore on the raw sharpness, since the clamped amount is 1 for both 0 and -1.
TEST(FilterConstants, NegativeSharpnessSkipsTheSharpenPass) {
    EXPECT_TRUE(SharpenPassEnabled(0.0f));
    EXPECT_TRUE(SharpenPassEnabled(0.25f));
    EXPECT_FALSE(SharpenPassEnabled(-0.01f));
    EXPECT_FALSE(SharpenPassEnabled(-1.0f));
}

TEST(FilterConstants, Direct3D9RegisterArrays) {
    const D3D9FilterRegisters up = MakeUpscaleRegisters(1440, 810, 1920, 1080);
    const float upC0[4] = {0.75f, 0.75f, -0.125f, -0.125f};
    // c1 carries the size of one texel of the image being read: the render size for the upscale
    // pass, and below for the sharpen pass the output size, where the other block stores last
    // pixel indices.
    const float upC1[4] = {1.0f / 1440, 1.0f / 810, 0.0f, 0.0f};
    const D3D9FilterRegisters sharp = MakeSharpenRegisters(0.25f, 1920, 1080);
    const float sharpC0[4] = {std::exp2(-0.25f), 0.0f, 0.0f, 0.0f};
    const float sharpC1[4] = {1.0f / 1920, 1.0f / 1080, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(up.c0[i], upC0[i]) << i;
        EXPECT_EQ(up.c1[i], upC1[i]) << i;
        EXPECT_EQ(sharp.c0[i], sharpC0[i]) << i;
        EXPECT_EQ(sharp.c1[i], sharpC1[i]) << i;
    }
}

} // namespace
} // namespace tarvex::filter
