// The elevated runs' command line: what they accept, what they refuse, and their exit codes.
#include "app/library/boost_messages.h"
#include "app/library/boost_installer.h"
#include "app/library/boost_verbs.h"
#include "app/library/proxy_maintenance.h"
#include "app/library/path_util.h"
#include "app/library/game_folder.h"
#include "boost_test_support.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

std::vector<std::wstring> Verb(std::initializer_list<std::wstring> rest) {
    std::vector<std::wstring> arguments = {L"C:\\Program Files\\Tarvex\\tarvex.exe"};
    arguments.insert(arguments.end(), rest);
    return arguments;
}

// Removes a proxy a failing test may have put into a system folder, so that one failure does
// not spoil the prefix for every later run.
struct RemoveIfCreated {
    explicit RemoveIfCreated(std::wstring p) : path(std::move(p)), existed(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {}
    ~RemoveIfCreated() {
        if (!existed) DeleteFileW(path.c_str());
    }
    std::wstring path;
    bool existed;
};

} // namespace

TEST(RunBoostVerb, RefusesArgumentsItDoesNotAccept) {
    ProgramFolder program;
    GameFolder game;
    WriteFile(game.Join(L"game.bin"), "MZ");
    WriteFile(game.Join(L"game.ex"), "MZ");
    const std::wstring windows = WindowsDirectory();
    const std::wstring system = SystemDirectory();
    const std::wstring wow = SystemWow64Directory();
    ASSERT_FALSE(windows.empty());
    ASSERT_FALSE(system.empty());
    // A Windows program to name: it exists in every prefix and on every Windows.
    const std::wstring inWindows = windows + L"\\notepad.exe";
    const std::wstring inSystem = system + L"\\notepad.exe";
    ASSERT_NE(GetFileAttributesW(inWindows.c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveIfCreated windowsProxy(windows + L"\\dxgi.dll");

    const struct {
        const char* what;
        std::vector<std::wstring> arguments;
    } cases[] = {
        {"no verb", {L"C:\\tarvex.exe"}},
        {"four arguments", Verb({L"--install", game.exe, L"D3D11"})},
        {"bitness 16", Verb({L"--install", game.exe, L"D3D11", L"16"})},
        {"bitness 0", Verb({L"--install", game.exe, L"D3D11", L"0"})},
        {"bitness not a number", Verb({L"--install", game.exe, L"D3D11", L"sixty-four"})},
        {"bitness too large to read", Verb({L"--install", game.exe, L"D3D11", L"4294967360"})},
        {"API not boostable", Verb({L"--install", game.exe, L"OpenGL", L"64"})},
        {"API in other letter case", Verb({L"--install", game.exe, L"d3d11", L"64"})},
        {"path missing", Verb({L"--install", game.Join(L"missing.exe"), L"D3D11", L"64"})},
        {"path not ending in .exe", Verb({L"--install", game.Join(L"game.bin"), L"D3D11", L"64"})},
        {"path ending in .ex", Verb({L"--install", game.Join(L"game.ex"), L"D3D11", L"64"})},
        {"path not a full path", Verb({L"--install", L"game.exe", L"D3D11", L"64"})},
        {"unknown verb", Verb({L"--reinstall", game.exe, L"D3D11", L"64"})},
        {"the Windows folder", Verb({L"--install", inWindows, L"D3D11", L"64"})},
        {"the Windows folder in other letter case", Verb({L"--install", LowerCase(inWindows), L"D3D9", L"32"})},
        {"the system folder", Verb({L"--install", inSystem, L"D3D11", L"64"})},
        {"the system folder through ..", Verb({L"--install", game.folder.path + L"\\..\\..\\..\\..\\..\\..\\..\\..\\" +
                                                                 inSystem.substr(3), L"D3D11", L"64"})},
        {"the system folder, uninstall", Verb({L"--uninstall", inSystem, L"D3D11", L"64"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunBoostVerb(c.arguments), kExitSomethingWrong);
    }
    EXPECT_EQ(GetFileAttributesW((windows + L"\\dxgi.dll").c_str()), INVALID_FILE_ATTRIBUTES)
        << "a proxy was written into the Windows folder";
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.bin", L"game.ex", L"game.exe"}));

    if (wow.empty()) {
        printf("note: no 32-bit system folder on this system; its refusal is not tried\n");
    } else {
        const std::wstring inWow = wow + L"\\notepad.exe";
        ASSERT_NE(GetFileAttributesW(inWow.c_str()), INVALID_FILE_ATTRIBUTES);
        RemoveIfCreated wowProxy(wow + L"\\d3d9.dll");
        EXPECT_EQ(RunBoostVerb(Verb({L"--install", inWow, L"D3D9", L"32"})), kExitSomethingWrong);
    }
}

TEST(RunBoostVerb, AcceptedRunsExitWithTheirMessagesCode) {
    ProgramFolder program;
    GameFolder game;
    EXPECT_EQ(RunBoostVerb(Verb({L"--install", game.exe, L"D3D11", L"64"})), kExitSuccess);
    EXPECT_TRUE(ReadFile(game.Join(L"dxgi.dll")) == ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    EXPECT_EQ(RunBoostVerb(Verb({L"--install", game.exe, L"D3D9", L"32"})), kExitSuccess);
    EXPECT_TRUE(ReadFile(game.Join(L"d3d9.dll")) == ReadFile(BuiltProxy(L"Win32", L"d3d9.dll")));
    EXPECT_EQ(RunBoostVerb(Verb({L"--uninstall", game.exe, L"Vulkan", L"32"})), kExitSuccess);
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"game.exe"}));

    WriteFile(game.Join(L"dxgi.dll"), ReadFile(testFiles[kForeignDll]));
    EXPECT_EQ(RunBoostVerb(Verb({L"--install", game.exe, L"D3D12", L"64"})), 104);
    GameFolder antiCheat(L"csgo.exe");
    EXPECT_EQ(RunBoostVerb(Verb({L"--install", antiCheat.exe, L"D3D9", L"32"})), 103);
    ASSERT_TRUE(DeleteFileW(program.Source(L"x64", L"vulkan-1.dll").c_str()));
    EXPECT_EQ(RunBoostVerb(Verb({L"--install", game.exe, L"Vulkan", L"64"})), 102);
}

TEST(BoostExitCodes, MapBothWays) {
    const struct {
        int code;
        const wchar_t* message;
    } table[] = {
        {0, L""},
        {100, L"Close the game first, then try again."},
        {101, L"Something went wrong. Try again."},
        {102, L"Tarvex is missing files. Please reinstall it."},
        {103, L"This game isn't supported."},
        {104, L"Another mod is installed in this game, so the boost can't be added."},
        {105, L"Couldn't turn the boost on. Try again."},
        {106, L"Couldn't turn the boost off. Try again."},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(MessageForExitCode(row.code), row.message);
        EXPECT_EQ(ExitCodeForMessage(row.message), row.code);
    }
    for (const int other : {1, 2, 99, 107, 255, 259 /* STILL_ACTIVE */, -1, -2}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(MessageForExitCode(other), kMessageSomethingWrong);
    }
    EXPECT_EQ(ExitCodeForMessage(kMessageNeedsYourOk), kExitSomethingWrong);
    EXPECT_EQ(ExitCodeForMessage(L"Not supported with other mods"), kExitSomethingWrong);
}

TEST(CheckFolder, TheWindowsAndSystemFoldersAndBelowAreRefused) {
    GameFolder game;
    MakeFolders(game.Join(L"Windows\\System32"));
    const std::wstring windows = WindowsDirectory();
    const struct {
        const char* what;
        std::wstring folder;
        FolderRefusal refusal;
    } cases[] = {
        {"the Windows folder", windows, FolderRefusal::Protected},
        {"with a trailing backslash", windows + L"\\", FolderRefusal::Protected},
        {"upper case", [&] {
             std::wstring upper = windows;
             CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
             return upper;
         }(),
         FolderRefusal::Protected},
        {"below it", windows + L"\\Fonts", FolderRefusal::Protected},
        {"the system folder", SystemDirectory(), FolderRefusal::Protected},
        {"a game folder", game.folder.path, FolderRefusal::None},
        {"a game folder holding folders named like Windows'", game.Join(L"Windows\\System32"), FolderRefusal::None},
        {"a missing folder", game.Join(L"missing"), FolderRefusal::Unopened},
        {"a share", L"\\\\localhost\\C$\\Windows", FolderRefusal::NotLocal},
        {"a device path", L"\\\\?\\" + game.folder.path, FolderRefusal::NotLocal},
        {"a relative path", L"Games\\Racer", FolderRefusal::NotLocal},
        {"a .. component", game.folder.path + L"\\..\\" + FileNameOf(game.folder.path), FolderRefusal::NotLocal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckFolder(c.folder), c.refusal);
    }
    // A name only sharing the Windows folder's beginning is no reason to refuse.
    const std::wstring lookalike = windows + L"Games";
    if (CreateDirectoryW(lookalike.c_str(), nullptr)) {
        EXPECT_EQ(CheckFolder(lookalike), FolderRefusal::None);
        RemoveDirectoryW(lookalike.c_str());
    } else {
        printf("note: cannot create %s; the look-alike case is not tried\n", Narrow(lookalike).c_str());
    }
}

namespace {

// Windows' answer for a folder reached over a share (\\localhost\C$\Windows\...); Wine resolves
// such a path to its drive, so the answer comes from a seam.
std::wstring ShareAnswer(HANDLE) { return L"\\\\?\\UNC\\localhost\\C$\\Windows"; }

struct ScopedShareAnswer {
    ScopedShareAnswer() { SetFinalPathQuery(ShareAnswer); }
    ~ScopedShareAnswer() { SetFinalPathQuery(nullptr); }
};

} // namespace

// Every writer asks the same rule, so a folder that Windows names by a share is refused by the
// elevated verbs, the boost worker's own install and uninstall, "--update" and "--uninstall-all".
TEST(GameFolderRule, AFolderReachedOverAShareIsRefusedByEveryWriter) {
    ProgramFolder program;
    ScopedDataFolder data;
    GameFolder game;
    const std::string outdated = Rebuilt(ReadFile(BuiltProxy(L"Win32", L"d3d9.dll")), 0x1234);
    WriteFile(game.Join(L"d3d9.dll"), outdated);
    WriteFile(data.AppsFile(), Narrow(game.exe) + "\tGame\t32\tD3D9\t\t1700000000\n");
    {
        ScopedShareAnswer share;
        EXPECT_EQ(CheckFolder(game.folder.path), FolderRefusal::NotLocal);
        EXPECT_EQ(RunBoostVerb(Verb({L"--install", game.exe, L"D3D11", L"64"})), kExitSomethingWrong);
        EXPECT_EQ(RunBoostVerb(Verb({L"--uninstall", game.exe, L"D3D9", L"32"})), kExitSomethingWrong);
        EXPECT_EQ(InstallBoost(game.exe, L"D3D11", 64), kMessageSomethingWrong);
        EXPECT_EQ(UninstallBoost(game.exe), kMessageSomethingWrong);
        EXPECT_EQ(RunBoostVerb({program.program, L"--update", game.Join(L"d3d9.dll")}), 1);
        EXPECT_EQ(UninstallAll(), 1) << "the game whose folder may not be written counts as a failure";
    }
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"d3d9.dll", L"game.exe"}));
    EXPECT_TRUE(ReadFile(game.Join(L"d3d9.dll")) == outdated);
    EXPECT_NE(GetFileAttributesW(data.AppsFile().c_str()), INVALID_FILE_ATTRIBUTES) << "the data folder was deleted";
    // The share named on the command line itself.
    RemoveIfCreated windowsProxy(WindowsDirectory() + L"\\dxgi.dll");
    EXPECT_EQ(RunBoostVerb(Verb({L"--install", L"\\\\localhost\\C$\\Windows\\notepad.exe", L"D3D11", L"64"})),
              kExitSomethingWrong);
    EXPECT_EQ(GetFileAttributesW((WindowsDirectory() + L"\\dxgi.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}
