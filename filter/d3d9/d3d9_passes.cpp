#include "filter/d3d9/d3d9_passes.h"

#include "filter/sm3_shaders.h"

#include <utility>

namespace tarvex::filter {
namespace {

// One triangle over the whole target; the pixel shaders address texels by pixel position, so its
// edges may lie anywhere outside. They lie well outside: with edges on the target's border, wined3d
// (which moves geometry half a pixel to match Direct3D 9's pixel centres) leaves the first row and
// column of a multisampled back buffer partly covered.
constexpr float kTriangle[3][4] = {
    {-1.5f, 1.5f, 0.0f, 1.0f}, {4.5f, 1.5f, 0.0f, 1.0f}, {-1.5f, -4.5f, 0.0f, 1.0f}};
constexpr UINT kFilterRegisters = 2;

const std::pair<D3DRENDERSTATETYPE, DWORD> kRenderStates[] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_SRGBWRITEENABLE, FALSE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},
};
// The pixel shaders sample texel centres and rely on clamp addressing for taps beyond the border.
const std::pair<D3DSAMPLERSTATETYPE, DWORD> kSamplerStates[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MAXMIPLEVEL, 0},
    {D3DSAMP_MIPMAPLODBIAS, 0},
    {D3DSAMP_SRGBTEXTURE, FALSE},
};

template <typename T> void Drop(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

HRESULT CreateD3D9FilterObjects(IDirect3DDevice9* device, D3D9FilterObjects& objects) {
    ReleaseD3D9FilterObjects(objects);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    HRESULT hr;
    if (FAILED(hr = device->CreateVertexShader(static_cast<const DWORD*>(kSm3FullscreenVertex.data),
                                               &objects.vertexShader)) ||
        FAILED(hr = device->CreatePixelShader(static_cast<const DWORD*>(kSm3Upscale.data),
                                              &objects.upscaleShader)) ||
        FAILED(hr = device->CreatePixelShader(static_cast<const DWORD*>(kSm3Sharpen.data),
                                              &objects.sharpenShader)) ||
        FAILED(hr = device->CreateVertexDeclaration(elements, &objects.declaration))) {
        ReleaseD3D9FilterObjects(objects);
        return hr;
    }
    return S_OK;
}

void ReleaseD3D9FilterObjects(D3D9FilterObjects& objects) {
    Drop(objects.vertexShader);
    Drop(objects.upscaleShader);
    Drop(objects.sharpenShader);
    Drop(objects.declaration);
}

void SetD3D9PassStates(IDirect3DDevice9* device, const D3D9FilterObjects& objects) {
    device->SetVertexDeclaration(objects.declaration);
    device->SetVertexShader(objects.vertexShader);
    for (const auto& [state, value] : kRenderStates)
        device->SetRenderState(state, value);
    for (const auto& [state, value] : kSamplerStates)
        device->SetSamplerState(0, state, value);
}

// DrawPrimitiveUP leaves stream 0 unset, so it is among the changed states.
void TouchD3D9PassStates(IDirect3DDevice9* device, const D3D9FilterObjects& objects) {
    const float registers[kFilterRegisters][4] = {};
    SetD3D9PassStates(device, objects);
    device->SetPixelShader(objects.upscaleShader);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetPixelShaderConstantF(0, registers[0], kFilterRegisters);
}

HRESULT DrawD3D9FullscreenPass(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* source,
                               IDirect3DPixelShader9* shader, const D3D9FilterRegisters& registers) {
    HRESULT hr = device->SetRenderTarget(0, target);
    if (FAILED(hr))
        return hr;
    device->SetTexture(0, source);
    device->SetPixelShader(shader);
    device->SetPixelShaderConstantF(0, registers.c0, kFilterRegisters);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(kTriangle[0]));
}

HRESULT DrawD3D9Passes(IDirect3DDevice9* device, const D3D9FilterObjects& objects,
                       const D3D9FilterFrame& frame) {
    device->SetDepthStencilSurface(nullptr);
    SetD3D9PassStates(device, objects);
    const bool sharpen = frame.intermediateSurface != nullptr;
    HRESULT hr = DrawD3D9FullscreenPass(device, sharpen ? frame.intermediateSurface : frame.target,
                                        frame.source, objects.upscaleShader, frame.upscale);
    if (SUCCEEDED(hr) && sharpen)
        hr = DrawD3D9FullscreenPass(device, frame.target, frame.intermediate, objects.sharpenShader,
                                    frame.sharpen);
    device->SetTexture(0, nullptr);
    return hr;
}

} // namespace tarvex::filter
