// Interception of the tracked swap chain: attach, set-up and the replaced methods.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <dxgi1_4.h>

#include <optional>

namespace tarvex::dxgi {

// Attaches interception to a swap chain just created on device (kind 0 CreateSwapChain,
// 1 CreateSwapChainForHwnd); bufferUsage is the creation description's.
void AttachSwapChain(IUnknown* device, IDXGISwapChain* swapChain, uint32_t kind, uint32_t bufferUsage);

// Sets the tracked swap chain up for upscaling; (requestedWidth, requestedHeight) is the size
// the game asked for in a buffer resize that the proxy accepted, or 0 x 0.
void SetUpSwapChain(IDXGISwapChain* swapChain, uint32_t requestedWidth, uint32_t requestedHeight);

// Unreal path: whether a buffer resize to width x height stands for the window's real client
// size, which is returned when accepted.
std::optional<Size> IsScaledResize(HWND window, uint32_t width, uint32_t height);

// Patches the swap chain's methods (Present, GetBuffer, GetDesc, ResizeBuffers, ResizeTarget,
// GetDesc1, Present1, ResizeBuffers1).
void PatchSwapChainMethods(IDXGISwapChain* swapChain);

} // namespace tarvex::dxgi
