// The tracked swap chain's method table, whose patched slots are taken back while a factory
// creates a swap chain: the runtime may call the new object's methods from inside the creation.
#pragma once

namespace tarvex::dxgi {

// Remembers the swap chain's method table (not the object, which the game may release).
void RememberSwapChainTable(void* swapChain);

// Writes the proxy's replacements (applied) or the real methods (not applied) into the
// remembered table; nothing before a swap chain was remembered.
void SetSwapChainHooksApplied(bool applied);

} // namespace tarvex::dxgi
