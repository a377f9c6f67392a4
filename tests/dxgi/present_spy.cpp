/*
 * Swaps entries in the hook table's record of real methods, so that a Present the proxy forwards
 * lands in SpyPresent, which runs the callback and then the saved method. The callback and the
 * saved pointer are shared by the whole file, so two spies must not overlap: a second one on the
 * same table would save SpyPresent itself and call it without end.
 */
#include "present_spy.h"

#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::dxgi::test {

void* ReplaceRecordedRealMethod(void* object, int slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    for (int32_t i = 0; i < hookTable.entryCount.load(); ++i)
        if (hookTable.entries[i].table == table) return hookTable.entries[i].realMethods[slot].exchange(replacement);
    return nullptr;
}

namespace {

using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);
PresentFn spiedPresent = nullptr;
std::function<void(IDXGISwapChain*)> spyCallback;

HRESULT STDMETHODCALLTYPE SpyPresent(IDXGISwapChain* self, UINT syncInterval, UINT flags) {
    // A test present shows no frame, so the callback skips it.
    if (spyCallback && !(flags & DXGI_PRESENT_TEST)) spyCallback(self);
    return spiedPresent(self, syncInterval, flags);
}

} // namespace

PresentSpy::PresentSpy(IDXGISwapChain* chain, std::function<void(IDXGISwapChain*)> shown) : object(chain) {
    spyCallback = std::move(shown);
    spiedPresent = reinterpret_cast<PresentFn>(
        ReplaceRecordedRealMethod(chain, slots::kSwapChainPresent, reinterpret_cast<void*>(&SpyPresent)));
}

PresentSpy::~PresentSpy() {
    ReplaceRecordedRealMethod(object, slots::kSwapChainPresent, reinterpret_cast<void*>(spiedPresent));
    spyCallback = nullptr;
}

} // namespace tarvex::dxgi::test
