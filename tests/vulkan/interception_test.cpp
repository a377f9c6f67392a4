// The proxy's instance, surface, swapchain and present handlers inside this process, against
// winevulkan on lavapipe: the size the game is told, which swapchains are upscaled and which are
// left as the game asked (and why), the images the game gets, the present after a scale change,
// teardown, and a present from a queue the proxy never saw.
#include "interception_fixture.h"
#include "proxy-vulkan/forwarding.h"
#include "proxy-vulkan/vulkan_records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvex::vulkan::test {
namespace {

using WithoutValidation = Interception;

struct ReportCase {
    uint32_t width, height;
    int32_t scale;
    uint32_t reportedWidth, reportedHeight;
    bool logged; // event 702
};

TEST_F(Interception, TheSurfaceReportsTheRenderSizeOfLargeEnoughWindows) {
    const ReportCase cases[] = {
        {1920, 1080, 75, 1440, 810, true}, {2560, 1440, 67, 1716, 964, true}, {1280, 720, 50, 640, 360, true},
        {639, 720, 50, 639, 720, false}, {640, 359, 75, 640, 359, false},   {1024, 576, 90, 922, 518, true},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.scale));
        auto game = StartGame(c.width, c.height);
        capture.Start();
        runtimeSettings.renderScale = c.scale;
        VkSurfaceCapabilitiesKHR caps{};
        ASSERT_EQ(game->QueryCapabilities(caps), VK_SUCCESS);
        EXPECT_EQ(caps.currentExtent.width, c.reportedWidth);
        EXPECT_EQ(caps.currentExtent.height, c.reportedHeight);
        EXPECT_EQ(caps.maxImageExtent.width, c.logged ? c.reportedWidth : caps.maxImageExtent.width);
        EXPECT_LE(caps.minImageExtent.width, caps.currentExtent.width);
        // The second form of the query reports the same, and an unchanged size is logged once.
        VkPhysicalDeviceSurfaceInfo2KHR surfaceInfo{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SURFACE_INFO_2_KHR};
        surfaceInfo.surface = game->surface;
        VkSurfaceCapabilities2KHR caps2{VK_STRUCTURE_TYPE_SURFACE_CAPABILITIES_2_KHR};
        ASSERT_EQ(game->fn.vkGetPhysicalDeviceSurfaceCapabilities2KHR(game->physicalDevice, &surfaceInfo, &caps2),
                  VK_SUCCESS);
        EXPECT_EQ(caps2.surfaceCapabilities.currentExtent.width, c.reportedWidth);
        EXPECT_EQ(caps2.surfaceCapabilities.currentExtent.height, c.reportedHeight);
        Collect();
        const auto logged = Words(capture, kSurfaceSizeReported);
        if (c.logged) {
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], (std::vector<uint32_t>{c.width, c.height, c.reportedWidth, c.reportedHeight,
                                                        static_cast<uint32_t>(c.scale)}));
        } else {
            EXPECT_TRUE(logged.empty());
        }
    }
}

TEST_F(Interception, AnUpscaledSwapchainHandsOutItsOwnImagesAndAnswersIncomplete) {
    auto game = StartGame(1280, 720);
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    Collect();
    const auto upscaled = Words(capture, kUpscaled);
    ASSERT_EQ(upscaled.size(), 1u);
    const uint32_t n = upscaled[0][5];
    EXPECT_EQ(upscaled[0], (std::vector<uint32_t>{960, 540, 75, 1280, 720, n, 1, 0, 0}));
    EXPECT_EQ(GetStatusBlock()->mode, static_cast<uint32_t>(BlockMode::Upscaling));
    ASSERT_EQ(game->images.size(), n);

    // The real swapchain's images are not the ones the game renders into.
    const std::vector<VkImage> real = RealSwapchainImages(*game, game->swapchain);
    ASSERT_EQ(real.size(), n);
    for (VkImage image : game->images) EXPECT_EQ(std::count(real.begin(), real.end(), image), 0);

    std::vector<VkImage> two(2);
    uint32_t count = 2;
    EXPECT_EQ(game->fn.vkGetSwapchainImagesKHR(game->device, game->swapchain, &count, two.data()), VK_INCOMPLETE);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(two[0], game->images[0]);
    EXPECT_EQ(two[1], game->images[1]);

    VkResult entry = VK_ERROR_UNKNOWN;
    EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    EXPECT_EQ(entry, VK_SUCCESS);
    EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent), (std::vector<std::vector<uint32_t>>{{960, 540, 1280, 720}}));

    game->DestroySwapchain();
    Collect();
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{1280, 720, 2, 0, 0}}));
}

