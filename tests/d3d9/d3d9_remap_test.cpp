// The coordinate remapping on a real device at 1920x1080 (render size 1440x810): what the device
// is given, what the game reads back, and what is drawn where.
#include "d3d9_fixture.h"

#include "proxy-d3d9/d3d9_event_codes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvex;
using namespace tarvex::d3d9;
using namespace tarvex::d3d9::test;

namespace {

using Words = std::vector<uint32_t>;
constexpr D3DCOLOR kBlack = D3DCOLOR_XRGB(0, 0, 0);
constexpr D3DCOLOR kMark = D3DCOLOR_XRGB(255, 0, 255);
constexpr uint32_t kMarkRgb = 0xFF00FF;

bool Same(const D3DVIEWPORT9& a, const D3DVIEWPORT9& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

struct RemapFixture : testing::Test {
    D3D9Game game;
    IDirect3DDevice9* device = game.device;
    IDirect3DSurface9* surface = nullptr;
    void SetUp() override {
        ASSERT_TRUE(deviceState.scaling);
        ASSERT_HRESULT_SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface));
    }
    void TearDown() override {
        if (surface)
            surface->Release();
    }
    // The game's first viewport decides; it is the full size the game asked for.
    void EnterFullSizeMode() {
        const D3DVIEWPORT9 full{0, 0, 1920, 1080, 0, 1};
        ASSERT_HRESULT_SUCCEEDED(device->SetViewport(&full));
        ASSERT_EQ(deviceState.coordinateMode, CoordinateMode::Convert);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1, 0);
    }
    uint32_t Pixel(uint32_t x, uint32_t y) { return PixelAt(device, surface, x, y); }
};

TEST_F(RemapFixture, FullSizeViewportIsScaledAndReadBackAsSet) {
    EventMark mark;
    const D3DVIEWPORT9 full{0, 0, 1920, 1080, 0.125f, 0.875f};
    ASSERT_HRESULT_SUCCEEDED(device->SetViewport(&full));
    EXPECT_EQ(mark.Words(events::kCoordinateMode), (Words{1, 0}));
    EXPECT_TRUE(Same(RealViewport(device), D3DVIEWPORT9{0, 0, 1440, 810, 0.125f, 0.875f}));
    D3DVIEWPORT9 got{};
    device->GetViewport(&got);
    EXPECT_TRUE(Same(got, full));

    struct Case {
        D3DVIEWPORT9 game, device;
    } cases[] = {
        {{1919, 0, 1, 1080, 0, 1}, {1439, 0, 1, 810, 0, 1}},
        {{3, 5, 960, 540, 0.25f, 0.5f}, {2, 4, 720, 405, 0.25f, 0.5f}},
        {{0, 1079, 1920, 1, 0, 1}, {0, 809, 1440, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        ASSERT_HRESULT_SUCCEEDED(device->SetViewport(&c.game));
        EXPECT_TRUE(Same(RealViewport(device), c.device)) << c.game.X << "," << c.game.Y;
        device->GetViewport(&got);
        EXPECT_TRUE(Same(got, c.game)) << c.game.X << "," << c.game.Y;
    }
    // A viewport the game did not set through the proxy (a state block's) is read back scaled up.
    {
        OwnCall own;
        const D3DVIEWPORT9 direct{300, 150, 600, 300, 0, 1};
        device->SetViewport(&direct);
    }
    device->GetViewport(&got);
    EXPECT_TRUE(Same(got, D3DVIEWPORT9{400, 200, 800, 400, 0, 1}));
    EXPECT_EQ(mark.WithCode(events::kCoordinateMode).size(), 1u);
}

TEST_F(RemapFixture, RenderSizeViewportFirstMeansNothingIsConverted) {
    EventMark mark;
    const D3DVIEWPORT9 render{0, 0, 1440, 810, 0, 1}, half{0, 0, 720, 405, 0, 1};
    ASSERT_HRESULT_SUCCEEDED(device->SetViewport(&render));
    EXPECT_EQ(mark.Words(events::kCoordinateMode), (Words{2, 1}));
    ASSERT_HRESULT_SUCCEEDED(device->SetViewport(&half));
    EXPECT_TRUE(Same(RealViewport(device), half));
    const RECT scissor{0, 0, 1440, 810};
    device->SetScissorRect(&scissor);
    const RECT real = RealScissor(device);
    EXPECT_TRUE(EqualRect(&real, &scissor));
    EXPECT_EQ(mark.WithCode(events::kCoordinateMode).size(), 1u);
}

TEST_F(RemapFixture, ScissorBeyondTheRenderSizeDecidesAndIsScaled) {
    EventMark mark;
    const RECT full{0, 0, 1920, 1080}, part{1, 2, 720, 270};
    ASSERT_HRESULT_SUCCEEDED(device->SetScissorRect(&full));
    EXPECT_EQ(mark.Words(events::kCoordinateMode), (Words{1, 2}));
    ASSERT_HRESULT_SUCCEEDED(device->SetScissorRect(&part));
    const RECT real = RealScissor(device), expected{1, 2, 540, 203};
    EXPECT_TRUE(EqualRect(&real, &expected));
    RECT got{};
    device->GetScissorRect(&got);
    EXPECT_TRUE(EqualRect(&got, &part));
}

// Up to 256 rectangles are scaled; more are passed through as the game gave them.
TEST_F(RemapFixture, ClearRectanglesAreScaledUpTo256) {
    EnterFullSizeMode();
    for (const DWORD count : {1u, 256u, 300u}) {
        SCOPED_TRACE(count);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1, 0);
        std::vector<D3DRECT> rects(count, D3DRECT{100, 100, 104, 104});
        ASSERT_HRESULT_SUCCEEDED(device->Clear(count, rects.data(), D3DCLEAR_TARGET, kMark, 1, 0));
        const bool converted = count <= 256;
        EXPECT_EQ(Pixel(76, 76) == kMarkRgb, converted); // 100 -> 75, 104 -> 78
        EXPECT_EQ(Pixel(102, 102) == kMarkRgb, !converted);
    }
}

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

void Quad(float l, float t, float r, float b, Vertex (&quad)[4]) {
    quad[0] = {l, t, 0.5f, 1, kMark};
    quad[1] = {r, t, 0.5f, 1, kMark};
    quad[2] = {l, b, 0.5f, 1, kMark};
    quad[3] = {r, b, 0.5f, 1, kMark};
}

void PrepareFixedFunction(IDirect3DDevice9* device) {
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetFVF(kFvf);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// Pre-transformed vertices from user memory and from a vertex buffer move onto the render size; the
// game's own data stays as it wrote it.
TEST_F(RemapFixture, PretransformedVertices) {
    EnterFullSizeMode();
    PrepareFixedFunction(device);
    EventMark mark;
    Vertex quad[4];
    Quad(1916, 1076, 1920, 1080, quad); // the bottom-right corner of the full size
    device->BeginScene();
    ASSERT_HRESULT_SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])));
    const uint16_t indices[4] = {0, 1, 2, 3};
    Quad(1200, 100, 1204, 104, quad);
    ASSERT_HRESULT_SUCCEEDED(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, indices,
                                                            D3DFMT_INDEX16, quad, sizeof(quad[0])));
    EXPECT_EQ(quad[0].x, 1200.0f); // the game's own data stays untouched

    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        device->CreateVertexBuffer(sizeof(quad), 0, kFvf, D3DPOOL_MANAGED, &buffer, nullptr));
    void* mapped = nullptr;
    buffer->Lock(0, sizeof(quad), &mapped, 0);
    Quad(100, 100, 104, 104, quad);
    std::memcpy(mapped, quad, sizeof(quad));
    buffer->Unlock();
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    ASSERT_HRESULT_SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    ASSERT_HRESULT_SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    device->EndScene();
    buffer->Release();

    EXPECT_EQ(Pixel(1439, 809), kMarkRgb);
    EXPECT_EQ(Pixel(1436, 806), 0u);
    EXPECT_EQ(Pixel(901, 76), kMarkRgb); // 1200 -> 899.875 .. 1204 -> 902.875
    EXPECT_EQ(Pixel(1201, 101), 0u);
    EXPECT_EQ(Pixel(76, 76), kMarkRgb); // the vertex buffer, converted like the others
    EXPECT_EQ(Pixel(101, 101), 0u);
    EXPECT_EQ(mark.Words(events::kFirstVertexBufferConverted), (Words{4}));
    EXPECT_TRUE(mark.WithCode(events::kVertexBufferPretransformed).empty());
}

