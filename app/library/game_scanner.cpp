#include "app/library/game_scanner.h"

#include "app/library/anti_cheat.h"
#include "app/library/apps_store.h"
#include "app/library/module_classification.h"
#include "app/library/path_util.h"
#include "app/library/scan_exclusions.h"
#include "app/library/static_imports.h"
#include "app/library/status_readback.h"
#include "app/window_messages.h"
#include "runtime/game_identity.h"

#include <tlhelp32.h>

#include <atomic>
#include <ctime>
#include <map>
#include <set>
#include <vector>

namespace tarvex {
namespace {

constexpr int kSnapshotTries = 3;
constexpr int kTitleChars = 256;
constexpr DWORD kImagePathChars = 520;

std::atomic<HWND> scanWindow{nullptr};

// Belongs to the scan thread: kept across passes, pruned to the processes with windows.
std::map<uint32_t, ProcessInfo> processCache;

using WindowMap = std::map<uint32_t, std::wstring>;

BOOL CALLBACK CollectWindow(HWND window, LPARAM context) {
    if (!QualifiesAsGameWindow(window)) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t title[kTitleChars] = {};
    GetWindowTextW(window, title, kTitleChars);
    WindowMap& windows = *reinterpret_cast<WindowMap*>(context);
    auto [slot, inserted] = windows.try_emplace(pid, title);
    // A process is known by the first of its windows that has a title.
    if (!inserted && slot->second.empty()) slot->second = title;
    return TRUE;
}

int32_t ProcessBitness(HANDLE process) {
    // Looked up at run time: the first releases of Windows 10 lack it, and a missing import
    // would keep the whole program from starting.
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    static const auto isWow64Process2 = reinterpret_cast<IsWow64Process2Function>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2"));
    USHORT processMachine = IMAGE_FILE_MACHINE_UNKNOWN, nativeMachine = 0;
    if (isWow64Process2 && isWow64Process2(process, &processMachine, &nativeMachine))
        return processMachine != IMAGE_FILE_MACHINE_UNKNOWN ? 32 : 64;
    BOOL wow64 = FALSE;
    if (IsWow64Process(process, &wow64)) return wow64 ? 32 : 64;
    return 64;
}

// First sight of a process: its image, its bitness, and the tests that need no module list.
// False when the process cannot be opened at all.
bool Examine(ProcessInfo& info) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info.pid);
    if (!process) {
        info.ignored = true;
        info.exe = L"?";
        return false;
    }
    wchar_t image[kImagePathChars];
    DWORD length = kImagePathChars;
    info.exe = QueryFullProcessImageNameW(process, 0, image, &length) ? std::wstring(image, length) : L"?";
    info.bitness = ProcessBitness(process);
    CloseHandle(process);

    const std::wstring lowerExe = LowerCase(info.exe);
    if (info.exe == L"?" || IsNotAGame(lowerExe)) {
        info.ignored = true;
    } else if (IsKnownAntiCheatGame(lowerExe) || !FindAntiCheat(info.exe).empty()) {
        info.decided = true;
        info.api = L"?";
        info.reason = kReasonAntiCheat;
    }
    return true;
}

// The loaded modules, lower-cased; false when no snapshot could be taken.
bool LoadedModules(uint32_t pid, std::vector<std::wstring>& modules) {
    HANDLE snapshot = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kSnapshotTries; ++attempt) {
        snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
        // ERROR_BAD_LENGTH: the module list changed while it was read.
        if (snapshot != INVALID_HANDLE_VALUE || GetLastError() != ERROR_BAD_LENGTH) break;
    }
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W module;
    module.dwSize = sizeof(module);
    if (Module32FirstW(snapshot, &module)) {
        do {
            modules.push_back(LowerCase(module.szExePath));
        } while (Module32NextW(snapshot, &module));
    }
    CloseHandle(snapshot);
    return true;
}

void Classify(ProcessInfo& info) {
    ++info.attempts;
    std::vector<std::wstring> modules;
    bool final = info.attempts >= kMaximumAttempts;
    if (!LoadedModules(info.pid, modules)) {
        modules = ReadStaticImports(info.exe);
        final = true;
    }
    const ModuleVerdict verdict = ClassifyModules(modules, info.exe, final);
    info.api = verdict.api;
    info.reason = verdict.reason;
    info.ignored = verdict.uiProgram;
    info.decided = verdict.decided;
    if (!info.ignored && info.decided && IsUnityGame(info.exe.c_str())) info.reason = kReasonUnity;
}

