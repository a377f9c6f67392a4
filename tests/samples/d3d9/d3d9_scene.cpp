/*
 * Builds the resources of a Direct3D 9 frame, draws the frame and copies a finished surface back
 * into an image. Shaders, declarations and vertex buffers are made once per device, while the
 * picture texture is remade whenever the back buffer changes size. Both must exist before drawing,
 * which layers the picture pass, the scene triangle and the overlays in that order. Creation steps
 * stop at the first failure and pass its text back through the error string.
 */
#include "d3d9_scene.h"

#include "tests/samples/common/d3d_compiler.h"
#include "tests/samples/common/pixel_rows.h"
#include "tests/samples/common/test_picture.h"

#include <cstring>

namespace tarvex::samples {
namespace {

// c0: the half-pixel offset in clip space (-1/width, 1/height): Direct3D 9 puts pixel centres on
// integer coordinates, so texel centres meet pixel centres only when the geometry moves by half a
// pixel up and left.
constexpr const char* kFullScreenVs = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_position o0
dcl_texcoord0 o1
add o0, v0, c0
mov o1, v1
)";

// The picture, and i0 x i1 + i2 rounds of ALU work on a value from the texture coordinate (rep
// counts end at 255). c2.x lies above anything the rounds yield, so the picture stays exact.
constexpr const char* kPicturePs = R"(ps_3_0
def c1, 8.3, 2.5, 1.618034, 0.1
dcl_texcoord0 v0.xy
dcl_2d s0
texld r0, v0, s0
mul r1.x, v0.x, c1.x
mad r1.x, v0.y, c1.y, r1.x
rep i0
  rep i1
    mad r1.x, r1.x, c1.z, c1.w
    frc r1.x, r1.x
  endrep
endrep
rep i2
  mad r1.x, r1.x, c1.z, c1.w
  frc r1.x, r1.x
endrep
add r2.x, c2.x, -r1.x
cmp oC0, r2.x, r0, r1.x
)";

// The position arrives as two floats and is filled up to (x, y, 0, 1), so adding c0 shifts x and y
// and leaves w at 1.
constexpr const char* kSceneVs = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_position o0
dcl_color0 o1
add o0, v0, c0
mov o1, v1
)";

constexpr const char* kScenePs = R"(ps_3_0
dcl_color0 v0
mov oC0, v0
)";

// x, y, u, v of a triangle that covers the viewport.
constexpr float kFullScreenVertices[3][4] = {{-1, -1, 0, 1}, {-1, 3, 0, -1}, {3, -1, 2, 1}};

// DrawD3D9Frame also uses heavy / 255 as a rep count, so the split fits the limit up to heavy =
// 255 * 255 + 254 = 65279.
constexpr uint32_t kMaxRepCount = 255;

// The type of the shader pointer selects this overload or the pixel shader one. The bytecode may
// die on return because the runtime keeps its own copy.
bool MakeShader(IDirect3DDevice9* device, const char* source, ComPtr<IDirect3DVertexShader9>& shader,
                std::string& error) {
    ShaderCode code;
    return AssembleShader(source, code, error) &&
           CheckD3D9(device->CreateVertexShader(reinterpret_cast<const DWORD*>(code.data()), &shader),
                     "CreateVertexShader", error);
}

bool MakeShader(IDirect3DDevice9* device, const char* source, ComPtr<IDirect3DPixelShader9>& shader,
                std::string& error) {
    ShaderCode code;
    return AssembleShader(source, code, error) &&
           CheckD3D9(device->CreatePixelShader(reinterpret_cast<const DWORD*>(code.data()), &shader),
                     "CreatePixelShader", error);
}

// The FVF is 0 because a vertex declaration describes the layout. The buffer is filled once, under
// a lock, and only drawn from afterwards.
bool MakeVertices(IDirect3DDevice9* device, const void* data, UINT size,
                  ComPtr<IDirect3DVertexBuffer9>& buffer, std::string& error) {
    void* mapped = nullptr;
    if (!CheckD3D9(
            device->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, ResourcePool(device), &buffer, nullptr),
            "CreateVertexBuffer", error) ||
        !CheckD3D9(buffer->Lock(0, size, &mapped, 0), "Lock (vertices)", error))
        return false;
    std::memcpy(mapped, data, size);
    buffer->Unlock();
    return true;
}

