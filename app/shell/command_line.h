// The program's command line: the one-shot verbs and the hand-over to a resident instance.
#pragma once

#include <windows.h>

namespace tarvex {

enum class StartVerb {
    Install,      // "--install": a boost verb of the installer
    Uninstall,    // "--uninstall"
    Update,       // "--update"
    Quit,         // "--quit": end the resident instance
    UninstallAll, // "--uninstall-all": end it, remove every boost and the Run value
    Tray,         // "--tray": resident start without opening the popup
    Help,         // "--help": the verbs in a message box
    Version,      // "--version": the version in a message box
    Resident,     // anything else: resident start, popup opened
};

// Only argv[1] counts, and only when it equals a verb exactly.
StartVerb VerbOf(int argc, const wchar_t* const* argv);

// Asks the resident instance, if any, to end and waits at most 10 s for its process.
void QuitRunningInstance();

} // namespace tarvex
