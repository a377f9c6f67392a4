// Keeping the proxies in games' folders in step with the program: refreshing every installed
// copy after an update, and removing them all (and the data folder) at uninstall.
#pragma once

#include "app/library/apps_store.h"

#include <string>
#include <vector>

namespace tarvex {

// Results of RefreshProxy; the user never sees them.
inline constexpr const wchar_t* kRefreshInUse = L"in use";
inline constexpr const wchar_t* kRefreshNotOurs = L"not ours";

// For one of our proxy files in a game's folder: the build in the proxy folder of the same
// machine type ("x64" or "Win32", read from the file itself) and name; empty otherwise.
std::wstring ProxySourceFor(const std::wstring& path);

// Replaces the file by its source when they differ: empty (up to date, updated, or the source
// could not be hashed), kRefreshInUse (the copy failed) or kRefreshNotOurs.
std::wstring RefreshProxy(const std::wstring& path);

// Refreshes every proxy in the snapshot's game folders (each folder once); folders that need
// administrator rights are done by one elevated "--update" run. Runs on the start-up
// maintenance worker; waits up to 60 s for the elevated run.
void RefreshInstalledProxies(const std::vector<AppEntry>& snapshot);

// "--update PATH...": RefreshProxy for each path; 1 when any of them was not brought up to
// date, else 0.
int RunUpdateVerb(const std::vector<std::wstring>& arguments);

// "--uninstall-all": reloads the apps file and turns the boost off in every game that has it;
// when all succeeded, deletes the data folder. Returns the number of games that failed.
int UninstallAll();

} // namespace tarvex
