// The update path end to end under Wine (update-path.sh): build N installed through its setup's
// wizard and started from its finish page, its updater finds build N+1 on the local HTTPS service, fetches
// and verifies its setup, the page's Update button is pressed (update-path.js, through the stand-in WebView2
// runtime), and then: the setup ran silently, the old program ended, the new files are in place, the new
// program runs with --tray, it refreshed the boosted games' proxies, and the apps list is intact.
//   update-path-test BRIDGE_PORT FOLDER SETUP.exe NEXT_FOLDER CA.der GAME.exe READY_FILE
// FOLDER and NEXT_FOLDER are the two builds (make_program_copy.py), each with its own setup;
// READY_FILE is written once the test watches the old program, which update-path.js waits for
// before it presses Update.
#include "tests/setup/setup_test_support.h"

#include "app/shell/program_version.h"
#include "tests/shell/shell_test_support.h"
#include "tests/shell/trusted_root.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarvex::setup_test {
namespace {

using testing::CommandArgument;

bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

TEST(UpdatePath, TheProgramUpdatesItselfThroughTheRealSetup) {
    const std::wstring folder = CommandArgument(2), setup = CommandArgument(3), next = CommandArgument(4);
    const int oldBuild = FileVersionOf(folder + L"\\tarvex.exe").build;
    const int newBuild = FileVersionOf(next + L"\\tarvex.exe").build;
    ASSERT_GT(newBuild, oldBuild)
        << "usage: update-path-test BRIDGE_PORT FOLDER SETUP.exe NEXT_FOLDER CA.der GAME.exe READY_FILE";
    const testing::TrustedRoot root(testing::ReadBytes(CommandArgument(5)));
    ASSERT_TRUE(root.Trusted());
    CleanSlate();
    const ULONGLONG start = GetTickCount64();

    // The games the user boosted with an earlier install (a 64-bit one and a 32-bit one) and one
    // never boosted.
    test::TempFolder games;
    const struct {
        std::wstring exe, proxy, source, api, bits;
    } boosted[] = {
        {games.Join(L"Racer\\racer.exe"), games.Join(L"Racer\\dxgi.dll"), L"bin\\x64\\dxgi.dll", L"D3D11",
         L"64"},
        {games.Join(L"Old Game\\old.exe"), games.Join(L"Old Game\\d3d9.dll"), L"bin\\Win32\\d3d9.dll",
         L"D3D9", L"32"},
    };
    const std::wstring plain = games.Join(L"Puzzle\\puzzle.exe");
    std::string apps = "\xEF\xBB\xBF";
    for (const auto& game : boosted) {
        ASSERT_TRUE(test::CopyTo(CommandArgument(6), game.exe));
        ASSERT_TRUE(test::CopyTo(folder + L"\\" + game.source, game.proxy));
        apps += test::Narrow(game.exe) + "\tGame\t" + test::Narrow(game.bits) + "\t" +
                test::Narrow(game.api) + "\t\t1700000000\r\n";
    }
    ASSERT_TRUE(test::CopyTo(CommandArgument(6), plain));
    apps += test::Narrow(plain) + "\tPuzzle\t64\tD3D11\t\t1700000000\r\n";
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    test::WriteFile(DataFolder() + L"\\apps.tsv", apps);

    // The user runs build N's setup: Install, then Finish with "Start Tarvex now". The program's
    // popup page is the stand-in runtime's browser (update-path.js).
    SetEnvironmentVariableW(L"TARVEX_STANDIN_BRIDGE", CommandArgument(1).c_str());
    WindowWatch setupWatch({L"tarvexsetup.exe"});
    {
        test::ChildProcess wizardRun(setup, L"");
        HWND wizard = nullptr;
        ASSERT_TRUE(WaitFor(20000, [&] { return (wizard = WizardOf(wizardRun.pid)) != nullptr; }))
            << "no wizard";
        ASSERT_TRUE(WaitFor(10000, [&] { return ControlWithText(wizard, L"&Install") != nullptr; }));
        Press(wizard, IDOK);
        HWND startBox = nullptr;
        ASSERT_TRUE(WaitFor(
            30000, [&] { return (startBox = ControlWithText(wizard, L"&Start Tarvex now")) != nullptr; }));
        ASSERT_EQ(SendMessageW(startBox, BM_GETCHECK, 0, 0), BST_CHECKED);
        Press(wizard, IDOK);
        ASSERT_EQ(WaitExit(wizardRun, 60000), 0);
    }
    ASSERT_EQ(FileVersionOf(InstalledProgram()).build, oldBuild);
    std::printf(
        "the user installed build %d with its setup (Install, then Finish with \"Start Tarvex now\")\n",
        oldBuild);
    DWORD oldPid = 0;
    ASSERT_TRUE(WaitFor(20000, [&] { return (oldPid = ResidentPid()) != 0; })) << "build N did not start";
    const HANDLE old = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, oldPid);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(CommandLineOf(oldPid), L"\"" + InstalledProgram() + L"\"")
        << "not the program the finish page started";
    test::WriteFile(CommandArgument(7), "watching");
    std::printf("build %d runs (pid %lu) with its popup open; its updater checks the update service\n",
                oldBuild, oldPid);

