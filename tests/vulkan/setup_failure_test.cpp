// When the proxy's own work for a swapchain fails, the game gets the swapchain it asked for and
// nothing of the proxy's is left behind (the validation layer reports leaks at device
// destruction). Failures are made by replacing one real function in the device's record.
#include "interception_fixture.h"
#include "proxy-vulkan/vulkan_records.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvex::vulkan::test {
namespace {

constexpr VkResult kInjected = VK_ERROR_OUT_OF_DEVICE_MEMORY;

// A function of the given type that fails without doing anything.
template <typename Fn> struct Failing;
template <typename... A> struct Failing<VkResult(VKAPI_PTR*)(A...)> {
    static VkResult VKAPI_CALL Call(A...) { return kInjected; }
};

// The real swapchain creation fails once, for the full-size request, and works afterwards.
PFN_vkCreateSwapchainKHR realCreateSwapchain = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL FailFirstSwapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                                  const VkAllocationCallbacks* allocator, VkSwapchainKHR* swapchain) {
    static int calls = 0;
    if (calls++ == 0) return kInjected;
    return realCreateSwapchain(device, info, allocator, swapchain);
}

// Only images of the window's size (the sharpen pass's input) cannot be made.
PFN_vkCreateImage realCreateImage = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL FailWindowSizeImages(VkDevice device, const VkImageCreateInfo* info,
                                                    const VkAllocationCallbacks* allocator, VkImage* image) {
    if (info->extent.width == 1280 && info->extent.height == 720) return kInjected;
    return realCreateImage(device, info, allocator, image);
}

// The proxy's submissions with work in them are refused; empty ones reach the driver.
PFN_vkQueueSubmit realSubmit = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL FailSubmitsWithWork(VkQueue queue, uint32_t count, const VkSubmitInfo* submits,
                                                   VkFence fence) {
    if (count > 0) return kInjected;
    return realSubmit(queue, count, submits, fence);
}

// Every fence wait of the proxy times out, at once.
VKAPI_ATTR VkResult VKAPI_CALL TimeOut(VkDevice, uint32_t, const VkFence*, VkBool32, uint64_t) { return VK_TIMEOUT; }

struct FailureCase {
    const char* what;
    std::function<void(DeviceRecord&)> inject;
    std::vector<std::pair<uint16_t, std::vector<uint32_t>>> events; // logged besides 720 and 723
};

using SetUpFailure = Interception;

