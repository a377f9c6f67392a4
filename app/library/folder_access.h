// Whether the program may write into a game's folder itself or must ask for administrator rights.
#pragma once

#include <string>

namespace tarvex {

enum class FolderAccess {
    Writable,       // the folder opened for writing
    NeedsElevation, // access denied: an elevated run must do the work
    TryAnyway,      // any other failure: the operation itself reports what is wrong
};

FolderAccess CanWriteFolder(const std::wstring& directory);

// The probe that turning the boost on and off, the refresh and uninstall-all use: CanWriteFolder
// unless a test puts its own in (Wine keeps a folder's ACL but does not check it when the folder
// is opened). Null restores CanWriteFolder.
using FolderProbe = FolderAccess (*)(const std::wstring& directory);
void SetFolderProbe(FolderProbe probe);
FolderAccess ProbeFolder(const std::wstring& directory);

} // namespace tarvex
