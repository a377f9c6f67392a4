// The few native file calls the game-folder writers need and kernel32 does not offer in the form
// they need: opening a child by name relative to a folder handle, renaming within that folder, and
// reading one directory entry of a held folder.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>

namespace tarvex {

// Opens `name` (one path component) inside the folder behind `folder`; `options` are NtCreateFile's
// (FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE, ...), synchronous I/O is always added. Returns
// the handle, or INVALID_HANDLE_VALUE with the Win32 error in `error`.
HANDLE OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                    ULONG options, DWORD& error);

// Renames the open file to `name` inside the folder behind `folder`, replacing a file of that
// name when `replace` is set. Returns the Win32 error, 0 on success.
DWORD RenameRelative(HANDLE file, HANDLE folder, const std::wstring& name, bool replace);

// Marks the open file (opened with DELETE access) for deletion when its last handle closes.
// Returns the Win32 error, 0 on success.
DWORD MarkForDeletion(HANDLE file);

// The attributes of the entry `name` as the folder behind `folder` lists it; false when there is
// no such entry. The listing shows a link as a link even where opening it follows it.
bool EntryAttributes(HANDLE folder, const std::wstring& name, DWORD& attributes);

} // namespace tarvex
