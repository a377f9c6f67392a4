// The filter's Direct3D 11 form on one device: its fixed objects (the Shader Model 5 shaders of the
// two passes and of the plain bilinear copy, and the sampler), the constant buffers and images of
// one pair of sizes, the fixed states the passes draw with, and the drawing of the two passes and
// of the plain copy for given source and target views. The dxgi proxy's D3D11 back-end draws every
// present with it and tools/filter-run's D3D11 runner draws the conformance tests' and
// benchmark's frames with it, so the tests prove what the proxy ships. It knows no swap chain,
// hook or status block: failures come back as results for the caller to report. It saves none of
// the context's state: a caller that must give it back captures it first.
#pragma once

#include "filter/filter_constants.h"

#include <d3d11.h>

namespace tarvex::filter {

// Made together and released together; the caller owns them for the device's life.
struct D3D11FilterObjects {
    ID3D11VertexShader* vertexShader = nullptr; // the full-screen triangle from SV_VertexID
    ID3D11PixelShader* upscaleShader = nullptr; // gathers through the sampler
    ID3D11PixelShader* sharpenShader = nullptr; // texel loads
    ID3D11PixelShader* copyShader = nullptr;    // the plain bilinear copy, sampled through the sampler
    ID3D11SamplerState* sampler = nullptr;      // linear, clamp in u, v and w, every level
};

// The first object that could not be made.
enum class D3D11FilterPart { None, Shaders, Sampler };

struct D3D11FilterResult {
    HRESULT result = S_OK;
    D3D11FilterPart failed = D3D11FilterPart::None;
    bool Succeeded() const { return failed == D3D11FilterPart::None; }
};

inline bool HasD3D11FilterObjects(const D3D11FilterObjects& objects) {
    return objects.vertexShader && objects.upscaleShader && objects.sharpenShader && objects.copyShader &&
           objects.sampler;
}

// Releases whatever `objects` holds, then makes the vertex shader, the upscale, sharpen and copy
// pixel shaders (in that order, no class linkage) and the sampler; on failure none is kept.
D3D11FilterResult CreateD3D11FilterObjects(ID3D11Device* device, D3D11FilterObjects& objects);
void ReleaseD3D11FilterObjects(D3D11FilterObjects& objects);

// The description of a 2D image the passes read or write: one level, one layer, one sample, default
// usage, no CPU access, no misc flags.
D3D11_TEXTURE2D_DESC D3D11PassImageDesc(DXGI_FORMAT format, uint32_t width, uint32_t height, UINT bindFlags);

// An output-size image that one pass writes and the next reads (the intermediate): the texture of
// D3D11PassImageDesc with shader-resource and render-target binding, then a render-target view and
// a shader-resource view of it in its own format. All three or, on failure, none.
HRESULT CreateD3D11PassImage(ID3D11Device* device, DXGI_FORMAT format, uint32_t width, uint32_t height,
                             ID3D11Texture2D** texture, ID3D11RenderTargetView** target,
                             ID3D11ShaderResourceView** view);

// The two passes' 64-byte immutable constant buffers for a render size and an output size, the
// upscale pass's made first; both or, on failure, neither.
HRESULT CreateD3D11FilterConstants(ID3D11Device* device, uint32_t renderWidth, uint32_t renderHeight,
                                   uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                                   ID3D11Buffer** upscale, ID3D11Buffer** sharpen);

// The plain copy's constants (1 / width, 1 / height of its target) in a 64-byte buffer that is
// rewritten when the copy draws into a target of another size.
struct D3D11CopyConstants {
    ID3D11Buffer* buffer = nullptr;
    uint32_t width = 0, height = 0; // the target size the buffer holds
};
HRESULT CreateD3D11CopyConstants(ID3D11Device* device, uint32_t width, uint32_t height,
                                 D3D11CopyConstants& constants);
void ReleaseD3D11CopyConstants(D3D11CopyConstants& constants);

// The views of one present. Without an intermediate the sharpen pass is skipped and the upscale
// pass writes the target.
struct D3D11FilterFrame {
    ID3D11ShaderResourceView* source = nullptr;           // the render-size image
    ID3D11RenderTargetView* intermediateTarget = nullptr; // output size, or null
    ID3D11ShaderResourceView* intermediate = nullptr;     // the same image, read by the sharpen pass
    ID3D11RenderTargetView* target = nullptr;             // output size
    uint32_t width = 0, height = 0;                       // the output size
    ID3D11Buffer* upscaleConstants = nullptr;
    ID3D11Buffer* sharpenConstants = nullptr;
};

// The fixed states of every pass for a width x height target: the viewport over all of it (depth 0
// to 1), a triangle list with no input layout, the vertex shader and no hull, domain or geometry
// shader, the default rasteriser, blend (sample mask all ones) and depth-stencil states, the
// sampler at pixel sampler slot 0.
void SetD3D11PassStates(ID3D11DeviceContext* context, const D3D11FilterObjects& objects, uint32_t width,
                        uint32_t height);

// Sets the fixed states, draws the upscale pass and, with an intermediate, the sharpen pass, each
// one triangle with its source at pixel resource slot 0 and its constants at slot 0, then unsets
// pixel resource slot 0. Render target 0 is left on the target, with no depth-stencil view.
void DrawD3D11Passes(ID3D11DeviceContext* context, const D3D11FilterObjects& objects,
                     const D3D11FilterFrame& frame);

// Sets the fixed states and draws the plain bilinear copy of `source` over all of a width x height
// `target` (rewriting `constants` first when they are for another size), then unsets pixel
// resource slot 0. Render target 0 is left on the target.
void DrawD3D11PlainCopy(ID3D11DeviceContext* context, const D3D11FilterObjects& objects,
                        ID3D11ShaderResourceView* source, ID3D11RenderTargetView* target, uint32_t width,
                        uint32_t height, D3D11CopyConstants& constants);

} // namespace tarvex::filter
