// The bytes of arguments each export's caller pushes in the 32-bit stdcall convention, taken from
// the Vulkan headers' function-pointer types, so that the fallback of an export the real loader
// lacks pops exactly what its caller pushed.
#include "forwarding.h"
#include "vulkan_api.h"

#include <cstdint>

#if !defined(VK_VERSION_1_4)
// Vulkan 1.4 commands newer than the headers here. Structure pointers are written as void*, which
// is all the argument size needs; the parameter lists are those of the Vulkan 1.4 registry.
using PFN_vkCmdBindDescriptorSets2 = void(VKAPI_PTR*)(VkCommandBuffer, const void*);
using PFN_vkCmdBindIndexBuffer2 = void(VKAPI_PTR*)(VkCommandBuffer, VkBuffer, VkDeviceSize, VkDeviceSize,
                                                   VkIndexType);
using PFN_vkCmdPushConstants2 = void(VKAPI_PTR*)(VkCommandBuffer, const void*);
using PFN_vkCmdPushDescriptorSet = PFN_vkCmdPushDescriptorSetKHR;
using PFN_vkCmdPushDescriptorSet2 = void(VKAPI_PTR*)(VkCommandBuffer, const void*);
using PFN_vkCmdPushDescriptorSetWithTemplate = PFN_vkCmdPushDescriptorSetWithTemplateKHR;
using PFN_vkCmdPushDescriptorSetWithTemplate2 = void(VKAPI_PTR*)(VkCommandBuffer, const void*);
using PFN_vkCmdSetLineStipple = PFN_vkCmdSetLineStippleEXT;
using PFN_vkCmdSetRenderingAttachmentLocations = void(VKAPI_PTR*)(VkCommandBuffer, const void*);
using PFN_vkCmdSetRenderingInputAttachmentIndices = void(VKAPI_PTR*)(VkCommandBuffer, const void*);
using PFN_vkCopyImageToImage = VkResult(VKAPI_PTR*)(VkDevice, const void*);
using PFN_vkCopyImageToMemory = VkResult(VKAPI_PTR*)(VkDevice, const void*);
using PFN_vkCopyMemoryToImage = VkResult(VKAPI_PTR*)(VkDevice, const void*);
using PFN_vkGetDeviceImageSubresourceLayout = void(VKAPI_PTR*)(VkDevice, const void*, void*);
using PFN_vkGetImageSubresourceLayout2 = PFN_vkGetImageSubresourceLayout2EXT;
using PFN_vkGetRenderingAreaGranularity = void(VKAPI_PTR*)(VkDevice, const void*, VkExtent2D*);
using PFN_vkMapMemory2 = VkResult(VKAPI_PTR*)(VkDevice, const void*, void**);
using PFN_vkTransitionImageLayout = VkResult(VKAPI_PTR*)(VkDevice, uint32_t, const void*);
using PFN_vkUnmapMemory2 = VkResult(VKAPI_PTR*)(VkDevice, const void*);
#endif

namespace tarvex::vulkan {
namespace {

// Every argument takes a multiple of four bytes on the 32-bit stack.
template <typename Fn> struct StackBytes;
template <typename R, typename... A> struct StackBytes<R(VKAPI_PTR*)(A...)> {
    static constexpr uint16_t value = (0 + ... + static_cast<uint16_t>((sizeof(A) + 3) / 4 * 4));
};

} // namespace

const uint16_t kExportStackBytes[] = {
#define TARVEX_VK_EXPORT(name) StackBytes<PFN_##name>::value,
#include "vulkan_export_names.inc"
#undef TARVEX_VK_EXPORT
};
static_assert(sizeof(kExportStackBytes) / sizeof(kExportStackBytes[0]) == kForwardingSlotCount);

} // namespace tarvex::vulkan
