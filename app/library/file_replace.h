// Putting a whole new copy of a file in place. A game folder never holds a partly written
// proxy: the copy goes to a temporary name beside the target and replaces it in one rename.
#pragma once

#include <string>

namespace tarvex {

enum class ReplaceResult {
    Done,
    InUse,  // a process holds the target (or the source) open, locked or mapped
    Failed, // any other failure
};

// Copies source over target (which may or may not exist). On failure the temporary copy is
// removed and target is left exactly as it was.
ReplaceResult CopyOverSafely(const std::wstring& source, const std::wstring& target);

// The temporary names CopyOverSafely uses beside `target` all start with this.
std::wstring TemporaryPrefixFor(const std::wstring& target);

} // namespace tarvex
