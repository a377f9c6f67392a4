// Swap-chain path: a game that sizes its viewport from the window, though it was handed the
// render size, draws at the real size into the render texture and shows only part of its frame.
// The viewport hooks of both back-ends report such a viewport here; from then on the window
// remapping (window_remap.cpp) shows the game the render size as its client area.
//
// The only place that reads the tracked swap chain's sizes and the remapping flag for this.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <optional>

namespace tarvex::dxgi {

// The real buffer size a game's viewport is compared with, while the remapping may still start:
// swap-chain path, a render size that differs from the real size, not started yet. Atomic loads
// only, as the viewport hooks ask on every call.
std::optional<Size> ClientRemapWatch();

// The same, and not on a thread inside the proxy's filter pass or the real present (whose own
// viewports never count).
std::optional<Size> ClientRemapWatchForGameCall();

// Whether a viewport's right and bottom edges, truncated as the rasteriser's integer grid has
// them, are exactly size. Takes D3D11_VIEWPORT and D3D12_VIEWPORT alike.
template <typename Viewport> bool ViewportReaches(const Viewport& viewport, Size size) {
    return static_cast<int64_t>(viewport.TopLeftX + viewport.Width) == size.width &&
           static_cast<int64_t>(viewport.TopLeftY + viewport.Height) == size.height;
}

// Whether the remapping is on (it never goes off again).
bool ClientRemapStarted();

// The game set a viewport whose edges reach the real size (right, bottom) while drawing into a
// render texture: starts the remapping; the first time, event 312 with the edges and the render
// size.
void StartClientRemap(Size viewportEdges);

} // namespace tarvex::dxgi
