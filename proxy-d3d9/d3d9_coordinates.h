// The arithmetic of the coordinate remapping: full-size coordinates a game sets are scaled down to
// the render size, values it reads back are scaled up again. No device here.
#pragma once

#include "d3d9_device_state.h"

#include <d3d9.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvex::d3d9 {

struct RemapGeometry {
    uint32_t renderWidth, renderHeight;
    uint32_t outputWidth, outputHeight;
    float scaleX, scaleY; // render / output
};

// floor(v * s + 0.5) and floor(v / s + 0.5) in single precision, truncated to an integer.
int32_t ScaleDown(int64_t value, float scale);
int32_t ScaleUp(int64_t value, float scale);

// The viewport the device is given for a full-size one (depths unchanged; never empty).
D3DVIEWPORT9 ScaleViewportDown(const D3DVIEWPORT9& game, const RemapGeometry& g);
// The full-size viewport reported for one the device holds (depths unchanged).
D3DVIEWPORT9 ScaleViewportUp(const D3DVIEWPORT9& device, const RemapGeometry& g);
RECT ScaleRectDown(const RECT& rect, const RemapGeometry& g);
RECT ScaleRectUp(const RECT& rect, const RemapGeometry& g);
D3DRECT ScaleRectDown(const D3DRECT& rect, const RemapGeometry& g);

struct ModeDecision {
    CoordinateMode mode;
    uint32_t reason; // 0 viewport beyond the render size, 1 viewport of exactly the render size, 2 scissor
                     // beyond it
};
// What a game's viewport or scissor tells about its coordinates; nothing when it tells nothing.
std::optional<ModeDecision> DecideFromViewport(const D3DVIEWPORT9& viewport, const RemapGeometry& g);
std::optional<ModeDecision> DecideFromScissor(const RECT& scissor, const RemapGeometry& g);

// Clears with more rectangles than this pass through unconverted.
constexpr uint32_t kMaxClearRects = 256;
// User-memory draws with more vertices than this are drawn from the game's data.
constexpr uint32_t kMaxRewrittenVertices = 1048576;

// Vertices a user-memory draw reads for a primitive type and count; 0 for an unknown type.
uint32_t PrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t primitiveCount);

// Offset of a pre-transformed position in a fixed-function vertex format (0 when there is one).
std::optional<uint32_t> PretransformedOffsetInFvf(DWORD fvf);
// Offset of the last stream-0 POSITIONT float4 element of a declaration (ends at stream 255).
std::optional<uint32_t> PretransformedOffsetInDeclaration(const D3DVERTEXELEMENT9* elements, uint32_t count);

// Copies count vertices of the stride into out and moves each position's x and y onto the render
// size: x' = (x + 0.5) sx - 0.5. False (out untouched) when the draw must use the game's data.
bool RewritePretransformed(const void* vertices, uint32_t count, uint32_t stride, uint32_t positionOffset,
                           float scaleX, float scaleY, std::vector<uint8_t>& out);

} // namespace tarvex::d3d9
