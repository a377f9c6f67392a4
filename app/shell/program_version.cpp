#include "app/shell/program_version.h"

#include "app/shell/updater.h"

#include <windows.h>

#include <vector>

namespace tarvex {
namespace {

ProgramVersion ReadOwnVersion() {
    const ProgramVersion compiledIn{1, 0, kProgramBuild, 0};
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return compiledIn;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return compiledIn;
    std::vector<unsigned char> block(size);
    void* value = nullptr;
    UINT bytes = 0;
    if (!GetFileVersionInfoW(path, 0, size, block.data()) || !VerQueryValueW(block.data(), L"\\", &value, &bytes) ||
        !value || bytes < sizeof(VS_FIXEDFILEINFO))
        return compiledIn;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != VS_FFI_SIGNATURE) return compiledIn;
    return {static_cast<int>(HIWORD(fixed->dwFileVersionMS)), static_cast<int>(LOWORD(fixed->dwFileVersionMS)),
            static_cast<int>(HIWORD(fixed->dwFileVersionLS)), static_cast<int>(LOWORD(fixed->dwFileVersionLS))};
}

} // namespace

ProgramVersion OwnVersion() {
    static const ProgramVersion version = ReadOwnVersion();
    return version;
}

int ProgramBuild() { return OwnVersion().build; }

std::wstring VersionText(const ProgramVersion& version) {
    return std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L"." +
           std::to_wstring(version.build) + L"." + std::to_wstring(version.revision);
}

} // namespace tarvex
