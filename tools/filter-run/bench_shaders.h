// The plain bilinear copy that the benchmark times beside the filter (library
// tarvex_filter_run; the Shader Model 5 form is the filter's own, filter/sm5_shaders.h): samples t0 / the combined sampler with linear filtering at the pixel
// centre scaled by con0.xy = (1/Ow, 1/Oh) (cb0[0] / push constants / c1.xy for Shader Model 3,
// whose sampler state the runner sets to linear).
#pragma once

#include "filter/shader_blob.h"
#include "filter/sm5_shaders.h"

namespace tarvex::filter {

extern const ShaderBlob kSm3BilinearCopy;   // ps_3_0
extern const ShaderBlob kSpirvBilinearCopy; // fragment module

} // namespace tarvex::filter

namespace tarvex::filterrun {
using filter::kSm3BilinearCopy;
using filter::kSm5BilinearCopy;
using filter::kSpirvBilinearCopy;
} // namespace tarvex::filterrun
