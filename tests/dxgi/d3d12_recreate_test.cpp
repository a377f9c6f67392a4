// A D3D12 game that makes its swap chain again at every mode change: 200 times released and made
// again on one queue, each time set up and filtered. The process's private bytes stay flat
// after the first ten: nothing of a chain, or of the back-end its queue had, is left behind.
#include "d3d12_fixture.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

constexpr int kRecreations = 200;
constexpr int kSettling = 10;
constexpr int64_t kFlatBytes = 64 * 1024;

// Committed private memory of the process, as Windows counts private bytes: every committed
// private region of the address space.
int64_t PrivateBytes() {
    int64_t total = 0;
    MEMORY_BASIC_INFORMATION info{};
    const uint8_t* address = nullptr;
    while (VirtualQuery(address, &info, sizeof(info)) == sizeof(info)) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += static_cast<int64_t>(info.RegionSize);
        const uint8_t* next = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

// Bytes in use in the process's heaps, where every allocation of the proxy and the runtime's
// Windows side lands: committed memory can hide a leak in heap pages already committed.
int64_t HeapBytesInUse() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    int64_t total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += static_cast<int64_t>(entry.cbData);
        HeapUnlock(heaps[i]);
    }
    return total;
}

} // namespace

TEST(D3D12Recreation, TwoHundredSwapChainsOnOneQueueLeaveNothingBehind) {
    // Each descriptor heap of Wine's vkd3d on lavapipe costs about 0.6 s with its Vulkan
    // descriptor sets; every recreation here makes the back-end, and its heaps, anew.
    NoteVirtualHeapsWorkaround("200 back-ends, each with its descriptor heaps, take seconds instead of two minutes");
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    ASSERT_NE(game.queue, nullptr);
    TestWindow window(640, 360);
    int64_t settled = 0, settledHeap = 0;
    for (int i = 0; i < kRecreations; ++i) {
        const EventMark mark;
        IDXGISwapChain3* chain = game.CreateSwapChain(window);
        ASSERT_NE(chain, nullptr) << "recreation " << i;
        for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
        ASSERT_EQ(mark.WithCode(307).size(), 1u) << "recreation " << i << " was not set up";
        ASSERT_EQ(mark.WithCode(514).size(), 1u) << "recreation " << i << " was not filtered";
        game.WaitIdle();
        ASSERT_EQ(chain->Release(), 0u);
        if (i + 1 == kSettling) {
            settled = PrivateBytes();
            settledHeap = HeapBytesInUse();
        }
    }
    const int64_t last = PrivateBytes(), lastHeap = HeapBytesInUse();
    std::printf("after %d and %d recreations: private bytes %lld and %lld (%+lld), heap bytes in use %lld and "
                "%lld (%+lld)\n",
                kSettling, kRecreations, static_cast<long long>(settled), static_cast<long long>(last),
                static_cast<long long>(last - settled), static_cast<long long>(settledHeap),
                static_cast<long long>(lastHeap), static_cast<long long>(lastHeap - settledHeap));
    EXPECT_LE(last - settled, kFlatBytes);
    EXPECT_LE(lastHeap - settledHeap, kFlatBytes);
}
