#include "d3d12/d3d12_system.h"

namespace tarvex::dxgi::d3d12system {

SerializeRootSignatureFn ResolveSerializeRootSignature() {
    // The game loaded d3d12.dll to make the queue; the proxy never loads it itself.
    HMODULE module = GetModuleHandleW(L"d3d12.dll");
    if (!module) return nullptr;
    return reinterpret_cast<SerializeRootSignatureFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "D3D12SerializeRootSignature")));
}

HANDLE CreateFenceEvent() { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

} // namespace tarvex::dxgi::d3d12system
