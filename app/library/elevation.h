// Running the program again with administrator rights for one boost verb.
#pragma once

#include "app/library/apps_store.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace tarvex {

inline constexpr int kElevationDeclined = -2;  // the user said no to the prompt
inline constexpr int kElevationNotStarted = -1; // the elevated run could not be started
inline constexpr DWORD kElevatedWaitMs = 60000;

// `verb` ("--install" or "--uninstall"), the quoted executable path, the API word and the
// bitness in decimal, separated by single spaces.
std::wstring ElevatedParameters(const std::wstring& verb, const AppEntry& entry);

// Starts ProgramPath() elevated with the parameters and waits for it (at most 60 s); returns
// its exit code (STILL_ACTIVE when it had not ended), kElevationDeclined or kElevationNotStarted.
int RunElevated(const std::wstring& parameters, HWND window);

// The elevated run of `verb` for the entry; its exit code turned back into the message.
std::wstring RequestElevated(const std::wstring& verb, const AppEntry& entry, HWND window);

// What starts the elevated process: ShellExecuteExW unless a test puts its own in (a prompt
// that the user declines cannot be had from Wine). Null restores ShellExecuteExW.
using ElevationLauncher = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
void SetElevationLauncher(ElevationLauncher launcher);

} // namespace tarvex
