// The proxy's books about the game's Vulkan objects: instances, devices, surfaces and upscaled
// swapchains, with the real functions to call for each. Every map here, and every device's queue
// map, is guarded by recordsMutex, which is never held across a call into the driver.
#pragma once

#include "filter/filter_constants.h"
#include "vulkan_api.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tarvex::vulkan {

// The first word of a dispatchable handle: an instance shares it with its physical devices, a
// device with its queues and command buffers. Records are kept by handle, not by this key: Wine's
// loader leaves the word 0 in every handle, so there all instances and devices share one key.
using DispatchKey = uintptr_t;
template <typename Handle> DispatchKey KeyOf(Handle handle) {
    return handle ? *reinterpret_cast<const DispatchKey*>(handle) : 0;
}

#define TARVEX_VK_INSTANCE_FUNCTIONS(X)                                                                          \
    X(vkDestroyInstance)                                                                                         \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                                                                 \
    X(vkGetPhysicalDeviceSurfaceCapabilities2KHR)                                                                \
    X(vkCreateWin32SurfaceKHR)                                                                                   \
    X(vkDestroySurfaceKHR)                                                                                       \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                       \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                                  \
    X(vkGetPhysicalDeviceProperties)                                                                             \
    X(vkGetPhysicalDeviceFormatProperties)

#define TARVEX_VK_DEVICE_FUNCTIONS(X)                                                                            \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkGetDeviceQueue2) X(vkDeviceWaitIdle) X(vkCreateSwapchainKHR)      \
    X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR) X(vkQueuePresentKHR) X(vkQueueSubmit) X(vkCreateImage)  \
    X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkAllocateMemory) X(vkFreeMemory) X(vkBindImageMemory)  \
    X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateRenderPass) X(vkDestroyRenderPass)                     \
    X(vkCreateFramebuffer) X(vkDestroyFramebuffer) X(vkCreateShaderModule) X(vkDestroyShaderModule)             \
    X(vkCreateSampler) X(vkDestroySampler) X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout)       \
    X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateGraphicsPipelines) X(vkDestroyPipeline)      \
    X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets)  \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers)          \
    X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkCmdPipelineBarrier) X(vkCmdBeginRenderPass)               \
    X(vkCmdEndRenderPass) X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets) X(vkCmdPushConstants)                 \
    X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdDraw) X(vkCmdResetQueryPool) X(vkCmdWriteTimestamp)           \
    X(vkCreateQueryPool) X(vkDestroyQueryPool) X(vkGetQueryPoolResults) X(vkCreateFence) X(vkDestroyFence)      \
    X(vkWaitForFences) X(vkResetFences) X(vkGetFenceStatus) X(vkCreateSemaphore) X(vkDestroySemaphore)

#define TARVEX_VK_DECLARE_FUNCTION(name) PFN_##name name = nullptr;

struct InstanceRecord {
    VkInstance instance = VK_NULL_HANDLE;
    uint64_t created = 0; // order of creation, to choose among records that share a dispatch key
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
    TARVEX_VK_INSTANCE_FUNCTIONS(TARVEX_VK_DECLARE_FUNCTION)
};

// The filter's objects made once per device; creation is guarded by lock.
struct DeviceFilterObjects {
    std::mutex lock;
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule upscale = VK_NULL_HANDLE;
    VkShaderModule sharpen = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    bool ready = false;
    bool attempted = false; // an attempt failed: no later swapchain of the device tries again
};

struct DeviceRecord {
    VkDevice device = VK_NULL_HANDLE;
    uint64_t created = 0; // order of creation, to choose among records that share a dispatch key
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    InstanceRecord* instance = nullptr; // may be absent
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
    TARVEX_VK_DEVICE_FUNCTIONS(TARVEX_VK_DECLARE_FUNCTION)
    VkPhysicalDeviceMemoryProperties memory{};
    std::vector<VkQueueFamilyProperties> queueFamilies;
    float timestampPeriod = 1.0f; // nanoseconds per tick
    bool swapchainExtension = false;
    DeviceFilterObjects filter;
    std::unordered_map<VkQueue, uint32_t> queueFamilyOf;
};

