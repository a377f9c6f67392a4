// Event codes of the vulkan-1 proxy (the status block's 700 range).
#pragma once

#include <cstdint>

namespace tarvex::vulkan::events {

constexpr uint16_t kInstanceCreated = 700;     // API major, minor
constexpr uint16_t kSurfaceDestroyed = 701;    // -
constexpr uint16_t kSurfaceSizeReported = 702; // w, h, scaled w, scaled h, scale
constexpr uint16_t kDeviceCreated = 703;       // vendor, device, API major, minor, driver, swapchain extension

constexpr uint16_t kShaderModulesFailed = 704;
constexpr uint16_t kSamplerFailed = 705;
constexpr uint16_t kSetLayoutFailed = 706;
constexpr uint16_t kPipelineLayoutFailed = 707;
constexpr uint16_t kTeardownFenceTimeout = 708;
constexpr uint16_t kSwapchainImagesFailed = 709;
constexpr uint16_t kOutputRenderPassFailed = 710; // format
constexpr uint16_t kSharpenObjectsFailed = 711;
constexpr uint16_t kUpscalePipelineFailed = 712;
constexpr uint16_t kGameImageFailed = 713;   // index, width, height, format, usage
constexpr uint16_t kImageViewsFailed = 714;  // index
constexpr uint16_t kImageSyncFailed = 715;
constexpr uint16_t kIntermediateFailed = 716;
constexpr uint16_t kDescriptorPoolFailed = 717;
constexpr uint16_t kDescriptorSetsFailed = 718;
constexpr uint16_t kQueryPoolFailed = 719;

constexpr uint16_t kSwapchainRequested = 720; // w, h, format, colour space, images, usage, mode, flags, old
constexpr uint16_t kSwapchainPassThrough = 721; // reason, W, H
constexpr uint16_t kRealSwapchainFailed = 722;  // W, H, result
constexpr uint16_t kSetUpFailed = 723;
constexpr uint16_t kSwapchainUpscaled = 724; // Rw, Rh, scale, Ow, Oh, images, sharpen, other format, no window
constexpr uint16_t kSwapchainDestroyed = 725; // Ow, Oh, upscaled presents, last result, rescale pending
constexpr uint16_t kNoTimestamps = 726;       // family
constexpr uint16_t kCommandPoolFailed = 727;  // family
constexpr uint16_t kPresentFenceTimeout = 728; // image index
constexpr uint16_t kQueueUnfit = 729;          // family
constexpr uint16_t kSubmitFailed = 730;        // result
constexpr uint16_t kFirstUpscaledPresent = 731; // Rw, Rh, Ow, Oh
constexpr uint16_t kFloatFormatPlain = 732;     // format, colour space, linear blit available
constexpr uint16_t kPlainFrame = 733;           // way (0 linear blit, 1 copy), reason (0 family, 1 passes)
constexpr uint16_t kFrameUndrawn = 734;         // reason (0 no plain path, 1 recording failed)
constexpr uint16_t kWindowLeftFullSize = 735;   // family
constexpr uint16_t kRegionsUnchanged = 736;     // structure type

} // namespace tarvex::vulkan::events
