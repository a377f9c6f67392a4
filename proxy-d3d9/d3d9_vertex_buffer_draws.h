// Conversion of pre-transformed vertices that a draw reads from the vertex buffer on stream 0.
#pragma once

#include "d3d9_device_state.h"

#include <cstdint>

namespace tarvex::d3d9 {

// The game's stream 0 while a draw reads the proxy's converted copy instead (one reference held).
struct StreamSwap {
    IDirect3DVertexBuffer9* game = nullptr;
    UINT offset = 0, stride = 0;
};

// For a draw in full-size coordinates of `count` vertices from `firstVertex` of stream 0, whose
// position is pre-transformed at `positionOffset`: points stream 0 at the converted vertices and
// fills `swap`. False when the draw goes to the game's data (the device then gives up scaling from
// its next reset, once logged).
bool ConvertVertexBufferDraw(IDirect3DDevice9* device, uint32_t positionOffset, int64_t firstVertex,
                             uint32_t count, StreamSwap& swap);
// Puts the game's stream 0 back after the draw.
void RestoreGameStream(IDirect3DDevice9* device, StreamSwap& swap);

} // namespace tarvex::d3d9
