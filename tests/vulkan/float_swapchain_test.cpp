// A float (scRGB) swapchain, whose values may lie above 1, which the sharpen pass's limiter was not
// made for: the proxy leaves the filter passes out and stretches the game's frame with a linear
// blit. Lavapipe offers no float surface format under Wine, so the device's record gets a stand-in
// "real swapchain" of ordinary float images: the proxy's own work on them is real and validated.
// The frame holds values up to 65504 next to 0 at many edges; what the proxy writes must hold no
// non-number, nothing below 0 and nothing outside the range of the texels each pixel is made of.
#include "interception_fixture.h"
#include "proxy-vulkan/vulkan_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>

namespace tarvex::vulkan::test {
namespace {

constexpr uint16_t kFloatFormatPlain = 732;
constexpr uint32_t kWidth = 640, kHeight = 360, kRenderWidth = 480, kRenderHeight = 270;
constexpr VkFormat kFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr uint32_t kTexelBytes = 8;

template <typename Handle> Handle FakeHandle(uint64_t value) {
    if constexpr (std::is_pointer_v<Handle>) return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
    else return static_cast<Handle>(value);
}

// The stand-in for the real swapchain: three images of the asked format and size.
struct FakeSwapchain {
    std::vector<VkImage> images;
    std::vector<VkDeviceMemory> memory;
};
DeviceRecord* fakeDevice = nullptr;
std::map<VkSwapchainKHR, FakeSwapchain> fakeSwapchains;
uint64_t nextFakeHandle = 0x7a5c0001;
std::vector<uint32_t> presentedIndices;

VKAPI_ATTR VkResult VKAPI_CALL FakeCreateSwapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                                   const VkAllocationCallbacks*, VkSwapchainKHR* swapchain) {
    const DeviceRecord& d = *fakeDevice;
    FakeSwapchain fake;
    for (int i = 0; i < 3; ++i) {
        VkImageCreateInfo image{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = info->imageFormat;
        image.extent = {info->imageExtent.width, info->imageExtent.height, 1};
        image.mipLevels = image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        image.usage = info->imageUsage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT; // read back by the test
        image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        VkImage made = VK_NULL_HANDLE;
        if (d.vkCreateImage(device, &image, nullptr, &made) != VK_SUCCESS) return VK_ERROR_INITIALIZATION_FAILED;
        VkMemoryRequirements requirements{};
        d.vkGetImageMemoryRequirements(device, made, &requirements);
        VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocate.allocationSize = requirements.size;
        while (!(requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex))) ++allocate.memoryTypeIndex;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if (d.vkAllocateMemory(device, &allocate, nullptr, &memory) != VK_SUCCESS ||
            d.vkBindImageMemory(device, made, memory, 0) != VK_SUCCESS)
            return VK_ERROR_INITIALIZATION_FAILED;
        fake.images.push_back(made);
        fake.memory.push_back(memory);
    }
    *swapchain = FakeHandle<VkSwapchainKHR>(nextFakeHandle++);
    fakeSwapchains[*swapchain] = fake;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL FakeSwapchainImages(VkDevice, VkSwapchainKHR swapchain, uint32_t* count,
                                                   VkImage* images) {
    const std::vector<VkImage>& own = fakeSwapchains.at(swapchain).images;
    if (!images) {
        *count = static_cast<uint32_t>(own.size());
        return VK_SUCCESS;
    }
    *count = std::min<uint32_t>(*count, static_cast<uint32_t>(own.size()));
    std::copy(own.begin(), own.begin() + *count, images);
    return *count < own.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

// Waits for what the present waits for, as a presentation engine would, and shows nothing.
VKAPI_ATTR VkResult VKAPI_CALL FakePresent(VkQueue queue, const VkPresentInfoKHR* info) {
    const std::vector<VkPipelineStageFlags> stages(info->waitSemaphoreCount, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.waitSemaphoreCount = info->waitSemaphoreCount;
    submit.pWaitSemaphores = info->pWaitSemaphores;
    submit.pWaitDstStageMask = stages.data();
    const VkResult result = fakeDevice->vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
    for (uint32_t i = 0; i < info->swapchainCount; ++i) {
        presentedIndices.push_back(info->pImageIndices[i]);
        if (info->pResults) info->pResults[i] = result;
    }
    return result;
}

VKAPI_ATTR void VKAPI_CALL FakeDestroySwapchain(VkDevice device, VkSwapchainKHR swapchain,
                                                const VkAllocationCallbacks*) {
    const auto found = fakeSwapchains.find(swapchain);
    if (found == fakeSwapchains.end()) return;
    for (VkImage image : found->second.images) fakeDevice->vkDestroyImage(device, image, nullptr);
    for (VkDeviceMemory memory : found->second.memory) fakeDevice->vkFreeMemory(device, memory, nullptr);
    fakeSwapchains.erase(found);
}

uint16_t HalfFromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    if (value == 0.0f) return static_cast<uint16_t>(sign);
    // The test's values are all normal halves, exactly representable.
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FF));
}

float FloatFromHalf(uint16_t half) {
    const uint32_t sign = (half & 0x8000u) << 16, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    if (exponent == 0x1F) return mantissa ? std::nanf("") : (sign ? -INFINITY : INFINITY);
    if (exponent == 0) return (sign ? -1.0f : 1.0f) * std::ldexp(static_cast<float>(mantissa), -24);
    const uint32_t bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Bands of levels from 0 to 65504 (the largest half), each 16 texels wide: red and green change
// along x, blue along y, so every band edge puts a value above 1 next to another level.
float Level(uint32_t x, uint32_t y, int channel) {
    static const float kLevels[] = {0.0f, 65504.0f, 0.25f, 16.0f, 1.0f, 4.0f, 0.0f, 1024.0f, 2.0f, 0.5f};
    constexpr uint32_t n = sizeof(kLevels) / sizeof(kLevels[0]);
    const uint32_t band = channel == 2 ? y / 16 + 5 : x / 16 + (channel == 1 ? 3 : 0);
    return kLevels[band % n];
}

TEST_F(Interception, AFloatSwapchainShowsTheLinearBlitOfItsFrameWithValuesAboveOne) {
    auto game = StartGame(kWidth, kHeight);
    DeviceRecord* record = FindDeviceRecord(game->device);
    ASSERT_NE(record, nullptr);
    fakeDevice = record;
    const auto realCreate = record->vkCreateSwapchainKHR;
    const auto realImages = record->vkGetSwapchainImagesKHR;
    const auto realPresent = record->vkQueuePresentKHR;
    const auto realDestroy = record->vkDestroySwapchainKHR;
    record->vkCreateSwapchainKHR = &FakeCreateSwapchain;
    record->vkGetSwapchainImagesKHR = &FakeSwapchainImages;
    record->vkQueuePresentKHR = &FakePresent;
    record->vkDestroySwapchainKHR = &FakeDestroySwapchain;
    game->swapchainFormat = kFormat;
    game->swapchainColourSpace = VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
    std::string error;
    ASSERT_EQ(game->CreateSwapchain(Reported(*game), error), VK_SUCCESS) << error;
    Collect();
    EXPECT_EQ(Words(capture, kFloatFormatPlain),
              (std::vector<std::vector<uint32_t>>{{kFormat, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT, 1}}));
    const auto upscaled = Words(capture, kUpscaled);
    ASSERT_EQ(upscaled.size(), 1u);
    EXPECT_EQ(upscaled[0][6], 0u) << "no sharpen pass";

    HostPicture frame, readback;
    ASSERT_TRUE(game->MakeHostBuffer(kRenderWidth, kRenderHeight, kTexelBytes, frame, error)) << error;
    auto* texels = static_cast<uint16_t*>(frame.mapped);
    for (uint32_t y = 0; y < kRenderHeight; ++y)
        for (uint32_t x = 0; x < kRenderWidth; ++x)
            for (int c = 0; c < 4; ++c)
                texels[(y * kRenderWidth + x) * 4 + c] = HalfFromFloat(c == 3 ? 1.0f : Level(x, y, c));

    // The game draws into its image 0 (there is no real image to acquire) and presents it.
    const GameFunctions& fn = game->fn;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    fn.vkBeginCommandBuffer(game->commands, &begin);
    game->RecordPicture(game->commands, game->images[0], frame);
    fn.vkEndCommandBuffer(game->commands);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &game->commands;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &game->rendered;
    ASSERT_EQ(fn.vkQueueSubmit(game->queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    const uint32_t index = 0;
    VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &game->rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &game->swapchain;
    present.pImageIndices = &index;
    presentedIndices.clear();
    ASSERT_EQ(fn.vkQueuePresentKHR(game->queue, &present), VK_SUCCESS);
    ASSERT_EQ(fn.vkQueueWaitIdle(game->queue), VK_SUCCESS);
    EXPECT_EQ(presentedIndices, std::vector<uint32_t>{0});

    // What the proxy wrote into the stand-in's image 0.
    ASSERT_TRUE(game->MakeHostBuffer(kWidth, kHeight, kTexelBytes, readback, error)) << error;
    const VkImage real = fakeSwapchains.at(game->swapchain).images[0];
    ASSERT_TRUE(game->RunCommands([&](VkCommandBuffer cb) { game->RecordReadback(cb, real, readback); }, error))
        << error;

    const auto* shown = static_cast<const uint16_t*>(readback.mapped);
    int notNumbers = 0, negative = 0, outOfRange = 0, offBlit = 0;
    // The two texels around a pixel's sample point along one axis, edges clamped, and the weight of
    // the second.
    struct Taps {
        uint32_t first, second;
        double weight;
    };
    const auto taps = [](uint32_t pixel, uint32_t from, uint32_t to) {
        const double at = (pixel + 0.5) * from / to - 0.5;
        const double below = std::floor(at);
        const auto clamp = [from](double i) { return static_cast<uint32_t>(std::clamp(i, 0.0, from - 1.0)); };
        return Taps{clamp(below), clamp(below + 1), at - below};
    };
    for (uint32_t y = 0; y < kHeight; ++y) {
        const Taps ty = taps(y, kRenderHeight, kHeight);
        for (uint32_t x = 0; x < kWidth; ++x) {
            const Taps tx = taps(x, kRenderWidth, kWidth);
            for (int c = 0; c < 3; ++c) {
                const float value = FloatFromHalf(shown[(y * kWidth + x) * 4 + c]);
                const float t[4] = {Level(tx.first, ty.first, c), Level(tx.second, ty.first, c),
                                    Level(tx.first, ty.second, c), Level(tx.second, ty.second, c)};
                const float low = *std::min_element(t, t + 4), high = *std::max_element(t, t + 4);
                const double fx = tx.weight, fy = ty.weight;
                const double blit = (t[0] * (1 - fx) + t[1] * fx) * (1 - fy) + (t[2] * (1 - fx) + t[3] * fx) * fy;
                // A half holds 11 significant bits.
                const double slack = std::max(1.0, std::fabs(blit)) / 1024.0;
                if (!std::isfinite(value)) ++notNumbers;
                else if (value < 0) ++negative;
                else if (value < low - low / 1024.0 || value > high + high / 1024.0) ++outOfRange;
                else if (std::fabs(value - blit) > slack + (high - low) / 256.0) ++offBlit;
            }
        }
    }
    EXPECT_EQ(notNumbers, 0);
    EXPECT_EQ(negative, 0);
    EXPECT_EQ(outOfRange, 0) << "values outside the range of the texels they are made of";
    EXPECT_EQ(offBlit, 0) << "values that are not the linear blit of the frame";

    game->DestroyPicture(frame);
    game->DestroyPicture(readback);
    game->DestroySwapchain();
    record->vkCreateSwapchainKHR = realCreate;
    record->vkGetSwapchainImagesKHR = realImages;
    record->vkQueuePresentKHR = realPresent;
    record->vkDestroySwapchainKHR = realDestroy;
}

} // namespace
} // namespace tarvex::vulkan::test