struct SurfaceEntry {
    HWND window = nullptr; // null for a surface first seen in a capabilities query
    uint32_t realWidth = 0;
    uint32_t realHeight = 0;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
};

// One per real swapchain image; index i of the real images is index i of the game's images.
struct ImageRecord {
    VkImage gameImage = VK_NULL_HANDLE;
    VkDeviceMemory gameMemory = VK_NULL_HANDLE;
    VkImageView gameView = VK_NULL_HANDLE;
    VkImage realImage = VK_NULL_HANDLE;
    VkImageView realView = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE; // created signalled
    VkSemaphore semaphore = VK_NULL_HANDLE;
};

struct SwapchainState {
    DeviceRecord* device = nullptr;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    HWND window = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t renderWidth = 0;
    uint32_t renderHeight = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    std::vector<ImageRecord> images;
    bool sharpen = false;
    VkFormat intermediateFormat = VK_FORMAT_UNDEFINED;

    VkRenderPass outputPass = VK_NULL_HANDLE;
    VkRenderPass intermediatePass = VK_NULL_HANDLE;
    VkPipeline upscalePipeline = VK_NULL_HANDLE;
    VkPipeline sharpenPipeline = VK_NULL_HANDLE;
    VkImage intermediateImage = VK_NULL_HANDLE;
    VkDeviceMemory intermediateMemory = VK_NULL_HANDLE;
    VkImageView intermediateView = VK_NULL_HANDLE;
    VkFramebuffer intermediateFramebuffer = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet intermediateSet = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    int64_t commandPoolFamily = -1;
    VkQueryPool queryPool = VK_NULL_HANDLE;

    filter::UpscaleConstants upscaleConstants{};
    filter::SharpenConstants sharpenConstants{};

    bool timestampsValid = false;
    uint64_t timestampMask = 0;
    uint64_t lastEndTimestamp = 0;
    std::deque<uint32_t> pendingTimings; // image indices whose timestamps are not read yet

    uint64_t upscaledPresents = 0;
    VkResult lastPresentResult = VK_SUCCESS;
    bool rescalePending = false;
    uint32_t presentFailures = 0; // events 727 and 728 share it
    uint32_t submitFailures = 0;  // event 730
};

extern std::mutex recordsMutex;
extern std::unordered_map<VkInstance, InstanceRecord*> instanceRecords;
extern std::unordered_map<VkDevice, DeviceRecord*> deviceRecords;
extern std::unordered_map<VkSurfaceKHR, SurfaceEntry> surfaceEntries;
extern std::unordered_map<VkSwapchainKHR, SwapchainState*> swapchainStates;

// Look-ups that take recordsMutex for the duration of the look-up only.
InstanceRecord* FindInstanceRecord(VkInstance instance);
// The instance of a physical device: the newest record with its dispatch key.
InstanceRecord* FindInstanceOfPhysicalDevice(VkPhysicalDevice physicalDevice);
DeviceRecord* FindDeviceRecord(VkDevice device);
// The device a queue was obtained from through the proxy, else the newest record with its key;
// family, when given, gets the queue's family where the proxy saw the queue obtained.
DeviceRecord* FindDeviceOfQueue(VkQueue queue, int64_t* family = nullptr);

// Inserts a new record (replacing one of the same handle, which stays allocated: records made
// from it may still point at it) and numbers it. Takes recordsMutex.
void InsertInstanceRecord(InstanceRecord* record);
void InsertDeviceRecord(DeviceRecord* record);

// The real loader's export of this name, or null.
PFN_vkVoidFunction RealLoaderExport(const char* name);
template <typename Fn> Fn RealLoaderFunction(const char* name) { return reinterpret_cast<Fn>(RealLoaderExport(name)); }

// Waits for up to this long on a fence of the proxy's before it gives up.
constexpr uint64_t kFenceTimeoutNs = 2000000000ull;

} // namespace tarvex::vulkan
