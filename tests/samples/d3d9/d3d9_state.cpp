#include "d3d9_state.h"

#include <cstring>

namespace tarvex::samples {

// Every render state of Direct3D 9 but the debug monitor token.
const D3DRENDERSTATETYPE kD3D9RenderStates[] = {
    D3DRS_ZENABLE,
    D3DRS_FILLMODE,
    D3DRS_SHADEMODE,
    D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_CULLMODE,
    D3DRS_ZFUNC,
    D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_RANGEFOGENABLE,
    D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR,
    D3DRS_WRAP0,
    D3DRS_WRAP1,
    D3DRS_WRAP2,
    D3DRS_WRAP3,
    D3DRS_WRAP4,
    D3DRS_WRAP5,
    D3DRS_WRAP6,
    D3DRS_WRAP7,
    D3DRS_CLIPPING,
    D3DRS_LIGHTING,
    D3DRS_AMBIENT,
    D3DRS_FOGVERTEXMODE,
    D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE,
    D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_COLORWRITEENABLE,
    D3DRS_TWEENFACTOR,
    D3DRS_BLENDOP,
    D3DRS_POSITIONDEGREE,
    D3DRS_NORMALDEGREE,
    D3DRS_SCISSORTESTENABLE,
    D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_ANTIALIASEDLINEENABLE,
    D3DRS_MINTESSELLATIONLEVEL,
    D3DRS_MAXTESSELLATIONLEVEL,
    D3DRS_ADAPTIVETESS_X,
    D3DRS_ADAPTIVETESS_Y,
    D3DRS_ADAPTIVETESS_Z,
    D3DRS_ADAPTIVETESS_W,
    D3DRS_ENABLEADAPTIVETESSELLATION,
    D3DRS_TWOSIDEDSTENCILMODE,
    D3DRS_CCW_STENCILFAIL,
    D3DRS_CCW_STENCILZFAIL,
    D3DRS_CCW_STENCILPASS,
    D3DRS_CCW_STENCILFUNC,
    D3DRS_COLORWRITEENABLE1,
    D3DRS_COLORWRITEENABLE2,
    D3DRS_COLORWRITEENABLE3,
    D3DRS_BLENDFACTOR,
    D3DRS_SRGBWRITEENABLE,
    D3DRS_DEPTHBIAS,
    D3DRS_WRAP8,
    D3DRS_WRAP9,
    D3DRS_WRAP10,
    D3DRS_WRAP11,
    D3DRS_WRAP12,
    D3DRS_WRAP13,
    D3DRS_WRAP14,
    D3DRS_WRAP15,
    D3DRS_SEPARATEALPHABLENDENABLE,
    D3DRS_SRCBLENDALPHA,
    D3DRS_DESTBLENDALPHA,
    D3DRS_BLENDOPALPHA,
};
const size_t kD3D9RenderStateCount = sizeof(kD3D9RenderStates) / sizeof(kD3D9RenderStates[0]);
static_assert(sizeof(kD3D9RenderStates) / sizeof(kD3D9RenderStates[0]) <=
              sizeof(D3D9State::renderStates) / 4);

namespace {

// Texture stage states that exist (the numbering has gaps).
bool IsTextureStageState(DWORD type) {
    return (type >= 1 && type <= 11) || (type >= 22 && type <= 24) || (type >= 26 && type <= 28) ||
           type == 32;
}

struct Differences {
    std::string text;
    int count = 0;

