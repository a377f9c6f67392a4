#include "app/library/nt_files.h"

#include <cstring>
#include <vector>

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine, PVOID apcContext,
                                               PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, ULONG infoClass,
                                               BOOLEAN singleEntry, PUNICODE_STRING fileName, BOOLEAN restartScan);

namespace tarvex {
namespace {

constexpr ULONG kFileDirectoryInformation = 1;
constexpr ULONG kFileRenameInformation = 10;
constexpr ULONG kFileDispositionInformation = 13;

// FILE_DIRECTORY_INFORMATION, as the native listing returns it.
struct DirectoryEntry {
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime, endOfFile, allocationSize;
    ULONG fileAttributes;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

UNICODE_STRING Counted(const std::wstring& text) {
    UNICODE_STRING counted;
    counted.Buffer = const_cast<PWSTR>(text.c_str());
    counted.Length = counted.MaximumLength = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    return counted;
}

DWORD ErrorOf(NTSTATUS status) { return NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status); }

} // namespace

HANDLE OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                    ULONG options, DWORD& error) {
    UNICODE_STRING counted = Counted(name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &counted, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                         share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    error = ErrorOf(status);
    return NT_SUCCESS(status) && handle ? handle : INVALID_HANDLE_VALUE;
}

DWORD RenameRelative(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
    // FILE_RENAME_INFORMATION: the target is named relative to RootDirectory. Called natively:
    // kernel32's wrapper refuses a root directory under Wine 8.
    struct Header {
        BOOLEAN replaceIfExists;
        HANDLE rootDirectory;
        ULONG fileNameLength;
    };
    const size_t nameOffset = offsetof(Header, fileNameLength) + sizeof(ULONG);
    std::vector<unsigned char> buffer(nameOffset + (name.size() + 1) * sizeof(wchar_t));
    Header header{static_cast<BOOLEAN>(replace ? TRUE : FALSE), folder, static_cast<ULONG>(name.size() * sizeof(wchar_t))};
    std::memcpy(buffer.data(), &header, sizeof(header) < nameOffset ? sizeof(header) : nameOffset);
    std::memcpy(buffer.data() + nameOffset, name.c_str(), name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    return ErrorOf(NtSetInformationFile(file, &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                        static_cast<FILE_INFORMATION_CLASS>(kFileRenameInformation)));
}

DWORD MarkForDeletion(HANDLE file) {
    BOOLEAN deleteFile = TRUE;
    IO_STATUS_BLOCK io{};
    return ErrorOf(NtSetInformationFile(file, &io, &deleteFile, sizeof(deleteFile),
                                        static_cast<FILE_INFORMATION_CLASS>(kFileDispositionInformation)));
}

bool EntryAttributes(HANDLE folder, const std::wstring& name, DWORD& attributes) {
    std::vector<unsigned char> buffer(sizeof(DirectoryEntry) + 520 * sizeof(wchar_t));
    UNICODE_STRING mask = Counted(name);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtQueryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.data(),
                                                 static_cast<ULONG>(buffer.size()), kFileDirectoryInformation, TRUE,
                                                 &mask, TRUE);
    if (!NT_SUCCESS(status)) return false;
    const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer.data());
    attributes = entry->fileAttributes;
    return true;
}

} // namespace tarvex
