// What the device, resource, context and command-list hooks (any of the game's threads, on
// every view creation, description and viewport call) may know of the render textures: one
// entry per texture the proxy handed to a game, written under the records lock at a chain's
// set-up and release. Readers take no lock: each entry is a sequence-counted slot, copied out
// whole or not at all, so a hook never waits and never sees half an entry.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <dxgiformat.h>

#include <optional>

namespace tarvex::dxgi {

constexpr uint32_t kMaxPublishedTextures = 128;

struct PublishedTexture {
    const void* texture = nullptr; // the render texture (its IUnknown-compatible pointer)
    const void* chain = nullptr;   // the swap chain it belongs to
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN; // the swap chain's format, which the game sees
    Size render;                   // the texture's size
    Size output;                   // the chain's real buffer size
    Size scissorReference;         // the size the game's scissor rectangles are given for: the
                                   // output size, or the render size on the Unreal path's own resize
};

// False when every slot is taken (the chain is then not set up).
bool PublishTexture(const PublishedTexture& entry);
void UnpublishTexture(const void* texture);
std::optional<PublishedTexture> FindPublishedTexture(const void* resource);
// Whether any texture is published: the hot paths test this first.
bool AnyPublishedTexture();

} // namespace tarvex::dxgi
