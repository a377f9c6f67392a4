// What the window shows when the proxy cannot run the filter passes for a frame: always what the
// game drew (stretched with a linear blit where the queue can draw, copied at its own size where it
// cannot), never the real image's old content; and a queue the proxy never saw obtained is found.
// Each case checks the window against the reference of that picture, under the validation layer.
#include "interception_fixture.h"
#include "proxy-vulkan/vulkan_records.h"
#include "tests/filter/test_images.h"
#include "window_pictures.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvex::vulkan::test {
namespace {

constexpr uint16_t kQueueUnfit = 729;
constexpr uint16_t kPlainFrame = 733;
constexpr uint16_t kFrameUndrawn = 734;
constexpr uint16_t kWindowLeftFullSize = 735;
constexpr uint32_t kWidth = 640, kHeight = 360; // the smallest upscaled window: 480x270 at 75

// A game on a small window, raised above the others so that its capture is its own picture.
class PresentPaths : public Interception {
protected:
    std::unique_ptr<ProxiedGame> StartRaisedGame(bool queueAroundProxy = false) {
        auto game = StartGame(kWidth, kHeight, InstanceRoute::ThroughProxy, queueAroundProxy);
        samples::RaiseAboveAll(*windows.back());
        return game;
    }
    // Draws `frames` frames of `drawn` and captures the window after the last.
    imaging::Image PresentAndCapture(ProxiedGame& game, const imaging::Image& drawn, int frames,
                                     VkResult expected) {
        std::string error;
        HostPicture picture;
        EXPECT_TRUE(game.MakePicture(drawn, picture, error)) << error;
        for (int frame = 0; frame < frames; ++frame) {
            VkResult entry = VK_ERROR_UNKNOWN;
            EXPECT_EQ(game.DrawPicture(picture, &entry, error), expected) << error;
            EXPECT_EQ(entry, expected);
        }
        game.DestroyPicture(picture);
        imaging::Image shown;
        EXPECT_TRUE(CaptureWindow(windows.back()->hwnd, shown, error)) << error;
        return shown;
    }
};

// The recording of the filter passes fails: every command buffer in which the proxy began a render
// pass fails to end (after really ending, so that the buffer can be recorded again).
std::set<VkCommandBuffer> passesBegun;
PFN_vkCmdBeginRenderPass realBeginRenderPass = nullptr;
PFN_vkEndCommandBuffer realEndCommandBuffer = nullptr;
VKAPI_ATTR void VKAPI_CALL NoteRenderPass(VkCommandBuffer cb, const VkRenderPassBeginInfo* begin,
                                          VkSubpassContents contents) {
    passesBegun.insert(cb);
    realBeginRenderPass(cb, begin, contents);
}
VKAPI_ATTR VkResult VKAPI_CALL FailEndAfterPasses(VkCommandBuffer cb) {
    const VkResult result = realEndCommandBuffer(cb);
    return passesBegun.erase(cb) ? VK_ERROR_OUT_OF_DEVICE_MEMORY : result;
}

TEST_F(PresentPaths, AFrameWhosePassesCannotBeRecordedShowsTheLinearBlitOfWhatTheGameDrew) {
    auto game = StartRaisedGame();
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    realBeginRenderPass = record->vkCmdBeginRenderPass;
    realEndCommandBuffer = record->vkEndCommandBuffer;
    record->vkCmdBeginRenderPass = &NoteRenderPass;
    record->vkEndCommandBuffer = &FailEndAfterPasses;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 480, 270);
    const imaging::Image shown = PresentAndCapture(*game, drawn, 4, VK_SUCCESS);
    EXPECT_LE(MaxDifference(shown, LinearBlitOf(drawn, kWidth, kHeight)), kBlitTolerance);
    Collect();
    EXPECT_EQ(Words(capture, kPlainFrame), std::vector<std::vector<uint32_t>>(4, std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(Words(capture, kFrameUndrawn).empty());
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent).size(), 1u);
    game->DestroySwapchain();
    Collect();
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{kWidth, kHeight, 4, 0, 0}}));
    passesBegun.clear();
}

// The device's record says the presenting queue's family cannot draw (lavapipe has one family,
// which can): the frame is copied at its own size, the game is asked to recreate its swapchain, and
// the window then gets the real size, which the game fills itself.
TEST_F(PresentPaths, APresentFromAFamilyWithoutGraphicsShowsTheDrawnFrameAndGivesTheWindowBackItsSize) {
    auto game = StartRaisedGame();
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    ASSERT_LT(game->family, record->queueFamilies.size());
    record->queueFamilies[game->family].queueFlags &= ~VK_QUEUE_GRAPHICS_BIT;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Photo, 480, 270);
    const imaging::Image shown = PresentAndCapture(*game, drawn, 2, VK_SUBOPTIMAL_KHR);
    EXPECT_LE(MaxDifference(shown, CopyOf(drawn, kWidth, kHeight)), kShownTolerance);
    Collect();
    EXPECT_EQ(Words(capture, kPlainFrame), std::vector<std::vector<uint32_t>>(2, std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(Words(capture, kWindowLeftFullSize), (std::vector<std::vector<uint32_t>>{{game->family}}));
    EXPECT_TRUE(Words(capture, kFrameUndrawn).empty());

    // The game asks again, is told the real size, and its new swapchain is its own.
    const VkExtent2D reported = Reported(*game);
    EXPECT_EQ(reported.width, kWidth);
    EXPECT_EQ(reported.height, kHeight);
    ASSERT_EQ(game->CreateSwapchain(reported, error), VK_SUCCESS) << error;
    EXPECT_EQ(game->images, RealSwapchainImages(*game, game->swapchain));
    const imaging::Image full = filter::testimages::MakeTestImage(filter::testimages::Kind::Plasma, kWidth, kHeight);
    EXPECT_LE(MaxDifference(PresentAndCapture(*game, full, 2, VK_SUCCESS), full), kShownTolerance);
    Collect();
    EXPECT_EQ(Words(capture, kPassThrough), (std::vector<std::vector<uint32_t>>{{4, kWidth, kHeight}}));
    // The upscaled swapchain's two frames were not filtered, so none counts as upscaled.
    EXPECT_EQ(Words(capture, kDestroyed), (std::vector<std::vector<uint32_t>>{{kWidth, kHeight, 0, 0, 0}}));
}

// The game took its queue from the real loader: the proxy finds its family among the queues the
// device was created with, and filters as usual.
TEST_F(PresentPaths, AQueueTheProxyNeverSawIsFoundAmongTheDevicesQueuesAndFiltered) {
    auto game = StartRaisedGame(true);
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Mosaic, 480, 270);
    const imaging::Image shown = PresentAndCapture(*game, drawn, 2, VK_SUCCESS);
    EXPECT_EQ(FilterMismatch(shown, drawn), "");
    Collect();
    EXPECT_TRUE(Words(capture, kQueueUnfit).empty());
    EXPECT_TRUE(Words(capture, kPlainFrame).empty());
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent).size(), 1u);
}

} // namespace
} // namespace tarvex::vulkan::test
