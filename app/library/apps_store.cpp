#include "app/library/apps_store.h"

#include "app/library/apps_file.h"
#include "app/library/path_util.h"
#include "app/library/program_log.h"
#include "app/library/scan_thread.h"
#include "runtime/game_identity.h"

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <cstdlib>

namespace tarvex {

std::mutex appsMutex;
bool appsDirty = false;

namespace {

constexpr size_t kColumns = 6;

std::vector<AppEntry> appsList;
// Guarded by appsMutex: the file has been read, or there is none.
bool appsLoaded = false;
// The log says once, until the file is read again, that it could not be read.
bool reportedUnreadable = false;
// Set by loading when the file held unreadable lines; the next successful write first keeps the
// previous file beside it. Read and cleared by writers outside appsMutex.
std::atomic<bool> keepPreviousFile{false};

std::vector<std::wstring> SplitColumns(const std::wstring& line) {
    std::vector<std::wstring> columns;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', start);
        columns.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return columns;
        start = tab + 1;
    }
}

// A TAB, CR or LF inside a column would split the record when it is read back.
std::wstring ColumnText(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
    }
    return text;
}

} // namespace

std::vector<AppEntry>& AppsList() { return appsList; }

AppEntry* FindAppByPath(const std::wstring& path) {
    const std::wstring key = LowerCase(path);
    for (AppEntry& entry : appsList) {
        if (entry.exe.size() == key.size() && LowerCase(entry.exe) == key) return &entry;
    }
    return nullptr;
}

void ClearApps() {
    appsList.clear();
    appsDirty = false;
    appsLoaded = false;
}

bool AppsLoaded() { return appsLoaded; }

bool EnsureAppsLoaded() {
    if (!appsLoaded) LoadApps();
    return appsLoaded;
}

void LoadApps() {
    const AppsFileLines file = ReadAppsFile(AppsFilePath());
    if (file.state == AppsFileState::Unreadable) {
        if (!reportedUnreadable) {
            LogLine(L"apps.tsv exists but could not be read; the games list is not saved until it can be read");
            reportedUnreadable = true;
        }
        return;
    }
    if (!appsLoaded) RemoveDeadWritersTemporaries();
    appsLoaded = true;
    reportedUnreadable = false;
    // Games found while the file could not be read: added to what the file holds.
    std::vector<AppEntry> foundMeanwhile;
    foundMeanwhile.swap(appsList);
    size_t damaged = file.unreadableLines;
    for (const std::wstring& line : file.lines) {
        const std::vector<std::wstring> columns = SplitColumns(line);
        if (columns.size() != kColumns) ++damaged;
        if (columns.size() < kColumns) continue;
        if (columns.size() > kColumns) appsDirty = true;

        AppEntry entry;
        entry.exe = columns[0];
        entry.title = columns[1];
        entry.bitness = static_cast<int32_t>(wcstol(columns[2].c_str(), nullptr, 10));
        entry.api = columns[3];
        entry.reason = columns[4];
        entry.lastSeen = _wcstoi64(columns[5].c_str(), nullptr, 10);
        if (entry.reason.empty() && IsUnityGame(entry.exe.c_str())) entry.reason = kReasonUnity;

        if (EndsWith(LowerCase(FileNameOf(entry.exe)), L"launcher.exe")) {
            appsDirty = true;
            continue;
        }
        if (AppEntry* existing = FindAppByPath(entry.exe)) {
            if (existing->lastSeen < entry.lastSeen) *existing = entry;
            appsDirty = true;
            continue;
        }
        appsList.push_back(std::move(entry));
    }
    for (AppEntry& entry : foundMeanwhile) {
        if (AppEntry* existing = FindAppByPath(entry.exe)) *existing = std::move(entry);
        else appsList.push_back(std::move(entry));
        appsDirty = true;
    }
    if (damaged > 0) {
        appsDirty = true;
        keepPreviousFile = true;
        LogLine(L"apps.tsv: " + std::to_wstring(damaged) +
                L" line(s) could not be read; the other games were kept, and the file is kept as apps.tsv.bak "
                L"before it is next written");
    }
}

std::vector<std::wstring> SerializeApps() {
    std::vector<std::wstring> lines;
    lines.reserve(appsList.size());
    for (const AppEntry& entry : appsList) {
        lines.push_back(ColumnText(entry.exe) + L'\t' + ColumnText(entry.title) + L'\t' +
                        std::to_wstring(entry.bitness) + L'\t' + ColumnText(entry.api) + L'\t' +
                        ColumnText(entry.reason) + L'\t' + std::to_wstring(entry.lastSeen));
    }
    appsDirty = false;
    return lines;
}

bool WriteAppsFile(const std::vector<std::wstring>& lines) {
    const std::wstring path = AppsFilePath();
    if (path.empty()) return false;
    const std::wstring temporary = AppsTemporaryPath();
    if (!WriteLinesToFile(temporary, lines)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    const bool keep = keepPreviousFile.load();
    if (keep && !CopyFileW(path.c_str(), (path + L".bak").c_str(), FALSE) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        // The damaged lines would be lost with the file: it stays until it can be kept aside.
        DeleteFileW(temporary.c_str());
        return false;
    }
    if (!ReplaceWithTemporary(temporary, path)) return false;
    if (keep && keepPreviousFile.exchange(false))
        LogLine(L"apps.tsv rewritten; the previous file, with the lines that could not be read, is kept as apps.tsv.bak");
    return true;
}

bool WriteAppsOrKeepDirty(const std::vector<std::wstring>& lines) {
    if (WriteAppsFile(lines)) return true;
    std::lock_guard<std::mutex> hold(appsMutex);
    appsDirty = true;
    return false;
}

void SaveApps() {
    StopScanThread();
    std::lock_guard<std::mutex> hold(appsMutex);
    if (!appsDirty || !EnsureAppsLoaded()) return;
    if (!WriteAppsFile(SerializeApps())) appsDirty = true;
}

std::vector<AppEntry> SnapshotApps() {
    std::lock_guard<std::mutex> hold(appsMutex);
    return appsList;
}

bool CopyAppByPath(const std::wstring& path, AppEntry& destination) {
    std::lock_guard<std::mutex> hold(appsMutex);
    const AppEntry* entry = FindAppByPath(path);
    if (!entry) return false;
    destination = *entry;
    return true;
}

} // namespace tarvex
