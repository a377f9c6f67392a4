// The desktop program's memory of every game it has seen: the apps list, guarded by the
// apps mutex and kept in "apps.tsv" in the data folder.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex {

struct AppEntry {
    std::wstring exe;   // full executable path, letter case kept; the key (compared lower-cased)
    std::wstring title; // last non-empty window title seen; may be empty
    int32_t bitness = 64;
    std::wstring api;    // "D3D9", "D3D11", "D3D12", "Vulkan", "D3D10", "D3D8", "OpenGL" or "?"
    std::wstring reason; // empty, or why the boost cannot be used
    int64_t lastSeen = 0; // seconds since 1970 UTC
    // Not stored: recomputed by the scanner.
    bool running = false;
    bool boostActive = false;
    bool switchMode = false;
    uint32_t statusMode = 0;   // the mode word of its status block at the last pass; 0: none
    int32_t renderScale = 0;   // the render scale its runtime works at; 0 when not known
    int32_t fpsHundredths = 0; // the frame rate x 100 its runtime last reported; 0 when none
};

inline constexpr const wchar_t* kReasonAntiCheat = L"Not supported with anti-cheat";
inline constexpr const wchar_t* kReasonUnity = L"Unity games aren't supported";

// Guards the apps list and appsDirty. Held only for list work and the file input and output of
// loading and the exit save; never while a window message is sent or posted.
extern std::mutex appsMutex;
// An entry changed since the file was last written, or loading met lines the next write drops.
// Set again when a write fails, so that it is tried again at the next trigger or at exit.
extern bool appsDirty;

// The list itself, in insertion order. The caller holds appsMutex.
std::vector<AppEntry>& AppsList();

// Reads the apps file into the list. A missing file is an empty list. A file that exists but
// cannot be read leaves the list unloaded: entries found meanwhile are kept in memory, nothing is
// written (a list that was not read is never overwritten), and the next LoadApps tries again,
// adding those entries to the ones read. Lines that cannot be read (a NUL, bytes that are not
// UTF-8, too long, a wrong column count) are reported in the log, and the next write keeps the
// previous file as "apps.tsv.bak" first. The caller holds appsMutex.
void LoadApps();
// The file has been read (or there is none): the list may be written. The caller holds appsMutex.
bool AppsLoaded();
// Tries LoadApps again when the list is not loaded yet; returns AppsLoaded(). The caller holds
// appsMutex.
bool EnsureAppsLoaded();
// Empties the list, clears appsDirty and marks the list unloaded. The caller holds appsMutex.
void ClearApps();
// One line per entry (six TAB-separated columns, no line end); clears appsDirty. The caller
// holds appsMutex.
std::vector<std::wstring> SerializeApps();
// Writes the lines to the apps file, through this thread's own temporary file and an atomic
// replace (keeping the previous file as "apps.tsv.bak" first when loading met unreadable lines).
// Needs no lock. False when the file could not be written (the previous file is then left as it
// was).
bool WriteAppsFile(const std::vector<std::wstring>& lines);
// WriteAppsFile for a writer that serialised under appsMutex and writes after releasing it: on a
// failure the list is marked dirty again (under appsMutex), so that a later save retries.
bool WriteAppsOrKeepDirty(const std::vector<std::wstring>& lines);
// At program end: stops and joins the scan thread, then writes the file if appsDirty is set and
// the list has been loaded.
void SaveApps();

// A copy of the whole list, taken under appsMutex.
std::vector<AppEntry> SnapshotApps();
// Copies the entry for `path` (letter case ignored) under appsMutex; false when there is none.
bool CopyAppByPath(const std::wstring& path, AppEntry& destination);
// The entry for `path` (letter case ignored), or null. The caller holds appsMutex and must not
// keep the pointer past releasing it.
AppEntry* FindAppByPath(const std::wstring& path);

} // namespace tarvex
