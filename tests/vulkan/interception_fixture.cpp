/*
 * Lists a swapchain's images through the real loader, for comparison with those the game was
 * handed.
 */
#include "interception_fixture.h"

#include "proxy-vulkan/vulkan_records.h"

namespace tarvex::vulkan::test {

std::vector<VkImage> RealSwapchainImages(const ProxiedGame& game) {
    const auto realImages = RealLoaderFunction<PFN_vkGetSwapchainImagesKHR>("vkGetSwapchainImagesKHR");
    uint32_t count = 0;
    realImages(game.device, game.swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    realImages(game.device, game.swapchain, &count, images.data());
    // The second call rewrites count with the number of handles it wrote.
    images.resize(count);
    return images;
}

} // namespace tarvex::vulkan::test
