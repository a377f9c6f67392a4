/*
 * Keeps one method-table pointer, replaced with each swap chain remembered, through which the
 * shared hook table's patches are switched on and off together.
 */
#include "swapchain/swap_chain_table.h"

#include "runtime/vtable_hooks.h"

#include <atomic>

namespace tarvex::dxgi {
namespace {

std::atomic<void**> swapChainTable{nullptr};

} // namespace

void RememberSwapChainTable(void* swapChain) {
    if (swapChain) swapChainTable.store(MethodTableOf(swapChain));
}

void SetSwapChainHooksApplied(bool applied) { SetMethodTableHooksApplied(hookTable, swapChainTable.load(), applied); }

} // namespace tarvex::dxgi
