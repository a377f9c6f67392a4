// Shader Model 3.0 token streams of the filter for the Direct3D 9 back-end (library
// tarvex_filter_sm3). The vertex shader copies POSITION (float4, stream 0, offset 0). Pixel
// shaders: sampler s0 (point filtering, clamp addressing, set by filter/d3d9); float
// constants c0, c1 from D3D9FilterRegisters; registers from c2 on are the shaders' own.
#pragma once

#include "filter/shader_blob.h"

namespace tarvex::filter {

extern const ShaderBlob kSm3FullscreenVertex; // vs_3_0
extern const ShaderBlob kSm3Upscale;          // ps_3_0
extern const ShaderBlob kSm3Sharpen;          // ps_3_0

} // namespace tarvex::filter
