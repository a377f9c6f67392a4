// The filter's Direct3D 9 form on one device: its fixed objects (the Shader Model 3 shaders and
// the vertex declaration), the fixed render and sampler states the passes draw with, and the two
// passes for given source and target images. The d3d9 proxy draws every filtered present with it
// and tools/filter-run's D3D9 runner draws the conformance tests' and benchmark's frames with it,
// so the tests prove what the proxy ships. It knows no swap chain, hook or status block: failures
// come back as results for the caller to report.
#pragma once

#include "filter/filter_constants.h"

#include <d3d9.h>

namespace tarvex::filter {

// Made together and released together; the caller owns them for the device's life.
struct D3D9FilterObjects {
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* upscaleShader = nullptr;
    IDirect3DPixelShader9* sharpenShader = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// The images of one present. With no intermediate the sharpen pass is skipped and the upscale
// pass writes the target.
struct D3D9FilterFrame {
    IDirect3DTexture9* source = nullptr;              // render size, one level
    IDirect3DTexture9* intermediate = nullptr;        // output size, render-target usage, or null
    IDirect3DSurface9* intermediateSurface = nullptr; // its level 0
    IDirect3DSurface9* target = nullptr;              // output size
    D3D9FilterRegisters upscale{};
    D3D9FilterRegisters sharpen{};
};

inline bool HasD3D9FilterObjects(const D3D9FilterObjects& objects) {
    return objects.vertexShader && objects.upscaleShader && objects.sharpenShader && objects.declaration;
}

// Releases whatever `objects` holds, then makes all four; on failure none is kept and the
// failing call's result is returned.
HRESULT CreateD3D9FilterObjects(IDirect3DDevice9* device, D3D9FilterObjects& objects);
void ReleaseD3D9FilterObjects(D3D9FilterObjects& objects);

// The fixed states of every pass: vertex declaration and shader, render states, sampler 0.
void SetD3D9PassStates(IDirect3DDevice9* device, const D3D9FilterObjects& objects);

// Sets each state that DrawD3D9Passes changes and a state block holds, and no other: recorded
// between BeginStateBlock and EndStateBlock it makes a block that saves and restores exactly those.
// Render targets and the depth-stencil surface, which no state block holds, are not among them.
void TouchD3D9PassStates(IDirect3DDevice9* device, const D3D9FilterObjects& objects);

// Inside a scene: unsets the depth-stencil surface, sets the fixed states, draws the upscale pass
// and, with an intermediate, the sharpen pass, then unsets texture 0. Render target 0 is left on
// the target. Stops at the first failure and returns its result.
HRESULT DrawD3D9Passes(IDirect3DDevice9* device, const D3D9FilterObjects& objects,
                       const D3D9FilterFrame& frame);

// One full-screen triangle into `target` with `shader` reading `source` at sampler 0 and the two
// registers c0, c1; the fixed states must be set. Setting the target also sets the viewport and
// scissor to all of it.
HRESULT DrawD3D9FullscreenPass(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* source,
                               IDirect3DPixelShader9* shader, const D3D9FilterRegisters& registers);

} // namespace tarvex::filter
