// Installation of the proxy's replacements into the Direct3D 9 method tables.
#pragma once

#include <d3d9.h>

namespace tarvex::d3d9 {

// Device methods: lifetime, reset, back buffer and render target (this file's neighbours add the
// present and coordinate methods). Ex slots only for an Ex device. False when a slot is missing.
bool InstallLifetimeHooks(IDirect3DDevice9* device, bool isEx);
bool InstallPresentHooks(IDirect3DDevice9* device, bool isEx);
bool InstallCoordinateHooks(IDirect3DDevice9* device);
void InstallSwapChainHooks(IDirect3DSwapChain9* swapChain);
void InstallSwapChainPresentHook(IDirect3DSwapChain9* swapChain);
// The game's counts: AddRef and Release of the device and of the render surface it is handed.
void InstallReferenceHooks(IDirect3DDevice9* device);
void InstallRenderSurfaceHooks(IDirect3DSurface9* renderSurface);
// Vertex buffers: their creation, and the locks whose writes a pre-transformed draw may need.
bool InstallVertexBufferHooks(IDirect3DDevice9* device);

} // namespace tarvex::d3d9
