// Probing a game folder for write access, and the elevated run of the program that does the work
// when the folder needs administrator rights.
#include "app/library/boost_installer.h"
#include "app/library/boost_messages.h"
#include "app/library/elevation.h"
#include "app/library/folder_access.h"
#include "app/library/proxy_maintenance.h"
#include "boost_test_support.h"

#include <aclapi.h>

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Adds an entry denying everyone the right to add files to the folder.
bool DenyWriting(const std::wstring& folder) {
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &current,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = FILE_WRITE_DATA | FILE_APPEND_DATA;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    wchar_t everyone[] = L"EVERYONE";
    deny.Trustee.ptstrName = everyone;
    PACL changed = nullptr;
    bool ok = SetEntriesInAclW(1, &deny, current, &changed) == ERROR_SUCCESS &&
              SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, changed, nullptr) == ERROR_SUCCESS;
    LocalFree(changed);
    LocalFree(descriptor);
    return ok;
}

// What the program asked the shell for, and how the stand-in prompt answers.
struct LaunchRecord {
    int calls = 0;
    DWORD mask = 0;
    std::wstring verb, file, parameters;
    int show = -1;
    HWND window = nullptr;
};
LaunchRecord launched;
DWORD launchError = ERROR_CANCELLED;

BOOL WINAPI RecordingLauncher(SHELLEXECUTEINFOW* info) {
    ++launched.calls;
    launched.mask = info->fMask;
    launched.verb = info->lpVerb ? info->lpVerb : L"";
    launched.file = info->lpFile ? info->lpFile : L"";
    launched.parameters = info->lpParameters ? info->lpParameters : L"";
    launched.show = info->nShow;
    launched.window = info->hwnd;
    SetLastError(launchError);
    return FALSE;
}

struct ScopedLauncher {
    explicit ScopedLauncher(DWORD error) {
        launched = {};
        launchError = error;
        SetElevationLauncher(RecordingLauncher);
    }
    ~ScopedLauncher() { SetElevationLauncher(nullptr); }
};

} // namespace

TEST(CanWriteFolder, WritableMissingAndDenied) {
    TempFolder folder;
    EXPECT_EQ(CanWriteFolder(folder.path), FolderAccess::Writable);
    EXPECT_EQ(CanWriteFolder(folder.Join(L"missing")), FolderAccess::TryAnyway);

    const std::wstring denied = folder.Join(L"denied");
    ASSERT_TRUE(CreateDirectoryW(denied.c_str(), nullptr));
    ASSERT_TRUE(DenyWriting(denied));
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

TEST(TurnBoostOn, AFolderThatNeedsRightsGoesToTheElevatedRun) {
    ProgramFolder program;
    GameFolder game;
    ASSERT_TRUE(DenyWriting(game.folder.path));
    if (CanWriteFolder(game.folder.path) != FolderAccess::NeedsElevation && RunningOnWine()) {
        printf("Wine workaround: a folder whose ACL denies writing opens for writing under Wine; "
               "the elevated branch of turning the boost on and off is not judged here\n");
        return;
    }
    ScopedLauncher prompt(ERROR_CANCELLED);
    EXPECT_EQ(TurnBoostOn(game.Entry(L"D3D11"), nullptr), kMessageNeedsYourOk);
    EXPECT_EQ(launched.parameters, L"--install \"" + game.exe + L"\" D3D11 64");
    EXPECT_EQ(TurnBoostOff(game.Entry(L"D3D11"), nullptr), kMessageNeedsYourOk);
    EXPECT_EQ(launched.parameters, L"--uninstall \"" + game.exe + L"\" D3D11 64");
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));
}

TEST(RefreshInstalledProxies, FoldersThatNeedRightsGoToOneElevatedRunEachPathOnce) {
    ProgramFolder program;
    WriteFile(program.Source(L"x64", L"dxgi.dll"), Rebuilt(ReadFile(BuiltProxy(L"x64", L"dxgi.dll")), 0x5eed0004));
    GameFolder shared(L"first.exe"), other;
    for (const GameFolder* game : {&shared, &other}) {
        CopyTo(BuiltProxy(L"x64", L"dxgi.dll"), game->Join(L"dxgi.dll"));
        ASSERT_TRUE(DenyWriting(game->folder.path));
    }
    if (CanWriteFolder(shared.folder.path) != FolderAccess::NeedsElevation && RunningOnWine()) {
        printf("Wine workaround: a folder whose ACL denies writing opens for writing under Wine; "
               "the elevated branch of the refresh is not judged here\n");
        return;
    }
    AppEntry second = shared.Entry(L"D3D11");
    second.exe = shared.Join(L"second.exe");
    ScopedLauncher prompt(ERROR_CANCELLED);
    RefreshInstalledProxies({shared.Entry(L"D3D11"), other.Entry(L"D3D12"), second});
    EXPECT_EQ(launched.calls, 1);
    EXPECT_EQ(launched.verb, L"runas");
    EXPECT_EQ(launched.window, nullptr);
    EXPECT_EQ(launched.parameters,
              L"--update \"" + shared.Join(L"dxgi.dll") + L"\" \"" + other.Join(L"dxgi.dll") + L"\"");
    EXPECT_TRUE(ReadFile(shared.Join(L"dxgi.dll")) == ReadFile(BuiltProxy(L"x64", L"dxgi.dll")))
        << "a declined prompt leaves the old copies";
}
