// Interface ids of the later Direct3D 12 device and resource interfaces, which MinGW's d3d12.h
// does not declare (it stops at ID3D12Device1 and ID3D12Resource).
#pragma once

#include <guiddef.h>

namespace tarvex::dxgi {

// ID3D12Device, ID3D12Device1 ... ID3D12Device10, in that order.
constexpr int kDeviceInterfaceCount = 11;
extern const GUID kDeviceInterfaceIds[kDeviceInterfaceCount];

extern const GUID kIidResource2;

} // namespace tarvex::dxgi
