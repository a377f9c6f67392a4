/*
 * Plays the part of a Vulkan game on a window, calling the API through function pointers that
 * Start resolves from the intercepted entry point. Start must succeed first and CreateSwapchain
 * must succeed before a frame is drawn; DrawFrame and DrawPicture then hand PresentFrame a
 * callback that records the drawing into the acquired image. PresentFrame and RunCommands share
 * one command buffer and, once a submit has succeeded, wait for the queue to go idle, so frames
 * never overlap. Failures come back as a result or false, mostly with a text in `error`, and the
 * objects made so far stay in the members for the destructor.
 */
#include "proxied_game.h"

#include "proxy-vulkan/proc_address.h"
#include "proxy-vulkan/vulkan_records.h"
#include "runtime/real_library.h"
#include "runtime/runtime_settings.h"
#include "tests/samples/common/pixel_rows.h"

#include <cstring>

namespace tarvex::vulkan::test {
namespace {

// Mip level 0 and array layer 0 of the colour aspect: the whole of a swapchain image with one
// layer, used by both the barriers and the clear.
constexpr VkImageSubresourceRange kColour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// Anything but VK_SUCCESS counts as a failure, including positive codes such as VK_SUBOPTIMAL_KHR,
// so callers that accept those must test for them before calling this. VK_ERROR_DEVICE_LOST from a
// submit, for instance, gives "vkQueueSubmit failed: VkResult -4". On success `error` keeps its
// old text.
bool Check(VkResult result, const char* what, std::string& error) {
    if (result == VK_SUCCESS) return true;
    error = std::string(what) + " failed: VkResult " + std::to_string(result);
    return false;
}

} // namespace

// Every Start calls this, but the loader and the runtime are set up once per process; the static
// flag turns later calls into an immediate return.
void StartProxyRuntime() {
    static bool started = false;
    if (started) return;
    started = true;
    SetRealLoader(LoadLibraryW(L"vulkan-1.dll"));
    RunRuntimeStartup(ApiId::Vulkan, "vulkan");
}

// Children go before their parents: the swapchain before its surface, device objects before the
// device, the surface before the instance. Pictures and extra swapchains are not released here, so
// callers must pass them to DestroyPicture and DestroyExtra while the game still exists.
ProxiedGame::~ProxiedGame() {
    if (device) {
        fn.vkDeviceWaitIdle(device);
        DestroySwapchain();
        if (acquired) fn.vkDestroySemaphore(device, acquired, nullptr);
        if (rendered) fn.vkDestroySemaphore(device, rendered, nullptr);
        // Destroying the pool also frees the command buffer allocated from it, so `commands` needs
        // no call of its own.
        if (pool) fn.vkDestroyCommandPool(device, pool, nullptr);
        fn.vkDestroyDevice(device, nullptr);
    }
    if (instance) {
        if (surface) fn.vkDestroySurfaceKHR(instance, surface, nullptr);
        fn.vkDestroyInstance(instance, nullptr);
    }
}

// Stops at the first step that fails and returns false with the reason. `route` decides who
// creates the instance, and `queueAroundProxy` who hands out the queue; the other functions are
// resolved through the proxy in either case.
bool ProxiedGame::Start(HWND window, InstanceRoute route, bool queueAroundProxy, std::string& error) {
    StartProxyRuntime();
    fn.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(&InterceptedGetInstanceProcAddr);
    // With a route other than ThroughProxy the instance comes straight from the real loader, yet
    // the functions below are still looked up through the intercepted vkGetInstanceProcAddr, which
    // is then given an instance whose creation did not pass through it.
    fn.vkCreateInstance = route == InstanceRoute::ThroughProxy
                              ? reinterpret_cast<PFN_vkCreateInstance>(fn.vkGetInstanceProcAddr(nullptr, "vkCreateInstance"))
                              : RealLoaderFunction<PFN_vkCreateInstance>("vkCreateInstance");
    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    // Timeline semaphores entered the core in Vulkan 1.2, so at 1.1 they have to be enabled below
    // as a device extension.
    application.apiVersion = VK_API_VERSION_1_1;
    const char* instanceExtensions[] = {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_WIN32_SURFACE_EXTENSION_NAME,
                                        VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME};
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &application;
    instanceInfo.enabledExtensionCount = 3;
    instanceInfo.ppEnabledExtensionNames = instanceExtensions;
    if (!fn.vkCreateInstance || !Check(fn.vkCreateInstance(&instanceInfo, nullptr, &instance), "vkCreateInstance", error))
        return false;
// Expanded once for each name in the instance function list: it fills the pointer of that name in
// `fn`, or makes Start return false with the missing name. The same macro is defined again further
// down with vkGetDeviceProcAddr, since device functions need the device to exist.
#define TARVEX_GAME_RESOLVE(name)                                                                                \
    if (!(fn.name = reinterpret_cast<PFN_##name>(fn.vkGetInstanceProcAddr(instance, #name)))) {                  \
        error = #name " is missing";                                                                             \
        return false;                                                                                            \
    }
    TARVEX_GAME_INSTANCE_FUNCTIONS(TARVEX_GAME_RESOLVE)
#undef TARVEX_GAME_RESOLVE

    VkWin32SurfaceCreateInfoKHR surfaceInfo{VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR};
    surfaceInfo.hinstance = GetModuleHandleW(nullptr);
    surfaceInfo.hwnd = window;
    if (!Check(fn.vkCreateWin32SurfaceKHR(instance, &surfaceInfo, nullptr, &surface), "vkCreateWin32SurfaceKHR", error))
        return false;
    uint32_t count = 1;
    // Room for one device is offered, so the first one is taken. On a machine with several the
    // call returns VK_INCOMPLETE, which is positive and no failure; that is why the test is for
    // negative results and not for VK_SUCCESS.
    if (fn.vkEnumeratePhysicalDevices(instance, &count, &physicalDevice) < 0 || count == 0) {
        error = "no physical device";
        return false;
    }
    uint32_t familyCount = 0;
    fn.vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    fn.vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    while (family < familyCount && !(families[family].queueFlags & VK_QUEUE_GRAPHICS_BIT)) ++family;
    // The loop stops at the first family that can draw, so reaching the count means that there is
    // none. A graphics family also accepts the transfer commands with which the frames are drawn.
    if (family == familyCount) {
        error = "no graphics queue family";
        return false;
    }
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = family;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    uint32_t extensionCount = 0;
    fn.vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> offered(extensionCount);
    fn.vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, offered.data());
    const auto offers = [&offered](const char* name) {
        for (const VkExtensionProperties& e : offered)
            if (std::strcmp(e.extensionName, name) == 0) return true;
        return false;
    };
    // The swapchain extension is required, so the device creation fails without it. The two others
    // are requested when the device offers them, because naming an unsupported extension would
    // make vkCreateDevice fail.
    std::vector<const char*> deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    timelineSemaphores = offers(VK_KHR_TIMELINE_SEMAPHORE_EXTENSION_NAME);
    incrementalPresent = offers(VK_KHR_INCREMENTAL_PRESENT_EXTENSION_NAME);
    if (timelineSemaphores) deviceExtensions.push_back(VK_KHR_TIMELINE_SEMAPHORE_EXTENSION_NAME);
    if (incrementalPresent) deviceExtensions.push_back(VK_KHR_INCREMENTAL_PRESENT_EXTENSION_NAME);
    VkPhysicalDeviceTimelineSemaphoreFeatures timelineFeature{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_TIMELINE_SEMAPHORE_FEATURES};
    timelineFeature.timelineSemaphore = VK_TRUE;
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    // The feature structure belongs to the timeline extension, so it is chained only when that
    // extension is enabled.
    deviceInfo.pNext = timelineSemaphores ? &timelineFeature : nullptr;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<uint32_t>(deviceExtensions.size());
    deviceInfo.ppEnabledExtensionNames = deviceExtensions.data();
    if (!Check(fn.vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device), "vkCreateDevice", error)) return false;
#define TARVEX_GAME_RESOLVE(name)                                                                                \
    if (!(fn.name = reinterpret_cast<PFN_##name>(fn.vkGetDeviceProcAddr(device, #name)))) {                      \
        error = #name " is missing";                                                                             \
        return false;                                                                                            \
    }
    TARVEX_GAME_DEVICE_FUNCTIONS(TARVEX_GAME_RESOLVE)
#undef TARVEX_GAME_RESOLVE
    if (timelineSemaphores)
        vkSignalSemaphoreKHR =
            reinterpret_cast<PFN_vkSignalSemaphoreKHR>(fn.vkGetDeviceProcAddr(device, "vkSignalSemaphoreKHR"));
    // From here on the flag means that the signal function was obtained as well, not just that the
    // extension was offered.
    timelineSemaphores = vkSignalSemaphoreKHR != nullptr;
    // Taking the queue from the real loader bypasses the proxy's own vkGetDeviceQueue, so the
    // first the proxy sees of the queue is its use in a later call.
    const auto getQueue =
        queueAroundProxy ? RealLoaderFunction<PFN_vkGetDeviceQueue>("vkGetDeviceQueue") : fn.vkGetDeviceQueue;
    getQueue(device, family, 0, &queue);

    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // PresentFrame and RunCommands begin the same command buffer again and again. Beginning it
    // implicitly resets the previous recording, which Vulkan allows only for buffers from a pool
    // with this flag.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = family;
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    // The chain stops at the first failure. The comma expression in its middle stores the pool in
    // `allocate` at the earliest point where it exists, after its creation and before the
    // allocation that reads it.
    return Check(fn.vkCreateCommandPool(device, &poolInfo, nullptr, &pool), "vkCreateCommandPool", error) &&
           ((allocate.commandPool = pool),
            Check(fn.vkAllocateCommandBuffers(device, &allocate, &commands), "vkAllocateCommandBuffers", error)) &&
           Check(fn.vkCreateSemaphore(device, &semaphore, nullptr, &acquired), "vkCreateSemaphore", error) &&
           Check(fn.vkCreateSemaphore(device, &semaphore, nullptr, &rendered), "vkCreateSemaphore", error);
}

// Asks anew at each call and keeps nothing, so a caller that wants the current size has to query
// again before it recreates the swapchain.
VkResult ProxiedGame::QueryCapabilities(VkSurfaceCapabilitiesKHR& caps) const {
    return fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physicalDevice, surface, &caps);
}