    void Add(const std::string& what) {
        if (++count <= 12)
            text += (text.empty() ? "" : ", ") + what;
        else if (count == 13)
            text += ", ...";
    }
    template <typename T> void Value(const std::string& what, const T& a, const T& b) {
        if (std::memcmp(&a, &b, sizeof(T)))
            Add(what);
    }
    template <typename T> void Object(const std::string& what, const ComPtr<T>& a, const ComPtr<T>& b) {
        if (a.Get() != b.Get())
            Add(what);
    }
};

} // namespace

D3D9State CaptureD3D9State(IDirect3DDevice9* device) {
    D3D9State state;
    for (DWORD i = 0; i < kD3D9RenderTargets; ++i)
        device->GetRenderTarget(i, &state.renderTargets[i]);
    device->GetDepthStencilSurface(&state.depthStencil);
    device->GetViewport(&state.viewport);
    device->GetScissorRect(&state.scissor);
    for (DWORD s = 0; s < kD3D9Samplers; ++s) {
        device->GetTexture(s, &state.textures[s]);
        for (DWORD type = 1; type <= kD3D9SamplerStates; ++type)
            device->GetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(type),
                                    &state.samplerStates[s][type - 1]);
    }
    for (DWORD stage = 0; stage < kD3D9TextureStages; ++stage)
        for (DWORD type = 1; type <= kD3D9TextureStageStates; ++type)
            if (IsTextureStageState(type))
                device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                             &state.textureStageStates[stage][type - 1]);
    for (size_t i = 0; i < kD3D9RenderStateCount; ++i)
        device->GetRenderState(kD3D9RenderStates[i], &state.renderStates[i]);
    device->GetVertexShader(&state.vertexShader);
    device->GetPixelShader(&state.pixelShader);
    device->GetVertexShaderConstantF(0, &state.vertexConstants[0][0], kD3D9VertexConstants);
    device->GetPixelShaderConstantF(0, &state.pixelConstants[0][0], kD3D9PixelConstants);
    device->GetVertexShaderConstantI(0, &state.vertexInts[0][0], kD3D9IntConstants);
    device->GetPixelShaderConstantI(0, &state.pixelInts[0][0], kD3D9IntConstants);
    device->GetVertexShaderConstantB(0, state.vertexBools, kD3D9BoolConstants);
    device->GetPixelShaderConstantB(0, state.pixelBools, kD3D9BoolConstants);
    device->GetVertexDeclaration(&state.declaration);
    for (DWORD i = 0; i < kD3D9Streams; ++i) {
        D3D9Stream& stream = state.streams[i];
        device->GetStreamSource(i, &stream.buffer, &stream.offset, &stream.stride);
        device->GetStreamSourceFreq(i, &stream.frequency);
    }
    device->GetIndices(&state.indices);
    return state;
}

void ApplyD3D9State(IDirect3DDevice9* device, const D3D9State& state) {
    // Setting render target 0 resets viewport and scissor, so the targets go first.
    for (DWORD i = 0; i < kD3D9RenderTargets; ++i)
        device->SetRenderTarget(i, state.renderTargets[i].Get());
    device->SetDepthStencilSurface(state.depthStencil.Get());
    device->SetViewport(&state.viewport);
    device->SetScissorRect(&state.scissor);
    for (DWORD s = 0; s < kD3D9Samplers; ++s) {
        device->SetTexture(s, state.textures[s].Get());
        for (DWORD type = 1; type <= kD3D9SamplerStates; ++type)
            device->SetSamplerState(s, static_cast<D3DSAMPLERSTATETYPE>(type),
                                    state.samplerStates[s][type - 1]);
    }
    for (DWORD stage = 0; stage < kD3D9TextureStages; ++stage)
        for (DWORD type = 1; type <= kD3D9TextureStageStates; ++type)
            if (IsTextureStageState(type))
                device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                             state.textureStageStates[stage][type - 1]);
    for (size_t i = 0; i < kD3D9RenderStateCount; ++i)
        device->SetRenderState(kD3D9RenderStates[i], state.renderStates[i]);
    device->SetVertexShader(state.vertexShader.Get());
    device->SetPixelShader(state.pixelShader.Get());
    device->SetVertexShaderConstantF(0, &state.vertexConstants[0][0], kD3D9VertexConstants);
    device->SetPixelShaderConstantF(0, &state.pixelConstants[0][0], kD3D9PixelConstants);
    device->SetVertexShaderConstantI(0, &state.vertexInts[0][0], kD3D9IntConstants);
    device->SetPixelShaderConstantI(0, &state.pixelInts[0][0], kD3D9IntConstants);
    device->SetVertexShaderConstantB(0, state.vertexBools, kD3D9BoolConstants);
    device->SetPixelShaderConstantB(0, state.pixelBools, kD3D9BoolConstants);
    device->SetVertexDeclaration(state.declaration.Get());
    for (DWORD i = 0; i < kD3D9Streams; ++i) {
        const D3D9Stream& stream = state.streams[i];
        device->SetStreamSource(i, stream.buffer.Get(), stream.offset, stream.stride);
        device->SetStreamSourceFreq(i, stream.frequency);
    }
    device->SetIndices(state.indices.Get());
}

