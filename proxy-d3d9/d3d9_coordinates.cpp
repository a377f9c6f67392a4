#include "d3d9_coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarvex::d3d9 {
namespace {

constexpr DWORD kFvfPositionMask = 0x400E;
constexpr DWORD kFvfTransformedPosition = 0x4;
constexpr BYTE kEndStream = 0xFF;
constexpr uint32_t kPositionBytes = 8; // x and y

DWORD Unsigned(int32_t value) {
    return static_cast<DWORD>(std::max(value, 0));
}

} // namespace

int32_t ScaleDown(int64_t value, float scale) {
    return static_cast<int32_t>(std::floor(static_cast<float>(value) * scale + 0.5f));
}

int32_t ScaleUp(int64_t value, float scale) {
    return static_cast<int32_t>(std::floor(static_cast<float>(value) / scale + 0.5f));
}

D3DVIEWPORT9 ScaleViewportDown(const D3DVIEWPORT9& game, const RemapGeometry& g) {
    const int32_t x0 = ScaleDown(game.X, g.scaleX), y0 = ScaleDown(game.Y, g.scaleY);
    const int32_t x1 =
        std::min(static_cast<int32_t>(g.renderWidth), ScaleDown(int64_t{game.X} + game.Width, g.scaleX));
    const int32_t y1 =
        std::min(static_cast<int32_t>(g.renderHeight), ScaleDown(int64_t{game.Y} + game.Height, g.scaleY));
    D3DVIEWPORT9 scaled = game;
    scaled.X = Unsigned(x0);
    scaled.Y = Unsigned(y0);
    scaled.Width = x0 < x1 ? static_cast<DWORD>(x1 - x0) : 1;
    scaled.Height = y0 < y1 ? static_cast<DWORD>(y1 - y0) : 1;
    return scaled;
}

D3DVIEWPORT9 ScaleViewportUp(const D3DVIEWPORT9& device, const RemapGeometry& g) {
    const int32_t x = ScaleUp(device.X, g.scaleX), y = ScaleUp(device.Y, g.scaleY);
    const int32_t x1 =
        std::min(static_cast<int32_t>(g.outputWidth), ScaleUp(int64_t{device.X} + device.Width, g.scaleX));
    const int32_t y1 =
        std::min(static_cast<int32_t>(g.outputHeight), ScaleUp(int64_t{device.Y} + device.Height, g.scaleY));
    D3DVIEWPORT9 full = device;
    full.X = Unsigned(x);
    full.Y = Unsigned(y);
    full.Width = Unsigned(x1 - x);
    full.Height = Unsigned(y1 - y);
    return full;
}

RECT ScaleRectDown(const RECT& rect, const RemapGeometry& g) {
    return {ScaleDown(rect.left, g.scaleX), ScaleDown(rect.top, g.scaleY), ScaleDown(rect.right, g.scaleX),
            ScaleDown(rect.bottom, g.scaleY)};
}

RECT ScaleRectUp(const RECT& rect, const RemapGeometry& g) {
    return {ScaleUp(rect.left, g.scaleX), ScaleUp(rect.top, g.scaleY), ScaleUp(rect.right, g.scaleX),
            ScaleUp(rect.bottom, g.scaleY)};
}

D3DRECT ScaleRectDown(const D3DRECT& rect, const RemapGeometry& g) {
    return {ScaleDown(rect.x1, g.scaleX), ScaleDown(rect.y1, g.scaleY), ScaleDown(rect.x2, g.scaleX),
            ScaleDown(rect.y2, g.scaleY)};
}

std::optional<ModeDecision> DecideFromViewport(const D3DVIEWPORT9& viewport, const RemapGeometry& g) {
    if (int64_t{viewport.X} + viewport.Width > g.renderWidth ||
        int64_t{viewport.Y} + viewport.Height > g.renderHeight)
        return ModeDecision{CoordinateMode::Convert, 0};
    if (viewport.X == 0 && viewport.Y == 0 && viewport.Width == g.renderWidth &&
        viewport.Height == g.renderHeight)
        return ModeDecision{CoordinateMode::RenderSize, 1};
    return std::nullopt;
}

std::optional<ModeDecision> DecideFromScissor(const RECT& scissor, const RemapGeometry& g) {
    if (scissor.right > static_cast<LONG>(g.renderWidth) ||
        scissor.bottom > static_cast<LONG>(g.renderHeight))
        return ModeDecision{CoordinateMode::Convert, 2};
    return std::nullopt;
}

uint32_t PrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t primitiveCount) {
    const uint64_t p = primitiveCount;
    uint64_t count = 0;
    switch (type) {
    case D3DPT_POINTLIST:
        count = p;
        break;
    case D3DPT_LINELIST:
        count = 2 * p;
        break;
    case D3DPT_LINESTRIP:
        count = p + 1;
        break;
    case D3DPT_TRIANGLELIST:
        count = 3 * p;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        count = p + 2;
        break;
    default:
        return 0;
    }
    // Anything this large is drawn from the game's data anyway.
    return static_cast<uint32_t>(std::min<uint64_t>(count, uint64_t{kMaxRewrittenVertices} + 1));
}

std::optional<uint32_t> PretransformedOffsetInFvf(DWORD fvf) {
    if ((fvf & kFvfPositionMask) == kFvfTransformedPosition)
        return 0u;
    return std::nullopt;
}

std::optional<uint32_t> PretransformedOffsetInDeclaration(const D3DVERTEXELEMENT9* elements, uint32_t count) {
    std::optional<uint32_t> offset;
    for (uint32_t i = 0; i < count && elements[i].Stream != kEndStream; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0 && e.Usage == D3DDECLUSAGE_POSITIONT && e.Type == D3DDECLTYPE_FLOAT4)
            offset = e.Offset;
    }
    return offset;
}

bool RewritePretransformed(const void* vertices, uint32_t count, uint32_t stride, uint32_t positionOffset,
                           float scaleX, float scaleY, std::vector<uint8_t>& out) {
    if (!vertices || count == 0 || count > kMaxRewrittenVertices || stride < positionOffset + kPositionBytes)
        return false;
    const size_t bytes = size_t{count} * stride;
    if (out.size() < bytes)
        out.resize(bytes); // only grows: reused by every draw of the thread
    std::memcpy(out.data(), vertices, bytes);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* position = out.data() + size_t{i} * stride + positionOffset;
        float xy[2];
        std::memcpy(xy, position, sizeof(xy));
        xy[0] = (xy[0] + 0.5f) * scaleX - 0.5f;
        xy[1] = (xy[1] + 0.5f) * scaleY - 0.5f;
        std::memcpy(position, xy, sizeof(xy));
    }
    return true;
}

} // namespace tarvex::d3d9