TEST_F(SetUpFailure, TheGameGetsItsOwnSwapchainAndNothingIsLeft) {
    const uint32_t usage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
        VK_IMAGE_USAGE_SAMPLED_BIT;
    const FailureCase cases[] = {
        {"shader modules", [](DeviceRecord& d) { d.vkCreateShaderModule = &Failing<PFN_vkCreateShaderModule>::Call; },
         {{704, {}}}},
        {"sampler", [](DeviceRecord& d) { d.vkCreateSampler = &Failing<PFN_vkCreateSampler>::Call; }, {{705, {}}}},
        {"descriptor set layout",
         [](DeviceRecord& d) { d.vkCreateDescriptorSetLayout = &Failing<PFN_vkCreateDescriptorSetLayout>::Call; },
         {{706, {}}}},
        {"pipeline layout",
         [](DeviceRecord& d) { d.vkCreatePipelineLayout = &Failing<PFN_vkCreatePipelineLayout>::Call; },
         {{707, {}}}},
        {"render pass", [](DeviceRecord& d) { d.vkCreateRenderPass = &Failing<PFN_vkCreateRenderPass>::Call; },
         {{710, {VK_FORMAT_B8G8R8A8_UNORM}}}},
        {"pipelines",
         [](DeviceRecord& d) { d.vkCreateGraphicsPipelines = &Failing<PFN_vkCreateGraphicsPipelines>::Call; },
         {{711, {}}}},
        {"game image", [](DeviceRecord& d) { d.vkCreateImage = &Failing<PFN_vkCreateImage>::Call; },
         {{713, {0, 960, 540, VK_FORMAT_B8G8R8A8_UNORM, usage}}}},
        {"image views", [](DeviceRecord& d) { d.vkCreateImageView = &Failing<PFN_vkCreateImageView>::Call; },
         {{714, {0}}}},
        {"fences", [](DeviceRecord& d) { d.vkCreateFence = &Failing<PFN_vkCreateFence>::Call; }, {{715, {}}}},
        {"descriptor pool",
         [](DeviceRecord& d) { d.vkCreateDescriptorPool = &Failing<PFN_vkCreateDescriptorPool>::Call; },
         {{717, {}}}},
        {"descriptor sets",
         [](DeviceRecord& d) { d.vkAllocateDescriptorSets = &Failing<PFN_vkAllocateDescriptorSets>::Call; },
         {{718, {}}}},
        {"intermediate image",
         [](DeviceRecord& d) {
             realCreateImage = d.vkCreateImage;
             d.vkCreateImage = &FailWindowSizeImages;
         },
         {{716, {}}}},
        {"upscale pipeline without the sharpen pass",
         [](DeviceRecord& d) {
             runtimeSettings.sharpness = -1.0f;
             d.vkCreateGraphicsPipelines = &Failing<PFN_vkCreateGraphicsPipelines>::Call;
         },
         {{712, {}}}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        runtimeSettings = RuntimeSettings{};
        auto game = StartGame(1280, 720);
        DeviceRecord* record = FindDeviceRecord(game->device);
        ASSERT_NE(record, nullptr);
        c.inject(*record);
        capture.Start();
        std::string error;
        ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
        Collect();
        for (const auto& [code, words] : c.events)
            EXPECT_EQ(Words(capture, code), (std::vector<std::vector<uint32_t>>{words})) << "event " << code;
        EXPECT_EQ(Words(capture, 723).size(), 1u);
        EXPECT_TRUE(Words(capture, kUpscaled).empty());
        // The game renders straight into the real images, at the size it asked for.
        EXPECT_EQ(game->images, RealSwapchainImages(*game, game->swapchain));
        VkResult entry = VK_ERROR_UNKNOWN;
        // A 960x540 swapchain on a 1280x720 window: the driver may call it suboptimal.
        const VkResult presented = game->DrawFrame(kGrey, &entry, error);
        EXPECT_TRUE(presented == VK_SUCCESS || presented == VK_SUBOPTIMAL_KHR) << presented << " " << error;
        EXPECT_TRUE(Words(capture, kFirstUpscaledPresent).empty());
    }
}

TEST_F(SetUpFailure, ADeviceWhoseFilterObjectsFailedNeverTriesAgain) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    const PFN_vkCreateShaderModule real = record->vkCreateShaderModule;
    record->vkCreateShaderModule = &Failing<PFN_vkCreateShaderModule>::Call;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    record->vkCreateShaderModule = real;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, 704).size(), 1u);
    EXPECT_EQ(Words(capture, 723).size(), 2u);
    EXPECT_TRUE(Words(capture, kUpscaled).empty());
}

TEST_F(SetUpFailure, TheTimingQueriesAreTheOnlyPartTheFilterDoesWithout) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    record->vkCreateQueryPool = &Failing<PFN_vkCreateQueryPool>::Call;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, 719).size(), 1u);
    EXPECT_EQ(Words(capture, kUpscaled).size(), 1u);
    EXPECT_EQ(Words(capture, 726), (std::vector<std::vector<uint32_t>>{{game->family}})); // no timestamps
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent).size(), 1u);
}

TEST_F(SetUpFailure, ARealCapabilitiesQueryThatFailsPassesTheRequestThrough) {
    auto game = StartGame(1280, 720);
    const VkExtent2D reported = Reported(*game);
    InstanceRecord* instance = FindInstanceRecord(game->instance);
    ASSERT_NE(instance, nullptr);
    const auto real = instance->vkGetPhysicalDeviceSurfaceCapabilitiesKHR;
    instance->vkGetPhysicalDeviceSurfaceCapabilitiesKHR = &Failing<PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR>::Call;
    std::string error;
    const VkResult created = game->CreateSwapchain(reported, error);
    instance->vkGetPhysicalDeviceSurfaceCapabilitiesKHR = real;
    ASSERT_EQ(created, VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, kPassThrough), (std::vector<std::vector<uint32_t>>{{0, 0, 0}}));
    EXPECT_TRUE(Words(capture, kUpscaled).empty());
    EXPECT_EQ(game->images, RealSwapchainImages(*game, game->swapchain));
}

