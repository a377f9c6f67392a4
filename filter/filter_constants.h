// Constant blocks of the upscale and sharpen passes, computed on the CPU by every back-end
// when it (re)creates its filter resources for a pair of sizes. No graphics headers here.
#pragma once

#include <cstdint>

namespace tarvex::filter {

// Four float4 vectors, 64 bytes: push constants (Vulkan), cb0 / root constants at b0 (D3D11, D3D12).
struct UpscaleConstants {
    float con0[4];
    float con1[4];
    float con2[4];
    float con3[4];
};

// Four vectors of 32-bit words, 64 bytes, zero except con0.x (a float) and con1.xy (signed
// integers: the largest valid texel column and row; read as floats they would be denormals).
struct SharpenConstants {
    float con0[4];
    int32_t con1[4];
    uint32_t con2[4];
    uint32_t con3[4];
};

// The two float4 registers c0 and c1 a Direct3D 9 pass reads (32 bytes, set from register 0).
struct D3D9FilterRegisters {
    float c0[4];
    float c1[4];
};

// The size of the constant buffer each pass reads.
constexpr uint32_t kConstantBlockBytes = 64;

static_assert(sizeof(UpscaleConstants) == kConstantBlockBytes && sizeof(SharpenConstants) == kConstantBlockBytes);
static_assert(sizeof(D3D9FilterRegisters) == 32);

// Sizes must be non-zero. renderWidth x renderHeight is the texture the game rendered into,
// outputWidth x outputHeight the presented image.
UpscaleConstants MakeUpscaleConstants(uint32_t renderWidth, uint32_t renderHeight, uint32_t outputWidth,
                                      uint32_t outputHeight);
SharpenConstants MakeSharpenConstants(float sharpness, uint32_t outputWidth, uint32_t outputHeight);

// Direct3D 9: c0 = con0 of the upscale block, c1 = (1/Rw, 1/Rh, 0, 0).
D3D9FilterRegisters MakeUpscaleRegisters(uint32_t renderWidth, uint32_t renderHeight, uint32_t outputWidth,
                                         uint32_t outputHeight);
// Direct3D 9: c0 = (2^-max(sharpness, 0), 0, 0, 0), c1 = (1/Ow, 1/Oh, 0, 0).
D3D9FilterRegisters MakeSharpenRegisters(float sharpness, uint32_t outputWidth, uint32_t outputHeight);

// The linear sharpening factor in (0, 1] from a sharpness in stops (0 strongest).
float SharpenAmount(float sharpness);

// The sharpen pass (and its intermediate image) exists only for a sharpness of zero or more.
inline bool SharpenPassEnabled(float sharpness) { return sharpness >= 0.0f; }

} // namespace tarvex::filter
