// The proxy's books about the game's Vulkan objects: instances, devices, surfaces and upscaled
// swapchains, with the real functions to call for each. Games may present from several threads
// (a window each), so what is shared and what is owned is said here:
// - Per process: the four maps below and every device's queue map, guarded by recordsMutex, which
//   is never held across a call into the driver; the steering swapchain of the controller
//   (controller_steering.h, its own lock); the controller itself (its own lock, in the runtime).
// - Per device (DeviceRecord): functions, properties and created queues, fixed after creation;
//   the filter's device objects, made once under their own lock and read-only afterwards.
// - Per swapchain (SwapchainState, with its ImageRecords and present scratch): touched by the one
//   thread presenting it at a time (the game synchronises presents of a swapchain, as Vulkan
//   requires), by its creation before it enters the map and by its destruction after it left it.
#pragma once

#include "filter/vulkan/vulkan_passes.h"
#include "vulkan_api.h"

#include <cstdint>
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

// The device's functions besides the filter's own (filter::VulkanFilterDevice, which the record
// extends so that the filter's code calls the same pointers).
#define TARVEX_VK_DEVICE_FUNCTIONS(X)                                                                            \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkGetDeviceQueue2) X(vkDeviceWaitIdle) X(vkCreateSwapchainKHR)      \
    X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR) X(vkQueuePresentKHR) X(vkQueueSubmit) X(vkCreateImage)  \
    X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkAllocateMemory) X(vkFreeMemory) X(vkBindImageMemory)  \
    X(vkDestroyImageView) X(vkDestroyFramebuffer) X(vkDestroyDescriptorPool)                                   \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers)          \
    X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkCmdResetQueryPool) X(vkCmdWriteTimestamp)                 \
    X(vkCreateQueryPool) X(vkDestroyQueryPool) X(vkGetQueryPoolResults) X(vkCreateFence) X(vkDestroyFence)      \
    X(vkWaitForFences) X(vkResetFences) X(vkGetFenceStatus) X(vkCreateSemaphore) X(vkDestroySemaphore)          \
    X(vkCmdBlitImage) X(vkCmdCopyImage) X(vkCmdClearColorImage)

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
    filter::VulkanFilterObjects objects;
    bool ready = false;
    bool attempted = false; // an attempt failed: no later swapchain of the device tries again
};

// A queue the game asked for at device creation; how a queue obtained around the proxy is placed.
struct CreatedQueue {
    uint32_t family = 0;
    uint32_t index = 0;
    VkDeviceQueueCreateFlags flags = 0;
};

// The device and the filter's functions come from the base; every function is the real one.
struct DeviceRecord : filter::VulkanFilterDevice {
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
    std::vector<CreatedQueue> createdQueues; // from the create info; fixed after creation
    std::unordered_map<VkQueue, uint32_t> queueFamilyOf;
};

struct SurfaceEntry {
    HWND window = nullptr; // null for a surface first seen in a capabilities query
    uint32_t realWidth = 0;
    uint32_t realHeight = 0;
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    // A swapchain of this surface was presented from a queue family that cannot draw: the proxy
    // cannot filter its frames, so the surface is reported at its real size from then on.
    bool presentedWithoutGraphics = false;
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
    VkSemaphore semaphore = VK_NULL_HANDLE; // signalled by the proxy's work, waited by the real present
    // When one present draws several swapchains, a first submission waits on the game's
    // semaphores and signals this, and the image's own submission waits on it.
    VkSemaphore gate = VK_NULL_HANDLE;
};

// What the proxy draws into a real image.
enum class FrameWork {
    Filter,     // the upscale (and sharpen) passes
    LinearBlit, // the game's frame stretched with linear filtering: the plain path
    Copy,       // the game's frame at its own size, the rest black: the plain path without graphics
};

struct SwapchainState;

// One swapchain named in a present, with the image the game presents.
struct PresentedImage {
    SwapchainState* state;
    uint32_t slot;       // its place in the present info's arrays
    uint32_t imageIndex;
    FrameWork work;      // what was recorded
    bool recorded;       // its command buffer holds this present's work
    bool submitted;      // the proxy drew its real image in this present
};

// The present's working lists, kept by the first upscaled swapchain of each present so that
// presenting allocates nothing after the first frames. The game synchronises presents of a
// swapchain, so only one present uses them at a time.
struct PresentScratch {
    std::vector<PresentedImage> presented;
    std::vector<VkPipelineStageFlags> waitStages;
    std::vector<VkSemaphore> signalled;
    std::vector<VkSemaphore> gates;
    std::vector<VkPresentRegionKHR> regions;
    std::vector<VkRectLayerKHR> wholeImages; // one per presented image, the regions' rectangles
    VkPresentRegionsKHR regionsInfo{};
    std::vector<unsigned char> chain; // copies of the structures chained before the regions
};

// Written by the creating thread before it is inserted into the map, then only by the thread that
// presents the swapchain (the game synchronises presents of one swapchain) and by its destruction.
struct SwapchainState {
    DeviceRecord* device = nullptr;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    HWND window = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t renderWidth = 0;
    uint32_t renderHeight = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    std::vector<ImageRecord> images;
    // False for float formats, whose values above 1 the sharpen pass's limiter was not made for:
    // their frames always take the plain path.
    bool filterPasses = true;
    VkFormat intermediateFormat = VK_FORMAT_UNDEFINED;
    bool realTransferTarget = false; // the real images were made with transfer-destination usage
    bool plainBlit = false;          // the plain path can stretch (blit formats and usage)
    bool plainCopy = false;          // the plain path can at least copy

    filter::VulkanFilterPasses passes; // for the swapchain's format; passes.sharpen says if there are two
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
    // Image indices whose timestamps are not read yet, oldest first: at most one per image, so a
    // vector of reserved capacity serves as the queue without allocating per frame.
    std::vector<uint32_t> pendingTimings;

    uint64_t upscaledPresents = 0;
    VkResult lastPresentResult = VK_SUCCESS;
    bool rescalePending = false;
    bool presentedWithoutGraphics = false; // asks the game to recreate, at the real size
    uint32_t presentFailures = 0; // events 727 and 728 share it
    uint32_t submitFailures = 0;  // event 730
    uint32_t plainFrames = 0;     // event 733
    uint32_t undrawnFrames = 0;   // event 734

    PresentScratch scratch;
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

// The family of a queue that the proxy did not see obtained (a game may get it around the proxy):
// each queue the device was created with is asked for and compared; the answer is remembered in
// the queue map (kNoQueueFamily when none matches). -1 when none matches.
int64_t ResolveQueueFamily(DeviceRecord& device, VkQueue queue);
constexpr uint32_t kNoQueueFamily = 0xFFFFFFFFu;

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