TEST_F(Interception, AScaleChangeAnswersSuboptimalUntilTheGameRecreatesAtTheNewSize) {
    auto game = StartGame(1280, 720);
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    ASSERT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;

    runtimeSettings.renderScale = 67;
    for (int frame = 0; frame < 2; ++frame) {
        entry = VK_ERROR_UNKNOWN;
        EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUBOPTIMAL_KHR) << error;
        EXPECT_EQ(entry, VK_SUBOPTIMAL_KHR);
    }
    // The game asks the surface again and recreates at what it is told.
    const VkExtent2D reported = Reported(*game);
    EXPECT_EQ(reported.width, 858u);
    EXPECT_EQ(reported.height, 482u);
    ASSERT_EQ(game->CreateSwapchain(reported, error), VK_SUCCESS) << error;
    EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    EXPECT_EQ(entry, VK_SUCCESS);
    Collect();
    const auto upscaled = Words(capture, kUpscaled);
    ASSERT_EQ(upscaled.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(upscaled[1].begin(), upscaled[1].begin() + 5),
              (std::vector<uint32_t>{858, 482, 67, 1280, 720}));
    // The old swapchain's teardown: three presents, the last one's real result, rescale pending.
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{1280, 720, 3, 0, 1}}));
}

TEST_F(Interception, ASizeReportedBeforeAScaleChangeIsStillUpscaled) {
    auto game = StartGame(1280, 720);
    const VkExtent2D before = Reported(*game); // 960x540 at 75
    runtimeSettings.renderScale = 60;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(before, error), VK_SUCCESS) << error;
    Collect();
    const auto upscaled = Words(capture, kUpscaled);
    ASSERT_EQ(upscaled.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(upscaled[0].begin(), upscaled[0].begin() + 5),
              (std::vector<uint32_t>{960, 540, 75, 1280, 720}));
}

struct PassThroughCase {
    const char* what;
    uint32_t width, height;         // client area
    VkExtent2D asked;               // 0 x 0: the size the surface reports
    InstanceRoute route;
    std::vector<uint32_t> words;    // of event 721
};

TEST_F(Interception, OtherRequestsGetTheGamesOwnSwapchain) {
    const PassThroughCase cases[] = {
        {"no instance record", 1280, 720, {0, 0}, InstanceRoute::AroundProxy, {0, 0, 0}},
        {"the window's own size", 1280, 720, {1280, 720}, InstanceRoute::ThroughProxy, {4, 1280, 720}},
        {"a window below 640x360", 630, 350, {0, 0}, InstanceRoute::ThroughProxy, {4, 630, 350}},
    };
    for (const PassThroughCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = StartGame(c.width, c.height, c.route);
        capture.Start();
        const VkExtent2D asked = c.asked.width ? c.asked : Reported(*game);
        std::string error;
        ASSERT_EQ(game->CreateSwapchain(asked, error), VK_SUCCESS) << error;
        Collect();
        EXPECT_EQ(Words(capture, kPassThrough), (std::vector<std::vector<uint32_t>>{c.words}));
        EXPECT_TRUE(Words(capture, kUpscaled).empty());
        // The game's images are the real swapchain's, so what it draws is what the window shows.
        EXPECT_EQ(game->images, RealSwapchainImages(*game, game->swapchain));
        VkResult entry = VK_ERROR_UNKNOWN;
        EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
        Collect();
        EXPECT_TRUE(Words(capture, kFirstUpscaledPresent).empty());
        game->DestroySwapchain();
        Collect();
        EXPECT_TRUE(Words(capture, kDestroyed).empty());
    }
}