// Copies and fills that name the render surface take full-size rectangles; a read-back into a
// surface of the full size goes through a copy of that size.
TEST_F(RemapFixture, SurfaceOperationsOnTheRenderSurface) {
    EnterFullSizeMode();
    const RECT fill{1000, 500, 1004, 504};
    ASSERT_HRESULT_SUCCEEDED(device->ColorFill(surface, &fill, kMark));
    EXPECT_EQ(Pixel(751, 376), kMarkRgb);
    EXPECT_EQ(Pixel(1001, 501), 0u);

    IDirect3DSurface9* other = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        device->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &other, nullptr));
    device->ColorFill(other, nullptr, kMark);
    const RECT source{0, 0, 8, 8}, dest{400, 400, 408, 408};
    ASSERT_HRESULT_SUCCEEDED(device->StretchRect(other, &source, surface, &dest, D3DTEXF_NONE));
    EXPECT_EQ(Pixel(301, 301), kMarkRgb);
    EXPECT_EQ(Pixel(404, 404), 0u);
    other->Release();

    IDirect3DSurface9* full = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        device->CreateOffscreenPlainSurface(1920, 1080, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &full, nullptr));
    EXPECT_HRESULT_SUCCEEDED(device->GetRenderTargetData(surface, full));
    D3DLOCKED_RECT locked{};
    ASSERT_HRESULT_SUCCEEDED(full->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    const auto at = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                  y * locked.Pitch + x * 4) &
               0xFFFFFF;
    };
    EXPECT_EQ(at(1002, 502), kMarkRgb); // the fill, back at its full-size place
    EXPECT_EQ(at(10, 10), 0u);
    full->UnlockRect();
    full->Release();
}

// Drawing into another render target, the game's coordinates are its own.
TEST_F(RemapFixture, OtherRenderTargetsAreNotConverted) {
    EnterFullSizeMode();
    IDirect3DSurface9* other = nullptr;
    ASSERT_HRESULT_SUCCEEDED(device->CreateRenderTarget(512, 512, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                        FALSE, &other, nullptr));
    device->SetRenderTarget(0, other);
    EXPECT_FALSE(deviceState.drawingToRenderSurface);
    const D3DVIEWPORT9 viewport{10, 10, 200, 200, 0, 1};
    device->SetViewport(&viewport);
    EXPECT_TRUE(Same(RealViewport(device), viewport));
    device->SetRenderTarget(0, surface);
    EXPECT_TRUE(deviceState.drawingToRenderSurface);
    device->SetViewport(&viewport);
    EXPECT_TRUE(Same(RealViewport(device), D3DVIEWPORT9{8, 8, 150, 150, 0, 1}));
    other->Release();
}

} // namespace
