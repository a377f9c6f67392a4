#include "swapchain/client_remap.h"

#include "dxgi_event_codes.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "swapchain/published_windows.h"

namespace tarvex::dxgi {

bool ClientRemapWatch() { return AnyChainAwaitsClientRemap() && !IsUnrealLayoutGame(); }

bool ClientRemapWatchForGameCall() {
    return ClientRemapWatch() && !inFilterPass && !inRealPresent; // thread-locals last: dearer
}

void StartClientRemap(Size edges, const void* chain) {
    if (!AwaitsClientRemapAt(edges)) return;
    Size started[kMaxRemapStartsAtOnce];
    const uint32_t count = SetClientRemap(edges, chain, started);
    for (uint32_t i = 0; i < count; ++i)
        LogEventWords(events::kClientRemapStarts, edges.width, edges.height, started[i].width, started[i].height);
}

} // namespace tarvex::dxgi
