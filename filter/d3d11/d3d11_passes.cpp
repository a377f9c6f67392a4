// The filter's Direct3D 11 objects and the drawing of its passes and of the plain copy.
#include "filter/d3d11/d3d11_passes.h"

#include "filter/sm5_shaders.h"

#include <cfloat>

namespace tarvex::filter {
namespace {

template <typename T> void Drop(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// A failed creation's out pointer is not the caller's to release: cleared, so that clean-up skips it.
template <typename T> HRESULT Made(HRESULT hr, T*& object) {
    if (FAILED(hr))
        object = nullptr;
    return hr;
}

// The upscale pass gathers and the copy samples through it; texels beyond the border read the
// border texel. The sharpen pass loads texels and clamps its own coordinates.
D3D11_SAMPLER_DESC LinearClampDesc() {
    D3D11_SAMPLER_DESC desc{};
    desc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    desc.AddressU = desc.AddressV = desc.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.ComparisonFunc = D3D11_COMPARISON_NEVER;
    desc.MaxLOD = FLT_MAX;
    return desc;
}

HRESULT MakeConstantBuffer(ID3D11Device* device, const void* data, D3D11_USAGE usage, ID3D11Buffer** buffer) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = kConstantBlockBytes;
    desc.Usage = usage;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    const D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    return Made(device->CreateBuffer(&desc, &initial, buffer), *buffer);
}

// The copy's block: con0.xy = (1 / width, 1 / height), the rest zero.
struct CopyBlock {
    float con0[4];
    float unused[12];
};
static_assert(sizeof(CopyBlock) == kConstantBlockBytes);

CopyBlock MakeCopyBlock(uint32_t width, uint32_t height) {
    return {{1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height), 0.0f, 0.0f}, {}};
}

HRESULT MakePixelShader(ID3D11Device* device, const ShaderBlob& blob, ID3D11PixelShader*& shader) {
    return Made(device->CreatePixelShader(blob.data, blob.size, nullptr, &shader), shader);
}

void DrawPass(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, ID3D11ShaderResourceView* source,
              ID3D11PixelShader* shader, ID3D11Buffer* constants) {
    context->OMSetRenderTargets(1, &target, nullptr);
    context->PSSetShaderResources(0, 1, &source);
    context->PSSetShader(shader, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &constants);
    context->Draw(3, 0);
}

void UnsetSource(ID3D11DeviceContext* context) {
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
}

} // namespace

D3D11FilterResult CreateD3D11FilterObjects(ID3D11Device* device, D3D11FilterObjects& objects) {
    ReleaseD3D11FilterObjects(objects);
    D3D11FilterObjects& o = objects;
    HRESULT hr;
    if (FAILED(hr = Made(device->CreateVertexShader(kSm5FullscreenVertex.data, kSm5FullscreenVertex.size,
                                                    nullptr, &o.vertexShader),
                         o.vertexShader)) ||
        FAILED(hr = MakePixelShader(device, kSm5Upscale, o.upscaleShader)) ||
        FAILED(hr = MakePixelShader(device, kSm5Sharpen, o.sharpenShader)) ||
        FAILED(hr = MakePixelShader(device, kSm5BilinearCopy, o.copyShader))) {
        ReleaseD3D11FilterObjects(objects);
        return {hr, D3D11FilterPart::Shaders};
    }
    const D3D11_SAMPLER_DESC sampler = LinearClampDesc();
    if (FAILED(hr = Made(device->CreateSamplerState(&sampler, &o.sampler), o.sampler))) {
        ReleaseD3D11FilterObjects(objects);
        return {hr, D3D11FilterPart::Sampler};
    }
    return {};
}

void ReleaseD3D11FilterObjects(D3D11FilterObjects& objects) {
    Drop(objects.vertexShader);
    Drop(objects.upscaleShader);
    Drop(objects.sharpenShader);
    Drop(objects.copyShader);
    Drop(objects.sampler);
}

D3D11_TEXTURE2D_DESC D3D11PassImageDesc(DXGI_FORMAT format, uint32_t width, uint32_t height, UINT bindFlags) {
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = bindFlags;
    return desc;
}

