// Removing a whole folder tree.
#pragma once

#include <string>

namespace tarvex {

// Deletes the folder with everything in it; links inside are removed, never followed. True when
// nothing is left, also when there was nothing. An empty path deletes nothing and is false.
bool DeleteFolderTree(const std::wstring& folder);

} // namespace tarvex