    // The page's "update" starts the setup and ends the program.
    EXPECT_EQ(WaitForSingleObject(old, 120000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the old program did not end";
    DWORD oldExit = 99;
    GetExitCodeProcess(old, &oldExit);
    CloseHandle(old);
    EXPECT_EQ(oldExit, 0u);
    std::printf(
        "the page offered the update, the user pressed Update: build %d ended %llu ms after its install\n",
        oldBuild, GetTickCount64() - start);
    DWORD fresh = 0;
    ASSERT_TRUE(WaitFor(60000, [&] { return (fresh = ResidentPid()) != 0 && fresh != oldPid; }))
        << "the new program was not started";
    const std::wstring commandLine = CommandLineOf(fresh);
    std::printf("the setup ran silently; the new program runs: %ls\n", commandLine.c_str());
    EXPECT_EQ(commandLine, L"\"" + InstalledProgram() + L"\" --tray");
    EXPECT_EQ(FileVersionOf(InstalledProgram()).build, newBuild);

    const std::vector<std::wstring> setups = setupWatch.CommandLines();
    ASSERT_EQ(setups.size(), 1u) << "the downloaded setup did not run once";
    EXPECT_TRUE(
        Contains(setups[0], L"\\tarvex\\tarvexsetup.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-"))
        << test::Narrow(setups[0]);
    for (const std::wstring& window : setupWatch.Seen())
        ADD_FAILURE() << "the setup showed " << test::Narrow(window);

    EXPECT_EQ(Differences(ProgramFiles(next),
                          [] {
                              auto files = FolderFiles(InstallFolder());
                              files.erase(L"uninstall.exe");
                              return files;
                          }()),
              "");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion").text,
              VersionText(FileVersionOf(next + L"\\tarvex.exe")));

    // Proxy maintenance at the new program's start: every boosted game carries the new build.
    for (const auto& game : boosted) {
        const std::string wanted = test::ReadFile(next + L"\\" + game.source);
        EXPECT_TRUE(WaitFor(30000, [&] { return test::ReadFile(game.proxy) == wanted; }))
            << test::Narrow(game.proxy) << " was not refreshed";
    }
    EXPECT_FALSE(Exists(plain.substr(0, plain.rfind(L'\\')) + L"\\dxgi.dll")) << "a boost was added";
    const std::string after = test::ReadFile(DataFolder() + L"\\apps.tsv");
    for (const std::wstring& exe : {boosted[0].exe, boosted[1].exe, plain})
        EXPECT_NE(after.find(test::Narrow(exe)), std::string::npos)
            << test::Narrow(exe) << " left the apps list";
    // The new program's check finds nothing newer and drops the setup it no longer needs.
    EXPECT_TRUE(WaitFor(30000, [] { return !Exists(DataFolder() + L"\\tarvexsetup.exe"); }))
        << "the downloaded setup was kept";
    std::printf(
        "build %d in place: its files, its uninstall entry, both games' proxies refreshed, the apps list "
        "intact; %llu ms from the install\n",
        newBuild, GetTickCount64() - start);

    // The user opens the new program's popup (a second start), which update-path.js reads.
    test::ChildProcess second(InstalledProgram(), L"");
    EXPECT_EQ(WaitExit(second, 20000), 0);
    EXPECT_TRUE(WaitFor(20000, [] { return IsWindowVisible(FindWindowW(L"tarvex.Main", nullptr)) != FALSE; }))
        << "the new program's popup did not open";
    Sleep(3000);

    const ULONGLONG uninstall = GetTickCount64();
    EXPECT_EQ(RunUninstallerCopy(L"/S", 60000), 0);
    EXPECT_FALSE(Exists(InstallFolder()));
    EXPECT_FALSE(Exists(DataFolder()));
    for (const auto& game : boosted)
        EXPECT_FALSE(Exists(game.proxy)) << test::Narrow(game.proxy);
    std::printf("uninstalled silently in %llu ms: no files, shortcut, entry, proxies or data folder left\n",
                GetTickCount64() - uninstall);
    CleanSlate();
}

} // namespace
} // namespace tarvex::setup_test
