// vkQueuePresentKHR: the proxy draws each upscaled swapchain's real image (the filter passes, or the
// plain path when they cannot run), every one of its submissions after the game's semaphores, and
// the real present waits on the proxy's semaphores; the steering swapchain ticks the controller.
#include "controller_steering.h"
#include "present_recording.h"
#include "present_regions.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "surface_scale.h"
#include "vulkan_event_codes.h"
#include "vulkan_handlers.h"

#include <atomic>

namespace tarvex::vulkan {
namespace {

// Cap on logged events only; presents from an unfit queue are still forwarded after it is reached.
constexpr uint32_t kMaxQueueUnfitEvents = 3;
constexpr int64_t kUnknownFamily = -1;

// Words of events 733 and 734.
enum PlainWay : uint32_t { kWayLinearBlit = 0, kWayCopy = 1 };
enum PlainReason : uint32_t { kFamilyWithoutGraphics = 0, kPassesNotRecorded = 1 };
enum UndrawnReason : uint32_t { kNoPlainPath = 0, kRecordingFailed = 1 };

std::atomic<uint32_t> unfitQueuePresents{0};

// Prefers the device's own function and falls back to the loader's export, which is looked up
// once. If neither exists, the caller gets VK_ERROR_EXTENSION_NOT_PRESENT.
VkResult RealPresent(VkQueue queue, const VkPresentInfoKHR* info, const DeviceRecord* d) {
    if (d && d->vkQueuePresentKHR) return d->vkQueuePresentKHR(queue, info);
    static const auto real = RealLoaderFunction<PFN_vkQueuePresentKHR>("vkQueuePresentKHR");
    return real ? real(queue, info) : VK_ERROR_EXTENSION_NOT_PRESENT;
}

bool FamilyKnown(const DeviceRecord& d, int64_t family) {
    return family >= 0 && static_cast<uint64_t>(family) < d.queueFamilies.size();
}

bool FamilyDraws(const DeviceRecord& d, int64_t family) {
    return FamilyKnown(d, family) &&
           (d.queueFamilies[static_cast<size_t>(family)].queueFlags & VK_QUEUE_GRAPHICS_BIT);
}

// The render size no longer matches the current render scale: the game must recreate.
bool NeedsRescale(const SwapchainState& s) {
    if (!IsRuntimeActive() || !runtimeSettings.adaptive || !IsUpscaledSize(s.outputWidth, s.outputHeight))
        return false;
    const ScaledExtent scaled = ScaleExtent(s.outputWidth, s.outputHeight);
    return scaled.width != s.renderWidth || scaled.height != s.renderHeight;
}

// The plain way this swapchain allows on a queue that can draw (a blit) or cannot (a copy).
bool PlainWork(const SwapchainState& s, bool draws, FrameWork& work) {
    if (draws && s.plainBlit) work = FrameWork::LinearBlit;
    else if (s.plainCopy) work = FrameWork::Copy;
    else return false;
    return true;
}

// A present from a family that cannot draw: its frames are copied for now, and the window is
// given back at its real size at the game's next swapchain.
void MarkPresentedWithoutGraphics(SwapchainState& s, int64_t family) {
    if (s.presentedWithoutGraphics) return;
    s.presentedWithoutGraphics = true;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        const auto found = surfaceEntries.find(s.surface);
        if (found != surfaceEntries.end()) found->second.presentedWithoutGraphics = true;
    }
    LogEventWords(events::kWindowLeftFullSize, static_cast<uint32_t>(family));
}

// Records each presented image's work: the filter passes where the family draws and the format
// allows, else the plain path; a filter that cannot be recorded falls back to the plain path.
void RecordPresent(PresentScratch& p, int64_t family, bool draws, const SwapchainState* steering) {
    const uint32_t f = static_cast<uint32_t>(family);
    for (PresentedImage& c : p.presented) {
        SwapchainState& s = *c.state;
        FrameWork work = FrameWork::Filter;
        const bool filter = draws && s.filterPasses;
        if (!draws) MarkPresentedWithoutGraphics(s, family);
        if (!filter && !PlainWork(s, draws, work)) {
            LogRepeatedFailure(s.undrawnFrames, events::kFrameUndrawn, kNoPlainPath);
            continue;
        }
        RecordResult result = RecordFrame(s, c.imageIndex, f, work, &s == steering);
        const bool retry = result == RecordResult::Failed && work == FrameWork::Filter && PlainWork(s, draws, work);
        if (retry) result = RecordFrame(s, c.imageIndex, f, work, false);
        c.recorded = result == RecordResult::Recorded;
        c.work = work;
        if (result == RecordResult::Failed)
            LogRepeatedFailure(s.undrawnFrames, events::kFrameUndrawn, kRecordingFailed);
        if (c.recorded && (retry || !draws)) {
            LogRepeatedFailure(s.plainFrames, events::kPlainFrame,
                               work == FrameWork::LinearBlit ? kWayLinearBlit : kWayCopy,
                               draws ? kPassesNotRecorded : kFamilyWithoutGraphics);
        }
    }
}

VkResult Submit(const DeviceRecord& d, VkQueue queue, uint32_t waits, const VkSemaphore* waitSemaphores,
                const VkPipelineStageFlags* stages, const VkCommandBuffer* commands, uint32_t signals,
                const VkSemaphore* signalSemaphores, VkFence fence) {
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = waits;
    submit.pWaitSemaphores = waits ? waitSemaphores : nullptr;
    submit.pWaitDstStageMask = waits ? stages : nullptr;
    submit.commandBufferCount = commands ? 1 : 0;
    submit.pCommandBuffers = commands;
    submit.signalSemaphoreCount = signals;
    submit.pSignalSemaphores = signals ? signalSemaphores : nullptr;
    return d.vkQueueSubmit(queue, 1, &submit, fence);
}

// Submits the recorded images' work. With one, its submission waits on the game's semaphores;
// with several, a first submission waits on them and opens each image's gate, so that every
// swapchain's work comes after all of the game's (its images may have been drawn on other queues).
// False when nothing was submitted and the game's semaphores were not waited on.
bool SubmitPresent(DeviceRecord& d, VkQueue queue, const VkPresentInfoKHR& info, PresentScratch& p) {
    static const VkPipelineStageFlags kGateStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    p.waitStages.assign(info.waitSemaphoreCount, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    p.signalled.clear();
    p.gates.clear();
    for (const PresentedImage& c : p.presented)
        if (c.recorded) p.gates.push_back(c.state->images[c.imageIndex].gate);
    if (p.gates.empty()) return false;
    const bool gated = p.gates.size() > 1;
    SwapchainState& first = *p.presented.front().state;
    if (gated) {
        const uint32_t gates = static_cast<uint32_t>(p.gates.size());
        const VkResult result = Submit(d, queue, info.waitSemaphoreCount, info.pWaitSemaphores, p.waitStages.data(),
                                       nullptr, gates, p.gates.data(), VK_NULL_HANDLE);
        if (result != VK_SUCCESS) {
            LogRepeatedFailure(first.submitFailures, events::kSubmitFailed, static_cast<uint32_t>(result));
            return false;
        }
    }
    for (PresentedImage& c : p.presented) {
        if (!c.recorded) continue;
        SwapchainState& s = *c.state;
        ImageRecord& image = s.images[c.imageIndex];
        const uint32_t waits = gated ? 1 : info.waitSemaphoreCount;
        const VkSemaphore* waitSemaphores = gated ? &image.gate : info.pWaitSemaphores;
        const VkPipelineStageFlags* stages = gated ? &kGateStage : p.waitStages.data();
        d.vkResetFences(d.device, 1, &image.fence);
        const VkResult result =
            Submit(d, queue, waits, waitSemaphores, stages, &image.commandBuffer, 1, &image.semaphore, image.fence);
        if (result == VK_SUCCESS) {
            c.submitted = true;
            p.signalled.push_back(image.semaphore);
            if (s.timestampsValid) s.pendingTimings.push_back(c.imageIndex);
            // A copy at the render size shows the frame but does not upscale it.
            if (c.work != FrameWork::Copy && s.upscaledPresents++ == 0)
                LogEventWords(events::kFirstUpscaledPresent, s.renderWidth, s.renderHeight, s.outputWidth,
                              s.outputHeight);
            continue;
        }
        LogRepeatedFailure(s.submitFailures, events::kSubmitFailed, static_cast<uint32_t>(result));
        if (!gated) {
            // A submission without batches signals the fence, so that the next wait on it does not time out.
            d.vkQueueSubmit(queue, 0, nullptr, image.fence);
            return false;
        }
        // The gate is open and the game's semaphores are spent: an empty batch closes the gate and
        // signals the image's semaphore, so that the present still comes after the game's work.
        if (Submit(d, queue, 1, &image.gate, &kGateStage, nullptr, 1, &image.semaphore, image.fence) == VK_SUCCESS)
            p.signalled.push_back(image.semaphore);
    }
    return true;
}

// The result of the real present for one swapchain of the present info.
VkResult ResultOf(const VkPresentInfoKHR& info, uint32_t slot, VkResult overall) {
    return info.pResults ? info.pResults[slot] : overall;
}

} // namespace

VKAPI_ATTR VkResult VKAPI_CALL QueuePresentHandler(VkQueue queue, const VkPresentInfoKHR* info) {
    int64_t family = kUnknownFamily;
    DeviceRecord* d = FindDeviceOfQueue(queue, &family);
    SwapchainState* first = nullptr;
    if (d && info) {
        std::lock_guard<std::mutex> hold(recordsMutex);
        for (uint32_t i = 0; i < info->swapchainCount; ++i) {
            const auto found = swapchainStates.find(info->pSwapchains[i]);
            if (found == swapchainStates.end()) continue;
            if (!first) {
                first = found->second;
                first->scratch.presented.clear();
            }
            first->scratch.presented.push_back(
                {found->second, i, info->pImageIndices[i], FrameWork::Filter, false, false});
        }
    }
    if (!first) return RealPresent(queue, info, d);
    PresentScratch& p = first->scratch;
    if (family == kUnknownFamily) family = ResolveQueueFamily(*d, queue);
    const bool draws = FamilyDraws(*d, family);
    if (!draws && unfitQueuePresents.fetch_add(1) < kMaxQueueUnfitEvents)
        LogEventWords(events::kQueueUnfit, static_cast<uint32_t>(family));
    // Without a family there is no command pool to record in.
    if (!FamilyKnown(*d, family)) return RealPresent(queue, info, d);

    const bool steers = SteersController(*first);
    RecordPresent(p, family, draws, steers ? first : nullptr);
    if (!SubmitPresent(*d, queue, *info, p)) return RealPresent(queue, info, d);

    VkPresentInfoKHR present = *info;
    present.pNext = ChainForRealPresent(*info, p);
    present.waitSemaphoreCount = static_cast<uint32_t>(p.signalled.size());
    present.pWaitSemaphores = p.signalled.data();
    const VkResult result = RealPresent(queue, &present, d);
    for (const PresentedImage& c : p.presented) c.state->lastPresentResult = ResultOf(*info, c.slot, result);
    if (steers) {
        ControllerTick(EffectiveScale(first->renderWidth, first->outputWidth), first->window, first->renderWidth,
                       first->renderHeight, first->outputWidth, first->outputHeight);
    }
    if (result != VK_SUCCESS) return result;

    // Rescale trigger: a swapchain whose render size no longer fits the render scale, or whose
    // window is to be given back at its real size, is answered suboptimal until the game recreates it.
    bool suboptimal = false;
    for (const PresentedImage& c : p.presented) {
        SwapchainState& s = *c.state;
        const bool rescale = NeedsRescale(s);
        if (!rescale && !s.presentedWithoutGraphics) continue;
        if (rescale) s.rescalePending = true;
        suboptimal = true;
        if (info->pResults && info->pResults[c.slot] == VK_SUCCESS) info->pResults[c.slot] = VK_SUBOPTIMAL_KHR;
    }
    return suboptimal ? VK_SUBOPTIMAL_KHR : result;
}

} // namespace tarvex::vulkan
