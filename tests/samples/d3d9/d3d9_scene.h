// What the Direct3D 9 sample draws: the test picture through a full-screen triangle whose pixel
// shader also runs the pixel-heavy loop, and the scene triangle in a viewport of its own; and
// reading a drawn back buffer.
#pragma once

#include "tests/samples/common/hresult.h"
#include "tests/samples/common/sample_loop.h"

#include <d3d9.h>
#include <wrl/client.h>

namespace tarvex::samples {

using Microsoft::WRL::ComPtr;

// Objects that live as long as the device (managed pool and shaders survive Reset).
struct D3D9Scene {
    ComPtr<IDirect3DVertexShader9> fullScreenVs;
    ComPtr<IDirect3DPixelShader9> picturePs;
    ComPtr<IDirect3DVertexShader9> sceneVs;
    ComPtr<IDirect3DPixelShader9> scenePs;
    ComPtr<IDirect3DVertexDeclaration9> fullScreenDeclaration;
    ComPtr<IDirect3DVertexDeclaration9> sceneDeclaration;
    ComPtr<IDirect3DVertexBuffer9> fullScreenVertices;
    ComPtr<IDirect3DVertexBuffer9> sceneVertices;
    ComPtr<IDirect3DTexture9> picture;                     // at the back buffer's size
    ComPtr<IDirect3DVertexBuffer9> pretransformedVertices; // at the requested size
};

bool CreateD3D9Scene(IDirect3DDevice9* device, D3D9Scene& scene, std::string& error);
bool CreateD3D9Picture(IDirect3DDevice9* device, BufferSize size, D3D9Scene& scene, std::string& error);

// Draws picture (with `heavy` loop rounds per pixel), scene and overlays into the current render
// target, setting every state it relies on. Like many older games it sets its viewports in the
// size it asked for in its present parameters (`requested`); only the picture's half-pixel offset
// follows the size of the surface it was given, whose texels it copies one to one.
void DrawD3D9Frame(IDirect3DDevice9* device, const D3D9Scene& scene, BufferSize surface, BufferSize requested,
                   uint32_t heavy);

// The old games' ways of addressing pixels, drawn inside the scene viewport of the requested
// size: clears with rectangles, a scissor rectangle, and pre-transformed (XYZRHW) vertices from
// user memory and from a vertex buffer.
bool CreateD3D9Overlays(IDirect3DDevice9* device, BufferSize requested, D3D9Scene& scene, std::string& error);
void DrawD3D9Overlays(IDirect3DDevice9* device, const D3D9Scene& scene, BufferSize requested);

// Copies a render-target surface of 8-bit BGRA pixels into an image.
bool ReadBackD3D9Surface(IDirect3DDevice9* device, IDirect3DSurface9* surface, imaging::Image& image,
                         std::string& error);

bool CheckD3D9(HRESULT hr, const char* what, std::string& error);

// The pool of the sample's textures and buffers: managed, or default on a Direct3D 9Ex device,
// which has no managed pool (and keeps default-pool resources across a reset).
D3DPOOL ResourcePool(IDirect3DDevice9* device);

} // namespace tarvex::samples
