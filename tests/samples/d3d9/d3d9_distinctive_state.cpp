// The state --check-state sets before present: the device's current state with something
// distinctive in every kind of slot, so that a present that touches any of it is caught.
#include "d3d9_state.h"

#include "tests/samples/common/test_picture.h"

#include <cstring>
#include <utility>

namespace tarvex::samples {
namespace {

// Direct3D 9 takes float-valued states as a DWORD with the same bits: 0.5f becomes 0x3F000000,
// where a cast would give 0.
DWORD FloatBits(float value) {
    DWORD bits;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// renderStates runs parallel to kD3D9RenderStates, so the value goes to the index where the type
// is listed. A type missing from that list changes nothing.
void SetRenderState(D3D9State& state, D3DRENDERSTATETYPE type, DWORD value) {
    for (size_t i = 0; i < kD3D9RenderStateCount; ++i)
        if (kD3D9RenderStates[i] == type)
            state.renderStates[i] = value;
}

// Overwrites chosen entries of an already captured state; the others keep the device's own values.
void SetValues(BufferSize size, D3D9State& state) {
    // At 640x480 the viewport is 320x240 at (3, 5), while the scissor, given by its edges, runs
    // from (1, 2) to (320, 160).
    state.viewport = {3, 5, size.width / 2, size.height / 2, 0.1f, 0.9f};
    state.scissor = {1, 2, static_cast<LONG>(size.width / 2), static_cast<LONG>(size.height / 3)};
    const std::pair<D3DRENDERSTATETYPE, DWORD> renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_ALPHAREF, 0x40},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_CULLMODE, D3DCULL_CW},
        {D3DRS_ZFUNC, D3DCMP_GREATEREQUAL},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_FOGENABLE, TRUE},
        {D3DRS_FOGCOLOR, 0x00FF8000},
        {D3DRS_STENCILENABLE, TRUE},
        {D3DRS_STENCILREF, 0x5A},
        {D3DRS_STENCILMASK, 0xF0},
        {D3DRS_STENCILWRITEMASK, 0x0F},
        {D3DRS_STENCILFUNC, D3DCMP_EQUAL},
        {D3DRS_STENCILPASS, D3DSTENCILOP_INCR},
        {D3DRS_TEXTUREFACTOR, 0x11223344},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN},
        {D3DRS_SCISSORTESTENABLE, TRUE},
        {D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(0.5f)},
        {D3DRS_DEPTHBIAS, FloatBits(0.001f)},
        {D3DRS_BLENDFACTOR, 0x80402010},
        {D3DRS_SRGBWRITEENABLE, TRUE},
        {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
        {D3DRS_SEPARATEALPHABLENDENABLE, TRUE},
        {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
        {D3DRS_DESTBLENDALPHA, D3DBLEND_ONE},
        {D3DRS_CLIPPLANEENABLE, 0x3},
        {D3DRS_POINTSIZE, FloatBits(2.0f)},
        {D3DRS_MULTISAMPLEMASK, 0x0F0F0F0F},
    };
    for (const auto& [type, value] : renderStates)
        SetRenderState(state, type, value);
    const std::pair<D3DSAMPLERSTATETYPE, DWORD> samplerStates[] = {
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
        {D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR},
        {D3DSAMP_ADDRESSW, D3DTADDRESS_BORDER},
        {D3DSAMP_BORDERCOLOR, 0x12345678},
        {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
        {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
        {D3DSAMP_MIPFILTER, D3DTEXF_POINT},
        {D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f)},
        {D3DSAMP_MAXMIPLEVEL, 2},
        {D3DSAMP_MAXANISOTROPY, 4},
        {D3DSAMP_SRGBTEXTURE, TRUE},
    };
    // Sampler state types start at 1, so D3DSAMP_ADDRESSU lands at index 0. Samplers 0 and 3 are
    // the ones MakeDistinctiveD3D9State gives a texture.
    for (const auto& [type, value] : samplerStates) {
        state.samplerStates[0][type - 1] = value;
        state.samplerStates[3][type - 1] = value;
    }
    // Stage state types start at 1 as well: D3DTSS_COLOROP goes to index 0.
    state.textureStageStates[0][D3DTSS_COLOROP - 1] = D3DTOP_MODULATE2X;
    state.textureStageStates[1][D3DTSS_TEXCOORDINDEX - 1] = 1;
    state.textureStageStates[2][D3DTSS_CONSTANT - 1] = 0x55AA55AA;
    // Vertex registers 0 to 3 get 0.25 to 4.0; the pixel values go to registers 0, 3, 6 and 9. For
    // i = 2 and c = 1, vertex register 2 gets 2.5 and pixel register 6 gets -1.5.
    for (UINT i = 0; i < 4; ++i) {
        for (UINT c = 0; c < 4; ++c) {
            state.vertexConstants[i][c] = 0.25f * (i * 4 + c + 1);
            state.pixelConstants[i * 3][c] = -0.5f * (i + c);
        }
    }
    // Setting the last register of each bank as well covers the far end of the range.
    state.vertexConstants[kD3D9VertexConstants - 1][3] = 7;
    state.pixelConstants[kD3D9PixelConstants - 1][0] = 9;
    state.vertexInts[1][0] = 5;
    state.pixelInts[2][1] = 3;
    state.vertexBools[4] = TRUE;
    state.pixelBools[7] = TRUE;
}

} // namespace

