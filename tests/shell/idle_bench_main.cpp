// Benchmark, not a test: what the resident program costs while it idles in the tray with the
// scanner running and the popup hidden. Prints the CPU share of one core, the working set and
// the handle count at the start and the end of the measured time.
//   shell-idle-bench TARVEX.EXE [SECONDS]
#include "shell_test_support.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// SYSTEM_HANDLE_INFORMATION (class 16), for where GetProcessHandleCount answers nothing (Wine).
struct SystemHandleEntry {
    ULONG ownerPid;
    BYTE objectType, flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct SystemHandles {
    ULONG count;
    SystemHandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Where the count came from, for the printout.
const char* handleSource = "GetProcessHandleCount";

DWORD CountHandles(HANDLE process) {
    DWORD count = 0;
    if (GetProcessHandleCount(process, &count) && count)
        return count;
    handleSource = "the system handle list (Wine workaround: GetProcessHandleCount gives no count)";
    const auto query = reinterpret_cast<QuerySystemInformation>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    if (!query)
        return 0;
    std::string buffer(1 << 20, '\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* handles = reinterpret_cast<const SystemHandles*>(buffer.data());
            const DWORD pid = GetProcessId(process);
            for (ULONG i = 0; i < handles->count; ++i)
                count += handles->entries[i].ownerPid == pid;
            return count;
        }
        buffer.resize(buffer.size() * 2);
    }
    return 0;
}

struct Sample {
    ULONGLONG wallMs;
    double cpuMs;
    SIZE_T workingSet;
    DWORD handles;
};

Sample Take(HANDLE process) {
    Sample sample = {GetTickCount64(), 0, 0, 0};
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        const auto ticks = [](FILETIME t) {
            return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        sample.cpuMs = static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(process, &memory, sizeof(memory)))
        sample.workingSet = memory.WorkingSetSize;
    sample.handles = CountHandles(process);
    return sample;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: shell-idle-bench TARVEX.EXE [SECONDS]\n");
        return 2;
    }
    const DWORD seconds = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 60;
    tarvex::testing::BoxAnswerer boxes(L"Tarvex", IDNO);
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" --tray";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        std::fprintf(stderr, "cannot start the program\n");
        return 1;
    }
    CloseHandle(info.hThread);
    // Past the start-up: the window, the first scan pass, the updater's first check.
    Sleep(8000);
    const Sample start = Take(info.hProcess);
    Sleep(seconds * 1000);
    const Sample end = Take(info.hProcess);

    const double wall = static_cast<double>(end.wallMs - start.wallMs);
    std::printf("resident program idle for %.1f s (scanner running, popup hidden)\n", wall / 1000);
    std::printf("  CPU: %.1f ms = %.3f %% of one core\n", end.cpuMs - start.cpuMs,
                100.0 * (end.cpuMs - start.cpuMs) / wall);
    std::printf("  working set: %.1f MiB at the start, %.1f MiB at the end\n", start.workingSet / 1048576.0,
                end.workingSet / 1048576.0);
    std::printf("  handles: %lu at the start, %lu at the end (%+ld), from %s\n", start.handles, end.handles,
                static_cast<long>(end.handles) - static_cast<long>(start.handles), handleSource);

    const HWND window = FindWindowW(L"tarvex.Main", nullptr);
    if (window)
        PostMessageW(window, WM_APP + 12, 0, 0);
    if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return 0;
}