// Every loader name and one that no loader has, asked of both proc-address functions for the game's
// instance and device: null exactly where the real loader gives null (an intercepted name too: a
// global function asked of a device, for one), the handler for an intercepted name, else the real
// loader's pointer itself.
TEST_F(Interception, ProcAddressesAreTheRealOnesExceptTheHandlersAndNeverMore) {
    auto game = StartGame(1280, 720);
    const auto realInstanceProc = RealLoaderFunction<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    const auto realDeviceProc = RealLoaderFunction<PFN_vkGetDeviceProcAddr>("vkGetDeviceProcAddr");
    ASSERT_NE(realInstanceProc, nullptr);
    ASSERT_NE(realDeviceProc, nullptr);
    std::vector<const char*> names = {
#define TARVEX_VK_EXPORT(name) #name,
#include "proxy-vulkan/vulkan_export_names.inc"
#undef TARVEX_VK_EXPORT
        "vkNoSuchFunction",
    };
    const auto expected = [](PFN_vkVoidFunction real, const char* name) -> PFN_vkVoidFunction {
        if (!real) return nullptr;
        const PROC handler = FindInterceptHandler(name);
        return handler ? reinterpret_cast<PFN_vkVoidFunction>(handler) : real;
    };
    unsigned interceptedNull = 0, handlers = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const PFN_vkVoidFunction realInstance = realInstanceProc(game->instance, name);
        const PFN_vkVoidFunction realDevice = realDeviceProc(game->device, name);
        EXPECT_EQ(game->fn.vkGetInstanceProcAddr(game->instance, name), expected(realInstance, name));
        EXPECT_EQ(game->fn.vkGetDeviceProcAddr(game->device, name), expected(realDevice, name));
        if (FindInterceptHandler(name)) {
            interceptedNull += (realInstance ? 0 : 1) + (realDevice ? 0 : 1);
            handlers += (realInstance ? 1 : 0) + (realDevice ? 1 : 0);
        }
    }
    EXPECT_EQ(game->fn.vkGetInstanceProcAddr(game->instance, nullptr), nullptr);
    EXPECT_EQ(game->fn.vkGetDeviceProcAddr(game->device, nullptr), nullptr);
    // The device's own swapchain creation is the proxy's (what makes the upscale happen at all).
    EXPECT_EQ(reinterpret_cast<void*>(game->fn.vkGetDeviceProcAddr(game->device, "vkCreateSwapchainKHR")),
              reinterpret_cast<void*>(FindInterceptHandler("vkCreateSwapchainKHR")));
    std::printf("intercepted names: %u handlers handed out, %u nulls passed on from the real loader\n", handlers,
                interceptedNull);
    EXPECT_GT(interceptedNull, 0u) << "no intercepted name that the real loader lacks was asked";
}

// Two games in one process, each with its own instance and device: under Wine every dispatchable
// handle has the same first word, so records found by it would mix the devices up.
TEST_F(Interception, TwoDevicesEachKeepTheirOwnRecords) {
    auto first = StartGame(1280, 720);
    auto second = StartGame(1600, 900);
    std::string error;
    ASSERT_EQ(first->CreateSwapchain(Reported(*first), error), VK_SUCCESS) << error;
    ASSERT_EQ(second->CreateSwapchain(Reported(*second), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    EXPECT_EQ(first->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    EXPECT_EQ(second->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent),
              (std::vector<std::vector<uint32_t>>{{960, 540, 1280, 720}, {1200, 676, 1600, 900}}));
    // The first game ends while the second goes on presenting.
    first.reset();
    EXPECT_EQ(second->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
}

// One present naming an upscaled swapchain and a plain one of the same game: the first is filtered,
// both are presented, waiting on the proxy's semaphore alone (the layer checks the waits).
TEST_F(Interception, APresentOfAnUpscaledAndAPlainSwapchainFiltersTheFirstOnly) {
    auto game = StartGame(1280, 720);
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    windows.push_back(std::make_unique<samples::SampleWindow>());
    ASSERT_TRUE(samples::OpenSampleWindow(*windows.back(), L"second window", 800, 600, 100, 100));
    ExtraSwapchain plain;
    ASSERT_TRUE(game->AddSwapchain(windows.back()->hwnd, {800, 600}, plain, error)) << error;
    for (int frame = 0; frame < 3; ++frame) {
        VkResult first = VK_ERROR_UNKNOWN, second = VK_ERROR_UNKNOWN;
        EXPECT_EQ(game->DrawFrame(kGrey, &first, error, &plain, &second), VK_SUCCESS) << error;
        EXPECT_EQ(first, VK_SUCCESS);
        EXPECT_EQ(second, VK_SUCCESS);
    }
    Collect();
    EXPECT_EQ(Words(capture, kPassThrough), (std::vector<std::vector<uint32_t>>{{4, 800, 600}}));
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent), (std::vector<std::vector<uint32_t>>{{960, 540, 1280, 720}}));
    EXPECT_EQ(plain.images, RealSwapchainImages(*game, plain.swapchain));
    game->DestroyExtra(plain);
    game->DestroySwapchain();
    Collect();
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{1280, 720, 3, 0, 0}}));
}

