// The proxy's CPU cost per call of the command-list methods it watches on the swap-chain path
// (RSSetViewports, OMSetRenderTargets): a command-list object whose real methods do nothing is
// called through the patched method table and directly, in alternating rounds, while the watch is
// on (a game that sets render-size viewports on a descriptor of its render texture, the common
// case), after the remapping started, and with no render size; the difference per call is printed.
#include "proxy-dxgi/d3d12/d3d12_backend.h"
#include "proxy-dxgi/d3d12/d3d12_slots.h"
#include "proxy-dxgi/d3d12/d3d12_target_handles.h"
#include "proxy-dxgi/swapchain/published_textures.h"
#include "proxy-dxgi/swapchain/published_windows.h"

#include "bench_clock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tarvex::dxgi;

constexpr int kSlots = 60;

struct FakeList {
    void** table;
};

volatile LONG calls = 0;
void STDMETHODCALLTYPE RealViewports(FakeList*, UINT, const D3D12_VIEWPORT*) { calls = calls + 1; }
void STDMETHODCALLTYPE RealTargets(FakeList*, UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                   const D3D12_CPU_DESCRIPTOR_HANDLE*) {
    calls = calls + 1;
}
HRESULT STDMETHODCALLTYPE Unused(FakeList*) { return E_NOTIMPL; }

using tarvex::dxgi::bench::NowNs;

using ViewportsFn = void(STDMETHODCALLTYPE*)(FakeList*, UINT, const D3D12_VIEWPORT*);
using TargetsFn = void(STDMETHODCALLTYPE*)(FakeList*, UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                           const D3D12_CPU_DESCRIPTOR_HANDLE*);

// One frame's worth of the calls a game makes: a render target, then a viewport, many times.
double TimePerCall(TargetsFn targets, ViewportsFn viewports, FakeList* list, int rounds) {
    const D3D12_CPU_DESCRIPTOR_HANDLE handle{0x1000};
    const D3D12_VIEWPORT viewport{0, 0, 960, 540, 0, 1};
    const double start = NowNs();
    for (int i = 0; i < rounds; ++i) {
        targets(list, 1, &handle, FALSE, nullptr);
        viewports(list, 1, &viewport);
    }
    return (NowNs() - start) / (2.0 * rounds);
}

struct Case {
    const char* label;
    Size fake;
    bool started;
};

} // namespace

int main() {
    static void* table[kSlots];
    for (void*& slot : table) slot = reinterpret_cast<void*>(&Unused);
    table[d3d12slots::kListRSSetViewports] = reinterpret_cast<void*>(&RealViewports);
    table[d3d12slots::kListOMSetRenderTargets] = reinterpret_cast<void*>(&RealTargets);
    FakeList list{table};
    PatchD3D12ViewportWatch(reinterpret_cast<ID3D12GraphicsCommandList*>(&list));
    const auto hookedViewports = reinterpret_cast<ViewportsFn>(table[d3d12slots::kListRSSetViewports]);
    const auto hookedTargets = reinterpret_cast<TargetsFn>(table[d3d12slots::kListOMSetRenderTargets]);
    if (hookedViewports == &RealViewports || hookedTargets == &RealTargets) {
        std::printf("list-hook-bench: the hooks were not installed\n");
        return 1;
    }
    // One chain of a 1280x720 window, whose render texture the descriptor the calls bind views.
    static int chain, renderTexture;
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10));
    PublishTexture({&renderTexture, &chain, DXGI_FORMAT_R8G8B8A8_UNORM, {960, 540}, {1280, 720}, {1280, 720}});
    NoteTargetHandle(0x1000, &renderTexture);
    const Case cases[] = {
        {"watching (render-size viewports)", {960, 540}, false},
        {"remapping started", {960, 540}, true},
        {"no render size", {}, false},
    };
    constexpr int kRounds = 100000, kRepeats = 9;
    for (const Case& c : cases) {
        ForgetChainWindow(&chain); // the remapping flag is kept across publications
        PublishChainWindow(&chain, {window, true, {1280, 720}, c.fake, c.started, false});
        std::vector<double> differences;
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            const double direct = TimePerCall(&RealTargets, &RealViewports, &list, kRounds);
            const double through = TimePerCall(hookedTargets, hookedViewports, &list, kRounds);
            differences.push_back(through - direct);
        }
        std::sort(differences.begin(), differences.end());
        std::printf("proxy CPU cost per viewport or render-target call, %s: %.1f ns (median of %d rounds of %d "
                    "calls; min %.1f, max %.1f)\n",
                    c.label, differences[kRepeats / 2], kRepeats, 2 * kRounds, differences.front(),
                    differences.back());
    }
    return 0;
}