TEST_F(SetUpFailure, RealSwapchainImagesThatCannotBeListedFallBackToTheGamesRequest) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    const PFN_vkGetSwapchainImagesKHR real = record->vkGetSwapchainImagesKHR;
    record->vkGetSwapchainImagesKHR = &Failing<PFN_vkGetSwapchainImagesKHR>::Call;
    std::string error;
    const VkResult created = game->CreateSwapchain(Reported(*game), error);
    record->vkGetSwapchainImagesKHR = real;
    ASSERT_EQ(created, VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, 709).size(), 1u);
    EXPECT_EQ(Words(capture, 723).size(), 1u);
    EXPECT_TRUE(Words(capture, kUpscaled).empty());
    // The images were listed again for the game, now from the swapchain made as it asked.
    game->images = RealSwapchainImages(*game, game->swapchain);
    ASSERT_FALSE(game->images.empty());
    VkResult entry = VK_ERROR_UNKNOWN;
    const VkResult presented = game->DrawFrame(kGrey, &entry, error);
    EXPECT_TRUE(presented == VK_SUCCESS || presented == VK_SUBOPTIMAL_KHR) << presented << " " << error;
}

TEST_F(SetUpFailure, AFailedFullSizeSwapchainFallsBackToTheGamesRequest) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    realCreateSwapchain = record->vkCreateSwapchainKHR;
    record->vkCreateSwapchainKHR = &FailFirstSwapchain;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    record->vkCreateSwapchainKHR = realCreateSwapchain;
    Collect();
    EXPECT_EQ(Words(capture, 722),
              (std::vector<std::vector<uint32_t>>{{1280, 720, static_cast<uint32_t>(kInjected)}}));
    EXPECT_TRUE(Words(capture, kUpscaled).empty());
    EXPECT_EQ(game->images.size(), static_cast<size_t>(3));
}

// When the proxy cannot record or submit its passes, the present goes to the driver as the game
// made it, and the real image, which nothing drew, is shown as it is: the layer reports that, so
// these run without it.
using PresentFailure = Interception;

TEST_F(PresentFailure, ACommandPoolThatCannotBeMadeLeavesThePresentAsItIs) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    record->vkCreateCommandPool = &Failing<PFN_vkCreateCommandPool>::Call;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    for (int frame = 0; frame < 7; ++frame) EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    Collect();
    // Logged for the first five failures of the swapchain only.
    EXPECT_EQ(Words(capture, 727), std::vector<std::vector<uint32_t>>(5, std::vector<uint32_t>{game->family}));
    EXPECT_TRUE(Words(capture, kFirstUpscaledPresent).empty());
}

TEST_F(PresentFailure, ARefusedSubmissionSignalsTheFenceAndPresentsTheGamesRequest) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    realSubmit = record->vkQueueSubmit;
    record->vkQueueSubmit = &FailSubmitsWithWork;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    // More frames than images: each image's fence is waited for again, and has been signalled.
    for (int frame = 0; frame < 7; ++frame) EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    Collect();
    // Logged for the first five failures of the swapchain only.
    EXPECT_EQ(Words(capture, 730),
              std::vector<std::vector<uint32_t>>(5, std::vector<uint32_t>{static_cast<uint32_t>(kInjected)}));
    EXPECT_TRUE(Words(capture, 728).empty());
    EXPECT_TRUE(Words(capture, kFirstUpscaledPresent).empty());
}

TEST_F(PresentFailure, AnImageFenceThatNeverSignalsLeavesThePresentAsItIs) {
    auto game = StartGame(1280, 720);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    const PFN_vkWaitForFences realWait = record->vkWaitForFences;
    record->vkWaitForFences = &TimeOut;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    for (int frame = 0; frame < 7; ++frame) EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    record->vkWaitForFences = realWait;
    Collect();
    // Logged for the first five failures of the swapchain only, each with the image's index.
    const auto timeouts = Words(capture, 728);
    ASSERT_EQ(timeouts.size(), 5u);
    for (const std::vector<uint32_t>& words : timeouts) {
        ASSERT_EQ(words.size(), 1u);
        EXPECT_LT(words[0], game->images.size());
    }
    // The command pool's set-up at the first present waited for each image's fence and went on.
    EXPECT_EQ(Words(capture, 708).size(), game->images.size());
    EXPECT_TRUE(Words(capture, kFirstUpscaledPresent).empty());
    game->DestroySwapchain();
    Collect();
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{1280, 720, 0, 0, 0}}));
}

} // namespace
} // namespace tarvex::vulkan::test
