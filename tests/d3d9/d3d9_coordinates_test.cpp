// The arithmetic of the coordinate remapping, as tables of the game's value and what the device
// gets (or the game reads back), at 1920x1080 with a render size of 1440x810.
#include "proxy-d3d9/d3d9_coordinates.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvex::d3d9;

namespace {

const RemapGeometry kGeometry{1440, 810, 1920, 1080, 0.75f, 0.75f};

struct ViewportCase {
    D3DVIEWPORT9 game, device;
};

TEST(CoordinatesTest, ViewportDownAndUp) {
    const ViewportCase cases[] = {
        {{0, 0, 1920, 1080, 0.1f, 0.9f}, {0, 0, 1440, 810, 0.1f, 0.9f}},
        {{1919, 0, 1, 1080, 0, 1}, {1439, 0, 1, 810, 0, 1}},
        {{3, 5, 960, 540, 0, 1}, {2, 4, 720, 405, 0, 1}},
        {{0, 0, 1, 1, 0, 1}, {0, 0, 1, 1, 0, 1}},
        {{1200, 675, 480, 270, 0, 1}, {900, 506, 360, 203, 0, 1}},
        // Beyond the full size: clamped to the render size, never empty.
        {{0, 0, 2000, 1200, 0, 1}, {0, 0, 1440, 810, 0, 1}},
        {{1920, 1080, 8, 8, 0, 1}, {1440, 810, 1, 1, 0, 1}},
    };
    for (const ViewportCase& c : cases) {
        const D3DVIEWPORT9 down = ScaleViewportDown(c.game, kGeometry);
        EXPECT_EQ(std::memcmp(&down, &c.device, sizeof(down)), 0)
            << c.game.X << "," << c.game.Y << " " << c.game.Width << "x" << c.game.Height << " -> " << down.X
            << "," << down.Y << " " << down.Width << "x" << down.Height;
    }
    const ViewportCase up[] = {
        {{0, 0, 1920, 1080, 0.1f, 0.9f}, {0, 0, 1440, 810, 0.1f, 0.9f}},
        {{1919, 0, 1, 1080, 0, 1}, {1439, 0, 1, 810, 0, 1}},
        {{400, 200, 800, 400, 0, 1}, {300, 150, 600, 300, 0, 1}},
        // A viewport the game did not set comes back rounded: 2 / 0.75 = 2.67 -> 3.
        {{3, 4, 720, 405, 0, 1}, {2, 3, 540, 304, 0, 1}},
    };
    for (const ViewportCase& c : up) {
        const D3DVIEWPORT9 full = ScaleViewportUp(c.device, kGeometry);
        EXPECT_EQ(std::memcmp(&full, &c.game, sizeof(full)), 0) << c.device.X << "," << c.device.Y;
    }
}

TEST(CoordinatesTest, RectanglesDownAndUp) {
    struct Case {
        RECT game, device;
    } cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1440, 810}},
        {{1, 2, 720, 270}, {1, 2, 540, 203}},
        {{1919, 1079, 1920, 1080}, {1439, 809, 1440, 810}},
        {{-8, -4, 4, 2}, {-6, -3, 3, 2}},
    };
    for (const Case& c : cases) {
        const RECT down = ScaleRectDown(c.game, kGeometry);
        EXPECT_TRUE(EqualRect(&down, &c.device)) << c.game.left << "," << c.game.top;
        const D3DRECT clear =
            ScaleRectDown(D3DRECT{c.game.left, c.game.top, c.game.right, c.game.bottom}, kGeometry);
        EXPECT_EQ(clear.x1, c.device.left);
        EXPECT_EQ(clear.y2, c.device.bottom);
    }
    const RECT up = ScaleRectUp(RECT{0, 0, 1440, 810}, kGeometry), full{0, 0, 1920, 1080};
    EXPECT_TRUE(EqualRect(&up, &full));
}

TEST(CoordinatesTest, ScalingRoundsHalfUpInSinglePrecision) {
    struct Case {
        int64_t value;
        float scale;
        int32_t down, up;
    } cases[] = {
        {0, 0.75f, 0, 0},         {1, 0.75f, 1, 1},    {2, 0.75f, 2, 3},       {1919, 0.75f, 1439, 2559},
        {1080, 0.75f, 810, 1440}, {-3, 0.75f, -2, -4}, {675, 0.75f, 506, 900}, {5, 0.5f, 3, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleDown(c.value, c.scale), c.down) << c.value;
        EXPECT_EQ(ScaleUp(c.value, c.scale), c.up) << c.value;
    }
}

TEST(CoordinatesTest, ModeDecision) {
    struct Case {
        D3DVIEWPORT9 viewport;
        bool decided;
        CoordinateMode mode;
        uint32_t reason;
    } cases[] = {
        {{0, 0, 1920, 1080, 0, 1}, true, CoordinateMode::Convert, 0},
        {{1439, 0, 2, 1, 0, 1}, true, CoordinateMode::Convert, 0},
        {{0, 800, 10, 11, 0, 1}, true, CoordinateMode::Convert, 0},
        {{0, 0, 1440, 810, 0, 1}, true, CoordinateMode::RenderSize, 1},
        {{1, 0, 1439, 810, 0, 1}, false, {}, 0},
        {{0, 0, 720, 405, 0, 1}, false, {}, 0},
    };
    for (const Case& c : cases) {
        const auto d = DecideFromViewport(c.viewport, kGeometry);
        ASSERT_EQ(d.has_value(), c.decided) << c.viewport.X << "," << c.viewport.Width;
        if (!d)
            continue;
        EXPECT_EQ(d->mode, c.mode);
        EXPECT_EQ(d->reason, c.reason);
    }
    const auto scissor = DecideFromScissor(RECT{0, 0, 1441, 10}, kGeometry);
    ASSERT_TRUE(scissor);
    EXPECT_EQ(scissor->mode, CoordinateMode::Convert);
    EXPECT_EQ(scissor->reason, 2u);
    EXPECT_TRUE(DecideFromScissor(RECT{0, 0, 1440, 811}, kGeometry));
    EXPECT_FALSE(DecideFromScissor(RECT{0, 0, 1440, 810}, kGeometry));
}

