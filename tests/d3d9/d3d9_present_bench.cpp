// d3d9-present-bench [ROUNDS] [PRESENTS]: the d3d9 proxy's own time on the game's thread per
// filtered present (the hooked Present less the real present inside it) on a 1920x1080 device in
// this process, with the game's state saved as a whole-state block at every present (as before)
// and as the recorded state of the passes (as now), in alternating rounds so that drift of the
// machine's speed cancels out. Prints the median of each and their ratio. Not a test.
#include "proxy-d3d9/d3d9_interception.h"
#include "proxy-d3d9/d3d9_lifecycle.h"
#include "proxy-d3d9/d3d9_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tarvex;
using namespace tarvex::d3d9;

namespace {

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                              const RGNDATA*);
// The method that main takes out of the hook table's record; TimedPresent forwards to it, so it
// has to be set before the first Present.
PresentFn realPresent = nullptr;
// Ticks spent inside the real Present, added up by TimedPresent and set back to zero by main
// before each measured call.
LONGLONG realTicks = 0;

LONGLONG Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Stands in for the real Present in the proxy's record: it passes the arguments and the result
// through unchanged and adds the time the call took to realTicks.
HRESULT STDMETHODCALLTYPE TimedPresent(IDirect3DDevice9* device, const RECT* source, const RECT* dest,
                                       HWND window, const RGNDATA* dirty) {
    const LONGLONG start = Now();
    const HRESULT hr = realPresent(device, source, dest, window, dirty);
    realTicks += Now() - start;
    return hr;
}

// The recorded real Present of the device's table, replaced by the timing one.
std::atomic<void*>* RecordedPresent(IDirect3DDevice9* device) {
    // The entry is found by the address of the device's method table, so the slot returned is the
    // one belonging to that table.
    void** table = MethodTableOf(device);
    for (int32_t i = 0; i < hookTable.entryCount.load(); ++i)
        if (hookTable.entries[i].table == table)
            return &hookTable.entries[i].realMethods[slots::kDevicePresent];
    return nullptr;
}

// Takes a copy, so sorting leaves the caller's values in round order. Five values give values[2];
// four give the mean of values[1] and values[2].
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int presents = argc > 2 ? std::atoi(argv[2]) : 60;
    if (!RunRuntimeStartup(ApiId::D3d9, "d3d9")) {
        std::printf("d3d9-present-bench: the runtime did not start\n");
        return 1;
    }
    // A popup window has no frame, so its client area is the full 1920x1080 of the back buffer.
    // STATIC is a system class and needs no registration.
    HWND window = CreateWindowExW(0, L"STATIC", L"d3d9 present bench", WS_POPUP | WS_VISIBLE, 0, 0, 1920,
                                  1080, nullptr, nullptr, nullptr, nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return 1;
    // Comes before CreateDevice, because the scaling check and the table lookup below depend on
    // the proxy having seen the device being created.
    AttachDirect3DInterception(d3d, false);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 1920;
    p.BackBufferHeight = 1080;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    // A device that is created without scaling ends the run too, as it would give no upscaled
    // presents to measure.
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &p,
                                 &device)) ||
        !deviceState.scaling) {
        std::printf("d3d9-present-bench: no upscaled device\n");
        return 1;
    }
    std::atomic<void*>* recorded = RecordedPresent(device);
    // Only the proxy's record is swapped: device->Present still enters the proxy's hook, and
    // TimedPresent runs where the hook calls the real method.
    realPresent = reinterpret_cast<PresentFn>(recorded->exchange(reinterpret_cast<void*>(&TimedPresent)));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // At a frequency of 10,000,000 ticks per second, one tick is 0.0001 ms.
    const double msPerTick = 1000.0 / static_cast<double>(frequency.QuadPart);

    std::printf(
        "d3d9 proxy's own time per filtered present on the game's thread (1920x1080, render 1440x810), "
        "%d alternating rounds of %d presents\n",
        rounds, presents);
    std::vector<double> whole, passes;
    for (int round = 0; round < rounds; ++round) {
        for (const StateSaving saving : {StateSaving::WholeState, StateSaving::PassStates}) {
            stateSaving = saving;
            LONGLONG proxyTicks = 0;
            for (int i = 0; i < presents; ++i) {
                // Cleared before the clock starts, so the clear call is not counted. The red part
                // follows i, which makes successive frames differ.
                device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(i, 64, 128), 1, 0);
                realTicks = 0;
                const LONGLONG start = Now();
                device->Present(nullptr, nullptr, nullptr, nullptr);
                // If the whole call takes 5000 ticks and the real Present 3800 of them, 1200 are
                // added.
                proxyTicks += Now() - start - realTicks;
            }
            // The mean over the round: 72,000 ticks at 0.0001 ms over 60 presents give 0.12 ms.
            const double ms = static_cast<double>(proxyTicks) * msPerTick / presents;
            (saving == StateSaving::WholeState ? whole : passes).push_back(ms);
        }
        std::printf("  round %d: whole-state block %.3f ms, pass states %.3f ms\n", round + 1, whole.back(),
                    passes.back());
    }
    stateSaving = StateSaving::PassStates;
    const double before = Median(whole), after = Median(passes);
    std::printf(
        "median: before (whole-state block at every present) %.3f ms, after (recorded pass states) %.3f ms, "
        "after/before %.3f\n",
        before, after, after / before);
    // The real method goes back into the record after the last Present and before the device is
    // released, so the record does not keep pointing at TimedPresent.
    recorded->store(reinterpret_cast<void*>(realPresent));
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    return 0;
}
