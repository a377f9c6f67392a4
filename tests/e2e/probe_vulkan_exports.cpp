#include "probe_vulkan_exports.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char* const kIntercepted[] = {
    "vkGetInstanceProcAddr",
    "vkGetDeviceProcAddr",
    "vkCreateInstance",
    "vkDestroyInstance",
    "vkCreateDevice",
    "vkDestroyDevice",
    "vkCreateWin32SurfaceKHR",
    "vkDestroySurfaceKHR",
    "vkGetPhysicalDeviceSurfaceCapabilitiesKHR",
    "vkGetPhysicalDeviceSurfaceCapabilities2KHR",
    "vkGetDeviceQueue",
    "vkGetDeviceQueue2",
    "vkCreateSwapchainKHR",
    "vkDestroySwapchainKHR",
    "vkGetSwapchainImagesKHR",
    "vkQueuePresentKHR",
};

bool IsIntercepted(const char* name) {
    for (const char* intercepted : kIntercepted)
        if (std::strcmp(intercepted, name) == 0)
            return true;
    return false;
}

bool InModule(HMODULE module, const void* address) {
    HMODULE owner = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &owner);
    return owner == module;
}

// The target of the indirect jump a stub starts with, or null when it starts with none.
const void* JumpTarget(const unsigned char* code) {
    if (code[0] != 0xFF || code[1] != 0x25)
        return nullptr;
    uint32_t operand = 0;
    std::memcpy(&operand, code + 2, 4);
#if defined(_WIN64)
    if (operand != 0)
        return nullptr; // RIP-relative: the address follows the instruction
    uint64_t target = 0;
    std::memcpy(&target, code + 6, 8);
    return reinterpret_cast<const void*>(target);
#else
    uint32_t target = 0;
    std::memcpy(&target, reinterpret_cast<const void*>(static_cast<uintptr_t>(operand)), 4);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(target));
#endif
}

// An export the real loader lacks: on x64 a jump to a function of the proxy that answers -7; on
// 32-bit the slot answers itself (mov eax, -7; ret n), since each export pops its own arguments.
bool IsFallback(HMODULE proxy, const unsigned char* code) {
#if defined(_WIN64)
    const void* target = JumpTarget(code);
    return target && InModule(proxy, target) &&
           reinterpret_cast<int32_t (*)()>(reinterpret_cast<uintptr_t>(target))() == -7;
#else
    (void)proxy;
    int32_t value = 0;
    std::memcpy(&value, code + 1, 4);
    return code[0] == 0xB8 && value == -7 && code[5] == 0xC2;
#endif
}

} // namespace

int CheckVulkanExportTargets(HMODULE proxy, HMODULE realLoader, bool inert) {
    const auto* base = reinterpret_cast<const unsigned char*>(proxy);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);

    int failures = 0;
    unsigned toReal = 0, toProxy = 0, fallbacks = 0;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char* name = reinterpret_cast<const char*>(base + names[i]);
        const unsigned char* code = base + functions[ordinals[i]];
        const void* real = reinterpret_cast<const void*>(GetProcAddress(realLoader, name));
        const void* target = JumpTarget(code);
        const char* expected = nullptr;
        if (!real) {
            ++fallbacks;
            if (!IsFallback(proxy, code))
                expected = "the proxy's fallback answering -7";
        } else if (!inert && IsIntercepted(name)) {
            ++toProxy;
            if (!target || !InModule(proxy, target))
                expected = "the proxy's handler";
        } else {
            ++toReal;
            if (target != real)
                expected = "the real loader's function";
        }
        if (expected) {
            std::printf("FAIL: %s export %s does not lead to %s\n", inert ? "inert" : "active", name,
                        expected);
            ++failures;
        }
    }
    std::printf("%s: %lu exports: %u to the real loader, %u to the proxy's handlers, %u fallbacks\n",
                inert ? "inert" : "active", static_cast<unsigned long>(exports->NumberOfNames), toReal,
                toProxy, fallbacks);
    if (exports->NumberOfNames != 265) {
        std::printf("FAIL: %lu named exports, not 265\n", static_cast<unsigned long>(exports->NumberOfNames));
        ++failures;
    }
    if (!inert && toProxy != sizeof(kIntercepted) / sizeof(kIntercepted[0])) {
        std::printf("FAIL: %u exports lead to handlers, not 16\n", toProxy);
        ++failures;
    }
    return failures;
}
