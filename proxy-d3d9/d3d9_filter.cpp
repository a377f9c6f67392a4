// The filter's fixed objects on the hooked device and the drawing of its two passes: the shaders
// and vertex declaration, the state block that records exactly the states the passes set (so a
// present saves and restores only those), and the passes themselves.
#include "d3d9_event_codes.h"
#include "d3d9_lifecycle.h"
#include "filter/sm3_shaders.h"
#include "runtime/status_block.h"

#include <utility>

namespace tarvex::d3d9 {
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

void SetPassStates(IDirect3DDevice9* device) {
    for (const auto& [state, value] : kRenderStates)
        device->SetRenderState(state, value);
    for (const auto& [state, value] : kSamplerStates)
        device->SetSamplerState(0, state, value);
}

bool Pass(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* source,
          IDirect3DPixelShader9* shader, const filter::D3D9FilterRegisters& registers) {
    // Setting the target also sets the viewport and scissor to all of it.
    if (FAILED(device->SetRenderTarget(0, target)))
        return false;
    device->SetTexture(0, source);
    device->SetPixelShader(shader);
    device->SetPixelShaderConstantF(0, registers.c0, kFilterRegisters);
    return SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(kTriangle[0])));
}

} // namespace

bool CreateFilterObjects(IDirect3DDevice9* device) {
    D3D9DeviceState& s = deviceState;
    if (s.vertexShader && s.upscaleShader && s.sharpenShader && s.declaration)
        return true;
    ReleaseFilterObjects();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    if (FAILED(device->CreateVertexShader(static_cast<const DWORD*>(filter::kSm3FullscreenVertex.data),
                                          &s.vertexShader)) ||
        FAILED(device->CreatePixelShader(static_cast<const DWORD*>(filter::kSm3Upscale.data),
                                         &s.upscaleShader)) ||
        FAILED(device->CreatePixelShader(static_cast<const DWORD*>(filter::kSm3Sharpen.data),
                                         &s.sharpenShader)) ||
        FAILED(device->CreateVertexDeclaration(elements, &s.declaration))) {
        LogEvent(events::kShadersFailed);
        ReleaseFilterObjects();
        return false;
    }
    return true;
}

void ReleaseFilterObjects() {
    D3D9DeviceState& s = deviceState;
    Drop(s.vertexShader);
    Drop(s.upscaleShader);
    Drop(s.sharpenShader);
    Drop(s.declaration);
}

// Recorded, not captured: the block holds only what is set while recording, and each present
// captures the game's values of just those. DrawPrimitiveUP leaves stream 0 unset, so it is in
// the block too. Render targets, depth-stencil, viewport and scissor are saved one by one.
bool RecordPassState(IDirect3DDevice9* device) {
    D3D9DeviceState& s = deviceState;
    Drop(s.passState);
    if (FAILED(device->BeginStateBlock()))
        return false;
    device->SetVertexDeclaration(s.declaration);
    device->SetVertexShader(s.vertexShader);
    device->SetPixelShader(s.upscaleShader);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetPixelShaderConstantF(0, s.upscaleRegisters.c0, kFilterRegisters);
    SetPassStates(device);
    return SUCCEEDED(device->EndStateBlock(&s.passState)) && s.passState;
}

bool RunPasses(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) {
    D3D9DeviceState& s = deviceState;
    if (s.separateRenderSurface &&
        FAILED(device->StretchRect(s.renderSurface, nullptr, s.renderTextureSurface, nullptr, D3DTEXF_NONE)))
        return false;
    if (FAILED(device->BeginScene()))
        return false;
    for (DWORD i = 1; i < s.renderTargetCount; ++i)
        device->SetRenderTarget(i, nullptr);
    device->SetDepthStencilSurface(nullptr);
    device->SetVertexDeclaration(s.declaration);
    device->SetVertexShader(s.vertexShader);
    SetPassStates(device);
    bool ok = Pass(device, s.intermediateSurface ? s.intermediateSurface : backBuffer, s.renderTexture,
                   s.upscaleShader, s.upscaleRegisters);
    if (ok && s.intermediateSurface)
        ok = Pass(device, backBuffer, s.intermediateTexture, s.sharpenShader, s.sharpenRegisters);
    device->SetTexture(0, nullptr);
    device->EndScene();
    return ok;
}

HRESULT StretchDrawnFrame(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) {
    D3D9DeviceState& s = deviceState;
    // A multisampled surface is resolved at its own size first: it cannot be stretched.
    if (s.separateRenderSurface) {
        const HRESULT hr =
            device->StretchRect(s.renderSurface, nullptr, s.renderTextureSurface, nullptr, D3DTEXF_NONE);
        if (FAILED(hr))
            return hr;
    }
    return device->StretchRect(s.renderTextureSurface, nullptr, backBuffer, nullptr, D3DTEXF_LINEAR);
}

} // namespace tarvex::d3d9
