#include "app/library/folder_access.h"

#include <windows.h>

#include <atomic>

namespace tarvex {
namespace {

std::atomic<FolderProbe> probeOverride{nullptr};

} // namespace

FolderAccess CanWriteFolder(const std::wstring& directory) {
    HANDLE handle = CreateFileW(directory.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return FolderAccess::Writable;
    }
    return GetLastError() == ERROR_ACCESS_DENIED ? FolderAccess::NeedsElevation : FolderAccess::TryAnyway;
}

void SetFolderProbe(FolderProbe probe) { probeOverride.store(probe); }

FolderAccess ProbeFolder(const std::wstring& directory) {
    const FolderProbe probe = probeOverride.load();
    return probe ? probe(directory) : CanWriteFolder(directory);
}

} // namespace tarvex
