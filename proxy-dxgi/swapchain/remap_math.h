// Conversions between the real client area and the smaller one the game is shown.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvex::dxgi {

struct RemapGeometry {
    int32_t originX = 0, originY = 0; // screen position of the client area's origin
    uint32_t fakeWidth = 0, fakeHeight = 0;
    uint32_t realWidth = 0, realHeight = 0;
};

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A real screen point inside the client area, mapped to the game's smaller area (truncating).
// Points outside the client area are returned unchanged.
Point RealToFake(Point p, const RemapGeometry& g);

// A point the game gives in its smaller area, mapped back to the real area (rounding up).
// Only points within 0..fake size of the origin, inclusive, are converted.
std::optional<Point> FakeToReal(Point p, const RemapGeometry& g);

// Mouse message coordinates (client-relative, signed 16-bit) from the real to the game's size.
uint32_t ScaleMouseLParam(uint32_t lParam, uint32_t fakeWidth, uint32_t fakeHeight, uint32_t realWidth,
                          uint32_t realHeight);

struct Placement {
    int32_t x, y, width, height;
};

struct PlacementInput {
    Placement requested;        // x, y, cx, cy of the game's SetWindowPos
    int32_t frameWidth, frameHeight;
    uint32_t realWidth, realHeight; // the real client size the requested client stands for
    bool recentre;              // moving is allowed, the window has a caption and its position changes
    int32_t workLeft, workTop;  // work area of the window's monitor
};

// The window placement that gives the real client size, moved left and up by half the growth
// but never past the work area.
Placement EnlargePlacement(const PlacementInput& in);

} // namespace tarvex::dxgi
