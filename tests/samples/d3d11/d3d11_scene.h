// What the Direct3D 11 sample draws: the test picture through a full-screen triangle, and the
// scene triangle in a viewport of its own; and reading a drawn frame back.
#pragma once

#include "tests/samples/common/hresult.h"
#include "tests/samples/common/sample_loop.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvex::samples {

using Microsoft::WRL::ComPtr;

// Shaders and buffers shared by every swap chain of the device.
struct D3D11Shaders {
    ComPtr<ID3D11VertexShader> fullScreenVs;
    ComPtr<ID3D11PixelShader> picturePs;
    // One heavy pass per round count the run draws with (the rounds are written out in the shader).
    std::vector<std::pair<uint32_t, ComPtr<ID3D11PixelShader>>> heavyPs;
    ComPtr<ID3D11BlendState> keepTarget; // source times a zero blend factor: the heavy pass keeps the picture
    ComPtr<ID3D11VertexShader> sceneVs;
    ComPtr<ID3D11PixelShader> scenePs;
    ComPtr<ID3D11InputLayout> sceneLayout;
    ComPtr<ID3D11Buffer> sceneVertices;
    ComPtr<ID3D11Buffer> heavyConstants;
};

// The test picture at one buffer size.
struct D3D11Picture {
    BufferSize size;
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11ShaderResourceView> view;
};

// A heavy pass for each of the round counts in `heavyLevels` (rounds of ALU work per pixel).
bool CreateD3D11Shaders(ID3D11Device* device, const std::vector<uint32_t>& heavyLevels, D3D11Shaders& shaders,
                        std::string& error);
bool CreateD3D11Picture(ID3D11Device* device, BufferSize size, D3D11Picture& picture, std::string& error);

// Draws picture, heavy pass (one of the compiled round counts) and scene into target (a buffer of the given
// size) from a cleared state.
void DrawD3D11Frame(ID3D11DeviceContext* context, const D3D11Shaders& shaders, const D3D11Picture& picture,
                    ID3D11RenderTargetView* target, BufferSize size, uint32_t heavy);

// Copies a 2D texture of 8-bit RGBA or BGRA pixels into an image through a staging texture.
bool ReadBackD3D11Texture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                          imaging::Image& image, std::string& error);

} // namespace tarvex::samples
