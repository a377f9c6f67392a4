// Probing a game folder for write access, and the elevated run of the program that does the work
// when the folder needs administrator rights.
#include "app/library/boost_installer.h"
#include "app/library/boost_messages.h"
#include "app/library/elevation.h"
#include "app/library/folder_access.h"
#include "app/library/module_classification.h"
#include "app/library/path_util.h"
#include "app/library/proxy_maintenance.h"
#include "boost_test_support.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;


TEST(CanWriteFolder, WritableMissingAndDenied) {
    TempFolder folder;
    EXPECT_EQ(CanWriteFolder(folder.path), FolderAccess::Writable);
    EXPECT_EQ(CanWriteFolder(folder.Join(L"missing")), FolderAccess::TryAnyway);

    const std::wstring denied = folder.Join(L"denied");
    ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
    ASSERT_TRUE(DenyWriting(denied));
    EXPECT_EQ(AccessCheckProbe(denied), FolderAccess::NeedsElevation) << "the ACL does not deny writing";
    EXPECT_EQ(AccessCheckProbe(folder.path), FolderAccess::Writable);
    const FolderAccess access = CanWriteFolder(denied);
    if (access == FolderAccess::Writable && RunningOnWine()) {
        // Wine keeps the entry but does not check it when a file is opened.
        printf("Wine workaround: a folder whose ACL denies writing opens for writing under Wine; "
               "that case is not judged here\n");
        return;
    }
    EXPECT_EQ(access, FolderAccess::NeedsElevation);
}

TEST(RequestElevated, RunsTheProgramElevatedWithTheVerbAndMapsItsExitCode) {
    ProgramFolder program;
    GameFolder game;
    const AppEntry entry = game.Entry(L"D3D11", 64);
    EXPECT_EQ(ElevatedParameters(L"--install", entry), L"--install \"" + game.exe + L"\" D3D11 64");

    // Wine answers "runas" by starting the program as it is; the copy of this test program in
    // the program folder does the work, as the real program does.
    EXPECT_EQ(RequestElevated(L"--install", entry, nullptr), L"");
    EXPECT_TRUE(ReadFile(game.Join(L"dxgi.dll")) == ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    EXPECT_EQ(RequestElevated(L"--uninstall", entry, nullptr), L"");
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));

    // An error comes back as its sentence.
    WriteFile(game.Join(L"dxgi.dll"), ReadFile(testFiles[kForeignDll]));
    EXPECT_EQ(RequestElevated(L"--install", entry, nullptr), kMessageOtherMod);
    EXPECT_EQ(RunElevated(ElevatedParameters(L"--install", entry), nullptr), 104);
    // Arguments the elevated run refuses.
    EXPECT_EQ(RequestElevated(L"--install", game.Entry(L"D3D11", 0), nullptr), kMessageSomethingWrong);
    EXPECT_EQ(RunElevated(L"--install \"" + game.exe + L"\" D3D11", nullptr), kExitSomethingWrong);
}

TEST(RequestElevated, PathsWithSpacesAndOtherScriptsSurviveTheCommandLine) {
    ProgramFolder program;
    GameFolder game(L"My Games\\Caf\u00e9 \u65e5\u672c\\the game.exe");
    const AppEntry entry = game.Entry(L"D3D9", 32);
    const std::wstring target = DirectoryOf(game.exe) + L"\\d3d9.dll";
    EXPECT_EQ(RequestElevated(L"--install", entry, nullptr), L"");
    EXPECT_TRUE(ReadFile(target) == ReadFile(BuiltProxy(L"Win32", L"d3d9.dll")));

    WriteFile(program.Source(L"Win32", L"d3d9.dll"), Rebuilt(ReadFile(BuiltProxy(L"Win32", L"d3d9.dll")), 0x5eed0005));
    EXPECT_EQ(RunElevated(L"--update \"" + target + L"\"", nullptr), 0);
    EXPECT_TRUE(ReadFile(target) == ReadFile(program.Source(L"Win32", L"d3d9.dll")));

    EXPECT_EQ(RequestElevated(L"--uninstall", entry, nullptr), L"");
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(RequestElevated, ADeclinedPromptChangesNothing) {
    ProgramFolder program;
    GameFolder game;
    const AppEntry entry = game.Entry(L"Vulkan", 32);
    {
        ScopedLauncher prompt(ERROR_CANCELLED);
        HWND owner = GetDesktopWindow();
        EXPECT_EQ(RequestElevated(L"--install", entry, owner), kMessageNeedsYourOk);
        EXPECT_EQ(launched.calls, 1);
        EXPECT_EQ(launched.verb, L"runas");
        EXPECT_EQ(launched.file, program.program);
        EXPECT_EQ(launched.parameters, L"--install \"" + game.exe + L"\" Vulkan 32");
        EXPECT_EQ(launched.show, SW_HIDE);
        EXPECT_EQ(launched.window, owner);
        EXPECT_EQ(launched.mask & (SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS),
                  static_cast<DWORD>(SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS));
        EXPECT_EQ(RunElevated(L"--uninstall", nullptr), kElevationDeclined);
    }
    {
        ScopedLauncher failing(ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RunElevated(L"--install", nullptr), kElevationNotStarted);
        EXPECT_EQ(RequestElevated(L"--uninstall", entry, nullptr), kMessageSomethingWrong);
    }
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));
}