// Clip space is 2 units across, so half a pixel is 1/width: at 640x480 the shift is -1/640 and
// +1/480, y pointing up. Neither size may be zero.
void SetHalfPixelOffset(IDirect3DDevice9* device, float width, float height) {
    const float offset[4] = {-1.0f / width, 1.0f / height, 0, 0};
    device->SetVertexShaderConstantF(0, offset, 1);
}

} // namespace

// Leaves error untouched on success, so a chain of checks ends with the text of the call that
// failed.
bool CheckD3D9(HRESULT hr, const char* what, std::string& error) {
    if (FAILED(hr))
        error = std::string(what) + " failed: " + HresultText(hr);
    return SUCCEEDED(hr);
}

// A 9Ex device refuses D3DPOOL_MANAGED, and only such a device answers this QueryInterface. The
// extra reference is released on return.
D3DPOOL ResourcePool(IDirect3DDevice9* device) {
    ComPtr<IDirect3DDevice9Ex> ex;
    return SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(&ex))) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
}

// Runs once after device creation and not again after a Reset: managed resources, shaders and
// declarations survive it, as default-pool resources survive ResetEx.
bool CreateD3D9Scene(IDirect3DDevice9* device, D3D9Scene& scene, std::string& error) {
    const D3DVERTEXELEMENT9 fullScreen[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 8, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    // Position takes bytes 0 to 7 and colour bytes 8 to 23; this must match the layout of
    // kSceneVertices, whose element size is the stride when drawing.
    const D3DVERTEXELEMENT9 sceneElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 8, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END(),
    };
    return MakeShader(device, kFullScreenVs, scene.fullScreenVs, error) &&
           MakeShader(device, kPicturePs, scene.picturePs, error) &&
           MakeShader(device, kSceneVs, scene.sceneVs, error) &&
           MakeShader(device, kScenePs, scene.scenePs, error) &&
           CheckD3D9(device->CreateVertexDeclaration(fullScreen, &scene.fullScreenDeclaration),
                     "CreateVertexDeclaration", error) &&
           CheckD3D9(device->CreateVertexDeclaration(sceneElements, &scene.sceneDeclaration),
                     "CreateVertexDeclaration", error) &&
           MakeVertices(device, kFullScreenVertices, sizeof(kFullScreenVertices), scene.fullScreenVertices,
                        error) &&
           MakeVertices(device, kSceneVertices, sizeof(kSceneVertices), scene.sceneVertices, error);
}

bool CreateD3D9Picture(IDirect3DDevice9* device, BufferSize size, D3D9Scene& scene, std::string& error) {
    scene.picture.Reset();
    D3DLOCKED_RECT locked{};
    // A default-pool texture can be locked only when it is dynamic.
    const D3DPOOL pool = ResourcePool(device);
    const DWORD usage = pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0;
    if (!CheckD3D9(device->CreateTexture(size.width, size.height, 1, usage, D3DFMT_A8R8G8B8, pool,
                                         &scene.picture, nullptr),
                   "CreateTexture", error) ||
        !CheckD3D9(scene.picture->LockRect(0, &locked, nullptr, 0), "LockRect", error))
        return false;
    // Rows lie Pitch bytes apart, which can exceed width * 4. A8R8G8B8 is a little-endian DWORD,
    // so its bytes in memory run blue, green, red, alpha.
    ImageToRows(MakeTestPicture(size.width, size.height), locked.pBits, locked.Pitch, ChannelOrder::Bgra);
    scene.picture->UnlockRect(0);
    return true;
}

