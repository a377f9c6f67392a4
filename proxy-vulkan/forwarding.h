// Forwarding stubs of the Vulkan loader exports.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarvex::vulkan {

constexpr size_t kForwardingSlotCount = 265;
constexpr size_t kForwardingSlotSize = 16;

// Points every export slot at the real loader's function of the same name, or, when
// intercept is on and the real loader has the name, at the proxy's handler.
void WriteForwardingStubs(HMODULE realLoader, bool intercept);

// Per export, in slot order: the bytes of arguments its caller pushes (32-bit stdcall), which
// the callee pops. The fallback of an export that the real loader lacks must pop them too.
extern const uint16_t kExportStackBytes[];

// The proxy's handler for an intercepted entry-point name, or null.
PROC FindInterceptHandler(const char* name);

} // namespace tarvex::vulkan
