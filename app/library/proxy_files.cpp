#include "app/library/proxy_files.h"

#include "app/library/path_util.h"

#include <windows.h>

#include <mutex>

namespace tarvex {
namespace {

std::mutex programLock;
std::wstring programOverride;

constexpr DWORD kModulePathChars = MAX_PATH;

} // namespace

bool IsBoostableApi(const std::wstring& api) {
    return api == L"D3D9" || api == L"D3D11" || api == L"D3D12" || api == L"Vulkan";
}

std::wstring ProxyFileForApi(const std::wstring& api) {
    if (api == L"D3D9") return L"d3d9.dll";
    if (api == L"Vulkan") return L"vulkan-1.dll";
    if (api == L"D3D11" || api == L"D3D12") return L"dxgi.dll";
    return {};
}

std::wstring ProgramPath() {
    {
        std::lock_guard<std::mutex> hold(programLock);
        if (!programOverride.empty()) return programOverride;
    }
    wchar_t buffer[kModulePathChars];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kModulePathChars);
    // A truncated path would name another file.
    if (length == 0 || length >= kModulePathChars) return {};
    return std::wstring(buffer, length);
}

void SetProgramPath(const std::wstring& path) {
    std::lock_guard<std::mutex> hold(programLock);
    programOverride = path;
}

std::wstring ProxyFolder() {
    const std::wstring program = ProgramPath();
    return program.empty() ? std::wstring() : DirectoryOf(program) + L"\\bin";
}

std::wstring ProxySourcePath(const std::wstring& fileName, int32_t bitness) {
    const std::wstring folder = ProxyFolder();
    if (folder.empty()) return {};
    return folder + (bitness == 32 ? L"\\Win32\\" : L"\\x64\\") + fileName;
}

} // namespace tarvex
