// Shader Model 5.0 bytecode (DXBC containers) of the filter for the D3D11 and D3D12 back-ends
// (library tarvex_filter_sm5). Pixel shaders: Texture2D t0; constants at b0 (64 bytes:
// UpscaleConstants or SharpenConstants, a constant buffer in D3D11, 16 root constants in
// D3D12); the upscale pass gathers through sampler s0, the sharpen pass uses no sampler.
#pragma once

#include "filter/shader_blob.h"

namespace tarvex::filter {

extern const ShaderBlob kSm5FullscreenVertex; // vs_5_0: SV_VertexID in, SV_Position out
extern const ShaderBlob kSm5Upscale;          // ps_5_0: SV_Position in, SV_Target0 out
extern const ShaderBlob kSm5Sharpen;          // ps_5_0: SV_Position in, SV_Target0 out
// ps_5_0: a plain bilinear copy: t0 sampled through s0 at the pixel centre times cb0[0].xy
// (1 / target width, 1 / target height), alpha 1. What a back-end shows when a filter step fails.
extern const ShaderBlob kSm5BilinearCopy;

} // namespace tarvex::filter