// Call between BeginScene and EndScene with the default state applied, since only some of the
// states it relies on are set here. surface is the real back buffer, size the requested one that
// the viewports follow.
void DrawD3D9Frame(IDirect3DDevice9* device, const D3D9Scene& scene, BufferSize surface, BufferSize size,
                   uint32_t heavy) {
    const float width = static_cast<float>(surface.width), height = static_cast<float>(surface.height);
    const D3DVIEWPORT9 full{0, 0, size.width, size.height, 0, 1};
    device->SetViewport(&full);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Point sampling without mipmaps gives each pixel a single unblended texel, which an exact
    // picture needs.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetTexture(0, scene.picture.Get());
    device->SetVertexShader(scene.fullScreenVs.Get());
    device->SetPixelShader(scene.picturePs.Get());
    SetHalfPixelOffset(device, width, height);
    // heavy = 1000 gives 3 * 255 + 235 rounds; below 255 only the i2 loop runs. rep reads just the
    // first component of each register.
    const int loops[3][4] = {{static_cast<int>(heavy / kMaxRepCount), 0, 0, 0},
                             {static_cast<int>(kMaxRepCount), 0, 0, 0},
                             {static_cast<int>(heavy % kMaxRepCount), 0, 0, 0}};
    device->SetPixelShaderConstantI(0, &loops[0][0], 3);
    // With heavy = 0 the compared value is v0.x * 8.3 + v0.y * 2.5, up to 10.8, so the limit has
    // to lie above that too.
    const float limit[4] = {kHeavyLimit, 0, 0, 0};
    device->SetPixelShaderConstantF(2, limit, 1);
    device->SetVertexDeclaration(scene.fullScreenDeclaration.Get());
    device->SetStreamSource(0, scene.fullScreenVertices.Get(), 0, sizeof(kFullScreenVertices[0]));
    // The triangle reaches x = 3 with u = 2, so at the right edge, x = 1, u is exactly 1.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);

    const PixelRect rect = SceneViewport(size.width, size.height);
    const D3DVIEWPORT9 viewport{rect.x, rect.y, rect.width, rect.height, 0, 1};
    device->SetViewport(&viewport);
    // The offset is relative to the viewport, so the smaller rectangle needs a larger one: 1/160
    // for a width of 160 against 1/640 for 640.
    SetHalfPixelOffset(device, static_cast<float>(rect.width), static_cast<float>(rect.height));
    device->SetVertexShader(scene.sceneVs.Get());
    device->SetPixelShader(scene.scenePs.Get());
    device->SetVertexDeclaration(scene.sceneDeclaration.Get());
    device->SetStreamSource(0, scene.sceneVertices.Get(), 0, sizeof(kSceneVertices[0]));
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    // Last, because the overlays unset both shaders and replace the viewport.
    DrawD3D9Overlays(device, scene, size);
}

// DrawFrame calls this before presenting, as D3DSWAPEFFECT_DISCARD leaves the back buffer
// undefined afterwards.
bool ReadBackD3D9Surface(IDirect3DDevice9* device, IDirect3DSurface9* surface, imaging::Image& image,
                         std::string& error) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // Both accepted formats keep blue, green and red in the same bytes, so one channel order
    // serves them.
    if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) {
        error = "read-back: unexpected back buffer format " + std::to_string(desc.Format);
        return false;
    }
    ComPtr<IDirect3DSurface9> copy;
    D3DLOCKED_RECT locked{};
    // GetRenderTargetData needs a system-memory target of the same size and format as the source.
    if (!CheckD3D9(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                       D3DPOOL_SYSTEMMEM, &copy, nullptr),
                   "CreateOffscreenPlainSurface", error) ||
        !CheckD3D9(device->GetRenderTargetData(surface, copy.Get()), "GetRenderTargetData", error) ||
        !CheckD3D9(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), "LockRect", error))
        return false;
    // The pixels must be read before UnlockRect, which ends the validity of pBits.
    image = ImageFromRows(locked.pBits, desc.Width, desc.Height, locked.Pitch, ChannelOrder::Bgra);
    copy->UnlockRect();
    return true;
}

} // namespace tarvex::samples
