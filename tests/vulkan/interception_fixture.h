// The fixture of the in-process handler tests: games on windows of their own, and the events the
// proxy logged meanwhile.
#pragma once

#include "proxied_game.h"
#include "runtime/runtime_settings.h"
#include "tests/runtime/event_capture.h"
#include "tests/samples/common/sample_window.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarvex::vulkan::test {

using tarvex::test::EventCapture;
using tarvex::test::LoggedEvent;

// Five words: client width and height, reported width and height, scale in percent.
inline constexpr uint16_t kSurfaceSizeReported = 702;
inline constexpr uint16_t kPassThrough = 721;
// Starts with render size, scale, client size and image count, such as 960, 540, 75, 1280, 720, n.
inline constexpr uint16_t kUpscaled = 724;
// Client width and height, upscaled presents, the last one's result, and 1 if a rescale was
// pending.
inline constexpr uint16_t kDestroyed = 725;
inline constexpr uint16_t kQueueUnfit = 729;
inline constexpr uint16_t kFirstUpscaledPresent = 731;
inline constexpr float kGrey[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// One inner vector per event with this code; the tests call Collect() first.
inline std::vector<std::vector<uint32_t>> Words(const EventCapture& capture, uint16_t code) {
    std::vector<std::vector<uint32_t>> words;
    for (const LoggedEvent& event : capture.WithCodes({code})) words.push_back(event.words);
    return words;
}

// The real swapchain's images, as the driver lists them.
std::vector<VkImage> RealSwapchainImages(const ProxiedGame& game);

class Interception : public ::testing::Test {
protected:
    void SetUp() override {
        StartProxyRuntime();
        ASSERT_NE(GetStatusBlock(), nullptr);
        // These settings are global, so one test's scale must not reach the next.
        runtimeSettings = RuntimeSettings{};
        capture.Start();
    }
    void TearDown() override { runtimeSettings = RuntimeSettings{}; }

    // A game on a new window with this client size.
    std::unique_ptr<ProxiedGame> StartGame(uint32_t width, uint32_t height,
                                           InstanceRoute route = InstanceRoute::ThroughProxy,
                                           bool queueAroundProxy = false) {
        // The fixture owns the window, so it outlives the game the test body holds in a local.
        windows.push_back(std::make_unique<samples::SampleWindow>());
        EXPECT_TRUE(samples::OpenSampleWindow(*windows.back(), L"proxy test", width, height, 0, 0));
        auto game = std::make_unique<ProxiedGame>();
        std::string error;
        // A failed start is only recorded as a test failure, so the caller still gets a non-null
        // game.
        EXPECT_TRUE(game->Start(windows.back()->hwnd, route, queueAroundProxy, error)) << error;
        return game;
    }
    // Uses the game's own query, so through the proxy a 1280x720 window at scale 75 gives 960x540.
    VkExtent2D Reported(const ProxiedGame& game) {
        VkSurfaceCapabilitiesKHR caps{};
        EXPECT_EQ(game.QueryCapabilities(caps), VK_SUCCESS);
        return caps.currentExtent;
    }
    void Collect() { capture.Collect(0); }

    EventCapture capture;
    std::vector<std::unique_ptr<samples::SampleWindow>> windows;
};

} // namespace tarvex::vulkan::test
