// Event codes of the d3d9 proxy (600s), and the runtime codes it shares with the other proxies.
#pragma once

#include <cstdint>

namespace tarvex::d3d9::events {

constexpr uint16_t kNotActivated = 304; // words: back buffer width, height
constexpr uint16_t kResourcesFailed = 306;

constexpr uint16_t kCoordinateMode = 600; // words: mode, reason
constexpr uint16_t kNoBackBuffer = 601;
constexpr uint16_t kActivated =
    602; // words: Rw, Rh, scale, Ow, Oh, format, multisample, sharpen, timing, refs
constexpr uint16_t kTornDown = 603;
constexpr uint16_t kBackBufferSizeChanged = 604; // words: back buffer width, height, Ow, Oh
constexpr uint16_t kStateBlockFailed = 605;
constexpr uint16_t kPassesFailed = 606;
constexpr uint16_t kFirstUpscale = 607;
constexpr uint16_t kScalingOffInPresent = 608;
constexpr uint16_t kDeviceReachedZero = 609;
constexpr uint16_t kResetRequested =
    610; // words: width, height, format, count, multisample, windowed, swap effect
constexpr uint16_t kResetFailed = 611; // words: result
// words: reason (0 contents unknown, 1 not convertible), buffer length, usage
constexpr uint16_t kVertexBufferPretransformed = 612;
constexpr uint16_t kDeviceCreated =
    613; // words: Ex, width, height, format, count, multisample, windowed, swap effect, flags
constexpr uint16_t kSecondDevice = 614;
constexpr uint16_t kHooksMissing = 615;
constexpr uint16_t kExHooksMissing = 616;
constexpr uint16_t kCreateDeviceRetried = 617;
constexpr uint16_t kCreateDeviceExRetried = 618;
constexpr uint16_t kShadersFailed = 619;
constexpr uint16_t kRenderTextureFailed = 620; // words: Rw, Rh, format, result
constexpr uint16_t kRenderSurfaceFailed = 621; // words: result
constexpr uint16_t kIntermediateFailed = 622;
constexpr uint16_t kFirstGpuTiming = 623; // words: frame ms x 100, filter ms x 100
constexpr uint16_t kAttachComplete = 624;
constexpr uint16_t kLeftUnscaled = 625;          // words: reason (0 lockable, 1 vertex buffer), width, height
constexpr uint16_t kFallbackStretchFailed = 626; // words: result
constexpr uint16_t kFirstVertexBufferConverted = 627; // words: vertices

} // namespace tarvex::d3d9::events
