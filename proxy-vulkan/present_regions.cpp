#include "present_regions.h"

#include "runtime/status_block.h"
#include "vulkan_event_codes.h"

#include <atomic>
#include <cstring>

namespace tarvex::vulkan {
namespace {

std::atomic<uint32_t> unknownChainEvents{0};

// The size of a structure that may extend VkPresentInfoKHR, or 0 for a type not known here.
size_t PresentStructSize(VkStructureType type) {
    switch (type) {
    case VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR:
        return sizeof(VkPresentRegionsKHR);
    case VK_STRUCTURE_TYPE_DEVICE_GROUP_PRESENT_INFO_KHR:
        return sizeof(VkDeviceGroupPresentInfoKHR);
    case VK_STRUCTURE_TYPE_DISPLAY_PRESENT_INFO_KHR:
        return sizeof(VkDisplayPresentInfoKHR);
    case VK_STRUCTURE_TYPE_PRESENT_TIMES_INFO_GOOGLE:
        return sizeof(VkPresentTimesInfoGOOGLE);
    case VK_STRUCTURE_TYPE_PRESENT_ID_KHR:
        return sizeof(VkPresentIdKHR);
    case VK_STRUCTURE_TYPE_SWAPCHAIN_PRESENT_FENCE_INFO_EXT:
        return sizeof(VkSwapchainPresentFenceInfoEXT);
    case VK_STRUCTURE_TYPE_SWAPCHAIN_PRESENT_MODE_INFO_EXT:
        return sizeof(VkSwapchainPresentModeInfoEXT);
    default:
        return 0;
    }
}

constexpr size_t kAlignment = alignof(std::max_align_t);
size_t Aligned(size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

} // namespace

const void* ChainForRealPresent(const VkPresentInfoKHR& info, PresentScratch& p) {
    // Find the regions and measure what comes before them.
    size_t bytes = 0;
    const VkPresentRegionsKHR* regions = nullptr;
    for (auto* node = static_cast<const VkBaseInStructure*>(info.pNext); node; node = node->pNext) {
        if (node->sType == VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR) {
            regions = reinterpret_cast<const VkPresentRegionsKHR*>(node);
            break;
        }
        const size_t size = PresentStructSize(node->sType);
        if (size == 0) {
            // Whether regions follow is not known yet; only a chain that has them needs the copy.
            for (auto* rest = node->pNext; rest; rest = rest->pNext) {
                if (rest->sType != VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR) continue;
                if (unknownChainEvents.fetch_add(1) < static_cast<uint32_t>(kRepeatedFailureEvents))
                    LogEventWords(events::kRegionsUnchanged, static_cast<uint32_t>(node->sType));
                break;
            }
            return info.pNext;
        }
        bytes += Aligned(size);
    }
    if (!regions || !regions->pRegions || regions->swapchainCount != info.swapchainCount) return info.pNext;

    // One rectangle of the whole image rather than none: a count of 0 also means "the whole image",
    // but validation layers of this time reject it.
    p.regions.assign(regions->pRegions, regions->pRegions + regions->swapchainCount);
    p.wholeImages.clear();
    for (const PresentedImage& presented : p.presented)
        p.wholeImages.push_back({{0, 0}, {presented.state->outputWidth, presented.state->outputHeight}, 0});
    for (size_t i = 0; i < p.presented.size(); ++i) p.regions[p.presented[i].slot] = {1, &p.wholeImages[i]};
    p.regionsInfo = *regions;
    p.regionsInfo.pRegions = p.regions.data();

    // Copies of the structures ahead of the regions, relinked so that they lead to the new regions.
    p.chain.resize(bytes);
    const void* head = &p.regionsInfo;
    VkBaseOutStructure* last = nullptr;
    size_t offset = 0;
    for (auto* node = static_cast<const VkBaseInStructure*>(info.pNext);
         node != reinterpret_cast<const VkBaseInStructure*>(regions); node = node->pNext) {
        const size_t size = PresentStructSize(node->sType);
        auto* copy = reinterpret_cast<VkBaseOutStructure*>(p.chain.data() + offset);
        std::memcpy(copy, node, size);
        offset += Aligned(size);
        if (last) last->pNext = copy;
        else head = copy;
        last = copy;
    }
    if (last) last->pNext = reinterpret_cast<VkBaseOutStructure*>(&p.regionsInfo);
    return head;
}

} // namespace tarvex::vulkan
