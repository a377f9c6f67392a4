// "May this folder be written?": the one rule that every writer of a game's folder obeys (the boost
// worker, the elevated "--install", "--uninstall" and "--update" runs, the start-up refresh and
// "--uninstall-all"), and the open folder that the writes then go through.
//
// A path checked is not the folder written: a link in the path can be re-pointed between a check
// and a write by name. So the folder is opened once, component by component, each one relative to
// the handle of the one before and held without delete sharing (no component can be renamed,
// removed or re-pointed while the handles live); the checks are made on those handles; and every
// file is then created, replaced and deleted relative to the folder's handle.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarvex {

enum class FolderRefusal {
    None,
    NotLocal,  // not a full path on a local drive: a network share, a device, a relative path
    Link,      // a component is a link or junction (refused while this process has administrator rights)
    Protected, // the Windows folder or a system folder, or below one
    Unopened,  // missing, or cannot be opened
};

// A game's folder as the checks saw it. Move-only; closes its handles when it ends.
struct CheckedFolder {
    CheckedFolder() = default;
    CheckedFolder(CheckedFolder&& other) noexcept;
    CheckedFolder& operator=(CheckedFolder&& other) noexcept;
    CheckedFolder(const CheckedFolder&) = delete;
    CheckedFolder& operator=(const CheckedFolder&) = delete;
    ~CheckedFolder();

    HANDLE Handle() const { return chain.empty() ? INVALID_HANDLE_VALUE : chain.back(); }
    bool IsOpen() const { return !chain.empty(); }
    void Close();

    std::vector<HANDLE> chain; // the drive's root first, the folder last
    std::wstring path;         // "X:\..." as the folder's handle names it
};

// Opens `folder` for one of the program's writers, or says why it may not be written. The
// protected folders are compared by the file identity of every handle in the chain as well as by
// the final path of the folder's handle, so neither a link nor another name of a folder escapes.
FolderRefusal OpenCheckedFolder(const std::wstring& folder, CheckedFolder& out);

// The same verdict without keeping the folder open.
FolderRefusal CheckFolder(const std::wstring& folder);

// Whether this process runs with administrator rights: then a link anywhere in a game's path is
// refused, since the program would write where the user who placed the link could not.
bool RunningElevated();

// How the final path of an open folder is asked for: GetFinalPathNameByHandleW unless a test puts
// its own in (Windows answers "\\?\UNC\server\share\..." for a folder reached over a share, which
// Wine resolves to a drive). Null restores the real query.
using FinalPathQuery = std::wstring (*)(HANDLE folder);
void SetFinalPathQuery(FinalPathQuery query);

} // namespace tarvex