TEST(TurnBoostOn, AFolderThatNeedsRightsIsDoneByTheElevatedRun) {
    ProgramFolder program;
    GameFolder game;
    ASSERT_TRUE(DenyWriting(game.folder.path));
    ScopedAclProbe probe;
    const AppEntry entry = game.Entry(L"D3D11");
    {
        ScopedLauncher prompt(ERROR_CANCELLED);
        EXPECT_EQ(TurnBoostOn(entry, nullptr), kMessageNeedsYourOk);
        EXPECT_EQ(launched.parameters, L"--install \"" + game.exe + L"\" D3D11 64");
        EXPECT_EQ(TurnBoostOff(entry, nullptr), kMessageNeedsYourOk);
        EXPECT_EQ(launched.parameters, L"--uninstall \"" + game.exe + L"\" D3D11 64");
        EXPECT_EQ(launched.calls, 2);
        EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));
    }
    if (!RunningOnWine()) {
        printf("note: the elevated run itself is tried only under Wine, where no prompt waits for a user\n");
        return;
    }
    // Wine answers "runas" without a prompt: the program's elevated copy does the work.
    EXPECT_EQ(TurnBoostOn(entry, nullptr), L"");
    EXPECT_TRUE(ReadFile(game.Join(L"dxgi.dll")) == ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    EXPECT_EQ(TurnBoostOff(entry, nullptr), L"");
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));

    // A blocked game is refused before any prompt.
    WriteFile(game.Join(L"d3d9.dll"), ReadFile(testFiles[kForeignDll]));
    ScopedLauncher prompt(ERROR_CANCELLED);
    EXPECT_EQ(TurnBoostOn(game.Entry(L"D3D9", 32), nullptr), kReasonOtherMods);
    EXPECT_EQ(launched.calls, 0);
}

TEST(RefreshInstalledProxies, FoldersThatNeedRightsGoToOneElevatedRunEachPathOnce) {
    ProgramFolder program;
    WriteFile(program.Source(L"x64", L"dxgi.dll"), Rebuilt(ReadFile(BuiltProxy(L"x64", L"dxgi.dll")), 0x5eed0004));
    const std::string updated = ReadFile(program.Source(L"x64", L"dxgi.dll"));
    const std::string shipped = ReadFile(BuiltProxy(L"x64", L"dxgi.dll"));
    GameFolder shared(L"first.exe"), other, writable;
    for (const GameFolder* game : {&shared, &other, &writable}) WriteFile(game->Join(L"dxgi.dll"), shipped);
    ASSERT_TRUE(DenyWriting(shared.folder.path));
    ASSERT_TRUE(DenyWriting(other.folder.path));
    ScopedAclProbe probe;
    AppEntry second = shared.Entry(L"D3D11");
    second.exe = shared.Join(L"second.exe");
    const std::vector<AppEntry> snapshot = {shared.Entry(L"D3D11"), writable.Entry(L"D3D11"), other.Entry(L"D3D12"),
                                            second};
    {
        ScopedLauncher prompt(ERROR_CANCELLED);
        RefreshInstalledProxies(snapshot);
        EXPECT_EQ(launched.calls, 1);
        EXPECT_EQ(launched.verb, L"runas");
        EXPECT_EQ(launched.window, nullptr);
        EXPECT_EQ(launched.parameters,
                  L"--update \"" + shared.Join(L"dxgi.dll") + L"\" \"" + other.Join(L"dxgi.dll") + L"\"");
        EXPECT_TRUE(ReadFile(shared.Join(L"dxgi.dll")) == shipped) << "a declined prompt leaves the old copies";
        EXPECT_TRUE(ReadFile(writable.Join(L"dxgi.dll")) == updated) << "a writable folder is refreshed in-process";
    }
    if (!RunningOnWine()) {
        printf("note: the elevated run itself is tried only under Wine, where no prompt waits for a user\n");
        return;
    }
    RefreshInstalledProxies(snapshot);
    EXPECT_TRUE(ReadFile(shared.Join(L"dxgi.dll")) == updated);
    EXPECT_TRUE(ReadFile(other.Join(L"dxgi.dll")) == updated);
}

TEST(UninstallAll, AFolderThatNeedsRightsIsDoneByTheElevatedRun) {
    ProgramFolder program;
    ScopedDataFolder data;
    GameFolder game;
    CopyTo(BuiltProxy(L"Win32", L"vulkan-1.dll"), game.Join(L"vulkan-1.dll"));
    ASSERT_TRUE(DenyWriting(game.folder.path));
    WriteFile(data.AppsFile(), Narrow(game.exe) + "\tGame\t32\tVulkan\t\t1700000000\n");
    const std::string appsBefore = ReadFile(data.AppsFile());
    ScopedAclProbe probe;
    {
        ScopedLauncher prompt(ERROR_CANCELLED);
        EXPECT_EQ(UninstallAll(), 1) << "the declined prompt counts as a failure";
        EXPECT_EQ(launched.parameters, L"--uninstall \"" + game.exe + L"\" Vulkan 32");
        EXPECT_TRUE(ReadFile(data.AppsFile()) == appsBefore);
    }
    if (!RunningOnWine()) {
        printf("note: the elevated run itself is tried only under Wine, where no prompt waits for a user\n");
        return;
    }
    EXPECT_EQ(UninstallAll(), 0);
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));
    EXPECT_EQ(GetFileAttributesW(data.folder.path.c_str()), INVALID_FILE_ATTRIBUTES);
}
