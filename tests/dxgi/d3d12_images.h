// Pictures into and out of a D3D12 game's textures and its real back buffers.
#pragma once

#include "d3d12_fixture.h"
#include "tools/imaging/image_io.h"

namespace tarvex::dxgi::test {

// Writes a picture (RGBA, the texture's size) into a texture in the COMMON state, as a game's frame.
void UploadD3D12Texture(D3D12Game& game, ID3D12Resource* texture, const imaging::Image& picture);

// The real back buffer the chain presents next, read past the proxy (four bytes a pixel); an
// empty image when it cannot be read.
imaging::Image RealD3D12BackBuffer(D3D12Game& game, IDXGISwapChain3* chain);

} // namespace tarvex::dxgi::test
