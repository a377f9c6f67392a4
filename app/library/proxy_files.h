// Where the proxies come from and where they go: the program's "bin" folder with its "Win32"
// and "x64" builds, and the file name each graphics API loads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvex {

// The order in which all proxy files are looked at, everywhere.
inline constexpr std::array<const wchar_t*, 3> kProxyFileNames = {L"dxgi.dll", L"d3d9.dll", L"vulkan-1.dll"};

// Exactly "D3D9", "D3D11", "D3D12" or "Vulkan".
bool IsBoostableApi(const std::wstring& api);
// "d3d9.dll", "dxgi.dll" (D3D11 and D3D12) or "vulkan-1.dll"; empty for other API words.
std::wstring ProxyFileForApi(const std::wstring& api);

// The running program's executable; what an elevated run starts and where "bin" is found.
std::wstring ProgramPath();
// Makes the installer act as if the program were at `path` (tests place a program folder of
// their own); an empty path goes back to the running executable.
void SetProgramPath(const std::wstring& path);

// Directory of ProgramPath() + "\bin".
std::wstring ProxyFolder();
// Proxy folder + "\Win32" for bitness 32, else "\x64", + "\" + file name.
std::wstring ProxySourcePath(const std::wstring& fileName, int32_t bitness);

} // namespace tarvex
