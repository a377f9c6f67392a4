// How putting a whole new copy of a proxy in place ended (CopyIntoFolder, folder_files.h).
#pragma once

#include <string>

namespace tarvex {

enum class ReplaceResult {
    Done,
    InUse,  // a process holds the target (or the source) open, locked or mapped
    Failed, // any other failure
};

} // namespace tarvex
