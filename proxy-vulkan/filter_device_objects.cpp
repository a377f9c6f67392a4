// The filter's objects that every upscaled swapchain of a device shares.
#include "filter_resources.h"
#include "runtime/status_block.h"
#include "vulkan_event_codes.h"

#include <vector>

namespace tarvex::vulkan {
namespace {

// The event of each part of the device's objects that can fail.
uint16_t EventOf(filter::VulkanFilterPart part) {
    switch (part) {
    case filter::VulkanFilterPart::ShaderModules: return events::kShaderModulesFailed;
    case filter::VulkanFilterPart::Sampler: return events::kSamplerFailed;
    case filter::VulkanFilterPart::SetLayout: return events::kSetLayoutFailed;
    case filter::VulkanFilterPart::PipelineLayout:
    default: return events::kPipelineLayoutFailed; // the device's objects have no other part
    }
}

} // namespace

bool EnsureDeviceFilter(DeviceRecord& device) {
    DeviceFilterObjects& f = device.filter;
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.ready) return true;
    if (f.attempted) return false;
    f.attempted = true;
    // On failure nothing is kept; "attempted" stays set so that no later swapchain tries again.
    const filter::VulkanFilterResult made = filter::CreateVulkanFilterObjects(device, f.objects);
    if (!made.Succeeded()) {
        LogEvent(EventOf(made.failed));
        return false;
    }
    f.ready = true;
    f.attempted = false;
    return true;
}

void TearDownDeviceFilter(DeviceRecord& device) {
    std::vector<SwapchainState*> states;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        for (auto it = swapchainStates.begin(); it != swapchainStates.end();) {
            if (it->second->device == &device) {
                states.push_back(it->second);
                it = swapchainStates.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The real swapchains are the game's to destroy; only the proxy's objects go here.
    for (SwapchainState* state : states) {
        TearDownSwapchainFilter(*state);
        delete state;
    }
    std::lock_guard<std::mutex> hold(device.filter.lock);
    filter::DestroyVulkanFilterObjects(device, device.filter.objects);
    device.filter.ready = false;
    device.filter.attempted = false;
}

} // namespace tarvex::vulkan
