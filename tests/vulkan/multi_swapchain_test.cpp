// Presents that name several swapchains, and presents with regions. Every swapchain's filter work
// must come after all of the game's semaphores (its images may have been drawn on other queues,
// which lavapipe, with one queue, cannot show; the submissions the proxy makes are read instead),
// and an incremental present must update the whole of a filtered window. Each window is checked
// against the filter of the frame its game drew, under the validation layer.
#include "interception_fixture.h"
#include "proxy-vulkan/vulkan_records.h"
#include "tests/filter/test_images.h"
#include "window_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>

namespace tarvex::vulkan::test {
namespace {

using filter::testimages::Kind;
using filter::testimages::MakeTestImage;

constexpr uint32_t kWidth = 640, kHeight = 360; // each window; the games render at 480x270
constexpr int kSecondLeft = 700;                // the second window's place, beside the first

// The proxy's submissions, as the driver receives them.
struct SeenSubmit {
    std::vector<VkSemaphore> waits;
    std::vector<VkSemaphore> signals;
    uint32_t commandBuffers = 0;
};
std::vector<SeenSubmit> seenSubmits;
PFN_vkQueueSubmit realSubmit = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL NoteSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
    for (uint32_t i = 0; i < count; ++i) {
        const VkSubmitInfo& s = submits[i];
        seenSubmits.push_back({{s.pWaitSemaphores, s.pWaitSemaphores + s.waitSemaphoreCount},
                               {s.pSignalSemaphores, s.pSignalSemaphores + s.signalSemaphoreCount},
                               s.commandBufferCount});
    }
    return realSubmit(queue, count, submits, fence);
}

// Whether every proxy submission that carries work starts after all of `gameSemaphores`: it waits
// on all of them, or on a semaphore signalled by a submission that did.
bool EveryWorkWaitsOnTheGame(const std::vector<SeenSubmit>& submits, const std::vector<VkSemaphore>& gameSemaphores,
                             std::string& why) {
    std::set<VkSemaphore> afterGame;
    for (size_t i = 0; i < submits.size(); ++i) {
        const SeenSubmit& s = submits[i];
        const bool waitsAll = std::all_of(gameSemaphores.begin(), gameSemaphores.end(), [&s](VkSemaphore g) {
            return std::find(s.waits.begin(), s.waits.end(), g) != s.waits.end();
        });
        const bool waitsGated = std::any_of(s.waits.begin(), s.waits.end(),
                                            [&afterGame](VkSemaphore w) { return afterGame.count(w) != 0; });
        const bool after = waitsAll || waitsGated;
        if (s.commandBuffers > 0 && !after) {
            why = "submission " + std::to_string(i) + " runs work without waiting on the game's semaphores";
            return false;
        }
        if (after) afterGame.insert(s.signals.begin(), s.signals.end());
    }
    return true;
}

class SeveralSwapchains : public Interception {
protected:
    // The game's window and a second one beside it, both raised; the game has a swapchain on each.
    std::unique_ptr<ProxiedGame> StartTwoWindowGame(ExtraSwapchain& second) {
        auto game = StartGame(kWidth, kHeight);
        samples::RaiseAboveAll(*windows.back());
        windows.push_back(std::make_unique<samples::SampleWindow>());
        EXPECT_TRUE(samples::OpenSampleWindow(*windows.back(), L"second window", kWidth, kHeight, kSecondLeft, 0));
        samples::RaiseAboveAll(*windows.back());
        std::string error;
        EXPECT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
        EXPECT_TRUE(game->AddSwapchain(windows.back()->hwnd, Reported(*game), second, error)) << error;
        return game;
    }
    void ExpectShownFiltered(size_t window, const imaging::Image& drawn) {
        imaging::Image shown;
        std::string error;
        ASSERT_TRUE(CaptureWindow(windows[window]->hwnd, shown, error)) << error;
        EXPECT_EQ(FilterMismatch(shown, drawn), "") << "window " << window;
    }
};

// The game draws each window's image in a submission of its own, each waiting on a timeline
// semaphore that the host signals only after the present was made, and presents both swapchains
// at once, waiting on both submissions' semaphores.
TEST_F(SeveralSwapchains, TwoSwapchainsDrawnBySubmissionsSignalledLateAreFilteredAfterAllOfThem) {
    ExtraSwapchain second;
    auto game = StartTwoWindowGame(second);
    ASSERT_TRUE(game->timelineSemaphores) << "the device offers no timeline semaphores";
    const GameFunctions& fn = game->fn;
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    realSubmit = record->vkQueueSubmit;
    record->vkQueueSubmit = &NoteSubmit;

    VkSemaphoreTypeCreateInfo timelineType{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    timelineType.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo timelineInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    timelineInfo.pNext = &timelineType;
    VkSemaphoreCreateInfo binaryInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore hostGate = VK_NULL_HANDLE, secondRendered = VK_NULL_HANDLE;
    ASSERT_EQ(fn.vkCreateSemaphore(game->device, &timelineInfo, nullptr, &hostGate), VK_SUCCESS);
    ASSERT_EQ(fn.vkCreateSemaphore(game->device, &binaryInfo, nullptr, &secondRendered), VK_SUCCESS);
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = game->pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer secondCommands = VK_NULL_HANDLE;
    ASSERT_EQ(fn.vkAllocateCommandBuffers(game->device, &allocate, &secondCommands), VK_SUCCESS);

    const imaging::Image drawn[2] = {MakeTestImage(Kind::Mosaic, 480, 270), MakeTestImage(Kind::Photo, 480, 270)};
    HostPicture pictures[2];
    std::string error;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(game->MakePicture(drawn[i], pictures[i], error)) << error;

    constexpr int kFrames = 3;
    for (uint64_t frame = 1; frame <= kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        uint32_t indices[2] = {};
        ASSERT_EQ(fn.vkAcquireNextImageKHR(game->device, game->swapchain, UINT64_MAX, game->acquired, VK_NULL_HANDLE,
                                           &indices[0]),
                  VK_SUCCESS);
        ASSERT_EQ(fn.vkAcquireNextImageKHR(game->device, second.swapchain, UINT64_MAX, second.acquired,
                                           VK_NULL_HANDLE, &indices[1]),
                  VK_SUCCESS);
        const VkCommandBuffer commands[2] = {game->commands, secondCommands};
        const VkImage targets[2] = {game->images[indices[0]], second.images[indices[1]]};
        const VkSemaphore acquired[2] = {game->acquired, second.acquired};
        const VkSemaphore rendered[2] = {game->rendered, secondRendered};
        for (int i = 0; i < 2; ++i) {
            VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
            begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            fn.vkBeginCommandBuffer(commands[i], &begin);
            game->RecordPicture(commands[i], targets[i], pictures[i]);
            fn.vkEndCommandBuffer(commands[i]);
            // Waits for its image and for the host's go, which comes after the present call.
            const VkSemaphore waits[2] = {acquired[i], hostGate};
            const uint64_t waitValues[2] = {0, frame};
            const VkPipelineStageFlags stages[2] = {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
            VkTimelineSemaphoreSubmitInfo values{VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO};
            values.waitSemaphoreValueCount = 2;
            values.pWaitSemaphoreValues = waitValues;
            VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
            submit.pNext = &values;
            submit.waitSemaphoreCount = 2;
            submit.pWaitSemaphores = waits;
            submit.pWaitDstStageMask = stages;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commands[i];
            submit.signalSemaphoreCount = 1;
            submit.pSignalSemaphores = &rendered[i];
            ASSERT_EQ(fn.vkQueueSubmit(game->queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        }
        // The host signals while (or after) the present is made.
        std::thread host([&game, hostGate, frame] {
            Sleep(50);
            VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
            signal.semaphore = hostGate;
            signal.value = frame;
            game->vkSignalSemaphoreKHR(game->device, &signal);
        });
        seenSubmits.clear();
        const VkSwapchainKHR swapchains[2] = {game->swapchain, second.swapchain};
        VkResult results[2] = {VK_ERROR_UNKNOWN, VK_ERROR_UNKNOWN};
        VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        present.waitSemaphoreCount = 2;
        present.pWaitSemaphores = rendered;
        present.swapchainCount = 2;
        present.pSwapchains = swapchains;
        present.pImageIndices = indices;
        present.pResults = results;
        const VkResult presented = fn.vkQueuePresentKHR(game->queue, &present);
        host.join();
        fn.vkQueueWaitIdle(game->queue);
        EXPECT_EQ(presented, VK_SUCCESS);
        EXPECT_EQ(results[0], VK_SUCCESS);
        EXPECT_EQ(results[1], VK_SUCCESS);
        std::string why;
        EXPECT_TRUE(EveryWorkWaitsOnTheGame(seenSubmits, {rendered[0], rendered[1]}, why)) << why;
        EXPECT_EQ(std::count_if(seenSubmits.begin(), seenSubmits.end(),
                                [](const SeenSubmit& s) { return s.commandBuffers > 0; }),
                  2);
    }
    ExpectShownFiltered(0, drawn[0]);
    ExpectShownFiltered(1, drawn[1]);
    record->vkQueueSubmit = realSubmit;
    Collect();
    EXPECT_EQ(Words(capture, kFirstUpscaledPresent),
              std::vector<std::vector<uint32_t>>(2, {480, 270, kWidth, kHeight}));
    for (HostPicture& picture : pictures) game->DestroyPicture(picture);
    fn.vkFreeCommandBuffers(game->device, game->pool, 1, &secondCommands);
    fn.vkDestroySemaphore(game->device, hostGate, nullptr);
    fn.vkDestroySemaphore(game->device, secondRendered, nullptr);
    game->DestroyExtra(second);
}

// A rectangle of a present region as x, y, width, height, layer.
using Rectangle = std::array<int64_t, 5>;
Rectangle RectangleOf(const VkRectLayerKHR& r) {
    return {r.offset.x, r.offset.y, r.extent.width, r.extent.height, r.layer};
}

// What the real present is given, read at the call.
struct SeenPresent {
    std::vector<VkStructureType> chain;
    std::vector<std::vector<Rectangle>> regions; // per swapchain
    bool hasRegions = false;
};
SeenPresent seenPresent;
PFN_vkQueuePresentKHR realPresent = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL NotePresent(VkQueue queue, const VkPresentInfoKHR* info) {
    seenPresent = {};
    for (auto* node = static_cast<const VkBaseInStructure*>(info->pNext); node; node = node->pNext) {
        seenPresent.chain.push_back(node->sType);
        if (node->sType != VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR) continue;
        const auto* regions = reinterpret_cast<const VkPresentRegionsKHR*>(node);
        seenPresent.hasRegions = true;
        for (uint32_t i = 0; i < regions->swapchainCount; ++i) {
            const VkPresentRegionKHR& r = regions->pRegions[i];
            seenPresent.regions.emplace_back();
            for (uint32_t k = 0; k < r.rectangleCount; ++k)
                seenPresent.regions.back().push_back(RectangleOf(r.pRectangles[k]));
        }
    }
    return realPresent(queue, info);
}

struct RegionsCase {
    const char* what;
    bool behindDeviceGroupInfo; // a device group's present info comes first in the chain
    bool withPlainSwapchain;    // a second, plain swapchain is presented too, with regions of its own
};

// The game presents one picture in full, then another naming only a rectangle in its own
// render-size coordinates as changed. The filtered window shows the whole new picture, and the real
// present was told so; a plain swapchain's regions and the rest of the chain are passed on.
TEST_F(SeveralSwapchains, AnIncrementalPresentUpdatesTheWholeFilteredWindow) {
    const RegionsCase cases[] = {
        {"regions alone", false, false},
        {"behind a device group's present info", true, false},
        {"beside a plain swapchain", false, true},
    };
    for (const RegionsCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = StartGame(kWidth, kHeight);
        ASSERT_TRUE(game->incrementalPresent) << "the device offers no incremental presents";
        samples::RaiseAboveAll(*windows.back());
        std::string error;
        ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
        ExtraSwapchain plain;
        if (c.withPlainSwapchain) {
            windows.push_back(std::make_unique<samples::SampleWindow>());
            ASSERT_TRUE(samples::OpenSampleWindow(*windows.back(), L"plain window", 320, 240, kSecondLeft, 0));
            ASSERT_TRUE(game->AddSwapchain(windows.back()->hwnd, {320, 240}, plain, error)) << error;
        }
        DeviceRecord* record = FindDeviceRecord(game->device);
        ASSERT_NE(record, nullptr);
        realPresent = record->vkQueuePresentKHR;
        record->vkQueuePresentKHR = &NotePresent;

        const imaging::Image before = MakeTestImage(Kind::Plasma, 480, 270);
        const imaging::Image after = MakeTestImage(Kind::Mosaic, 480, 270);
        const imaging::Image plainPicture = MakeTestImage(Kind::Photo, 320, 240);
        HostPicture pictures[3];
        ASSERT_TRUE(game->MakePicture(before, pictures[0], error)) << error;
        ASSERT_TRUE(game->MakePicture(after, pictures[1], error)) << error;
        ASSERT_TRUE(game->MakePicture(plainPicture, pictures[2], error)) << error;
        ExtraSwapchain* also = c.withPlainSwapchain ? &plain : nullptr;
        VkResult entry = VK_ERROR_UNKNOWN;
        ASSERT_EQ(game->DrawPicture(pictures[0], &entry, error, also, &pictures[2]), VK_SUCCESS) << error;

        const VkRectLayerKHR changed{{40, 30}, {100, 60}, 0};
        const VkRectLayerKHR plainChanged{{10, 20}, {30, 40}, 0};
        const VkPresentRegionKHR regions[2] = {{1, &changed}, {1, &plainChanged}};
        VkPresentRegionsKHR regionsInfo{VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR};
        regionsInfo.swapchainCount = also ? 2 : 1;
        regionsInfo.pRegions = regions;
        VkDeviceGroupPresentInfoKHR group{VK_STRUCTURE_TYPE_DEVICE_GROUP_PRESENT_INFO_KHR};
        group.pNext = &regionsInfo;
        group.mode = VK_DEVICE_GROUP_PRESENT_MODE_LOCAL_BIT_KHR;
        game->presentChain = c.behindDeviceGroupInfo ? static_cast<const void*>(&group) : &regionsInfo;
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_EQ(game->DrawPicture(pictures[1], &entry, error, also, &pictures[2]), VK_SUCCESS) << error;
        game->presentChain = nullptr;
        record->vkQueuePresentKHR = realPresent;

        imaging::Image shown;
        ASSERT_TRUE(CaptureWindow(windows[windows.size() - (also ? 2 : 1)]->hwnd, shown, error)) << error;
        EXPECT_EQ(FilterMismatch(shown, after), "");
        const std::vector<VkStructureType> chain =
            c.behindDeviceGroupInfo
                ? std::vector<VkStructureType>{VK_STRUCTURE_TYPE_DEVICE_GROUP_PRESENT_INFO_KHR,
                                               VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR}
                : std::vector<VkStructureType>{VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR};
        EXPECT_EQ(seenPresent.chain, chain);
        ASSERT_TRUE(seenPresent.hasRegions);
        std::vector<std::vector<Rectangle>> expected = {{Rectangle{0, 0, kWidth, kHeight, 0}}};
        if (also) expected.push_back({RectangleOf(plainChanged)});
        EXPECT_EQ(seenPresent.regions, expected);
        for (HostPicture& picture : pictures) game->DestroyPicture(picture);
        if (also) game->DestroyExtra(plain);
    }
}

} // namespace
} // namespace tarvex::vulkan::test
