// Method-table slots of the Direct3D 9 interfaces the proxy patches or the tests wrap.
#pragma once

#include <cstdint>

namespace tarvex::d3d9::slots {

constexpr uint32_t kDirect3DCreateDevice = 16;   // IDirect3D9
constexpr uint32_t kDirect3DCreateDeviceEx = 20; // IDirect3D9Ex

constexpr uint32_t kDeviceAddRef = 1;
constexpr uint32_t kDeviceRelease = 2;
constexpr uint32_t kDeviceReset = 16;
constexpr uint32_t kDevicePresent = 17;
constexpr uint32_t kDeviceGetBackBuffer = 18;
constexpr uint32_t kDeviceCreateTexture = 23;
constexpr uint32_t kDeviceCreateVertexBuffer = 26;
constexpr uint32_t kDeviceCreateRenderTarget = 28;
constexpr uint32_t kDeviceGetRenderTargetData = 32;
constexpr uint32_t kDeviceStretchRect = 34;
constexpr uint32_t kDeviceColorFill = 35;
constexpr uint32_t kDeviceSetRenderTarget = 37;
constexpr uint32_t kDeviceBeginScene = 41;
constexpr uint32_t kDeviceClear = 43;
constexpr uint32_t kDeviceSetViewport = 47;
constexpr uint32_t kDeviceGetViewport = 48;
constexpr uint32_t kDeviceCreateStateBlock = 59;
constexpr uint32_t kDeviceSetScissorRect = 75;
constexpr uint32_t kDeviceGetScissorRect = 76;
constexpr uint32_t kDeviceDrawPrimitive = 81;
constexpr uint32_t kDeviceDrawIndexedPrimitive = 82;
constexpr uint32_t kDeviceDrawPrimitiveUP = 83;
constexpr uint32_t kDeviceDrawIndexedPrimitiveUP = 84;
constexpr uint32_t kDeviceCreateVertexShader = 91;
constexpr uint32_t kDeviceCreatePixelShader = 106;
constexpr uint32_t kDevicePresentEx = 121; // IDirect3DDevice9Ex
constexpr uint32_t kDeviceResetEx = 132;   // IDirect3DDevice9Ex

constexpr uint32_t kSwapChainPresent = 3;
constexpr uint32_t kSwapChainGetBackBuffer = 5;

constexpr uint32_t kSurfaceAddRef = 1; // IDirect3DSurface9
constexpr uint32_t kSurfaceRelease = 2;
constexpr uint32_t kSurfaceGetDesc = 12;

constexpr uint32_t kVertexBufferRelease = 2; // IDirect3DVertexBuffer9
constexpr uint32_t kVertexBufferLock = 11;
constexpr uint32_t kVertexBufferUnlock = 12;

constexpr uint32_t kStateBlockCapture = 4; // IDirect3DStateBlock9

} // namespace tarvex::d3d9::slots
