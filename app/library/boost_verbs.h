// The one-shot command-line runs of the program that do boost work: "--install",
// "--uninstall" (started elevated by the boost installer) and "--update" (started elevated by
// the proxy refresh).
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// `arguments` is the whole command line as CommandLineToArgvW splits it, the program path
// first. Call it when arguments[1] is exactly "--install", "--uninstall" or "--update"; the
// result is the process exit code:
//   --install "EXE" API BITNESS / --uninstall "EXE" API BITNESS: 0, or 100 to 106 (boost_messages.h);
//   --update "PATH"...: 0 when every path is up to date, else 1.
int RunBoostVerb(const std::vector<std::wstring>& arguments);

} // namespace tarvex
