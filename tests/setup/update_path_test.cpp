// The update path end to end under Wine (update-path.sh): build N installed by its setup and
// started, its updater finds build N+1 on the local HTTPS service, fetches and verifies its setup,
// the page's Update button is pressed (update-path.js, through the stand-in WebView2 runtime), and
// then: the setup ran silently, the old program ended, the new files are in place, the new program
// runs with --tray, it refreshed the boosted games' proxies, and the apps list is intact.
//   update-path-test BRIDGE_PORT FOLDER SETUP.exe NEXT_FOLDER CA.der GAME.exe
// FOLDER and NEXT_FOLDER are the two builds (make_program_copy.py), each with its own setup.
#include "tests/setup/setup_test_support.h"

#include "app/shell/program_version.h"
#include "tests/shell/shell_test_support.h"
#include "tests/shell/trusted_root.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarvex::setup_test {
namespace {

using testing::CommandArgument;

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

TEST(UpdatePath, TheProgramUpdatesItselfThroughTheRealSetup) {
    const std::wstring folder = CommandArgument(2), setup = CommandArgument(3), next = CommandArgument(4);
    const int oldBuild = FileVersionOf(folder + L"\\tarvex.exe").build;
    const int newBuild = FileVersionOf(next + L"\\tarvex.exe").build;
    ASSERT_GT(newBuild, oldBuild) << "usage: update-path-test BRIDGE_PORT FOLDER SETUP.exe NEXT_FOLDER CA.der GAME.exe";
    const testing::TrustedRoot root(testing::ReadBytes(CommandArgument(5)));
    ASSERT_TRUE(root.Trusted());
    CleanSlate();
    const ULONGLONG start = GetTickCount64();

    // Build N, installed and boosting two games: a 64-bit one and a 32-bit one.
    ASSERT_EQ(RunAndWait(setup, kUpdaterSwitches, 60000), 0);
    ASSERT_EQ(FileVersionOf(InstalledProgram()).build, oldBuild);
    test::TempFolder games;
    const struct {
        std::wstring exe, proxy, source, api, bits;
    } boosted[] = {
        {games.Join(L"Racer\\racer.exe"), games.Join(L"Racer\\dxgi.dll"), L"bin\\x64\\dxgi.dll", L"D3D11", L"64"},
        {games.Join(L"Old Game\\old.exe"), games.Join(L"Old Game\\d3d9.dll"), L"bin\\Win32\\d3d9.dll", L"D3D9", L"32"},
    };
    std::string apps = "\xEF\xBB\xBF";
    for (const auto& game : boosted) {
        ASSERT_TRUE(test::CopyTo(CommandArgument(6), game.exe));
        ASSERT_TRUE(test::CopyTo(InstallFolder() + L"\\" + game.source, game.proxy));
        apps += test::Narrow(game.exe) + "\tGame\t" + test::Narrow(game.bits) + "\t" + test::Narrow(game.api) +
                "\t\t1700000000\r\n";
    }
    // And one the user never boosted.
    const std::wstring plain = games.Join(L"Puzzle\\puzzle.exe");
    ASSERT_TRUE(test::CopyTo(CommandArgument(6), plain));
    apps += test::Narrow(plain) + "\tPuzzle\t64\tD3D11\t\t1700000000\r\n";
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    test::WriteFile(DataFolder() + L"\\apps.tsv", apps);

    // The user starts it; its popup's page is the stand-in runtime's browser (update-path.js).
    SetEnvironmentVariableW(L"TARVEX_STANDIN_BRIDGE", CommandArgument(1).c_str());
    WindowWatch setupWatch({L"tarvexsetup.exe"});
    test::ChildProcess old(InstalledProgram(), L"");
    ASSERT_TRUE(WaitFor(20000, [&] { return ResidentPid() == old.pid; })) << "build N did not start";
    std::printf("build %d runs (pid %lu); waiting for its updater and the Update button\n", oldBuild, old.pid);

    // The page's "update" starts the setup and ends the program.
    EXPECT_EQ(WaitExit(old, 120000), 0) << "the old program did not end";
    std::printf("the old program ended %llu ms after the install of build %d\n", GetTickCount64() - start, oldBuild);
    DWORD fresh = 0;
    ASSERT_TRUE(WaitFor(60000, [&] { return (fresh = ResidentPid()) != 0 && fresh != old.pid; }))
        << "the new program was not started";
    const std::wstring commandLine = CommandLineOf(fresh);
    std::printf("the new program runs: %ls\n", commandLine.c_str());
    EXPECT_EQ(commandLine, L"\"" + InstalledProgram() + L"\" --tray");
    EXPECT_EQ(FileVersionOf(InstalledProgram()).build, newBuild);

    const std::vector<std::wstring> setups = setupWatch.CommandLines();
    ASSERT_EQ(setups.size(), 1u) << "the downloaded setup did not run once";
    EXPECT_TRUE(Contains(setups[0], L"\\tarvex\\tarvexsetup.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /SP-"))
        << test::Narrow(setups[0]);
    for (const std::wstring& window : setupWatch.Seen()) ADD_FAILURE() << "the setup showed " << test::Narrow(window);

    EXPECT_EQ(Differences(ProgramFiles(next), [] {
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
        EXPECT_NE(after.find(test::Narrow(exe)), std::string::npos) << test::Narrow(exe) << " left the apps list";
    // The new program's check finds nothing newer and drops the setup it no longer needs.
    EXPECT_TRUE(WaitFor(30000, [] { return !Exists(DataFolder() + L"\\tarvexsetup.exe"); }))
        << "the downloaded setup was kept";
    std::printf("updated from build %d to %d in %llu ms\n", oldBuild, newBuild, GetTickCount64() - start);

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
    for (const auto& game : boosted) EXPECT_FALSE(Exists(game.proxy)) << test::Narrow(game.proxy);
    std::printf("uninstalled in %llu ms\n", GetTickCount64() - uninstall);
    CleanSlate();
}

} // namespace
} // namespace tarvex::setup_test