TEST(CoordinatesTest, UserMemoryVertexCounts) {
    struct Case {
        D3DPRIMITIVETYPE type;
        uint32_t primitives, vertices;
    } cases[] = {
        {D3DPT_POINTLIST, 5, 5},
        {D3DPT_LINELIST, 5, 10},
        {D3DPT_LINESTRIP, 5, 6},
        {D3DPT_TRIANGLELIST, 5, 15},
        {D3DPT_TRIANGLESTRIP, 5, 7},
        {D3DPT_TRIANGLEFAN, 5, 7},
        {static_cast<D3DPRIMITIVETYPE>(0), 5, 0},
        {static_cast<D3DPRIMITIVETYPE>(7), 5, 0},
        {D3DPT_TRIANGLELIST, 0xFFFFFFFFu, kMaxRewrittenVertices + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrimitiveVertexCount(c.type, c.primitives), c.vertices) << c.type;
}

TEST(CoordinatesTest, PretransformedPositionOfFormatAndDeclaration) {
    EXPECT_EQ(PretransformedOffsetInFvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), 0u);
    EXPECT_EQ(PretransformedOffsetInFvf(D3DFVF_XYZRHW | D3DFVF_TEX2), 0u);
    EXPECT_FALSE(PretransformedOffsetInFvf(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    EXPECT_FALSE(PretransformedOffsetInFvf(D3DFVF_XYZW));
    EXPECT_FALSE(PretransformedOffsetInFvf(D3DFVF_XYZB1));

    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    const auto element = [](WORD stream, WORD offset, BYTE type, BYTE usage) {
        return D3DVERTEXELEMENT9{stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, 0};
    };
    const D3DVERTEXELEMENT9 second[] = {element(0, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                                        element(0, 4, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT),
                                        element(0, 20, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT), end,
                                        element(0, 40, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT)};
    EXPECT_EQ(PretransformedOffsetInDeclaration(second, 5), 20u); // the last before the end marker
    const D3DVERTEXELEMENT9 otherStream[] = {element(1, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT), end};
    EXPECT_FALSE(PretransformedOffsetInDeclaration(otherStream, 2));
    const D3DVERTEXELEMENT9 threeFloats[] = {element(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITIONT), end};
    EXPECT_FALSE(PretransformedOffsetInDeclaration(threeFloats, 2));
    const D3DVERTEXELEMENT9 untransformed[] = {element(0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION), end};
    EXPECT_FALSE(PretransformedOffsetInDeclaration(untransformed, 2));
}

struct Vertex {
    uint32_t colour;
    float x, y, z, rhw;
};

TEST(CoordinatesTest, RewritesOnlyTheCopiesPositions) {
    const Vertex game[2] = {{0x11223344, 1919.5f, 1079.5f, 0.25f, 2.0f},
                            {0x55667788, -0.5f, 0.0f, 0.5f, 1.0f}};
    std::vector<uint8_t> out;
    ASSERT_TRUE(RewritePretransformed(game, 2, sizeof(Vertex), 4, 0.75f, 0.75f, out));
    Vertex moved[2];
    std::memcpy(moved, out.data(), sizeof(moved));
    EXPECT_EQ(moved[0].x, 1439.5f);
    EXPECT_EQ(moved[0].y, 809.5f);
    EXPECT_EQ(moved[0].z, 0.25f);
    EXPECT_EQ(moved[0].rhw, 2.0f);
    EXPECT_EQ(moved[0].colour, 0x11223344u);
    EXPECT_EQ(moved[1].x, -0.5f);
    EXPECT_EQ(moved[1].y, -0.125f);
    EXPECT_EQ(game[0].x, 1919.5f);

    // The buffer only grows: a smaller draw reuses it.
    ASSERT_TRUE(RewritePretransformed(game, 1, sizeof(Vertex), 4, 0.75f, 0.75f, out));
    EXPECT_EQ(out.size(), 2 * sizeof(Vertex));

    struct Refusal {
        const void* data;
        uint32_t count, stride, offset;
    } refused[] = {
        {nullptr, 2, sizeof(Vertex), 4},
        {game, 0, sizeof(Vertex), 4},
        {game, kMaxRewrittenVertices + 1, sizeof(Vertex), 4},
        {game, 2, 11, 4},
    };
    for (const Refusal& r : refused) {
        std::vector<uint8_t> untouched;
        EXPECT_FALSE(RewritePretransformed(r.data, r.count, r.stride, r.offset, 0.75f, 0.75f, untouched));
        EXPECT_TRUE(untouched.empty());
    }
}

} // namespace
