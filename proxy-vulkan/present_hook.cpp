// vkQueuePresentKHR: one submission per upscaled swapchain runs the filter passes into the real
// image, the real present waits on the proxy's semaphores, and the controller gets its step.
#include "present_recording.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "surface_scale.h"
#include "vulkan_event_codes.h"
#include "vulkan_handlers.h"

#include <atomic>
#include <vector>

namespace tarvex::vulkan {
namespace {

// Cap on logged events only; presents from an unfit queue are still forwarded after it is reached.
constexpr uint32_t kMaxQueueUnfitEvents = 3;
constexpr int64_t kUnknownFamily = -1;

std::atomic<uint32_t> unfitQueuePresents{0};

// A swapchain of this present that has filter state, with the image index the game gave for it.
struct Collected {
    SwapchainState* state;
    uint32_t imageIndex;
};

// Prefers the device's own function and falls back to the loader's export, which is looked up
// once. If neither exists, the caller gets VK_ERROR_EXTENSION_NOT_PRESENT.
VkResult RealPresent(VkQueue queue, const VkPresentInfoKHR* info, const DeviceRecord* d) {
    if (d && d->vkQueuePresentKHR) return d->vkQueuePresentKHR(queue, info);
    static const auto real = RealLoaderFunction<PFN_vkQueuePresentKHR>("vkQueuePresentKHR");
    return real ? real(queue, info) : VK_ERROR_EXTENSION_NOT_PRESENT;
}

// The filter passes are draws, so the queue's family must support graphics. The sign test comes
// first because kUnknownFamily (-1) would turn into a huge index when cast.
bool FamilyDraws(const DeviceRecord& d, int64_t family) {
    return family >= 0 && static_cast<uint64_t>(family) < d.queueFamilies.size() &&
           (d.queueFamilies[static_cast<size_t>(family)].queueFlags & VK_QUEUE_GRAPHICS_BIT);
}

// The render size no longer matches the current render scale: the game must recreate.
bool NeedsRescale(const SwapchainState& s) {
    if (!IsRuntimeActive() || !runtimeSettings.adaptive || !IsUpscaledSize(s.outputWidth, s.outputHeight))
        return false;
    const ScaledExtent scaled = ScaleExtent(s.outputWidth, s.outputHeight);
    return scaled.width != s.renderWidth || scaled.height != s.renderHeight;
}

} // namespace

// Collects the swapchains that have filter state, submits one command buffer for each, then
// presents with the submissions' semaphores in place of the game's. Wherever no submission has
// taken over the game's semaphores, the original info is forwarded unchanged.
VKAPI_ATTR VkResult VKAPI_CALL QueuePresentHandler(VkQueue queue, const VkPresentInfoKHR* info) {
    int64_t family = kUnknownFamily;
    DeviceRecord* d = FindDeviceOfQueue(queue, &family);
    std::vector<Collected> collected;
    if (d && info) {
        std::lock_guard<std::mutex> hold(recordsMutex);
        for (uint32_t i = 0; i < info->swapchainCount; ++i) {
            const auto found = swapchainStates.find(info->pSwapchains[i]);
            if (found != swapchainStates.end()) collected.push_back({found->second, info->pImageIndices[i]});
        }
    }
    // A null device or info also leaves the list empty, so d can be dereferenced below this line.
    if (collected.empty()) return RealPresent(queue, info, d);
    if (!FamilyDraws(*d, family)) {
        // The counter keeps rising but only the first three presents log; a family still at -1 is
        // logged as 0xFFFFFFFF.
        if (unfitQueuePresents.fetch_add(1) < kMaxQueueUnfitEvents)
            LogEventWords(events::kQueueUnfit, static_cast<uint32_t>(family));
        return RealPresent(queue, info, d);
    }

    // One stage mask per game semaphore. ALL_COMMANDS matches the source stage of the first
    // barrier in RecordPasses, so the layout changes also wait for the game's rendering.
    const std::vector<VkPipelineStageFlags> waitStages(info->waitSemaphoreCount, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    std::vector<VkSemaphore> signalled;
    for (const Collected& c : collected) {
        SwapchainState& s = *c.state;
        // A skipped swapchain signals nothing and leaves the game's semaphores for the next one in
        // the list.
        if (!RecordFilterPasses(s, c.imageIndex, static_cast<uint32_t>(family))) continue;
        ImageRecord& image = s.images[c.imageIndex];
        // Only the first submission of a present takes over the game's semaphores.
        const bool first = signalled.empty();
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.waitSemaphoreCount = first ? info->waitSemaphoreCount : 0;
        submit.pWaitSemaphores = first ? info->pWaitSemaphores : nullptr;
        submit.pWaitDstStageMask = first ? waitStages.data() : nullptr;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &image.commandBuffer;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &image.semaphore;
        // The fence is reset only once recording has succeeded. Resetting it earlier would leave a
        // skipped swapchain with a fence nobody signals, and its next wait would time out.
        d->vkResetFences(d->device, 1, &image.fence);
        const VkResult result = d->vkQueueSubmit(queue, 1, &submit, image.fence);
        if (result == VK_SUCCESS) {
            signalled.push_back(image.semaphore);
            // Queued in submission order, which ReadFinishedTimings relies on to measure frame
            // intervals.
            if (s.timestampsValid) s.pendingTimings.push_back(c.imageIndex);
            if (s.upscaledPresents++ == 0)
                LogEventWords(events::kFirstUpscaledPresent, s.renderWidth, s.renderHeight, s.outputWidth,
                              s.outputHeight);
            continue;
        }
        LogRepeatedFailure(s.submitFailures, events::kSubmitFailed, static_cast<uint32_t>(result));
        // An empty batch signals the fence, so that the next wait on it does not time out.
        d->vkQueueSubmit(queue, 0, nullptr, image.fence);
        // The game's semaphores were not taken over yet, so the original present can still wait on
        // them.
        if (first) return RealPresent(queue, info, d);
    }
    if (signalled.empty()) return RealPresent(queue, info, d);

    // The copy keeps the game's swapchains, image indices and pResults; only the wait semaphores
    // change, to one per successful submission.
    VkPresentInfoKHR present = *info;
    present.waitSemaphoreCount = static_cast<uint32_t>(signalled.size());
    present.pWaitSemaphores = signalled.data();
    const VkResult result = RealPresent(queue, &present, d);
    // With several swapchains in one present, only the first collected one drives the controller
    // and the rescale check.
    SwapchainState& s = *collected.front().state;
    s.lastPresentResult = result;
    ControllerTick(EffectiveScale(s.renderWidth, s.outputWidth), s.window, s.renderWidth, s.renderHeight,
                   s.outputWidth, s.outputHeight);
    // Anything but plain success goes back as it is, so an error or a real suboptimal result is
    // never replaced.
    if (result != VK_SUCCESS || !NeedsRescale(s)) return result;
    s.rescalePending = true;
    if (info->pResults) {
        for (uint32_t i = 0; i < info->swapchainCount; ++i) {
            // Only this swapchain's own entry changes, and only if it reported success; the other
            // results stay as the driver wrote them.
            if (info->pSwapchains[i] == s.swapchain && info->pResults[i] == VK_SUCCESS)
                info->pResults[i] = VK_SUBOPTIMAL_KHR;
        }
    }
    return VK_SUBOPTIMAL_KHR;
}

} // namespace tarvex::vulkan
