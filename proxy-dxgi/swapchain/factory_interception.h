// Interception of the DXGI factories the game creates through this library.
#pragma once

namespace tarvex::dxgi {

// Attaches the proxy's swap-chain interception to a factory the real library returned.
void AttachFactoryInterception(void* factory);

} // namespace tarvex::dxgi
