// What the boost installer's tests share: a program folder of their own with the built proxies,
// game folders, rebuilt proxies and a process that holds a file open as a running game does.
#pragma once

#include "app/library/apps_store.h"
#include "app/library/folder_access.h"
#include "library_test_support.h"
#include "tests/common/wine_detect.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::test {

// testFiles[kBuiltBin]: the built program's "bin" folder (dist/bin); testFiles[kForeignDll]: a DLL
// of another company; testFiles[kFileHolder]: the file-holder program.
inline constexpr size_t kBuiltBin = 0;
inline constexpr size_t kForeignDll = 1;
inline constexpr size_t kFileHolder = 2;

// A program folder: this test program as "tarvex.exe" with "bin\x64" and "bin\Win32" copied from
// the built program. While it lives the installer acts as if it ran from there, and the elevated
// runs it starts are runs of that copy.
struct ProgramFolder {
    ProgramFolder();
    ~ProgramFolder();
    std::wstring Source(const std::wstring& build, const std::wstring& name) const;
    TempFolder folder;
    std::wstring program;
};

// The shipped build of a proxy: testFiles[kBuiltBin] + "\" + build + "\" + name.
std::wstring BuiltProxy(const std::wstring& build, const std::wstring& name);

// A game: an executable in a folder of its own.
struct GameFolder {
    explicit GameFolder(const std::wstring& exeName = L"game.exe");
    std::wstring Join(const std::wstring& name) const { return folder.Join(name); }
    AppEntry Entry(const std::wstring& api, int32_t bitness = 64, const std::wstring& reason = {}) const;
    // The names in the folder (files and folders), sorted.
    std::vector<std::wstring> Names() const;
    TempFolder folder;
    std::wstring exe;
};

std::vector<std::wstring> SortedNames(std::vector<std::wstring> names);

// The whole command line as CommandLineToArgvW splits it, the program path first (what the
// test programs hand to RunBoostVerb when they answer an elevated verb).
std::vector<std::wstring> WideArguments();

// The DLL's bytes with another link time stamp: still ours, but no longer the same build.
std::string Rebuilt(const std::string& dll, uint32_t stamp);

// The file-holder program holding `path` ("--open": opened without sharing writes; "--image":
// mapped as an executable image, as the loader maps a game's DLLs); pid 0 when it failed.
ChildProcess HoldFile(const std::wstring& mode, const std::wstring& path);

FILETIME LastWriteTime(const std::wstring& path);
bool SetLastWriteTime(const std::wstring& path, const FILETIME& time);
bool SameTime(const FILETIME& a, const FILETIME& b);
// 2001-01-01, a time no copy made by a test run can have.
FILETIME OldTime();

// Adds an entry to the folder's ACL denying everyone the right to add files.
bool DenyWriting(const std::wstring& folder);

// Judges a folder the way Windows does when it is opened for adding files: AccessCheck of its
// ACL against this process's token.
FolderAccess AccessCheckProbe(const std::wstring& folder);

// Under Wine, which keeps ACLs but does not check them when a folder is opened, puts
// AccessCheckProbe in as the installer's folder probe (and says so); elsewhere the installer
// keeps the real probe.
struct ScopedAclProbe {
    ScopedAclProbe();
    ~ScopedAclProbe();
};

// What the installer asked the shell to start elevated; the stand-in for the prompt answers
// with the given error (the user's "No" is ERROR_CANCELLED).
struct LaunchRecord {
    int calls = 0;
    DWORD mask = 0;
    std::wstring verb, file, parameters;
    int show = -1;
    HWND window = nullptr;
};
extern LaunchRecord launched;
struct ScopedLauncher {
    explicit ScopedLauncher(DWORD error);
    ~ScopedLauncher();
};

} // namespace tarvex::test
