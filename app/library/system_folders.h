// Folders into which no proxy may ever be written: a library of a proxy's name there would be
// loaded by the system's own programs.
#pragma once

#include <string>

namespace tarvex {

// "X:\..." or "\\server\...": a path that does not depend on the current directory (an
// elevated run starts in the system folder).
bool IsFullPath(const std::wstring& path);

// The folder is the Windows folder or below it, or is (or is below) the system folder of either
// bitness. Judged on the folder as the file system resolves it (".." parts, short names, links),
// so true also when the folder cannot be resolved at all.
bool IsProtectedFolder(const std::wstring& folder);

} // namespace tarvex
