#include "app/library/folder_files.h"

#include "app/library/nt_files.h"

#include <vector>

namespace tarvex {
namespace {

constexpr DWORD kCopyChunk = 65536;
constexpr int kTemporaryTries = 16;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsInUseError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

// The whole source into the open temporary; 0 or the Win32 error.
DWORD CopyContents(HANDLE source, HANDLE target) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), kCopyChunk, &got, nullptr)) return GetLastError();
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(target, buffer.data(), got, &written, nullptr)) return GetLastError();
        if (written != got) return ERROR_WRITE_FAULT;
    }
    // The data must be on the disk before the rename makes it the target; otherwise a power cut
    // right after could leave an empty file under the target's name.
    return FlushFileBuffers(target) ? 0 : GetLastError();
}

// A new, empty temporary beside `name`, created by this call (never one that was there before).
HANDLE CreateTemporary(const CheckedFolder& folder, const std::wstring& name, DWORD& error) {
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        // One name per process, thread and call, so that two writers never share a temporary.
        const std::wstring temporary = FolderTemporaryPrefix(name) + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(GetCurrentThreadId()) + L"-" +
                                       std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
        HANDLE file = OpenRelative(folder.Handle(), temporary, GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, error);
        if (file != INVALID_HANDLE_VALUE || error != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool IsReadOnly(const CheckedFolder& folder, const std::wstring& name) {
    DWORD error = 0;
    HANDLE file = OpenFolderFile(folder, name, FILE_READ_ATTRIBUTES, kShareAll, error);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILE_BASIC_INFO info{};
    const bool readOnly = GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof(info)) &&
                          (info.FileAttributes & FILE_ATTRIBUTE_READONLY);
    CloseHandle(file);
    return readOnly;
}

} // namespace

std::wstring FolderTemporaryPrefix(const std::wstring& name) { return name + L".tarvex-"; }

HANDLE OpenFolderFile(const CheckedFolder& folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                      DWORD& error) {
    if (!folder.IsOpen() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) {
        error = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    return OpenRelative(folder.Handle(), name, access, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                        error);
}

bool FolderFileExists(const CheckedFolder& folder, const std::wstring& name) {
    DWORD error = 0;
    HANDLE file = OpenFolderFile(folder, name, FILE_READ_ATTRIBUTES, kShareAll, error);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
}

HANDLE OpenFolderFileToJudge(const CheckedFolder& folder, const std::wstring& name, DWORD& error) {
    return OpenFolderFile(folder, name, GENERIC_READ, FILE_SHARE_READ, error);
}

ReplaceResult CopyIntoFolder(const CheckedFolder& folder, const std::wstring& source, const std::wstring& name) {
    if (!folder.IsOpen()) return ReplaceResult::Failed;
    HANDLE input = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (input == INVALID_HANDLE_VALUE) return IsInUseError(GetLastError()) ? ReplaceResult::InUse : ReplaceResult::Failed;
    DWORD error = 0;
    HANDLE temporary = CreateTemporary(folder, name, error);
    if (temporary == INVALID_HANDLE_VALUE) {
        CloseHandle(input);
        return IsInUseError(error) ? ReplaceResult::InUse : ReplaceResult::Failed;
    }
    error = CopyContents(input, temporary);
    CloseHandle(input);
    if (error == 0) error = RenameRelative(temporary, folder.Handle(), name, true);
    if (error != 0) MarkForDeletion(temporary);
    CloseHandle(temporary);
    if (error == 0) return ReplaceResult::Done;
    if (IsInUseError(error)) return ReplaceResult::InUse;
    // The temporary copy was written into the same folder, so the folder is writable: access
    // denied on the rename means the target cannot be replaced while it is mapped, as a loaded
    // library is. A read-only target is the one other cause, and that is no game holding it.
    if (error == ERROR_ACCESS_DENIED && !IsReadOnly(folder, name)) return ReplaceResult::InUse;
    return ReplaceResult::Failed;
}

} // namespace tarvex
