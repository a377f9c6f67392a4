// The program's log: a few plain lines about what it did with the user's data that the user or
// support may need to know later (a damaged games list kept aside, a list that could not be read).
#pragma once

#include <string>

namespace tarvex {

// Data folder + "\tarvex.log"; empty without a data folder.
std::wstring LogFilePath();

// Appends one line, with the local date and time in front, as UTF-8. Failures are ignored: the
// log never stops the program. Past 1 MiB the log starts again, the previous one kept as
// "tarvex.log.old". Thread-safe.
void LogLine(const std::wstring& text);

} // namespace tarvex