HRESULT CreateD3D11PassImage(ID3D11Device* device, DXGI_FORMAT format, uint32_t width, uint32_t height,
                             ID3D11Texture2D** texture, ID3D11RenderTargetView** target,
                             ID3D11ShaderResourceView** view) {
    *texture = nullptr;
    *target = nullptr;
    *view = nullptr;
    const D3D11_TEXTURE2D_DESC desc =
        D3D11PassImageDesc(format, width, height, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* image = nullptr;
    ID3D11RenderTargetView* imageTarget = nullptr;
    ID3D11ShaderResourceView* imageView = nullptr;
    HRESULT hr;
    if (FAILED(hr = Made(device->CreateTexture2D(&desc, nullptr, &image), image)))
        return hr;
    if (FAILED(hr = Made(device->CreateRenderTargetView(image, nullptr, &imageTarget), imageTarget)) ||
        FAILED(hr = Made(device->CreateShaderResourceView(image, nullptr, &imageView), imageView))) {
        Drop(imageTarget);
        Drop(image);
        return hr;
    }
    *texture = image;
    *target = imageTarget;
    *view = imageView;
    return S_OK;
}

HRESULT CreateD3D11FilterConstants(ID3D11Device* device, uint32_t renderWidth, uint32_t renderHeight,
                                   uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                                   ID3D11Buffer** upscale, ID3D11Buffer** sharpen) {
    const UpscaleConstants upscaleBlock =
        MakeUpscaleConstants(renderWidth, renderHeight, outputWidth, outputHeight);
    const SharpenConstants sharpenBlock = MakeSharpenConstants(sharpness, outputWidth, outputHeight);
    *sharpen = nullptr;
    HRESULT hr = MakeConstantBuffer(device, &upscaleBlock, D3D11_USAGE_IMMUTABLE, upscale);
    if (SUCCEEDED(hr) &&
        FAILED(hr = MakeConstantBuffer(device, &sharpenBlock, D3D11_USAGE_IMMUTABLE, sharpen)))
        Drop(*upscale);
    return hr;
}

HRESULT CreateD3D11CopyConstants(ID3D11Device* device, uint32_t width, uint32_t height,
                                 D3D11CopyConstants& constants) {
    ReleaseD3D11CopyConstants(constants);
    const CopyBlock block = MakeCopyBlock(width, height);
    const HRESULT hr = MakeConstantBuffer(device, &block, D3D11_USAGE_DEFAULT, &constants.buffer);
    if (SUCCEEDED(hr))
        constants = {constants.buffer, width, height};
    return hr;
}

void ReleaseD3D11CopyConstants(D3D11CopyConstants& constants) {
    Drop(constants.buffer);
    constants = {};
}

void SetD3D11PassStates(ID3D11DeviceContext* context, const D3D11FilterObjects& objects, uint32_t width,
                        uint32_t height) {
    const D3D11_VIEWPORT viewport{0, 0, static_cast<FLOAT>(width), static_cast<FLOAT>(height), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetInputLayout(nullptr);
    context->VSSetShader(objects.vertexShader, nullptr, 0);
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->OMSetDepthStencilState(nullptr, 0);
    context->PSSetSamplers(0, 1, &objects.sampler);
}

void DrawD3D11Passes(ID3D11DeviceContext* context, const D3D11FilterObjects& objects,
                     const D3D11FilterFrame& frame) {
    SetD3D11PassStates(context, objects, frame.width, frame.height);
    const bool sharpen = frame.intermediateTarget != nullptr;
    DrawPass(context, sharpen ? frame.intermediateTarget : frame.target, frame.source, objects.upscaleShader,
             frame.upscaleConstants);
    // Binding the target first unbinds the intermediate as a target before it is read.
    if (sharpen)
        DrawPass(context, frame.target, frame.intermediate, objects.sharpenShader, frame.sharpenConstants);
    UnsetSource(context);
}

void DrawD3D11PlainCopy(ID3D11DeviceContext* context, const D3D11FilterObjects& objects,
                        ID3D11ShaderResourceView* source, ID3D11RenderTargetView* target, uint32_t width,
                        uint32_t height, D3D11CopyConstants& constants) {
    if (constants.width != width || constants.height != height) {
        const CopyBlock block = MakeCopyBlock(width, height);
        context->UpdateSubresource(constants.buffer, 0, nullptr, &block, 0, 0);
        constants.width = width;
        constants.height = height;
    }
    SetD3D11PassStates(context, objects, width, height);
    DrawPass(context, target, source, objects.copyShader, constants.buffer);
    UnsetSource(context);
}

} // namespace tarvex::filter
