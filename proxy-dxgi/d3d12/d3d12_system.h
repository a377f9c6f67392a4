// The two system services the D3D12 back-end finds for itself: the root-signature serialiser of
// the loaded d3d12.dll and the fence's event. The shipped definitions are in
// d3d12_system_win32.cpp; a test program that links its own definitions of both ahead of the
// library replaces them, which is how the failures of each can be tested.
#pragma once

#include <windows.h>
#include "d3d12/d3d12_headers.h"
#include "filter/d3d12/d3d12_passes.h"

namespace tarvex::dxgi::d3d12system {

using SerializeRootSignatureFn = filter::D3D12SerializeRootSignatureFn;

// "D3D12SerializeRootSignature" of the d3d12.dll already loaded in the process, or null.
SerializeRootSignatureFn ResolveSerializeRootSignature();
// An auto-reset event, not signalled; null on failure.
HANDLE CreateFenceEvent();

} // namespace tarvex::dxgi::d3d12system
