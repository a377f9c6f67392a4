// Entry point of the desktop program: a one-shot verb, or the resident tray program.
#include "app/library/boost_verbs.h"
#include "app/library/proxy_maintenance.h"
#include "app/shell/about_box.h"
#include "app/shell/autostart.h"
#include "app/shell/command_line.h"
#include "app/shell/resident.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const tarvex::StartVerb verb = tarvex::VerbOf(argv ? argc : 0, argv);
    std::vector<std::wstring> arguments;
    if (argv)
        arguments.assign(argv, argv + argc);
    LocalFree(argv);

    switch (verb) {
    case tarvex::StartVerb::Install:
    case tarvex::StartVerb::Uninstall:
    case tarvex::StartVerb::Update:
        return tarvex::RunBoostVerb(arguments);
    case tarvex::StartVerb::Quit:
        tarvex::QuitRunningInstance();
        return 0;
    case tarvex::StartVerb::UninstallAll: {
        tarvex::QuitRunningInstance();
        const int failures = tarvex::UninstallAll();
        // Whatever the uninstalls gave: nothing may start the removed program at sign-in.
        tarvex::SetAutostart(false);
        return failures;
    }
    case tarvex::StartVerb::Help:
        tarvex::ShowAboutBox(tarvex::HelpText());
        return 0;
    case tarvex::StartVerb::Version:
        tarvex::ShowAboutBox(tarvex::VersionLine());
        return 0;
    case tarvex::StartVerb::Tray:
        return tarvex::RunResident(instance, false);
    case tarvex::StartVerb::Resident:
        break;
    }
    return tarvex::RunResident(instance, true);
}
