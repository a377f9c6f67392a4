// What the window and message hooks, which run on the game's window threads, may know of the
// swap chains: one entry per chain with an output window, written by the swap-chain code under
// the records lock and copied out by the hooks under this table's own short lock (never held
// across any call). The hooks see nothing else of a chain.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <windows.h>

#include <optional>

namespace tarvex::dxgi {

struct ChainWindow {
    HWND window = nullptr;
    bool windowed = false;     // not in exclusive fullscreen
    Size realSize;             // swap-chain path while set up: the real buffer size
    Size fakeSize;             // swap-chain path while set up: the render size; empty = none
    bool clientRemap = false;  // the game sizes its viewport from the window: show it the render size
    bool mappedResize = false; // Unreal path: the render size came from the engine's own resize
};

// Writes (or adds) the entry of a chain; the client-remap flag, once set, is kept.
void PublishChainWindow(const void* chain, const ChainWindow& entry);
void ForgetChainWindow(const void* chain);
// The chain whose window the cursor functions, which name no window, refer to: the chain that
// steers the controller.
void SetSteeringWindowChain(const void* chain);
void ResetPublishedWindows();

// The entry for a window (the most recently published when several chains share it).
std::optional<ChainWindow> ChainWindowOf(HWND window);
// The steering chain's entry.
std::optional<ChainWindow> SteeringChainWindow();

// A viewport whose right and bottom edges are `edge` was set while the game draws into a render
// texture: the client-area remapping starts for the chain whose real size that is (every chain
// with that real size when `chain` is null), once per chain, logging event 312. The D3D11
// context's RSSetViewports calls it with no chain; a D3D12 command-list hook knows the render
// texture its list draws into, and so the chain (FindPublishedTexture(texture)->chain, with its
// render and real sizes). AnyChainAwaitsClientRemap keeps the cost off every other call.
void StartClientRemapForViewport(Size edge, const void* chain = nullptr);
// Whether any chain is set up with a render size other than its real size and not remapped yet.
bool AnyChainAwaitsClientRemap();

} // namespace tarvex::dxgi
