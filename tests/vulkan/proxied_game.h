// A small Vulkan game inside the test process that reaches the driver the way a game beside the
// proxy does: every function from the proxy's vkGetInstanceProcAddr and vkGetDeviceProcAddr, so
// that the intercepted ones are the proxy's handlers and the rest the real loader's.
#pragma once

#include "proxy-vulkan/vulkan_api.h"
#include "tools/imaging/image_io.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvex::vulkan::test {

#define TARVEX_GAME_INSTANCE_FUNCTIONS(X)                                                                        \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceQueueFamilyProperties)               \
    X(vkCreateWin32SurfaceKHR) X(vkDestroySurfaceKHR) X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)               \
    X(vkGetPhysicalDeviceSurfaceCapabilities2KHR) X(vkCreateDevice) X(vkGetDeviceProcAddr)                     \
    X(vkGetPhysicalDeviceMemoryProperties) X(vkEnumerateDeviceExtensionProperties)
#define TARVEX_GAME_DEVICE_FUNCTIONS(X)                                                                          \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR)  \
    X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR) X(vkQueuePresentKHR) X(vkQueueSubmit) X(vkQueueWaitIdle) \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers) X(vkBeginCommandBuffer)           \
    X(vkEndCommandBuffer) X(vkCmdPipelineBarrier) X(vkCmdClearColorImage) X(vkCreateSemaphore)                   \
    X(vkDestroySemaphore) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements)                 \
    X(vkAllocateMemory) X(vkFreeMemory) X(vkBindBufferMemory) X(vkMapMemory) X(vkCmdCopyBufferToImage)         \
    X(vkFreeCommandBuffers) X(vkCmdCopyImageToBuffer)

struct GameFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    PFN_vkCreateInstance vkCreateInstance = nullptr;
#define TARVEX_GAME_DECLARE(name) PFN_##name name = nullptr;
    TARVEX_GAME_INSTANCE_FUNCTIONS(TARVEX_GAME_DECLARE)
    TARVEX_GAME_DEVICE_FUNCTIONS(TARVEX_GAME_DECLARE)
#undef TARVEX_GAME_DECLARE
};

// Makes this process look like a game with the proxy beside it: the real loader is the system's,
// the runtime is started (block "vulkan"). Once per process; later calls do nothing.
void StartProxyRuntime();

// How the game creates its instance.
enum class InstanceRoute { ThroughProxy, AroundProxy };

// A picture in host memory, ready to be copied into an image: rows of texels back to back.
struct HostPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr; // the buffer's memory, mapped for the picture's life
};

// A further window of the game with a swapchain of its own.
struct ExtraSwapchain {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;
    std::vector<VkImage> images;
};

class ProxiedGame {
public:
    ~ProxiedGame();
    // Instance, surface on `window`, the first device with a graphics family, its queue. With
    // queueAroundProxy the queue comes from the real loader, so the proxy never saw its family.
    bool Start(HWND window, InstanceRoute route, bool queueAroundProxy, std::string& error);

    VkResult QueryCapabilities(VkSurfaceCapabilitiesKHR& caps) const;
    // A swapchain of `extent` (swapchainFormat, colour attachment and transfer usage), passing the
    // current one as the old swapchain, which is destroyed afterwards.
    VkResult CreateSwapchain(VkExtent2D extent, std::string& error, uint32_t minImages = 3);
    void DestroySwapchain();
    // Acquires, clears the image to `colour` and presents; returns the present's result and the
    // results-array entry. With `also`, its swapchain is drawn too and named second in the same
    // present (its entry in alsoEntry).
    VkResult DrawFrame(const float colour[4], VkResult* entry, std::string& error, ExtraSwapchain* also = nullptr,
                       VkResult* alsoEntry = nullptr);
    // Acquires, copies the picture into the image and presents (as DrawFrame); with `also`, its
    // swapchain gets alsoPicture. presentChain, when set, is chained to the present info.
    VkResult DrawPicture(const HostPicture& picture, VkResult* entry, std::string& error,
                         ExtraSwapchain* also = nullptr, const HostPicture* alsoPicture = nullptr,
                         VkResult* alsoEntry = nullptr);
    const void* presentChain = nullptr;
    // A surface on another window and a swapchain of `extent` on it.
    bool AddSwapchain(HWND window, VkExtent2D extent, ExtraSwapchain& extra, std::string& error);
    void DestroyExtra(ExtraSwapchain& extra);

    // A host-visible copy of `image` in B8G8R8A8 rows for RecordPicture.
    bool MakePicture(const imaging::Image& image, HostPicture& picture, std::string& error);
    // A host-visible buffer of width x height texels of texelBytes each, for the caller to fill (or
    // to read an image back into).
    bool MakeHostBuffer(uint32_t width, uint32_t height, uint32_t texelBytes, HostPicture& picture,
                        std::string& error);
    void DestroyPicture(HostPicture& picture);
    // Copies the picture into an acquired swapchain image and leaves it ready to present.
    void RecordPicture(VkCommandBuffer commands, VkImage image, const HostPicture& picture) const;
    // Copies a presented image (in the present-source layout, left as a transfer source) into `into`.
    void RecordReadback(VkCommandBuffer commands, VkImage image, const HostPicture& into) const;
    // Runs `record` in a one-time command buffer on the queue and waits for it.
    bool RunCommands(const std::function<void(VkCommandBuffer)>& record, std::string& error);

    GameFunctions fn;
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    uint32_t family = 0;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;
    VkSemaphore rendered = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat swapchainFormat = VK_FORMAT_B8G8R8A8_UNORM; // of the swapchains CreateSwapchain makes
    VkColorSpaceKHR swapchainColourSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    std::vector<VkImage> images;
    // Device extensions enabled when the device offers them.
    bool timelineSemaphores = false; // VK_KHR_timeline_semaphore with its feature
    bool incrementalPresent = false; // VK_KHR_incremental_present
    PFN_vkSignalSemaphoreKHR vkSignalSemaphoreKHR = nullptr;

private:
    // draw(commands, image, 0) for the main swapchain's image, (..., 1) for the other's.
    VkResult PresentFrame(const std::function<void(VkCommandBuffer, VkImage, int)>& draw, VkResult* entry,
                          std::string& error, ExtraSwapchain* also, VkResult* alsoEntry);
    bool instanceAroundProxy_ = false;
};

} // namespace tarvex::vulkan::test
