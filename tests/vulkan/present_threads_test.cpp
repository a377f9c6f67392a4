// Games presenting from several threads: two games, each on its own thread with its own window,
// device and queue, present a thousand frames at once through the proxy's shared books and the
// one controller; and with two presenting swapchains only one of them steers the controller.
#include "interception_fixture.h"
#include "proxy-vulkan/vulkan_records.h"
#include "runtime/platform_seam.h"
#include "runtime/render_scale_controller.h"
#include "tests/filter/test_images.h"
#include "window_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tarvex::vulkan::test {
namespace {

using filter::testimages::Kind;
using filter::testimages::MakeTestImage;

constexpr uint32_t kWidth = 640, kHeight = 360; // the games render at 480x270
constexpr uint16_t kPerformanceReport = 205;
constexpr int kSecondLeft = 700;

class PresentThreads : public Interception {
protected:
    // A game on a raised window of its own at `left`, with its swapchain and its picture.
    std::unique_ptr<ProxiedGame> StartPictureGame(int left, Kind kind, imaging::Image& drawn, HostPicture& picture) {
        windows.push_back(std::make_unique<samples::SampleWindow>());
        EXPECT_TRUE(samples::OpenSampleWindow(*windows.back(), L"proxy test", kWidth, kHeight, left, 0));
        samples::RaiseAboveAll(*windows.back());
        auto game = std::make_unique<ProxiedGame>();
        std::string error;
        EXPECT_TRUE(game->Start(windows.back()->hwnd, InstanceRoute::ThroughProxy, false, error)) << error;
        EXPECT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
        drawn = MakeTestImage(kind, 480, 270);
        EXPECT_TRUE(game->MakePicture(drawn, picture, error)) << error;
        return game;
    }
};

TEST_F(PresentThreads, TwoGamesPresentingAThousandFramesEachFromTheirOwnThreadsShowTheirOwnFrames) {
    constexpr int kFrames = 1000;
    // The controller runs and reports but cannot change the scale (which would make the games
    // recreate their swapchains in the middle of the run, however fast this machine is today).
    runtimeSettings.minScale = runtimeSettings.maxScale = runtimeSettings.renderScale;
    imaging::Image drawn[2];
    HostPicture pictures[2];
    std::unique_ptr<ProxiedGame> games[2] = {StartPictureGame(0, Kind::Mosaic, drawn[0], pictures[0]),
                                             StartPictureGame(kSecondLeft, Kind::Photo, drawn[1], pictures[1])};
    std::atomic<int> running{2};
    int failures[2] = {};
    std::string errors[2];
    double framesPerSecond[2] = {};
    const auto present = [&](int which) {
        const double start = platform::NowMs();
        for (int frame = 0; frame < kFrames; ++frame) {
            VkResult entry = VK_ERROR_UNKNOWN;
            if (games[which]->DrawPicture(pictures[which], &entry, errors[which]) != VK_SUCCESS ||
                entry != VK_SUCCESS)
                ++failures[which];
        }
        framesPerSecond[which] = kFrames * 1000.0 / (platform::NowMs() - start);
        --running;
    };
    const ULONGLONG start = GetTickCount64();
    std::thread first(present, 0), second(present, 1);
    // The windows belong to this thread: it keeps handling their messages meanwhile.
    while (running > 0) samples::PumpMessagesFor(20);
    first.join();
    second.join();
    std::printf("two threads presented %d frames each in %llu ms (%.1f and %.1f fps)\n", kFrames,
                GetTickCount64() - start, framesPerSecond[0], framesPerSecond[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(failures[i], 0) << "game " << i << ": " << errors[i];
        imaging::Image shown;
        std::string error;
        ASSERT_TRUE(CaptureWindow(windows[i]->hwnd, shown, error)) << error;
        EXPECT_EQ(FilterMismatch(shown, drawn[i]), "") << "window " << i;
        games[i]->DestroyPicture(pictures[i]);
        games[i]->DestroySwapchain();
    }
    Collect();
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent).size(), 2u);
    // Every frame of both was filtered: no fence timed out, no submission failed, none undrawn.
    for (uint16_t failure : {727, 728, 730, 734}) EXPECT_TRUE(Words(capture, failure).empty()) << failure;
    const auto destroyed = Words(capture, kDestroyed);
    ASSERT_EQ(destroyed.size(), 2u);
    for (const std::vector<uint32_t>& words : destroyed) EXPECT_EQ(words[2], static_cast<uint32_t>(kFrames));
    // The controller counted one game's frames: its reports (one per five-second window, the
    // first with the first window) show about one game's rate, not the sum of both.
    const auto reports = Words(capture, kPerformanceReport);
    if (reports.empty()) std::printf("note: the run was shorter than the controller's window; no report to read\n");
    for (const std::vector<uint32_t>& words : reports) {
        const double reported = words[5] / 100.0;
        std::printf("performance report: %.2f fps\n", reported);
        EXPECT_LT(reported, 0.75 * (framesPerSecond[0] + framesPerSecond[1]));
    }
}

// Two games presenting in turn: the controller counts one game's frames, not both (else it would
// see twice the frame rate and never step down).
TEST_F(PresentThreads, OnlyOneOfTwoPresentingSwapchainsTicksTheController) {
    imaging::Image drawn[2];
    HostPicture pictures[2];
    std::unique_ptr<ProxiedGame> games[2] = {StartPictureGame(0, Kind::Plasma, drawn[0], pictures[0]),
                                             StartPictureGame(kSecondLeft, Kind::Photo, drawn[1], pictures[1])};
    constexpr int kRounds = 10;
    std::string error;
    VkResult entry = VK_ERROR_UNKNOWN;
    controllerState = ControllerState{};
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 2; ++i) ASSERT_EQ(games[i]->DrawPicture(pictures[i], &entry, error), VK_SUCCESS) << error;
    }
    // The steering swapchain's first tick opens the window; each later one counts a frame. (The
    // rounds take far less than the controller's five-second window.)
    EXPECT_EQ(controllerState.frameCount, static_cast<uint64_t>(kRounds - 1));
    // The first game, which steered, ends its swapchain: the other one's next present takes over.
    games[0]->DestroyPicture(pictures[0]);
    games[0]->DestroySwapchain();
    controllerState = ControllerState{};
    for (int round = 0; round < 3; ++round) ASSERT_EQ(games[1]->DrawPicture(pictures[1], &entry, error), VK_SUCCESS);
    EXPECT_EQ(controllerState.frameCount, 2u);
    games[1]->DestroyPicture(pictures[1]);
}

} // namespace
} // namespace tarvex::vulkan::test
