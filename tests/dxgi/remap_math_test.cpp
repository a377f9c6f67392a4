#include "proxy-dxgi/swapchain/remap_math.h"

#include <gtest/gtest.h>

using namespace tarvex::dxgi;

namespace {

// Real client 2560 x 1440 at screen (100, 50), shown to the game as 1920 x 1080.
const RemapGeometry kGeometry{100, 50, 1920, 1080, 2560, 1440};

} // namespace

TEST(RemapMath, RealPointsInsideTheClientAreaShrink) {
    struct Case { Point real, expected; };
    const Case cases[] = {
        {{100 + 1000, 50 + 1000}, {100 + 750, 50 + 750}},
        {{100, 50}, {100, 50}},
        {{100 + 2559, 50 + 1439}, {100 + 1919, 50 + 1079}},
        {{100 + 1, 50 + 1}, {100 + 0, 50 + 0}}, // truncation
        // Outside the client area: unchanged.
        {{99, 60}, {99, 60}},
        {{100 + 2560, 60}, {100 + 2560, 60}},
        {{500, 50 + 1440}, {500, 50 + 1440}},
        {{-5000, -5000}, {-5000, -5000}},
    };
    for (const Case& c : cases) EXPECT_EQ(RealToFake(c.real, kGeometry), c.expected) << c.real.x << "," << c.real.y;
}

TEST(RemapMath, GamePointsGrowBackRoundingUp) {
    struct Case { Point fake; bool converted; Point expected; };
    const Case cases[] = {
        {{100 + 750, 50 + 750}, true, {100 + 1000, 50 + 1000}},
        {{100 + 1, 50 + 1}, true, {100 + 2, 50 + 2}}, // ceil(1 x 4 / 3)
        {{100 + 1920, 50 + 1080}, true, {100 + 2560, 50 + 1440}}, // the far edge is inclusive
        {{100 + 1921, 50}, false, {}},
        {{99, 50}, false, {}},
    };
    for (const Case& c : cases) {
        const std::optional<Point> real = FakeToReal(c.fake, kGeometry);
        EXPECT_EQ(real.has_value(), c.converted) << c.fake.x;
        if (real && c.converted) {
            EXPECT_EQ(*real, c.expected) << c.fake.x;
        }
    }
}

TEST(RemapMath, MouseMessageCoordinatesShrinkAsSigned16Bit) {
    struct Case { int x, y, fx, fy; };
    const Case cases[] = {{2559, 1439, 1919, 1079}, {0, 0, 0, 0}, {1280, 720, 960, 540}, {-40, -4, -30, -3}};
    for (const Case& c : cases) {
        const uint32_t lParam = (static_cast<uint32_t>(c.x) & 0xFFFF) | (static_cast<uint32_t>(c.y) << 16);
        const uint32_t out = ScaleMouseLParam(lParam, 1920, 1080, 2560, 1440);
        EXPECT_EQ(static_cast<int16_t>(out & 0xFFFF), c.fx) << c.x;
        EXPECT_EQ(static_cast<int16_t>(out >> 16), c.fy) << c.y;
    }
}

TEST(RemapMath, PlacementGrowsToTheRealSizeAndStaysInTheWorkArea) {
    struct Case { const char* label; PlacementInput in; Placement expected; };
    const int fw = 16, fh = 39;
    const Case cases[] = {
        {"grows and re-centres", {{400, 300, 1286 + fw, 724 + fh}, fw, fh, 1920, 1080, true, 0, 0},
         {400 - (1920 - 1286) / 2, 300 - (1080 - 724) / 2, 1920 + fw, 1080 + fh}},
        {"stops at the work area", {{100, 40, 1286 + fw, 724 + fh}, fw, fh, 1920, 1080, true, 0, 30},
         {0, 30, 1920 + fw, 1080 + fh}},
        {"at the work area's edge it stays", {{0, 0, 1286 + fw, 724 + fh}, fw, fh, 1920, 1080, true, 0, 0},
         {0, 0, 1920 + fw, 1080 + fh}},
        {"no re-centring when not asked", {{400, 300, 1286 + fw, 724 + fh}, fw, fh, 1920, 1080, false, 0, 0},
         {400, 300, 1920 + fw, 1080 + fh}},
        {"odd growth halves truncate", {{400, 300, 101, 100}, 0, 0, 104, 105, true, 0, 0}, {399, 298, 104, 105}},
    };
    for (const Case& c : cases) {
        const Placement p = EnlargePlacement(c.in);
        EXPECT_EQ(p.x, c.expected.x) << c.label;
        EXPECT_EQ(p.y, c.expected.y) << c.label;
        EXPECT_EQ(p.width, c.expected.width) << c.label;
        EXPECT_EQ(p.height, c.expected.height) << c.label;
    }
}
