// The overlays of the Direct3D 9 sample: what older games draw in pixel coordinates of the size
// they asked for. All of it lies inside the scene viewport, which the picture check leaves out.
#include "d3d9_scene.h"

#include "tests/samples/common/test_picture.h"

#include <cstring>

namespace tarvex::samples {
namespace {

constexpr DWORD kPretransformedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct PretransformedVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

constexpr D3DCOLOR kClearColour = D3DCOLOR_XRGB(255, 0, 255);
constexpr D3DCOLOR kScissoredColour = D3DCOLOR_XRGB(255, 255, 0);
constexpr D3DCOLOR kUserMemoryColour = D3DCOLOR_XRGB(0, 255, 255);
constexpr D3DCOLOR kVertexBufferColour = D3DCOLOR_XRGB(255, 128, 0);

// A quad of two triangles as a strip, covering [left, right) x [top, bottom).
void Quad(float left, float top, float right, float bottom, D3DCOLOR colour,
          PretransformedVertex (&quad)[4]) {
    quad[0] = {left, top, 0.5f, 1, colour};
    quad[1] = {right, top, 0.5f, 1, colour};
    quad[2] = {left, bottom, 0.5f, 1, colour};
    quad[3] = {right, bottom, 0.5f, 1, colour};
}

// A HUD marker from a vertex buffer, as older games draw their menus and HUDs: small and near the
// corner of the scene viewport, so that drawn where the game meant it, it stays inside the scene
// viewport (which the picture check leaves out). The end-to-end test finds it in the window.
constexpr float kBufferQuadInset = 2, kBufferQuadSize = 6;

} // namespace

bool CreateD3D9Overlays(IDirect3DDevice9* device, BufferSize requested, D3D9Scene& scene,
                        std::string& error) {
    const PixelRect r = SceneViewport(requested.width, requested.height);
    const float left = static_cast<float>(r.x) + kBufferQuadInset,
                top = static_cast<float>(r.y) + kBufferQuadInset;
    PretransformedVertex quad[4];
    Quad(left, top, left + kBufferQuadSize, top + kBufferQuadSize, kVertexBufferColour, quad);
    scene.pretransformedVertices.Reset();
    void* mapped = nullptr;
    if (!CheckD3D9(device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, kPretransformedFvf,
                                              ResourcePool(device), &scene.pretransformedVertices, nullptr),
                   "CreateVertexBuffer (pre-transformed)", error) ||
        !CheckD3D9(scene.pretransformedVertices->Lock(0, sizeof(quad), &mapped, 0), "Lock (pre-transformed)",
                   error))
        return false;
    std::memcpy(mapped, quad, sizeof(quad));
    scene.pretransformedVertices->Unlock();
    return true;
}

void DrawD3D9Overlays(IDirect3DDevice9* device, const D3D9Scene& scene, BufferSize requested) {
    const PixelRect r = SceneViewport(requested.width, requested.height);
    const auto x = [&](uint32_t eighths) { return static_cast<LONG>(r.x + r.width * eighths / 8); };
    const auto y = [&](uint32_t eighths) { return static_cast<LONG>(r.y + r.height * eighths / 8); };

    // Clears are clipped to the viewport: the whole requested size.
    const D3DVIEWPORT9 full{0, 0, requested.width, requested.height, 0, 1};
    device->SetViewport(&full);
    const D3DRECT clears[] = {{x(4), y(4), x(5), y(5)}, {x(6), y(1), x(7), y(2)}};
    device->Clear(2, clears, D3DCLEAR_TARGET, kClearColour, 1, 0);

    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetFVF(kPretransformedFvf);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);

    // A quad larger than the scissor rectangle: only the rectangle shows it.
    PretransformedVertex quad[4];
    const RECT scissor{x(1), y(6), x(4), y(7)};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    Quad(static_cast<float>(x(0)), static_cast<float>(y(5)), static_cast<float>(x(5)),
         static_cast<float>(y(8)), kScissoredColour, quad);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0]));
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);

    Quad(static_cast<float>(x(5)), static_cast<float>(y(5)), static_cast<float>(x(7)),
         static_cast<float>(y(7)), kUserMemoryColour, quad);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0]));

    device->SetStreamSource(0, scene.pretransformedVertices.Get(), 0, sizeof(PretransformedVertex));
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
}

} // namespace tarvex::samples