// A format the device cannot render into with optimal tiling, as far as the proxy is told.
VKAPI_ATTR void VKAPI_CALL NoFormatFeatures(VkPhysicalDevice, VkFormat, VkFormatProperties* properties) {
    *properties = {};
}

struct VariantCase {
    const char* what;
    float sharpness;
    bool formatWithoutFeatures;
    VkFormat format;                       // of the game's swapchain
    uint32_t sharpenWord, otherFormatWord; // words 7 and 8 of event 724
};

// The passes without sharpening, an intermediate image of another format, and an sRGB swapchain
// (as most Vulkan games make); the layer checks that every frame's commands are valid in each.
TEST_F(Interception, TheFilterVariantsSetUpAndPresent) {
    const VariantCase cases[] = {
        {"sharpened", 0.25f, false, VK_FORMAT_B8G8R8A8_UNORM, 1, 0},
        {"without the sharpen pass", -1.0f, false, VK_FORMAT_B8G8R8A8_UNORM, 0, 0},
        {"half-float intermediate", 0.25f, true, VK_FORMAT_B8G8R8A8_UNORM, 1, 1},
        {"sRGB swapchain", 0.25f, false, VK_FORMAT_B8G8R8A8_SRGB, 1, 0},
    };
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = StartGame(1280, 720);
        game->swapchainFormat = c.format;
        runtimeSettings.sharpness = c.sharpness;
        InstanceRecord* instance = FindInstanceRecord(game->instance);
        ASSERT_NE(instance, nullptr);
        if (c.formatWithoutFeatures) instance->vkGetPhysicalDeviceFormatProperties = &NoFormatFeatures;
        capture.Start();
        std::string error;
        ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
        VkResult entry = VK_ERROR_UNKNOWN;
        for (int frame = 0; frame < 4; ++frame) EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
        Collect();
        const auto upscaled = Words(capture, kUpscaled);
        ASSERT_EQ(upscaled.size(), 1u);
        EXPECT_EQ(upscaled[0][6], c.sharpenWord);
        EXPECT_EQ(upscaled[0][7], c.otherFormatWord);
        const auto requested = Words(capture, 720);
        ASSERT_EQ(requested.size(), 1u);
        EXPECT_EQ(requested[0][2], static_cast<uint32_t>(c.format));
        EXPECT_EQ(Words(capture, kFirstUpscaledPresent).size(), 1u);
    }
}

// Cases whose calls the validation layer rightly reports, so they run without it: a game that asks
// for a size it was not told makes an invalid request of its own.
TEST_F(WithoutValidation, ASizeOfItsOwnGetsTheGamesOwnSwapchain) {
    auto game = StartGame(1280, 720);
    std::string error;
    ASSERT_EQ(game->CreateSwapchain({1000, 600}, error), VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, kPassThrough), (std::vector<std::vector<uint32_t>>{{5, 1280, 720}}));
    EXPECT_TRUE(Words(capture, kUpscaled).empty());
}

// A queue that the game obtained around the proxy and that is none of the queues its device was
// created with (as far as the proxy knows): no command pool can be made for it, so the present goes
// to the real swapchain unchanged, and its real image, which nothing drew and which is still in its
// initial layout, is presented as it is: reported by the layer. (A queue the proxy did not see
// obtained but can place is filtered: present_paths_test.cpp.)
TEST_F(WithoutValidation, APresentFromAQueueOfNoKnownFamilyIsPassedThrough) {
    auto game = StartGame(1280, 720, InstanceRoute::ThroughProxy, true);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    record->createdQueues.clear();
    capture.Start();
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    VkResult entry = VK_ERROR_UNKNOWN;
    EXPECT_EQ(game->DrawFrame(kGrey, &entry, error), VK_SUCCESS) << error;
    EXPECT_EQ(entry, VK_SUCCESS);
    Collect();
    EXPECT_EQ(Words(capture, kQueueUnfit), (std::vector<std::vector<uint32_t>>{{0xFFFFFFFFu}})); // no family: -1
    EXPECT_TRUE(Words(capture, kFirstUpscaledPresent).empty());
    game->DestroySwapchain();
    Collect();
    // Nothing was upscaled, and the proxy's objects of the swapchain are gone.
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{1280, 720, 0, 0, 0}}));
}

} // namespace
} // namespace tarvex::vulkan::test
