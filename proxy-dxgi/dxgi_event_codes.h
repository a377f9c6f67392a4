// Event codes of the dxgi proxy: swap-chain interception (300s), D3D11 (400s), D3D12 (500s).
#pragma once

#include <cstdint>

namespace tarvex::dxgi::events {

constexpr uint16_t kPlacementEnlarged = 300;
constexpr uint16_t kResizeMismatch = 301;
constexpr uint16_t kUnrealRemapOff = 302;
constexpr uint16_t kUnrealExclusiveFullscreen = 303;
constexpr uint16_t kSwapChainTooSmall = 304;
constexpr uint16_t kWaitingForResize = 305;
constexpr uint16_t kBackendSetupFailed = 306;
constexpr uint16_t kUpscalerSetUp = 307;
constexpr uint16_t kRealResizeFailed = 308;
constexpr uint16_t kSwapChainAttached = 309;
constexpr uint16_t kNoBackend = 310;
constexpr uint16_t kUnrealRedirections = 311;
constexpr uint16_t kClientRemapStarts = 312;
constexpr uint16_t kClientAreaFaked = 313;
constexpr uint16_t kD3D10LevelDevice = 314;
constexpr uint16_t kPlainFrameShown = 315;
constexpr uint16_t kFrameNotShown = 316;

constexpr uint16_t kD3D11BackendCreated = 400;
constexpr uint16_t kD3D11ShaderFailed = 401;
constexpr uint16_t kD3D11SamplerFailed = 402;
constexpr uint16_t kD3D11RenderTextureFailed = 403;
constexpr uint16_t kD3D11RenderViewFailed = 404;
constexpr uint16_t kD3D11IntermediateFailed = 405;
constexpr uint16_t kD3D11ConstantsFailed = 406;
constexpr uint16_t kD3D11BackBufferSize = 407;
constexpr uint16_t kD3D11BackBufferView = 408;
constexpr uint16_t kD3D11FirstFrame = 409;

} // namespace tarvex::dxgi::events
