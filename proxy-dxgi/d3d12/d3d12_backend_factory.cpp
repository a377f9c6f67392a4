#include "dxgi_backend.h"

namespace tarvex::dxgi {

// Direct3D 12 swap chains are recognised by their queue; until their back-end exists they are
// left untouched (the attach step then logs that there is no back-end).
DxgiBackend* CreateD3D12Backend(IUnknown*) { return nullptr; }

} // namespace tarvex::dxgi
