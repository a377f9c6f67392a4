// Files in a checked game folder, reached only through the folder's handle: nothing here names
// a file by its full path, so a link re-pointed after the check cannot send a write elsewhere.
#pragma once

#include "app/library/file_replace.h"
#include "app/library/game_folder.h"

#include <windows.h>

#include <string>

namespace tarvex {

// The file `name` in the folder, opened with the access and sharing given; INVALID_HANDLE_VALUE
// with the Win32 error in `error` when it cannot be opened (ERROR_FILE_NOT_FOUND when missing).
// A link of that name is opened as the link itself.
HANDLE OpenFolderFile(const CheckedFolder& folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                      DWORD& error);

// Something of that name is in the folder (also when it cannot be opened right now).
bool FolderFileExists(const CheckedFolder& folder, const std::wstring& name);

// Opens the folder's file for a read-only look (ownership, contents, machine type) that nobody
// may change while it is held: sharing read only.
HANDLE OpenFolderFileToJudge(const CheckedFolder& folder, const std::wstring& name, DWORD& error);

// Puts a copy of `source` into the folder under `name`, replacing a file of that name in one
// rename. The copy is written to a temporary name in the same folder first; on any failure the
// temporary is deleted through its own handle, and `name` is left exactly as it was.
ReplaceResult CopyIntoFolder(const CheckedFolder& folder, const std::wstring& source, const std::wstring& name);

// The temporary names CopyIntoFolder uses for `name` all start with this.
std::wstring FolderTemporaryPrefix(const std::wstring& name);

} // namespace tarvex
