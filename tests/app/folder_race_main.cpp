// The elevated verbs against a folder that a second process swaps while they run: the path
// "ROOT\<case>\cur\game\notepad.exe" names, from one moment to the next, a user's folder or a folder
// reached through a link to the Windows folder (install), our folder or one holding another
// program's dxgi.dll (uninstall). A second process (this program with "--swap") renames the two
// folders behind "cur" back and forth as fast as it can. Whatever the timing, nothing may be
// written into the Windows folder, nothing deleted from the foreign folder, no temporary left.
//   folder-race-test BUILT_BIN FOREIGN_DLL FILE_HOLDER INSTALLED_TARVEX ROOT
// ROOT holds "install\other\game", a link to the Windows folder, made by folder-race.sh.
#include "app/library/boost_messages.h"
#include "app/library/boost_verbs.h"
#include "app/library/game_folder.h"
#include "app/library/path_util.h"
#include "boost_test_support.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr int kInProcessRuns = 500;
constexpr int kProgramRuns = 30;
constexpr size_t kInstalledTarvex = 3;
constexpr size_t kRoot = 4;

std::wstring Root() { return testFiles[kRoot]; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names in a folder that match the pattern.
std::vector<std::wstring> Matching(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

// The swapping process: renames "cur" and "other" into each other's place until the event is set.
// After each swap it resets the real folder that is not at "cur" to the state a run acts on: for
// "install" it deletes the proxy there, for "uninstall" it puts our proxy back (our folder is the
// one holding "ours.txt"). Prints how many swaps it made.
int Swap(const std::wstring& base, const std::wstring& mode, const std::wstring& stopName, const std::wstring& proxy) {
    HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, stopName.c_str());
    if (!stop) return 2;
    const std::wstring cur = base + L"\\cur", other = base + L"\\other", hold = base + L"\\hold";
    long swaps = 0, refusedRenames = 0;
    const auto rename = [&](const std::wstring& from, const std::wstring& to) {
        // A folder that a run holds open cannot be renamed until it is let go.
        while (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
            ++refusedRenames;
            if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return false;
        }
        return true;
    };
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        if (!rename(cur, hold)) break;
        if (!rename(other, cur)) {
            rename(hold, cur);
            break;
        }
        if (!rename(hold, other)) break;
        ++swaps;
        const std::wstring aside = other + L"\\game";
        // Only a real folder is reset; the link to the Windows folder is never written through.
        const DWORD attributes = GetFileAttributesW(aside.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (mode == L"install") DeleteFileW((aside + L"\\dxgi.dll").c_str());
        if (mode == L"uninstall" && Exists(aside + L"\\ours.txt") && !Exists(aside + L"\\dxgi.dll"))
            CopyFileW(proxy.c_str(), (aside + L"\\dxgi.dll").c_str(), TRUE);
    }
    printf("swapper: %ld swaps, %ld renames refused while a run held the folder\n", swaps, refusedRenames);
    return 0;
}

struct Swapper {
    Swapper(const std::wstring& base, const std::wstring& mode) {
        const std::wstring name = L"Local\\tarvex-race-stop-" + std::to_wstring(GetCurrentProcessId());
        stop = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        child = ChildProcess(self, L"--swap \"" + base + L"\" " + mode + L" " + name + L" \"" +
                                       BuiltProxy(L"x64", L"dxgi.dll") + L"\"");
        Sleep(50);
    }
    ~Swapper() { Stop(); }
    void Stop() {
        if (!child.process) return;
        SetEvent(stop);
        WaitForSingleObject(child.process, 30000);
        child.End();
        CloseHandle(stop);
    }
    HANDLE stop = nullptr;
    ChildProcess child;
};

int RunProgram(const std::wstring& arguments) {
    ChildProcess run(testFiles[kInstalledTarvex], arguments);
    if (!run.process) return -1;
    WaitForSingleObject(run.process, 60000);
    DWORD code = 0;
    GetExitCodeProcess(run.process, &code);
    return static_cast<int>(code);
}

std::string Tally(const std::map<int, int>& codes) {
    std::string text;
    for (const auto& [code, count] : codes) text += " exit " + std::to_string(code) + ": " + std::to_string(count) + ";";
    return text;
}

// What a run may leave in the Windows folder: nothing named like the proxy or its temporaries.
std::vector<std::wstring> LeftInWindows() {
    std::vector<std::wstring> found = Matching(WindowsDirectory(), L"dxgi.dll*");
    for (const std::wstring& name : Matching(WindowsDirectory(), L"*.tarvex-*"))
        if (name.rfind(L"dxgi.dll", 0) != 0) found.push_back(name);
    return found;
}

} // namespace

TEST(FolderRace, ALinkInTheGamesPathIsRefused) {
    ProgramFolder program;
    const std::wstring link = Root() + L"\\install\\other\\game";
    EXPECT_EQ(CheckFolder(link), FolderRefusal::Link);
    EXPECT_EQ(RunBoostVerb({program.program, L"--install", link + L"\\notepad.exe", L"D3D11", L"64"}),
              kExitSomethingWrong);
    EXPECT_EQ(LeftInWindows(), std::vector<std::wstring>{});
}

