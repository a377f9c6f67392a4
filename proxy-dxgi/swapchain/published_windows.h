// What the window and message hooks, which run on the game's window threads, may know of the
// swap chains: one entry per chain with an output window, written by the swap-chain code under
// the records lock (the client-remap flag also by the viewport hooks, client_remap.h) and copied
// out by the hooks under this table's own short lock (never held across any call). The hooks see
// nothing else of a chain.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <windows.h>

#include <cstdint>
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

// The client-area remapping's flag of each chain (the rule that sets it is client_remap.h's).
// Whether any chain is set up with a render size other than its real size and not remapped yet.
bool AnyChainAwaitsClientRemap();
// Whether such a chain has this real size (lock-free: a copy of the awaiting chains' real sizes
// is published with the table; may answer true for a size that just stopped awaiting).
bool AwaitsClientRemapAt(Size realSize);
constexpr uint32_t kMaxRemapStartsAtOnce = 8;
// Sets the flag of `chain` (of every chain when null) if it awaits the remapping and its real
// size is `realSize`; writes the render sizes of the chains it set (at most
// kMaxRemapStartsAtOnce) and returns how many it wrote.
uint32_t SetClientRemap(Size realSize, const void* chain, Size* renderSizes);

} // namespace tarvex::dxgi
