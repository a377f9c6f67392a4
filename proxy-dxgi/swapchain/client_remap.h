// Swap-chain path: a game that sizes its viewport from the window, though it was handed the
// render size, draws at the real size into the render texture and shows only part of its frame.
// The viewport hooks of both back-ends report such a viewport here, and the chain it belongs to
// shows its game the render size as its client area from then on (the window remapping,
// window_remap.cpp). The flag lives per chain, in its published window entry
// (published_windows.h); a chain whose render size is its real size, or that is not set up,
// never awaits it.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <cstdint>
#include <optional>

namespace tarvex::dxgi {

// Whether any chain may still start the remapping (swap-chain path, set up with a render size
// other than its real size, not remapped yet). One atomic load and a flag: the viewport and
// render-target hooks ask it on every call.
bool ClientRemapWatch();

// The same, and not on a thread inside the proxy's filter pass or the real present (whose own
// viewports never count).
bool ClientRemapWatchForGameCall();

// A viewport's right and bottom edges, truncated as the rasteriser's integer grid has them;
// nothing when either is outside 1..UINT32_MAX. Takes D3D11_VIEWPORT and D3D12_VIEWPORT alike.
template <typename Viewport> std::optional<Size> ViewportEdges(const Viewport& viewport) {
    const auto right = static_cast<int64_t>(viewport.TopLeftX + viewport.Width);
    const auto bottom = static_cast<int64_t>(viewport.TopLeftY + viewport.Height);
    if (right <= 0 || bottom <= 0 || right > UINT32_MAX || bottom > UINT32_MAX) return std::nullopt;
    return Size{static_cast<uint32_t>(right), static_cast<uint32_t>(bottom)};
}

// The game set a viewport whose edges are `edges` while drawing into a render texture: the
// remapping starts for `chain` when that is its real size (for every awaiting chain of that real
// size when `chain` is null: the D3D11 context does not say which chain it draws for), the first
// time for each chain with event 312 (the edges and the chain's render size). Costs one lock-free
// test unless a chain awaits the remapping at exactly that real size.
void StartClientRemap(Size edges, const void* chain = nullptr);

} // namespace tarvex::dxgi
