// The proc-address functions a game reaches through the proxy.
#pragma once

#include <windows.h>

#if defined(__i386__)
#define TARVEX_VKAPI __stdcall
#else
#define TARVEX_VKAPI
#endif

namespace tarvex::vulkan {

using VoidFunction = void(TARVEX_VKAPI*)();

// Remembers the real loader for the lazily resolved real proc-address functions.
void SetRealLoader(HMODULE realLoader);
// The real loader given to SetRealLoader.
HMODULE RealLoader();

VoidFunction TARVEX_VKAPI InterceptedGetInstanceProcAddr(void* instance, const char* name);
VoidFunction TARVEX_VKAPI InterceptedGetDeviceProcAddr(void* device, const char* name);

} // namespace tarvex::vulkan
