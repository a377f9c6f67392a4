#include "app/shell/about_box.h"

#include "app/shell/program_version.h"

#include <windows.h>

namespace tarvex {

std::wstring VersionLine() {
    const ProgramVersion version = OwnVersion();
    return L"Tarvex " + VersionText(version) + L" (build " + std::to_wstring(version.build) + L")";
}

std::wstring HelpText() {
    return VersionLine() +
           L"\n\n"
           L"tarvex.exe\n"
           L"    Starts Tarvex in the notification area and opens its popup. If Tarvex is running already, "
           L"opens its popup.\n"
           L"tarvex.exe --tray\n"
           L"    Starts Tarvex without opening the popup, as Windows does at sign-in.\n"
           L"tarvex.exe --quit\n"
           L"    Ends the running Tarvex.\n"
           L"tarvex.exe --uninstall-all\n"
           L"    Ends the running Tarvex, switches the boost off in every game, deletes Tarvex's data folder "
           L"and stops Tarvex from starting with Windows. The exit code is the number of games whose boost "
           L"could not be removed.\n"
           L"tarvex.exe --install \"GAME.exe\" API BITS\n"
           L"    Switches the boost on for one game (API: D3D9, D3D11, D3D12 or Vulkan; BITS: 32 or 64). "
           L"Tarvex runs this itself, with administrator rights, for a game in a protected folder.\n"
           L"tarvex.exe --uninstall \"GAME.exe\" API BITS\n"
           L"    Switches the boost off for that game.\n"
           L"tarvex.exe --update \"PROXY.dll\" ...\n"
           L"    Replaces Tarvex's files in games' folders with the ones of this version.\n"
           L"tarvex.exe --help\n"
           L"    Shows this list.\n"
           L"tarvex.exe --version\n"
           L"    Shows the version.\n\n"
           L"Only the first word counts, written exactly as here; anything else starts Tarvex as without "
           L"one.";
}

void ShowAboutBox(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), L"Tarvex", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

} // namespace tarvex
