// Reading and writing "apps.tsv": UTF-8 with a byte-order mark, CR LF line ends.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// A line holds at most this many characters less one (the reading buffer of earlier versions).
inline constexpr size_t kAppsLineBuffer = 4096;

// Data folder + "\apps.tsv"; empty when there is no data folder (nothing is then read or written).
std::wstring AppsFilePath();

enum class AppsFileState {
    Missing,    // no file: the first run
    Read,       // read to its end
    Unreadable, // the file is there but cannot be read now (held by another program, ...)
};

struct AppsFileLines {
    AppsFileState state = AppsFileState::Missing;
    std::vector<std::wstring> lines; // trailing CR and LF removed; empty lines left out
    size_t unreadableLines = 0;      // lines holding a NUL, bytes that are not UTF-8, or too long
};

// Reads the file whole and splits it into lines by their length (a NUL inside a line does not
// end it); a byte-order mark is skipped, CR LF becomes LF.
AppsFileLines ReadAppsFile(const std::wstring& path);

// The two steps of a safe write: the lines go to `temporary`, which then replaces `target` in
// one step. A crash or a failure before the replace leaves `target` as it was.
bool WriteLinesToFile(const std::wstring& path, const std::vector<std::wstring>& lines);
bool ReplaceWithTemporary(const std::wstring& temporary, const std::wstring& target);

// The temporary the calling thread writes the apps file through: "apps.tsv.PID-TID.tmp". Each
// writer has its own, and one thread never runs two writes at once.
std::wstring AppsTemporaryPath();
// Deletes temporaries left by writers whose process has ended (a crash during a write).
void RemoveDeadWritersTemporaries();

} // namespace tarvex
