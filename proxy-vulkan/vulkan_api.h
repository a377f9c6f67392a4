// The Vulkan headers as the proxy uses them: no prototypes (the proxy's exports carry the loader's
// names), the Win32 surface types included.
#pragma once

#define VK_NO_PROTOTYPES
#define VK_USE_PLATFORM_WIN32_KHR
#include <windows.h>

#include <vulkan/vulkan.h>
