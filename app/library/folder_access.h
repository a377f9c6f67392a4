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

} // namespace tarvex