int64_t SecondsSince1970() { return static_cast<int64_t>(_time64(nullptr)); }

} // namespace

void SetScanWindow(HWND window) { scanWindow.store(window); }

bool QualifiesAsGameWindow(HWND window) {
    if (!IsWindowVisible(window)) return false;
    if (GetWindow(window, GW_OWNER)) return false;
    if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return false;
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    if (client.right - client.left < kMinimumClientWidth || client.bottom - client.top < kMinimumClientHeight)
        return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid != 0 && pid != GetCurrentProcessId();
}

bool CopyScanProcess(uint32_t pid, ProcessInfo& destination) {
    const auto found = processCache.find(pid);
    if (found == processCache.end()) return false;
    destination = found->second;
    return true;
}

void ScanPass() {
    WindowMap windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));

    for (auto it = processCache.begin(); it != processCache.end();) {
        it = windows.count(it->first) ? std::next(it) : processCache.erase(it);
    }

    std::set<std::wstring> running;
    std::map<std::wstring, StatusReading> active; // lower-cased exe: its block's reading, mode not 0
    std::vector<std::wstring> newGames;
    bool added = false;

    for (const auto& [pid, title] : windows) {
        ProcessInfo& info = processCache.try_emplace(pid).first->second;
        info.pid = pid;
        if (info.exe.empty() && !Examine(info)) continue;
        info.title = title;
        if (info.ignored) continue;

        if (!info.decided && info.attempts < kMaximumAttempts) {
            Classify(info);
            if (info.ignored) continue;
        }
        if (!info.decided) continue;

        const std::wstring lowerExe = LowerCase(info.exe);
        running.insert(lowerExe);
        // A game that cannot be boosted has no runtime worth asking.
        const StatusReading status = info.reason.empty() ? ReadStatus(pid) : StatusReading{};
        const uint32_t mode = status.mode;
        if (mode != 0) active[lowerExe] = status;

        std::lock_guard<std::mutex> hold(appsMutex);
        AppEntry* entry = FindAppByPath(info.exe);
        if (!entry) {
            AppEntry fresh;
            fresh.exe = info.exe;
            AppsList().push_back(fresh);
            entry = &AppsList().back();
            added = true;
            if (info.reason.empty()) newGames.push_back(info.title.empty() ? FileNameOf(info.exe) : info.title);
        }
        if (!info.title.empty()) entry->title = info.title;
        entry->bitness = info.bitness;
        entry->api = info.api;
        entry->reason = info.reason;
        entry->lastSeen = SecondsSince1970();
        ApplyStatusMode(*entry, mode, pid);
        appsDirty = true;
    }

    std::vector<std::wstring> lines;
    bool write = false;
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        // A list whose file could not be read yet is read again here, and never written before;
        // the games found meanwhile are saved as soon as it has been read.
        const bool wasLoaded = AppsLoaded();
        const bool loaded = EnsureAppsLoaded();
        const bool joined = loaded && !wasLoaded && appsDirty;
        bool stopped = false;
        for (AppEntry& entry : AppsList()) {
            const std::wstring lowerExe = LowerCase(entry.exe);
            const bool nowRunning = running.count(lowerExe) != 0;
            if (entry.running && !nowRunning) stopped = true;
            entry.running = nowRunning;
            const auto status = active.find(lowerExe);
            entry.boostActive = status != active.end();
            const StatusReading reading = entry.boostActive ? status->second : StatusReading{};
            entry.statusMode = reading.mode;
            entry.renderScale = reading.renderScale;
            entry.fpsHundredths = reading.fpsHundredths;
        }
        if (loaded && (added || joined || (stopped && appsDirty))) {
            lines = SerializeApps();
            write = true;
        }
    }
    if (write) WriteAppsOrKeepDirty(lines);

    if (HWND window = scanWindow.load()) {
        PostMessageW(window, MSG_APPS_CHANGED, 0, 0);
        for (const std::wstring& name : newGames) PostStringMessage<MSG_NEW_GAME>(window, name);
    }
}

} // namespace tarvex
