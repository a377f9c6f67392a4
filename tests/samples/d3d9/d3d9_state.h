// The Direct3D 9 device state a game sets, read back and compared field by field:
// --check-state sets a distinctive one before present and demands it back unchanged after.
#pragma once

#include "d3d9_scene.h"

#include <string>

namespace tarvex::samples {

constexpr DWORD kD3D9RenderTargets = 2;
constexpr DWORD kD3D9Samplers = 16;
constexpr DWORD kD3D9SamplerStates = 13; // D3DSAMP_ADDRESSU (1) .. D3DSAMP_DMAPOFFSET (13)
constexpr DWORD kD3D9TextureStages = 8;
constexpr DWORD kD3D9TextureStageStates = 32; // D3DTSS_COLOROP (1) .. D3DTSS_CONSTANT (32)
constexpr DWORD kD3D9Streams = 4;
constexpr UINT kD3D9VertexConstants = 256;
constexpr UINT kD3D9PixelConstants = 224;
constexpr UINT kD3D9IntConstants = 16;
constexpr UINT kD3D9BoolConstants = 16;
extern const D3DRENDERSTATETYPE kD3D9RenderStates[];
extern const size_t kD3D9RenderStateCount;

struct D3D9Stream {
    ComPtr<IDirect3DVertexBuffer9> buffer;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

struct D3D9State {
    ComPtr<IDirect3DSurface9> renderTargets[kD3D9RenderTargets];
    ComPtr<IDirect3DSurface9> depthStencil;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    ComPtr<IDirect3DBaseTexture9> textures[kD3D9Samplers];
    DWORD samplerStates[kD3D9Samplers][kD3D9SamplerStates] = {};
    DWORD textureStageStates[kD3D9TextureStages][kD3D9TextureStageStates] = {};
    DWORD renderStates[128] = {}; // in the order of kD3D9RenderStates
    ComPtr<IDirect3DVertexShader9> vertexShader;
    ComPtr<IDirect3DPixelShader9> pixelShader;
    float vertexConstants[kD3D9VertexConstants][4] = {};
    float pixelConstants[kD3D9PixelConstants][4] = {};
    int vertexInts[kD3D9IntConstants][4] = {};
    int pixelInts[kD3D9IntConstants][4] = {};
    BOOL vertexBools[kD3D9BoolConstants] = {};
    BOOL pixelBools[kD3D9BoolConstants] = {};
    ComPtr<IDirect3DVertexDeclaration9> declaration;
    D3D9Stream streams[kD3D9Streams];
    ComPtr<IDirect3DIndexBuffer9> indices;
};

D3D9State CaptureD3D9State(IDirect3DDevice9* device);
void ApplyD3D9State(IDirect3DDevice9* device, const D3D9State& state);
// What differs, as a readable list; empty when nothing does.
std::string CompareD3D9States(const D3D9State& expected, const D3D9State& actual);

// A state with something in every kind of slot, on the given back buffer, with surfaces of its
// size (default pool: they go before every Reset).
bool MakeDistinctiveD3D9State(IDirect3DDevice9* device, const D3D9Scene& scene, IDirect3DSurface9* backBuffer,
                              BufferSize size, D3D9State& state, std::string& error);

} // namespace tarvex::samples
