// The proxy's CPU cost per present on a swap chain it does not filter: a swap chain object whose
// real Present does nothing is presented through the patched method table and directly, in
// alternating rounds, and the difference per call is printed.
#include "proxy-dxgi/swapchain/chain_records.h"
#include "proxy-dxgi/swapchain/swap_chain_hooks.h"

#include "bench_clock.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSlots = 40;

struct FakeSwapChain {
    void** table;
};

HRESULT STDMETHODCALLTYPE NoInterface(FakeSwapChain*, REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE One(FakeSwapChain*) { return 1; }
volatile LONG presents = 0;
HRESULT STDMETHODCALLTYPE RealPresent(FakeSwapChain*, UINT, UINT) {
    presents = presents + 1;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE Unused(FakeSwapChain*) { return E_NOTIMPL; }

using tarvex::dxgi::bench::NowNs;

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(FakeSwapChain*, UINT, UINT);

double TimePerCall(PresentFn present, FakeSwapChain* chain, int calls) {
    const double start = NowNs();
    for (int i = 0; i < calls; ++i) present(chain, 0, 0);
    return (NowNs() - start) / calls;
}

} // namespace

int main() {
    static void* table[kSlots];
    for (void*& slot : table) slot = reinterpret_cast<void*>(&Unused);
    table[0] = reinterpret_cast<void*>(&NoInterface);
    table[1] = table[2] = reinterpret_cast<void*>(&One);
    table[8] = reinterpret_cast<void*>(&RealPresent);
    FakeSwapChain chain{table};
    tarvex::dxgi::PatchSwapChainMethods(reinterpret_cast<IDXGISwapChain*>(&chain));
    const auto hooked = reinterpret_cast<PresentFn>(table[8]);
    if (hooked == &RealPresent) {
        std::printf("present-bench: the hook was not installed\n");
        return 1;
    }
    // Another swap chain is the one being filtered: the present looks this one up among the
    // records and finds none.
    static FakeSwapChain other{table};
    {
        tarvex::dxgi::RecordsGuard guard;
        tarvex::dxgi::AddRecord(reinterpret_cast<IDXGISwapChain*>(&other), nullptr);
    }

    constexpr int kCalls = 200000, kRounds = 9;
    std::vector<double> differences;
    for (int round = 0; round < kRounds; ++round) {
        const double direct = TimePerCall(&RealPresent, &chain, kCalls);
        const double through = TimePerCall(hooked, &chain, kCalls);
        differences.push_back(through - direct);
    }
    std::sort(differences.begin(), differences.end());
    std::printf("proxy CPU cost per present on a swap chain it does not filter: %.1f ns (median of %d rounds of %d "
                "calls; min %.1f, max %.1f)\n",
                differences[kRounds / 2], kRounds, kCalls, differences.front(), differences.back());
    return 0;
}
