// Method-table slots of the DXGI and Direct3D interfaces the proxy patches or calls.
#pragma once

namespace tarvex::dxgi::slots {

constexpr int kFactoryCreateSwapChain = 10;        // IDXGIFactory
constexpr int kFactory2CreateSwapChainForHwnd = 15; // IDXGIFactory2
constexpr int kSwapChainPresent = 8;
constexpr int kSwapChainGetBuffer = 9;
constexpr int kSwapChainGetFullscreenState = 11;
constexpr int kSwapChainGetDesc = 12;
constexpr int kSwapChainResizeBuffers = 13;
constexpr int kSwapChainResizeTarget = 14;
constexpr int kSwapChain1GetDesc1 = 18;
constexpr int kSwapChain1Present1 = 22;
constexpr int kSwapChain3ResizeBuffers1 = 39;

constexpr int kD3D11DeviceCreateShaderResourceView = 7; // ID3D11Device
constexpr int kD3D11DeviceCreateRenderTargetView = 9;
constexpr int kD3D11ContextRSSetViewports = 44; // ID3D11DeviceContext
constexpr int kD3D11ContextRSSetScissorRects = 45;
constexpr int kD3D11Texture2DGetDesc = 10; // ID3D11Texture2D

} // namespace tarvex::dxgi::slots
