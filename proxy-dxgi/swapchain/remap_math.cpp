#include "swapchain/remap_math.h"

namespace tarvex::dxgi {

Point RealToFake(Point p, const RemapGeometry& g) {
    const int64_t dx = static_cast<int64_t>(p.x) - g.originX;
    const int64_t dy = static_cast<int64_t>(p.y) - g.originY;
    if (dx < 0 || dy < 0 || dx >= g.realWidth || dy >= g.realHeight) return p;
    return {static_cast<int32_t>(g.originX + static_cast<int64_t>(g.fakeWidth) * dx / g.realWidth),
            static_cast<int32_t>(g.originY + static_cast<int64_t>(g.fakeHeight) * dy / g.realHeight)};
}

std::optional<Point> FakeToReal(Point p, const RemapGeometry& g) {
    const int64_t dx = static_cast<int64_t>(p.x) - g.originX;
    const int64_t dy = static_cast<int64_t>(p.y) - g.originY;
    if (dx < 0 || dy < 0 || dx > g.fakeWidth || dy > g.fakeHeight || !g.fakeWidth || !g.fakeHeight)
        return std::nullopt;
    return Point{static_cast<int32_t>(g.originX + (dx * g.realWidth + g.fakeWidth - 1) / g.fakeWidth),
                 static_cast<int32_t>(g.originY + (dy * g.realHeight + g.fakeHeight - 1) / g.fakeHeight)};
}

uint32_t ScaleMouseLParam(uint32_t lParam, uint32_t fakeWidth, uint32_t fakeHeight, uint32_t realWidth,
                          uint32_t realHeight) {
    const int32_t x = static_cast<int16_t>(lParam & 0xFFFF);
    const int32_t y = static_cast<int16_t>(lParam >> 16);
    const int32_t fx = x * static_cast<int32_t>(fakeWidth) / static_cast<int32_t>(realWidth);
    const int32_t fy = y * static_cast<int32_t>(fakeHeight) / static_cast<int32_t>(realHeight);
    return (static_cast<uint32_t>(fx) & 0xFFFF) | ((static_cast<uint32_t>(fy) & 0xFFFF) << 16);
}

Placement EnlargePlacement(const PlacementInput& in) {
    Placement out = in.requested;
    out.width = static_cast<int32_t>(in.realWidth) + in.frameWidth;
    out.height = static_cast<int32_t>(in.realHeight) + in.frameHeight;
    if (in.recentre) {
        if (out.x > in.workLeft) {
            const int32_t moved = out.x - (out.width - in.requested.width) / 2;
            out.x = moved > in.workLeft ? moved : in.workLeft;
        }
        if (out.y > in.workTop) {
            const int32_t moved = out.y - (out.height - in.requested.height) / 2;
            out.y = moved > in.workTop ? moved : in.workTop;
        }
    }
    return out;
}

} // namespace tarvex::dxgi