namespace {

// Fills the structure and makes no Vulkan call. `old` may be null for a first swapchain; otherwise
// the creation retires it, but the caller still has to destroy it.
VkSwapchainCreateInfoKHR SwapchainInfo(VkSurfaceKHR surface, VkExtent2D extent, uint32_t minImages,
                                       VkSwapchainKHR old, VkFormat format = VK_FORMAT_B8G8R8A8_UNORM,
                                       VkColorSpaceKHR colourSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
    // No query here: a game may create its swapchain from a size it was told earlier.
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface;
    info.minImageCount = minImages;
    info.imageFormat = format;
    info.imageColorSpace = colourSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Transfer destination is needed for the clears and picture copies, transfer source for
    // RecordReadback.
    info.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // FIFO is the one present mode that every Vulkan implementation must support, so no query is
    // needed.
    info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    info.clipped = VK_TRUE;
    info.oldSwapchain = old;
    return info;
}

// Asks for the count first, then for the handles. The images belong to the swapchain and become
// invalid with it, so they are never destroyed one by one.
std::vector<VkImage> ImagesOf(const GameFunctions& fn, VkDevice device, VkSwapchainKHR swapchain) {
    uint32_t count = 0;
    fn.vkGetSwapchainImagesKHR(device, swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    fn.vkGetSwapchainImagesKHR(device, swapchain, &count, images.data());
    return images;
}

// One barrier on the colour of a one-level image.
void RecordBarrier(const GameFunctions& fn, VkCommandBuffer commands, VkImage image, VkImageLayout from,
                   VkImageLayout to, VkAccessFlags sourceAccess, VkAccessFlags targetAccess,
                   VkPipelineStageFlags sourceStage, VkPipelineStageFlags targetStage) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = sourceAccess;
    barrier.dstAccessMask = targetAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Everything runs on one queue family, so the barrier changes layout and access without
    // passing ownership.
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = kColour;
    fn.vkCmdPipelineBarrier(commands, sourceStage, targetStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// Records `write` into an acquired swapchain image as a transfer destination, and leaves the
// image ready to present.
template <typename Write>
void RecordTransferWrite(const GameFunctions& fn, VkCommandBuffer commands, VkImage image, Write write) {
    // The old layout UNDEFINED accepts an image in whatever layout it was left, at the price of
    // its old pixels, so `write` has to cover all that should be shown. The source stage is the
    // one at which PresentFrame's submit waits for the acquire semaphore; an earlier stage would
    // let the layout change start before the image has been handed over.
    RecordBarrier(fn, commands, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    write();
    // No later access is named because the presentation waits on the `rendered` semaphore, which
    // takes care of the rest.
    RecordBarrier(fn, commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                  VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                  VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
}

// Clears an acquired swapchain image and leaves it ready to present.
void RecordClear(const GameFunctions& fn, VkCommandBuffer commands, VkImage image, const float colour[4]) {
    VkClearColorValue clear{};
    for (int i = 0; i < 4; ++i) clear.float32[i] = colour[i];
    RecordTransferWrite(fn, commands, image, [&] {
        fn.vkCmdClearColorImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &kColour);
    });
}

} // namespace

// The current swapchain is handed over as the old one and then destroyed, whether or not the new
// one could be created. After a failure the game therefore has no swapchain to draw to until a
// later call succeeds.
VkResult ProxiedGame::CreateSwapchain(VkExtent2D extent, std::string& error, uint32_t minImages) {
    const VkSwapchainCreateInfoKHR info =
        SwapchainInfo(surface, extent, minImages, swapchain, swapchainFormat, swapchainColourSpace);
    if (swapchain) fn.vkDeviceWaitIdle(device);
    VkSwapchainKHR created = VK_NULL_HANDLE;
    const VkResult result = fn.vkCreateSwapchainKHR(device, &info, nullptr, &created);
    // Has to come before the assignment below: DestroySwapchain works on the member, so in the
    // other order it would destroy the new swapchain and lose the handle of the old one.
    DestroySwapchain();
    swapchain = created;
    if (!Check(result, "vkCreateSwapchainKHR", error)) return result;
    images = ImagesOf(fn, device, swapchain);
    return result;
}

// Gives the same device a second window, with a surface and swapchain of its own. It uses the
// default format and colour space, not those set for the main swapchain. After a failure `extra`
// keeps what was already made, for DestroyExtra to release.
bool ProxiedGame::AddSwapchain(HWND window, VkExtent2D extent, ExtraSwapchain& extra, std::string& error) {
    VkWin32SurfaceCreateInfoKHR surfaceInfo{VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR};
    surfaceInfo.hinstance = GetModuleHandleW(nullptr);
    surfaceInfo.hwnd = window;
    // The extra swapchain needs its own semaphore because PresentFrame acquires both images before
    // its one submit, and a binary semaphore cannot have two signals pending.
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    if (!Check(fn.vkCreateWin32SurfaceKHR(instance, &surfaceInfo, nullptr, &extra.surface), "vkCreateWin32SurfaceKHR",
               error) ||
        !Check(fn.vkCreateSemaphore(device, &semaphore, nullptr, &extra.acquired), "vkCreateSemaphore", error))
        return false;
    const VkSwapchainCreateInfoKHR info = SwapchainInfo(extra.surface, extent, 3, VK_NULL_HANDLE);
    if (!Check(fn.vkCreateSwapchainKHR(device, &info, nullptr, &extra.swapchain), "vkCreateSwapchainKHR", error))
        return false;
    extra.images = ImagesOf(fn, device, extra.swapchain);
    return true;
}

// Needs the game's device and instance, so it must run before the game is destroyed. The swapchain
// goes before the surface it was made for, and the reset at the end leaves no stale handles
// behind.
void ProxiedGame::DestroyExtra(ExtraSwapchain& extra) {
    fn.vkDeviceWaitIdle(device);
    if (extra.swapchain) fn.vkDestroySwapchainKHR(device, extra.swapchain, nullptr);
    if (extra.acquired) fn.vkDestroySemaphore(device, extra.acquired, nullptr);
    if (extra.surface) fn.vkDestroySurfaceKHR(instance, extra.surface, nullptr);
    extra = {};
}

// Does nothing without a swapchain, so CreateSwapchain and the destructor can call it
// unconditionally. The wait keeps images from being destroyed while the queue still uses them.
void ProxiedGame::DestroySwapchain() {
    if (!swapchain) return;
    fn.vkDeviceWaitIdle(device);
    fn.vkDestroySwapchainKHR(device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    images.clear();
}

// Clears the main image, and the one of `also` if given, to the same colour. The lambda keeps just
// the pointer to `colour`, which is enough because PresentFrame calls it before returning.
VkResult ProxiedGame::DrawFrame(const float colour[4], VkResult* entry, std::string& error, ExtraSwapchain* also,
                                VkResult* alsoEntry) {
    const auto clear = [this, colour](VkCommandBuffer cb, VkImage image, int) { RecordClear(fn, cb, image, colour); };
    return PresentFrame(clear, entry, error, also, alsoEntry);
}

VkResult ProxiedGame::DrawPicture(const HostPicture& picture, VkResult* entry, std::string& error,
                                  ExtraSwapchain* also, const HostPicture* alsoPicture, VkResult* alsoEntry) {
    const auto copy = [this, &picture, alsoPicture](VkCommandBuffer cb, VkImage image, int which) {
        // PresentFrame passes 0 for the main swapchain and 1 for the extra one. Without an
        // `alsoPicture` both windows get `picture`.
        RecordPicture(cb, image, which == 1 && alsoPicture ? *alsoPicture : picture);
    };
    return PresentFrame(copy, entry, error, also, alsoEntry);
}

// Returns the result of the whole present, while `entry` and `alsoEntry` receive those of the
// single swapchains. When the acquire or the submit fails it returns early and leaves both
// untouched, so callers should give them a start value. A failed present writes nothing to
// `error`; the return value and the entries tell of it.
VkResult ProxiedGame::PresentFrame(const std::function<void(VkCommandBuffer, VkImage, int)>& draw, VkResult* entry,
                                   std::string& error, ExtraSwapchain* also, VkResult* alsoEntry) {
    uint32_t indices[2] = {};
    VkResult result = fn.vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &indices[0]);
    if (result == VK_SUCCESS && also)
        result = fn.vkAcquireNextImageKHR(device, also->swapchain, UINT64_MAX, also->acquired, VK_NULL_HANDLE,
                                          &indices[1]);
    // VK_SUBOPTIMAL_KHR still delivers an image and signals the semaphore, so the frame goes on to
    // be drawn and presented.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        Check(result, "vkAcquireNextImageKHR", error);
        return result;
    }
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    fn.vkBeginCommandBuffer(commands, &begin);
    draw(commands, images[indices[0]], 0);
    if (also) draw(commands, also->images[indices[1]], 1);
    fn.vkEndCommandBuffer(commands);
    // The arrays have two places, but the counts below decide how many are read: without `also`
    // the count is 1 and the null second handle is ignored.
    const VkSemaphore waits[2] = {acquired, also ? also->acquired : VK_NULL_HANDLE};
    // The first commands that touch the images are transfers, and the barrier in
    // RecordTransferWrite starts from this same stage, so neither the layout change nor the write
    // runs before the acquire has completed.
    const VkPipelineStageFlags stages[2] = {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = also ? 2 : 1;
    submit.pWaitSemaphores = waits;
    submit.pWaitDstStageMask = stages;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &rendered;
    // No fence is passed, as the wait for an idle queue at the end of the frame takes its place.
    if (!Check(fn.vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit", error)) return VK_ERROR_UNKNOWN;
    const VkSwapchainKHR swapchains[2] = {swapchain, also ? also->swapchain : VK_NULL_HANDLE};
    // Starts as an error so that an entry the present never fills cannot pass for a success;
    // without `also`, `alsoEntry` receives VK_ERROR_UNKNOWN.
    VkResult results[2] = {VK_ERROR_UNKNOWN, VK_ERROR_UNKNOWN};
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    // Lets a test attach its own structures to the present; they have to stay alive until the call
    // returns.
    present.pNext = presentChain;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &rendered;
    // Both swapchains go out in one present, which waits once on `rendered`, as the one submit
    // drew both images.
    present.swapchainCount = also ? 2 : 1;
    present.pSwapchains = swapchains;
    present.pImageIndices = indices;
    present.pResults = results;
    result = fn.vkQueuePresentKHR(queue, &present);
    // The game's single command buffer is reused next frame.
    fn.vkQueueWaitIdle(queue);
    if (entry) *entry = results[0];
    if (alsoEntry) *alsoEntry = results[1];
    return result;
}

// Creates a buffer, binds memory to it and leaves it mapped, for upload as well as for readback.
// After a failure `picture` holds the handles made so far, which DestroyPicture releases.
bool ProxiedGame::MakeHostBuffer(uint32_t width, uint32_t height, uint32_t texelBytes, HostPicture& picture,
                                 std::string& error) {
    picture.width = width;
    picture.height = height;
    // The cast comes first so that the product is computed in 64 bits. A 640x360 picture with 4
    // bytes per texel takes 921600 bytes.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * texelBytes;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = bytes;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!Check(fn.vkCreateBuffer(device, &info, nullptr, &picture.buffer), "vkCreateBuffer", error)) return false;
    VkMemoryRequirements requirements{};
    fn.vkGetBufferMemoryRequirements(device, picture.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    fn.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
    // Coherent memory spares the explicit flushes and invalidations that mapped memory would
    // otherwise need.
    const VkMemoryPropertyFlags wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    // The type count stands for "none found", as valid indices lie below it. With three types,
    // type bits 110 in binary and both wanted flags on type 2 alone, index 0 fails the bit test, 1
    // fails the flag test and 2 is taken; if 2 lacked a flag too, the index would stay 3 and the
    // function would fail.
    allocate.memoryTypeIndex = memory.memoryTypeCount;
    for (uint32_t i = 0; i < memory.memoryTypeCount && allocate.memoryTypeIndex == memory.memoryTypeCount; ++i)
        if ((requirements.memoryTypeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted)
            allocate.memoryTypeIndex = i;
    if (allocate.memoryTypeIndex == memory.memoryTypeCount) {
        error = "no host-visible coherent memory for the picture";
        return false;
    }
    return Check(fn.vkAllocateMemory(device, &allocate, nullptr, &picture.memory), "vkAllocateMemory", error) &&
           Check(fn.vkBindBufferMemory(device, picture.buffer, picture.memory, 0), "vkBindBufferMemory", error) &&
           Check(fn.vkMapMemory(device, picture.memory, 0, bytes, 0, &picture.mapped), "vkMapMemory", error);
}

// Writes 4 bytes per texel in BGRA order, which matches the default swapchain format B8G8R8A8.
// Rows follow each other without padding, 1920 bytes apart for a width of 480, as RecordPicture
// expects.
bool ProxiedGame::MakePicture(const imaging::Image& image, HostPicture& picture, std::string& error) {
    if (!MakeHostBuffer(image.width, image.height, 4, picture, error)) return false;
    samples::ImageToRows(image, picture.mapped, static_cast<size_t>(image.width) * 4, samples::ChannelOrder::Bgra);
    return true;
}

// Waits first because a submitted copy may still be reading the buffer. Freeing the memory also
// ends its mapping, and the reset makes a second call find nothing to release.
void ProxiedGame::DestroyPicture(HostPicture& picture) {
    if (device) fn.vkDeviceWaitIdle(device);
    if (picture.buffer) fn.vkDestroyBuffer(device, picture.buffer, nullptr);
    if (picture.memory) fn.vkFreeMemory(device, picture.memory, nullptr);
    picture = HostPicture{};
}

void ProxiedGame::RecordPicture(VkCommandBuffer cb, VkImage image, const HostPicture& picture) const {
    RecordTransferWrite(fn, cb, image, [&] {
        // The row length and image height stay zero, which tells Vulkan that the texels are
        // tightly packed. The copy starts at the top left corner and does not scale, so the
        // picture must not be larger than the image.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {picture.width, picture.height, 1};
        fn.vkCmdCopyBufferToImage(cb, picture.buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    });
}

// Expects an image in the present layout and leaves it in the transfer source layout. `into` must
// come from MakeHostBuffer with a size within the image and a texel size that matches its format;
// its mapped memory holds the pixels once the commands have run.
void ProxiedGame::RecordReadback(VkCommandBuffer cb, VkImage image, const HostPicture& into) const {
    RecordBarrier(fn, cb, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0,
                  VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.imageExtent = {into.width, into.height, 1};
    fn.vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, into.buffer, 1, &copy);
}

// Records into the same command buffer as PresentFrame, so `record` must not call either of the
// two. It waits for the queue before returning true, so a caller may then look at the results of a
// readback.
bool ProxiedGame::RunCommands(const std::function<void(VkCommandBuffer)>& record, std::string& error) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    fn.vkBeginCommandBuffer(commands, &begin);
    record(commands);
    fn.vkEndCommandBuffer(commands);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    return Check(fn.vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit", error) &&
           Check(fn.vkQueueWaitIdle(queue), "vkQueueWaitIdle", error);
}

} // namespace tarvex::vulkan::test
