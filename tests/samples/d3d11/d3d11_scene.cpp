#include "d3d11_scene.h"

#include "tests/samples/common/d3d_compiler.h"
#include "tests/samples/common/pixel_rows.h"
#include "tests/samples/common/sm5_shaders.h"
#include "tests/samples/common/test_picture.h"

namespace tarvex::samples {

namespace {

bool Check(HRESULT hr, const char* what, std::string& error) {
    if (SUCCEEDED(hr)) return true;
    error = std::string(what) + " failed: " + HresultText(hr);
    return false;
}

bool CreateBuffer(ID3D11Device* device, UINT bindFlags, const void* data, UINT size, ID3D11Buffer** buffer,
                  std::string& error) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = size;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    return Check(device->CreateBuffer(&desc, data ? &initial : nullptr, buffer), "CreateBuffer", error);
}

} // namespace

bool CreateD3D11Shaders(ID3D11Device* device, const std::vector<uint32_t>& heavyLevels, D3D11Shaders& shaders,
                        std::string& error) {
    ShaderCode fullScreenVs, picturePs, sceneVs, scenePs;
    if (!CompileHlsl(kFullScreenVs, "vs_5_0", fullScreenVs, error) ||
        !CompileHlsl(kPicturePs, "ps_5_0", picturePs, error) ||
        !CompileHlsl(kSceneVs, "vs_5_0", sceneVs, error) || !CompileHlsl(kScenePs, "ps_5_0", scenePs, error))
        return false;
    for (const uint32_t heavy : heavyLevels) {
        ShaderCode heavyPs;
        ComPtr<ID3D11PixelShader> shader;
        if (!CompileHlsl(HeavyPsSource(heavy).c_str(), "ps_5_0", heavyPs, error) ||
            !Check(device->CreatePixelShader(heavyPs.data(), heavyPs.size(), nullptr, &shader),
                   "CreatePixelShader", error))
            return false;
        shaders.heavyPs.emplace_back(heavy, shader);
    }
    D3D11_BLEND_DESC keep{};
    keep.RenderTarget[0].BlendEnable = TRUE;
    keep.RenderTarget[0].SrcBlend = keep.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_BLEND_FACTOR;
    keep.RenderTarget[0].DestBlend = keep.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ONE;
    keep.RenderTarget[0].BlendOp = keep.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    keep.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    if (!Check(device->CreateVertexShader(fullScreenVs.data(), fullScreenVs.size(), nullptr, &shaders.fullScreenVs),
               "CreateVertexShader", error) ||
        !Check(device->CreatePixelShader(picturePs.data(), picturePs.size(), nullptr, &shaders.picturePs),
               "CreatePixelShader", error) ||
        !Check(device->CreateBlendState(&keep, &shaders.keepTarget), "CreateBlendState", error) ||
        !Check(device->CreateVertexShader(sceneVs.data(), sceneVs.size(), nullptr, &shaders.sceneVs),
               "CreateVertexShader", error) ||
        !Check(device->CreatePixelShader(scenePs.data(), scenePs.size(), nullptr, &shaders.scenePs),
               "CreatePixelShader", error))
        return false;
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    if (!Check(device->CreateInputLayout(layout, 2, sceneVs.data(), sceneVs.size(), &shaders.sceneLayout),
               "CreateInputLayout", error))
        return false;
    const HeavyConstants constants{0, kHeavyLimit, {0, 0}};
    return CreateBuffer(device, D3D11_BIND_VERTEX_BUFFER, kSceneVertices, sizeof(kSceneVertices),
                        &shaders.sceneVertices, error) &&
           CreateBuffer(device, D3D11_BIND_CONSTANT_BUFFER, &constants, sizeof(constants), &shaders.heavyConstants,
                        error);
}

bool CreateD3D11Picture(ID3D11Device* device, BufferSize size, D3D11Picture& picture, std::string& error) {
    const imaging::Image image = MakeTestPicture(size.width, size.height);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = size.width;
    desc.Height = size.height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA initial{image.rgba.data(), size.width * 4, 0};
    picture = {};
    picture.size = size;
    return Check(device->CreateTexture2D(&desc, &initial, &picture.texture), "CreateTexture2D", error) &&
           Check(device->CreateShaderResourceView(picture.texture.Get(), nullptr, &picture.view),
                 "CreateShaderResourceView", error);
}

void DrawD3D11Frame(ID3D11DeviceContext* context, const D3D11Shaders& shaders, const D3D11Picture& picture,
                    ID3D11RenderTargetView* target, BufferSize size, uint32_t heavy) {
    const HeavyConstants constants{heavy, kHeavyLimit, {0, 0}};
    context->UpdateSubresource(shaders.heavyConstants.Get(), 0, nullptr, &constants, 0, 0);
    context->OMSetRenderTargets(1, &target, nullptr);
    const D3D11_VIEWPORT full{0, 0, static_cast<float>(size.width), static_cast<float>(size.height), 0, 1};
    context->RSSetViewports(1, &full);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(shaders.fullScreenVs.Get(), nullptr, 0);
    context->PSSetShader(shaders.picturePs.Get(), nullptr, 0);
    ID3D11ShaderResourceView* view = picture.view.Get();
    context->PSSetShaderResources(0, 1, &view);
    context->Draw(3, 0);

    const float keepTarget[4] = {0, 0, 0, 0};
    context->OMSetBlendState(shaders.keepTarget.Get(), keepTarget, ~0u);
    ID3D11Buffer* constantBuffer = shaders.heavyConstants.Get();
    context->PSSetConstantBuffers(0, 1, &constantBuffer);
    ID3D11PixelShader* heavyPs = shaders.heavyPs.front().second.Get();
    for (const auto& [rounds, shader] : shaders.heavyPs)
        if (rounds == heavy)
            heavyPs = shader.Get();
    context->PSSetShader(heavyPs, nullptr, 0);
    context->Draw(3, 0);
    context->OMSetBlendState(nullptr, nullptr, ~0u);

    const PixelRect rect = SceneViewport(size.width, size.height);
    const D3D11_VIEWPORT scene{static_cast<float>(rect.x), static_cast<float>(rect.y),
                               static_cast<float>(rect.width), static_cast<float>(rect.height), 0, 1};
    context->RSSetViewports(1, &scene);
    context->IASetInputLayout(shaders.sceneLayout.Get());
    ID3D11Buffer* vertices = shaders.sceneVertices.Get();
    const UINT stride = sizeof(kSceneVertices[0]), offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->VSSetShader(shaders.sceneVs.Get(), nullptr, 0);
    context->PSSetShader(shaders.scenePs.Get(), nullptr, 0);
    context->Draw(3, 0);
}

bool ReadBackD3D11Texture(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                          imaging::Image& image, std::string& error) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    ChannelOrder order;
    // The typeless forms have the same bytes; a buffer made to be viewed both ways has them.
    switch (desc.Format) {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_R8G8B8A8_TYPELESS: order = ChannelOrder::Rgba; break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS: order = ChannelOrder::Bgra; break;
    default:
        error = "read-back: unexpected buffer format " + std::to_string(desc.Format);
        return false;
    }
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    if (!Check(device->CreateTexture2D(&desc, nullptr, &staging), "CreateTexture2D (staging)", error)) return false;
    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (!Check(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped), "Map", error)) return false;
    image = ImageFromRows(mapped.pData, desc.Width, desc.Height, mapped.RowPitch, order);
    context->Unmap(staging.Get(), 0);
    return true;
}

} // namespace tarvex::samples
