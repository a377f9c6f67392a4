#include "swapchain/client_remap.h"

#include "dxgi_event_codes.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

namespace tarvex::dxgi {

std::optional<Size> ClientRemapWatch() {
    if (ClientRemapStarted()) return std::nullopt;
    const uint64_t fake = swapChain.fakeSize.load(), real = swapChain.realSize.load();
    if (!fake || fake == real || IsUnrealLayoutGame()) return std::nullopt;
    return UnpackSize(real);
}

std::optional<Size> ClientRemapWatchForGameCall() {
    std::optional<Size> real = ClientRemapWatch();
    if (!real || inFilterPass || inRealPresent) return std::nullopt; // thread-locals last: dearer
    return real;
}

bool ClientRemapStarted() { return swapChain.clientRemap.load(std::memory_order_relaxed); }

void StartClientRemap(Size viewportEdges) {
    const uint64_t fake = swapChain.fakeSize.load();
    if (!fake || swapChain.clientRemap.exchange(true)) return;
    const Size render = UnpackSize(fake);
    LogEventWords(events::kClientRemapStarts, viewportEdges.width, viewportEdges.height, render.width, render.height);
}

} // namespace tarvex::dxgi
