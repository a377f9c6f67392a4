// The forwarding stubs written into the export slots: where each one jumps with the runtime
// inactive and active, and what an export that the real loader lacks does, including how much of
// the 32-bit caller's stack it pops.
#include "proxy-vulkan/forwarding.h"
#include "proxy-vulkan/proc_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define TARVEX_VK_EXPORT(name) extern "C" unsigned char name[16];
#include "proxy-vulkan/vulkan_export_names.inc"
#undef TARVEX_VK_EXPORT

#if defined(__i386__)
extern "C" int32_t CallMeasuringStack(const void* function, uint32_t argumentBytes, uint32_t* result);
#endif

namespace tarvex::vulkan {
namespace {

struct Slot {
    unsigned char* code;
    const char* name;
};

const std::vector<Slot>& Slots() {
    static const std::vector<Slot> slots = {
#define TARVEX_VK_EXPORT(name) {name, #name},
#include "proxy-vulkan/vulkan_export_names.inc"
#undef TARVEX_VK_EXPORT
    };
    return slots;
}

unsigned char* SlotOf(const char* name) {
    for (const Slot& slot : Slots())
        if (std::strcmp(slot.name, name) == 0) return slot.code;
    return nullptr;
}

// The target of the indirect jump a stub holds, or null when the slot is not such a jump.
const void* JumpTarget(const unsigned char* code) {
    if (code[0] != 0xFF || code[1] != 0x25) return nullptr;
#if defined(__x86_64__)
    uint32_t displacement = 0;
    std::memcpy(&displacement, code + 2, 4);
    if (displacement != 0) return nullptr;
    uint64_t target = 0;
    std::memcpy(&target, code + 6, 8);
#else
    uint32_t operand = 0;
    std::memcpy(&operand, code + 2, 4);
    if (operand != reinterpret_cast<uintptr_t>(code + 6)) return nullptr;
    uint32_t target = 0;
    std::memcpy(&target, code + 6, 4);
#endif
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(target));
}

const void* RealExport(HMODULE module, const char* name) {
    return reinterpret_cast<const void*>(GetProcAddress(module, name));
}

HMODULE SystemLoader() {
    static HMODULE loader = LoadLibraryW(L"vulkan-1.dll");
    return loader;
}

// Calls an export with no arguments that matter (every fallback ignores them) and returns EAX.
int32_t CallFallback(const unsigned char* code, uint32_t argumentBytes) {
#if defined(__i386__)
    uint32_t result = 0;
    EXPECT_EQ(CallMeasuringStack(code, argumentBytes, &result), 0) << "ESP moved across the call";
    return static_cast<int32_t>(result);
#else
    (void)argumentBytes;
    return reinterpret_cast<int32_t (*)()>(reinterpret_cast<uintptr_t>(code))();
#endif
}

// Exports with their argument bytes on the 32-bit stack, counted by hand from their parameter
// lists: non-dispatchable handles and VkDeviceSize take 8 bytes, everything else 4. No Vulkan
// export takes no argument at all; one argument is the least. The second part holds every other
// export that Wine's loader lacks, so that each of those is called through its stub here.
struct StackCase {
    const char* name;
    uint32_t bytes;
};
const StackCase kStackCases[] = {
    {"vkEnumerateInstanceVersion", 4},    // uint32_t*
    {"vkDestroyInstance", 8},             // instance, allocator
    {"vkCmdSetDepthBounds", 12},          // command buffer, float, float
    {"vkCmdSetLineStipple", 12},          // command buffer, uint32_t, uint16_t (widened to 4)
    {"vkDestroyBuffer", 16},              // device, VkBuffer, allocator
    {"vkCmdDraw", 20},                    // command buffer, four uint32_t
    {"vkGetImageSubresourceLayout2", 20}, // device, VkImage, two pointers
    {"vkCmdFillBuffer", 32},              // command buffer, VkBuffer, offset, size, uint32_t
    {"vkCmdBindIndexBuffer2", 32},        // command buffer, VkBuffer, offset, size, index type
    {"vkCmdCopyQueryPoolResults", 48},    // command buffer, pool, first, count, buffer, offset, stride, flags

    {"vkCmdBindDescriptorSets2", 8},                       // command buffer, info
    {"vkCmdPushConstants2", 8},                            // command buffer, info
    {"vkCmdPushDescriptorSet", 28},                        // command buffer, bind point, layout, set, count, writes
    {"vkCmdPushDescriptorSet2", 8},                        // command buffer, info
    {"vkCmdPushDescriptorSetWithTemplate", 28},            // command buffer, template, layout, set, data
    {"vkCmdPushDescriptorSetWithTemplate2", 8},            // command buffer, info
    {"vkCmdSetRenderingAttachmentLocations", 8},           // command buffer, info
    {"vkCmdSetRenderingInputAttachmentIndices", 8},        // command buffer, info
    {"vkCopyImageToImage", 8},                             // device, info
    {"vkCopyImageToMemory", 8},                            // device, info
    {"vkCopyMemoryToImage", 8},                            // device, info
    {"vkCreateHeadlessSurfaceEXT", 16},                    // instance, info, allocator, surface
    {"vkGetDeviceImageSubresourceLayout", 12},             // device, info, layout
    {"vkGetDisplayModeProperties2KHR", 20},                // physical device, VkDisplayKHR, count, properties
    {"vkGetDisplayPlaneCapabilities2KHR", 12},             // physical device, info, capabilities
    {"vkGetPhysicalDeviceDisplayPlaneProperties2KHR", 12}, // physical device, count, properties
    {"vkGetPhysicalDeviceDisplayProperties2KHR", 12},      // physical device, count, properties
    {"vkGetRenderingAreaGranularity", 12},                 // device, info, granularity
    {"vkMapMemory2", 12},                                  // device, info, data
    {"vkTransitionImageLayout", 12},                       // device, count, transitions
    {"vkUnmapMemory2", 8},                                 // device, info
};

const StackCase* StackCaseOf(const char* name) {
    for (const StackCase& c : kStackCases)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

TEST(Forwarding, InactiveEveryExportJumpsToTheRealLoadersFunction) {
    HMODULE real = SystemLoader();
    ASSERT_NE(real, nullptr);
    WriteForwardingStubs(real, false);
    size_t missing = 0;
    for (const Slot& slot : Slots()) {
        const void* expected = RealExport(real, slot.name);
        if (!expected) {
            ++missing; // their fallbacks are called below
            continue;
        }
        EXPECT_EQ(JumpTarget(slot.code), expected) << slot.name;
    }
    std::printf("the real loader lacks %u of the %u exports\n", static_cast<unsigned>(missing),
                static_cast<unsigned>(Slots().size()));
}

TEST(Forwarding, ActiveSixteenEntryPointsReachTheHandlersAndTheRestTheRealLoader) {
    HMODULE real = SystemLoader();
    ASSERT_NE(real, nullptr);
    WriteForwardingStubs(real, true);
    size_t handled = 0;
    for (const Slot& slot : Slots()) {
        const void* expected = RealExport(real, slot.name);
        if (!expected) continue;
        const PROC handler = FindInterceptHandler(slot.name);
        if (handler) ++handled;
        EXPECT_EQ(JumpTarget(slot.code), handler ? reinterpret_cast<const void*>(handler) : expected) << slot.name;
    }
    EXPECT_EQ(handled, 16u);
    WriteForwardingStubs(real, false);
}

TEST(Forwarding, AMissingExportReturnsExtensionNotPresentAndPopsItsArguments) {
    // kernel32 has none of the names: every slot gets the fallback, the intercepted ones too.
    HMODULE noLoader = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(noLoader, nullptr);
    WriteForwardingStubs(noLoader, true);
    for (const StackCase& c : kStackCases) {
        SCOPED_TRACE(c.name);
        unsigned char* code = SlotOf(c.name);
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(CallFallback(code, c.bytes), -7);
    }
    EXPECT_EQ(CallFallback(SlotOf("vkQueuePresentKHR"), 8), -7) << "an intercepted name the loader lacks";
    WriteForwardingStubs(SystemLoader(), false);
}

TEST(Forwarding, ExportsTheRealLoaderLacksPopTheirArguments) {
    HMODULE real = SystemLoader();
    ASSERT_NE(real, nullptr);
    WriteForwardingStubs(real, true);
    int measured = 0;
    std::string uncounted;
    for (const Slot& slot : Slots()) {
        if (RealExport(real, slot.name)) continue;
        const StackCase* c = StackCaseOf(slot.name);
        if (!c) {
            uncounted += std::string(" ") + slot.name;
            continue;
        }
        SCOPED_TRACE(c->name);
        EXPECT_EQ(CallFallback(slot.code, c->bytes), -7);
        ++measured;
    }
    WriteForwardingStubs(real, false);
    if (!uncounted.empty()) std::printf("missing from the real loader, without a hand count here:%s\n", uncounted.c_str());
    if (measured == 0) GTEST_SKIP() << "the real loader has every export of the table; nothing to call";
    std::printf("%d exports missing from the real loader were called through their stubs\n", measured);
}

} // namespace
} // namespace tarvex::vulkan