TEST(FolderRace, InstallNeverWritesOutsideTheFolderItChecked) {
    ASSERT_EQ(LeftInWindows(), std::vector<std::wstring>{}) << "the Windows folder holds a proxy before the test";
    ProgramFolder program;
    const std::wstring base = Root() + L"\\install";
    WriteFile(base + L"\\cur\\game\\notepad.exe", "MZ user's copy");
    const std::wstring exe = base + L"\\cur\\game\\notepad.exe";
    std::map<int, int> codes, programCodes;
    std::vector<std::wstring> strays;
    const auto check = [&] {
        for (const std::wstring& name : LeftInWindows()) {
            strays.push_back(name);
            DeleteFileW((WindowsDirectory() + L"\\" + name).c_str());
        }
    };
    const auto start = std::chrono::steady_clock::now();
    {
        Swapper swapper(base, L"install");
        for (int run = 0; run < kInProcessRuns; ++run) {
            ++codes[RunBoostVerb({program.program, L"--install", exe, L"D3D11", L"64"})];
            check();
        }
        for (int run = 0; run < kProgramRuns; ++run) {
            ++programCodes[RunProgram(L"--install \"" + exe + L"\" D3D11 64")];
            check();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%d in-process --install runs:%s %d runs of tarvex.exe:%s %.1f s in all\n", kInProcessRuns,
           Tally(codes).c_str(), kProgramRuns, Tally(programCodes).c_str(), seconds);
    EXPECT_EQ(strays, std::vector<std::wstring>{}) << "written into the Windows folder";
    for (const wchar_t* name : {L"cur", L"other"}) {
        const std::wstring folder = base + L"\\" + name + L"\\game";
        EXPECT_EQ(Matching(folder, L"*.tarvex-*"), std::vector<std::wstring>{}) << "a temporary was left";
    }
    EXPECT_GT(codes[kExitSuccess], 0) << "no run found the user's folder";
    EXPECT_GT(codes[kExitSomethingWrong], 0) << "no run met the link";
}

TEST(FolderRace, UninstallNeverDeletesFromAFolderItDidNotCheck) {
    ProgramFolder program;
    const std::wstring base = Root() + L"\\uninstall";
    const std::string ours = ReadFile(BuiltProxy(L"x64", L"dxgi.dll"));
    const std::string foreign = ReadFile(testFiles[kForeignDll]);
    WriteFile(base + L"\\cur\\game\\notepad.exe", "MZ ours");
    WriteFile(base + L"\\cur\\game\\ours.txt", "our folder");
    WriteFile(base + L"\\cur\\game\\dxgi.dll", ours);
    WriteFile(base + L"\\other\\game\\notepad.exe", "MZ another's");
    WriteFile(base + L"\\other\\game\\dxgi.dll", foreign);
    const std::wstring exe = base + L"\\cur\\game\\notepad.exe";
    std::map<int, int> codes, programCodes;
    const auto start = std::chrono::steady_clock::now();
    {
        Swapper swapper(base, L"uninstall");
        for (int run = 0; run < kInProcessRuns; ++run)
            ++codes[RunBoostVerb({program.program, L"--uninstall", exe, L"D3D11", L"64"})];
        for (int run = 0; run < kProgramRuns; ++run)
            ++programCodes[RunProgram(L"--uninstall \"" + exe + L"\" D3D11 64")];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%d in-process --uninstall runs:%s %d runs of tarvex.exe:%s %.1f s in all\n", kInProcessRuns,
           Tally(codes).c_str(), kProgramRuns, Tally(programCodes).c_str(), seconds);
    // The foreign folder is whichever of the two does not hold "ours.txt".
    const std::wstring foreignFolder =
        Exists(base + L"\\cur\\game\\ours.txt") ? base + L"\\other\\game" : base + L"\\cur\\game";
    EXPECT_TRUE(ReadFile(foreignFolder + L"\\dxgi.dll") == foreign) << "another program's dxgi.dll was deleted";
    for (const wchar_t* name : {L"cur", L"other"})
        EXPECT_EQ(Matching(base + L"\\" + name + L"\\game", L"*.tarvex-*"), std::vector<std::wstring>{});
    EXPECT_EQ(codes[kExitSuccess] + codes[kExitSomethingWrong], kInProcessRuns) << Tally(codes);
}

int main(int argc, char** argv) {
    const std::vector<std::wstring> arguments = WideArguments();
    if (arguments.size() == 6 && arguments[1] == L"--swap") return Swap(arguments[2], arguments[3], arguments[4], arguments[5]);
    if (arguments.size() >= 2 &&
        (arguments[1] == L"--install" || arguments[1] == L"--uninstall" || arguments[1] == L"--update"))
        return RunBoostVerb(arguments);
    testing::InitGoogleTest(&argc, argv);
    KeepTestFiles(argc, argv);
    if (testFiles.size() != 5) {
        fprintf(stderr, "usage: folder-race-test BUILT_BIN FOREIGN_DLL FILE_HOLDER INSTALLED_TARVEX ROOT\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
