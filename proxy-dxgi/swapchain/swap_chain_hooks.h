// Interception of the swap chains made through the proxy's factories: attach, set-up, the
// replaced methods and the release of a chain's record (chain_records.h says what lives where).
#pragma once

#include "swapchain/chain_records.h"

#include <dxgi1_4.h>

#include <optional>

namespace tarvex::dxgi {

// Attaches interception to a swap chain just created on device (kind 0 CreateSwapChain,
// 1 CreateSwapChainForHwnd); bufferUsage is the creation description's. Takes the records lock.
void AttachSwapChain(IUnknown* device, IDXGISwapChain* swapChain, uint32_t kind, uint32_t bufferUsage);

// Redirects the game executable's user32 imports that the window remapping needs (once per
// process; takes the records lock). The proxy's start-up calls it, before the game's own code
// runs, so that code which keeps an import's address from its first call on (a main loop that
// read it before its first swap chain) calls the redirection too; the first attached chain calls
// it for a proxy that did not start in the game (the tests link it in). Until a chain's window is
// published every redirection passes the call through unchanged.
void InstallWindowRedirections();

// With the records lock held: sets the chain up for upscaling; (requestedWidth, requestedHeight)
// is the size the game asked for in a buffer resize that the proxy accepted, or 0 x 0.
void SetUpChain(ChainRecord& record, uint32_t requestedWidth, uint32_t requestedHeight);

// With the records lock held: what the window hooks may know of the chain now (its window, and
// its sizes while set up).
void PublishWindowOf(const ChainRecord& record);

// Unreal path, with the records lock held: whether a buffer resize of the chain whose window this
// is (windowed: not in exclusive fullscreen) to width x height stands for the window's real
// client size, which is returned when accepted.
std::optional<Size> IsScaledResize(HWND window, bool windowed, uint32_t width, uint32_t height);

// The chain reached its last release: its record goes, and its back-end with the last chain on it.
void ForgetReleasedChain(const void* swapChain, uint64_t generation);

// The present replacement's work before the real present, for the chain's record: the filter
// passes and the controller's tick, or the Unreal path's resize nudge. Takes the records lock.
// False when the chain has no record (the work after the real present is then skipped too).
bool FilterFrame(IDXGISwapChain* swapChain, UINT flags);

// Patches the swap chain's methods (Release, Present, GetBuffer, GetDesc, ResizeBuffers,
// ResizeTarget, GetDesc1, Present1, ResizeBuffers1).
void PatchSwapChainMethods(IDXGISwapChain* swapChain);

} // namespace tarvex::dxgi
