#include "app/shell/program_version.h"

#include "app/shell/updater.h"

#include <windows.h>

#include <vector>

namespace tarvex {
namespace {

ProgramVersion ReadOwnVersion() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const ProgramVersion version = length > 0 && length < MAX_PATH ? FileVersionOf(path) : ProgramVersion{};
    if (version.major == 0 && version.minor == 0 && version.build == 0 && version.revision == 0)
        return {1, 0, kProgramBuild, 0};
    return version;
}

} // namespace

ProgramVersion FileVersionOf(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<unsigned char> block(size);
    void* value = nullptr;
    UINT bytes = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", &value, &bytes) || !value || bytes < sizeof(VS_FIXEDFILEINFO))
        return {};
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != VS_FFI_SIGNATURE)
        return {};
    return {
        static_cast<int>(HIWORD(fixed->dwFileVersionMS)), static_cast<int>(LOWORD(fixed->dwFileVersionMS)),
        static_cast<int>(HIWORD(fixed->dwFileVersionLS)), static_cast<int>(LOWORD(fixed->dwFileVersionLS))};
}

ProgramVersion OwnVersion() {
    static const ProgramVersion version = ReadOwnVersion();
    return version;
}

int ProgramBuild() {
    return OwnVersion().build;
}

std::wstring VersionText(const ProgramVersion& version) {
    return std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L"." +
           std::to_wstring(version.build) + L"." + std::to_wstring(version.revision);
}

} // namespace tarvex