// Captures first, so that slots not replaced below hold real device values, then swaps in new
// resources and values. It binds nothing itself: PresentChecked applies the result. The state then
// holds references to the back buffer and to default-pool surfaces, so it must be cleared before a
// Reset, as ReleaseForReset does.
bool MakeDistinctiveD3D9State(IDirect3DDevice9* device, const D3D9Scene& scene, IDirect3DSurface9* backBuffer,
                              BufferSize size, D3D9State& state, std::string& error) {
    state = CaptureD3D9State(device);
    const D3DPOOL pool = ResourcePool(device);
    ComPtr<IDirect3DTexture9> small;
    ComPtr<IDirect3DVertexBuffer9> extraVertices;
    // Direct3D 9 wants simultaneous render targets of equal size and a depth surface at least as
    // large with the same multisampling, hence the back buffer's size here.
    if (!CheckD3D9(device->CreateRenderTarget(size.width, size.height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE,
                                              0, FALSE, &state.renderTargets[1], nullptr),
                   "CreateRenderTarget", error) ||
        !CheckD3D9(device->CreateDepthStencilSurface(size.width, size.height, D3DFMT_D24S8,
                                                     D3DMULTISAMPLE_NONE, 0, FALSE, &state.depthStencil,
                                                     nullptr),
                   "CreateDepthStencilSurface", error) ||
        !CheckD3D9(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, pool, &small, nullptr), "CreateTexture",
                   error) ||
        !CheckD3D9(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, pool, &extraVertices, nullptr),
                   "CreateVertexBuffer", error) ||
        !CheckD3D9(
            device->CreateIndexBuffer(64, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &state.indices, nullptr),
            "CreateIndexBuffer", error))
        return false;
    state.renderTargets[0] = backBuffer;
    state.textures[0] = scene.picture;
    state.textures[3] = small;
    state.vertexShader = scene.sceneVs;
    state.pixelShader = scene.scenePs;
    state.declaration = scene.sceneDeclaration;
    // The frequencies form an instancing pair: stream 0 repeats its geometry for 2 instances,
    // stream 1 advances once per instance. Stream 1 also has a non-zero offset.
    state.streams[0] = {scene.sceneVertices, 0, sizeof(kSceneVertices[0]), D3DSTREAMSOURCE_INDEXEDDATA | 2};
    state.streams[1] = {extraVertices, 8, 16, D3DSTREAMSOURCE_INSTANCEDATA | 1};
    SetValues(size, state);
    return true;
}

} // namespace tarvex::samples
