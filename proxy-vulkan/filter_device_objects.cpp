// The filter's objects that every upscaled swapchain of a device shares.
#include "filter/spirv_shaders.h"
#include "filter_resources.h"
#include "runtime/status_block.h"
#include "vulkan_event_codes.h"

#include <vector>

namespace tarvex::vulkan {
namespace {

constexpr uint32_t kPushConstantBytes = sizeof(filter::UpscaleConstants);
// Both passes share one pipeline layout with a single push constant range, so their constants must
// have the same size.
static_assert(sizeof(filter::SharpenConstants) == kPushConstantBytes);

// codeSize counts bytes although pCode points to 32-bit words, so the blob must be a whole number
// of words and suitably aligned.
bool MakeModule(DeviceRecord& d, const filter::ShaderBlob& blob, VkShaderModule& module) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = blob.size;
    info.pCode = static_cast<const uint32_t*>(blob.data);
    return d.vkCreateShaderModule(d.device, &info, nullptr, &module) == VK_SUCCESS;
}

// Creates the objects in order of dependency: the set layout needs the sampler, and the pipeline
// layout needs the set layout. It returns at the first failure without cleaning up;
// EnsureDeviceFilter then calls DestroyObjects for what was made.
bool MakeObjects(DeviceRecord& d) {
    DeviceFilterObjects& f = d.filter;
    if (!MakeModule(d, filter::kSpirvFullscreenVertex, f.vertex) || !MakeModule(d, filter::kSpirvUpscale, f.upscale) ||
        !MakeModule(d, filter::kSpirvSharpen, f.sharpen)) {
        LogEvent(events::kShaderModulesFailed);
        return false;
    }
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // Nearest filtering hands the shaders unblended texels, so any interpolation is theirs to do.
    // Clamping repeats the edge texels for reads outside the image.
    sampler.magFilter = sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK; // never sampled with clamp-to-edge
    if (d.vkCreateSampler(d.device, &sampler, nullptr, &f.sampler) != VK_SUCCESS) {
        LogEvent(events::kSamplerFailed);
        return false;
    }
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    // The sampler is built into the layout, so descriptor writes need to supply only the image
    // view. It must therefore live as long as the layout and the sets made from it.
    binding.pImmutableSamplers = &f.sampler;
    VkDescriptorSetLayoutCreateInfo setLayout{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    setLayout.bindingCount = 1;
    setLayout.pBindings = &binding;
    if (d.vkCreateDescriptorSetLayout(d.device, &setLayout, nullptr, &f.setLayout) != VK_SUCCESS) {
        LogEvent(events::kSetLayoutFailed);
        return false;
    }
    // Only the fragment stage can see the constants, so pushes must name that same stage.
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, kPushConstantBytes};
    VkPipelineLayoutCreateInfo layout{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &f.setLayout;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &range;
    if (d.vkCreatePipelineLayout(d.device, &layout, nullptr, &f.pipelineLayout) != VK_SUCCESS) {
        LogEvent(events::kPipelineLayoutFailed);
        return false;
    }
    return true;
}

// Works on a partly built set, skipping null handles, and releases the users before what they use.
void DestroyObjects(DeviceRecord& d) {
    DeviceFilterObjects& f = d.filter;
    if (f.pipelineLayout) d.vkDestroyPipelineLayout(d.device, f.pipelineLayout, nullptr);
    if (f.setLayout) d.vkDestroyDescriptorSetLayout(d.device, f.setLayout, nullptr);
    if (f.sampler) d.vkDestroySampler(d.device, f.sampler, nullptr);
    for (VkShaderModule module : {f.vertex, f.upscale, f.sharpen})
        if (module) d.vkDestroyShaderModule(d.device, module, nullptr);
    // Cleared handles make a second call harmless, as when a failed set-up is followed by the
    // device's destruction.
    f.pipelineLayout = VK_NULL_HANDLE;
    f.setLayout = VK_NULL_HANDLE;
    f.sampler = VK_NULL_HANDLE;
    f.vertex = f.upscale = f.sharpen = VK_NULL_HANDLE;
}

} // namespace

// Builds the shared objects on first use. The lock is held throughout, so two swapchains set up at
// once can't both create them; the second waits and finds the result.
bool EnsureDeviceFilter(DeviceRecord& device) {
    DeviceFilterObjects& f = device.filter;
    std::lock_guard<std::mutex> hold(f.lock);
    if (f.ready) return true;
    // Still set here only after a failed attempt, since success clears it. Every later call then
    // returns false without calling Vulkan.
    if (f.attempted) return false;
    f.attempted = true;
    if (!MakeObjects(device)) {
        // What was made goes now; "attempted" stays set so that no later swapchain tries again.
        DestroyObjects(device);
        return false;
    }
    f.ready = true;
    f.attempted = false;
    return true;
}

// Removes the device's swapchain states first and the shared objects after them, because the
// former were built on the latter. The caller must not hold recordsMutex or the filter's lock.
void TearDownDeviceFilter(DeviceRecord& device) {
    std::vector<SwapchainState*> states;
    {
        std::lock_guard<std::mutex> hold(recordsMutex);
        // States are taken out of the map under the mutex and destroyed after its release, so
        // other threads can no longer find them and aren't blocked during the teardown.
        for (auto it = swapchainStates.begin(); it != swapchainStates.end();) {
            if (it->second->device == &device) {
                states.push_back(it->second);
                // erase returns the next entry; advancing the erased iterator would be undefined.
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
    DestroyObjects(device);
    // Clearing both flags returns the filter to its initial state, so a later EnsureDeviceFilter
    // on this record would build it again.
    device.filter.ready = false;
    device.filter.attempted = false;
}

} // namespace tarvex::vulkan
