#include "app/library/boost_verbs.h"

#include "app/library/boost_installer.h"
#include "app/library/boost_messages.h"
#include "app/library/path_util.h"
#include "app/library/proxy_files.h"
#include "app/library/proxy_maintenance.h"

#include <cwchar>

namespace tarvex {
namespace {

constexpr size_t kVerbArguments = 5; // program, verb, path, API, bitness

// These runs write with administrator rights next to a path taken from the command line, so
// the path must name a game's executable. Whether its folder may be written is the installer's
// one rule (OpenCheckedFolder), which refuses with "Something went wrong" (101).
bool AcceptedGamePath(const std::wstring& path) {
    if (!PathExists(path)) return false;
    const std::wstring lower = LowerCase(path);
    return lower.size() >= 5 && EndsWith(lower, L".exe");
}

} // namespace

int RunBoostVerb(const std::vector<std::wstring>& arguments) {
    if (arguments.size() >= 2 && arguments[1] == L"--update") return RunUpdateVerb(arguments);
    if (arguments.size() < kVerbArguments) return kExitSomethingWrong;
    const std::wstring& verb = arguments[1];
    const std::wstring& path = arguments[2];
    const std::wstring& api = arguments[3];
    const long bitness = std::wcstol(arguments[4].c_str(), nullptr, 10);
    if ((bitness != 32 && bitness != 64) || !IsBoostableApi(api) || !AcceptedGamePath(path)) return kExitSomethingWrong;
    if (verb == L"--install") return ExitCodeForMessage(InstallBoost(path, api, static_cast<int32_t>(bitness)));
    if (verb == L"--uninstall") return ExitCodeForMessage(UninstallBoost(path));
    return kExitSomethingWrong;
}

} // namespace tarvex
