// The arithmetic of the Unreal path's command-list hooks: scissor rectangles scaled to the render
// size and texture copies clipped to the textures' real extents. No graphics calls here.
#pragma once

#include "d3d12/d3d12_headers.h"
#include "swapchain/swap_chain_state.h"

#include <cstdint>

namespace tarvex::dxgi {

constexpr uint32_t kMaxListRects = 16;

// Scales each rectangle from reference to render (left and top truncated, right and bottom
// rounded up) that differs from its viewport (viewport i, or viewport 0 past the viewport count,
// compared as truncated integers); every rectangle when there are no viewports. Writes count
// rectangles to out and returns whether any was scaled. reference must be non-zero.
bool ScaleScissorRects(const D3D12_RECT* rects, uint32_t count, const D3D12_VIEWPORT* viewports,
                       uint32_t viewportCount, Size render, Size reference, D3D12_RECT* out);

// The width and height of a 2D texture at the mip level of a subresource index.
Size MipExtent(const D3D12_RESOURCE_DESC& desc, uint32_t subresource);

// Block-compressed formats (BC1 to BC7), whose copies are not clipped.
bool IsBlockCompressed(DXGI_FORMAT format);

struct CopyClip {
    D3D12_BOX box{};         // the box to copy
    bool changed = false;    // differs from the requested box (or the whole source mip)
    bool empty = false;      // nothing is left to copy
    Size requested, clipped; // widths and heights before and after
};

// Clips a copy of box (null: the whole source mip) to the source extent, then so that it fits
// the destination from (x, y).
CopyClip ClipCopyBox(Size destination, uint32_t x, uint32_t y, Size source, const D3D12_BOX* box);

// The 1st, 2nd, 4th, 8th ... occurrence, when a repeated event is logged.
constexpr bool IsLoggedOccurrence(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

} // namespace tarvex::dxgi
