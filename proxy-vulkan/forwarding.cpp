#include "forwarding.h"

#include <cstdint>
#include <cstring>

#define TARVEX_VK_EXPORT(name) extern "C" unsigned char name[16];
#include "vulkan_export_names.inc"
#undef TARVEX_VK_EXPORT

namespace tarvex::vulkan {
namespace {

struct ForwardingEntry {
    unsigned char* slot;
    const char* name;
};

const ForwardingEntry forwardingTable[] = {
#define TARVEX_VK_EXPORT(name) {name, #name},
#include "vulkan_export_names.inc"
#undef TARVEX_VK_EXPORT
};
static_assert(sizeof(forwardingTable) / sizeof(forwardingTable[0]) == kForwardingSlotCount);

constexpr int32_t kExtensionNotPresent = -7; // VK_ERROR_EXTENSION_NOT_PRESENT

#if defined(__x86_64__)
// Stands in for an export that the real loader lacks (the caller cleans the stack on x64).
extern "C" int32_t ForwardingFallback() { return kExtensionNotPresent; }
#else
// On 32-bit the callee pops the arguments (stdcall), and their size differs per export, so the
// fallback is written into the slot itself: mov eax, -7; ret bytes.
void BuildFallbackStub(unsigned char* stub, uint16_t stackBytes) {
    std::memset(stub, 0xCC, kForwardingSlotSize);
    stub[0] = 0xB8; // mov eax, imm32
    const int32_t result = kExtensionNotPresent;
    std::memcpy(stub + 1, &result, 4);
    stub[5] = 0xC2; // ret imm16
    std::memcpy(stub + 6, &stackBytes, 2);
}
#endif

void BuildStub(unsigned char* stub, const unsigned char* slot, const void* target) {
    std::memset(stub, 0xCC, kForwardingSlotSize);
    stub[0] = 0xFF; // jmp [address]
    stub[1] = 0x25;
#if defined(__x86_64__)
    // RIP-relative displacement 0: the target is the 8 bytes after the instruction.
    const uint32_t displacement = 0;
    std::memcpy(stub + 2, &displacement, 4);
    const uint64_t address = reinterpret_cast<uintptr_t>(target);
    std::memcpy(stub + 6, &address, 8);
#else
    // 32-bit x86 has no RIP-relative form: the operand is the absolute address of the target word.
    const uint32_t operand = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot + 6));
    std::memcpy(stub + 2, &operand, 4);
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target));
    std::memcpy(stub + 6, &address, 4);
#endif
}

} // namespace

void WriteForwardingStubs(HMODULE realLoader, bool intercept) {
    for (size_t i = 0; i < kForwardingSlotCount; ++i) {
        const ForwardingEntry& entry = forwardingTable[i];
        const void* real = reinterpret_cast<const void*>(GetProcAddress(realLoader, entry.name));
        const void* target = real;
        if (intercept && real) {
            if (PROC handler = FindInterceptHandler(entry.name)) target = reinterpret_cast<const void*>(handler);
        }

        unsigned char stub[kForwardingSlotSize];
#if defined(__x86_64__)
        if (!target) target = reinterpret_cast<const void*>(&ForwardingFallback);
        BuildStub(stub, entry.slot, target);
#else
        if (target) BuildStub(stub, entry.slot, target);
        else BuildFallbackStub(stub, kExportStackBytes[i]);
#endif
        DWORD previous = 0;
        if (!VirtualProtect(entry.slot, kForwardingSlotSize, PAGE_EXECUTE_READWRITE, &previous)) continue;
        std::memcpy(entry.slot, stub, kForwardingSlotSize);
        VirtualProtect(entry.slot, kForwardingSlotSize, previous, &previous);
    }
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
}

} // namespace tarvex::vulkan
