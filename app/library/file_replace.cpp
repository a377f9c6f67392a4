#include "app/library/file_replace.h"

#include <windows.h>

namespace tarvex {
namespace {

bool IsInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// The data must be on the disk before the rename makes it the target; otherwise a power cut
// right after could leave an empty file under the target's name.
bool FlushToDisk(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return flushed;
}

} // namespace

std::wstring TemporaryPrefixFor(const std::wstring& target) { return target + L".tarvex-"; }

ReplaceResult CopyOverSafely(const std::wstring& source, const std::wstring& target) {
    if (target.empty()) return ReplaceResult::Failed;
    // One name per thread, so that two boost workers never write the same temporary file.
    const std::wstring temporary = TemporaryPrefixFor(target) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                   std::to_wstring(GetCurrentThreadId()) + L".tmp";
    if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        return IsInUseError(error) ? ReplaceResult::InUse : ReplaceResult::Failed;
    }
    // CopyFileW takes over the source's attributes; a read-only proxy in a game's folder could
    // neither be refreshed nor deleted later.
    const DWORD attributes = GetFileAttributesW(temporary.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(temporary.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!FlushToDisk(temporary)) {
        DeleteFileW(temporary.c_str());
        return ReplaceResult::Failed;
    }
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return ReplaceResult::Done;
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    if (IsInUseError(error)) return ReplaceResult::InUse;
    // The temporary copy was written into the same folder, so the folder is writable: access
    // denied on the rename means the target cannot be replaced while it is mapped, as a loaded
    // library is. A read-only target is the one other cause, and that is no game holding it.
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY)) return ReplaceResult::InUse;
    }
    return ReplaceResult::Failed;
}

} // namespace tarvex