std::string CompareD3D9States(const D3D9State& expected, const D3D9State& actual) {
    Differences d;
    for (DWORD i = 0; i < kD3D9RenderTargets; ++i)
        d.Object("render target " + std::to_string(i), expected.renderTargets[i], actual.renderTargets[i]);
    d.Object("depth-stencil surface", expected.depthStencil, actual.depthStencil);
    d.Value("viewport", expected.viewport, actual.viewport);
    d.Value("scissor rectangle", expected.scissor, actual.scissor);
    for (DWORD s = 0; s < kD3D9Samplers; ++s) {
        d.Object("texture " + std::to_string(s), expected.textures[s], actual.textures[s]);
        for (DWORD type = 1; type <= kD3D9SamplerStates; ++type)
            d.Value("sampler " + std::to_string(s) + " state " + std::to_string(type),
                    expected.samplerStates[s][type - 1], actual.samplerStates[s][type - 1]);
    }
    for (DWORD stage = 0; stage < kD3D9TextureStages; ++stage)
        for (DWORD type = 1; type <= kD3D9TextureStageStates; ++type)
            d.Value("texture stage " + std::to_string(stage) + " state " + std::to_string(type),
                    expected.textureStageStates[stage][type - 1], actual.textureStageStates[stage][type - 1]);
    for (size_t i = 0; i < kD3D9RenderStateCount; ++i)
        d.Value("render state " + std::to_string(kD3D9RenderStates[i]), expected.renderStates[i],
                actual.renderStates[i]);
    d.Object("vertex shader", expected.vertexShader, actual.vertexShader);
    d.Object("pixel shader", expected.pixelShader, actual.pixelShader);
    for (UINT i = 0; i < kD3D9VertexConstants; ++i)
        d.Value("vertex shader constant c" + std::to_string(i), expected.vertexConstants[i],
                actual.vertexConstants[i]);
    for (UINT i = 0; i < kD3D9PixelConstants; ++i)
        d.Value("pixel shader constant c" + std::to_string(i), expected.pixelConstants[i],
                actual.pixelConstants[i]);
    d.Value("vertex shader integer constants", expected.vertexInts, actual.vertexInts);
    d.Value("pixel shader integer constants", expected.pixelInts, actual.pixelInts);
    d.Value("vertex shader boolean constants", expected.vertexBools, actual.vertexBools);
    d.Value("pixel shader boolean constants", expected.pixelBools, actual.pixelBools);
    d.Object("vertex declaration", expected.declaration, actual.declaration);
    for (DWORD i = 0; i < kD3D9Streams; ++i) {
        const std::string name = "stream " + std::to_string(i);
        d.Object(name, expected.streams[i].buffer, actual.streams[i].buffer);
        d.Value(name + " offset", expected.streams[i].offset, actual.streams[i].offset);
        d.Value(name + " stride", expected.streams[i].stride, actual.streams[i].stride);
        d.Value(name + " frequency", expected.streams[i].frequency, actual.streams[i].frequency);
    }
    d.Object("index buffer", expected.indices, actual.indices);
    return d.text;
}

} // namespace tarvex::samples
