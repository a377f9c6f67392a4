// Turning the boost on and off in real game folders, with the built proxies.
#include "app/library/boost_installer.h"
#include "app/library/boost_messages.h"
#include "app/library/module_classification.h"
#include "boost_test_support.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const std::vector<std::wstring> kOnlyGame = {L"game.exe"};

} // namespace

TEST(InstallBoost, CopiesTheShippedBuildForEachApiAndBitnessAndUninstallRemovesIt) {
    ProgramFolder program;
    const struct {
        const wchar_t* api;
        int32_t bitness;
        const wchar_t* file;
        const wchar_t* build;
    } cases[] = {
        {L"D3D9", 32, L"d3d9.dll", L"Win32"},      {L"D3D9", 64, L"d3d9.dll", L"x64"},
        {L"D3D11", 32, L"dxgi.dll", L"Win32"},     {L"D3D11", 64, L"dxgi.dll", L"x64"},
        {L"D3D12", 64, L"dxgi.dll", L"x64"},       {L"Vulkan", 32, L"vulkan-1.dll", L"Win32"},
        {L"Vulkan", 64, L"vulkan-1.dll", L"x64"},
        {L"D3D11", 0, L"dxgi.dll", L"x64"}, // a bitness not yet known counts as 64
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.api) + L" " + std::to_wstring(c.bitness)));
        GameFolder game;
        const AppEntry entry = game.Entry(c.api, c.bitness);
        EXPECT_EQ(EvaluateSupport(entry).state, kSupportAvailable);
        ASSERT_EQ(TurnBoostOn(entry, nullptr), L"");
        const std::string shipped = ReadFile(BuiltProxy(c.build, c.file));
        ASSERT_FALSE(shipped.empty());
        EXPECT_TRUE(ReadFile(game.Join(c.file)) == shipped) << "not the shipped file byte for byte";
        EXPECT_EQ(game.Names(), SortedNames({c.file, L"game.exe"})) << "only the proxy was added";
        EXPECT_EQ(EvaluateSupport(entry).state, kSupportInstalled);

        EXPECT_EQ(TurnBoostOff(entry, nullptr), L"");
        EXPECT_EQ(game.Names(), kOnlyGame);
        EXPECT_EQ(EvaluateSupport(entry).state, kSupportAvailable);
    }
}

TEST(InstallBoost, AnIdenticalCopyIsLeftAloneAndAnOlderBuildIsReplaced) {
    ProgramFolder program;
    GameFolder game;
    const std::wstring target = game.Join(L"dxgi.dll");
    const std::string shipped = ReadFile(BuiltProxy(L"x64", L"dxgi.dll"));

    ASSERT_EQ(InstallBoost(game.exe, L"D3D11", 64), L"");
    ASSERT_TRUE(SetLastWriteTime(target, OldTime()));
    EXPECT_EQ(InstallBoost(game.exe, L"D3D11", 64), L"");
    EXPECT_TRUE(SameTime(LastWriteTime(target), OldTime())) << "an identical copy was copied again";

    WriteFile(target, Rebuilt(shipped, 0x12345678));
    ASSERT_TRUE(SetLastWriteTime(target, OldTime()));
    EXPECT_EQ(InstallBoost(game.exe, L"D3D11", 64), L"");
    EXPECT_TRUE(ReadFile(target) == shipped) << "our older build was not replaced";
    EXPECT_FALSE(SameTime(LastWriteTime(target), OldTime()));
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"dxgi.dll", L"game.exe"})) << "a temporary copy was left";
}

TEST(InstallBoost, AReadOnlyShippedFileGivesACopyThatCanBeRefreshedAndDeleted) {
    ProgramFolder program;
    const std::wstring source = program.Source(L"x64", L"vulkan-1.dll");
    ASSERT_TRUE(SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
    GameFolder game;
    const std::wstring target = game.Join(L"vulkan-1.dll");
    ASSERT_EQ(InstallBoost(game.exe, L"Vulkan", 64), L"");
    EXPECT_FALSE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY);
    WriteFile(target, Rebuilt(ReadFile(source), 0x0dd0dd));
    EXPECT_EQ(InstallBoost(game.exe, L"Vulkan", 64), L"");
    EXPECT_TRUE(ReadFile(target) == ReadFile(source));
    EXPECT_EQ(UninstallBoost(game.exe), L"");
    EXPECT_EQ(game.Names(), kOnlyGame);
    SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(InstallBoost, RefusalsChangeNothing) {
    ScopedDataFolder data;
    WriteFile(data.AppsFile(), "C:\\Games\\A\\a.exe\tA\t64\tD3D11\t\t1700000000\n");
    const std::string appsBefore = ReadFile(data.AppsFile());
    const std::string foreign = ReadFile(testFiles[kForeignDll]);
    ASSERT_FALSE(foreign.empty());

    const struct {
        const char* what;
        const wchar_t* exeName;
        const wchar_t* api;
        int32_t bitness;
        const wchar_t* foreignName; // a file of another program put into the folder first
        bool unityData;
        bool removeSource;
        const wchar_t* message;
    } cases[] = {
        {"another program's dxgi.dll", L"game.exe", L"D3D11", 64, L"dxgi.dll", false, false, kMessageOtherMod},
        {"another program's d3d9.dll", L"game.exe", L"D3D9", 32, L"d3d9.dll", false, false, kMessageOtherMod},
        {"a known anti-cheat game", L"cs2.exe", L"D3D11", 64, nullptr, false, false, kMessageNotSupported},
        {"a known anti-cheat game in other letter case", L"Dota2.EXE", L"Vulkan", 64, nullptr, false, false,
         kMessageNotSupported},
        {"a Unity game", L"game.exe", L"D3D11", 64, nullptr, true, false, kMessageNotSupported},
        {"OpenGL", L"game.exe", L"OpenGL", 64, nullptr, false, false, kMessageNotSupported},
        {"an API word in other letter case", L"game.exe", L"d3d11", 64, nullptr, false, false, kMessageNotSupported},
        {"the proxy missing from the program's bin folder", L"game.exe", L"D3D9", 32, nullptr, false, true,
         kMessageMissingFiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder program;
        GameFolder game(c.exeName);
        if (c.foreignName) WriteFile(game.Join(c.foreignName), foreign);
        if (c.unityData) WriteFile(game.Join(L"game_Data\\globalgamemanagers"), "unity");
        if (c.removeSource) {
            ASSERT_TRUE(DeleteFileW(program.Source(L"Win32", L"d3d9.dll").c_str()));
        }
        const std::vector<std::wstring> before = game.Names();

        EXPECT_EQ(InstallBoost(game.exe, c.api, c.bitness), c.message);
        EXPECT_EQ(game.Names(), before);
        if (c.foreignName) {
            EXPECT_TRUE(ReadFile(game.Join(c.foreignName)) == foreign) << "another program's file was changed";
            EXPECT_EQ(UninstallBoost(game.exe), L"") << "a file that is not ours is no error";
            EXPECT_TRUE(ReadFile(game.Join(c.foreignName)) == foreign) << "another program's file was deleted";
        }
    }
    EXPECT_TRUE(ReadFile(data.AppsFile()) == appsBefore);
}

TEST(InstallBoost, APathWithoutAFolderWritesNothing) {
    ProgramFolder program;
    // The folder of "game.exe" would be empty and the target the root of the current drive.
    EXPECT_EQ(InstallBoost(L"game.exe", L"D3D11", 64), kMessageCouldNotTurnOn);
    EXPECT_EQ(GetFileAttributesW(L"\\dxgi.dll"), INVALID_FILE_ATTRIBUTES);
    AppEntry entry;
    entry.exe = L"game.exe";
    entry.api = L"D3D11";
    EXPECT_EQ(EvaluateSupport(entry).state, kSupportAvailable);
    EXPECT_EQ(UninstallBoost(L"game.exe"), L"");
}

TEST(TurnBoostOn, ABlockedGameGetsItsReasonAndNothingIsCopied) {
    ProgramFolder program;
    GameFolder game;
    WriteFile(game.Join(L"dxgi.dll"), ReadFile(testFiles[kForeignDll]));
    EXPECT_EQ(TurnBoostOn(game.Entry(L"D3D11"), nullptr), kReasonOtherMods);
    EXPECT_EQ(TurnBoostOn(game.Entry(L"D3D9", 64, kReasonAntiCheat), nullptr), kReasonAntiCheat);
    EXPECT_EQ(TurnBoostOn(game.Entry(L"OpenGL"), nullptr), kReasonUnsupportedGraphics);
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"dxgi.dll", L"game.exe"}));
}

TEST(InstallBoost, AProxyHeldByARunningProcessIsNeitherReplacedNorDeleted) {
    ProgramFolder program;
    const std::string older = Rebuilt(ReadFile(BuiltProxy(L"x64", L"dxgi.dll")), 0x0badf00d);
    for (const wchar_t* mode : {L"--open", L"--image"}) {
        SCOPED_TRACE(Narrow(mode));
        GameFolder game;
        const std::wstring target = game.Join(L"dxgi.dll");
        WriteFile(target, older);
        {
            ChildProcess holder = HoldFile(mode, target);
            ASSERT_NE(holder.pid, 0u) << "the file holder did not come up";
            EXPECT_EQ(InstallBoost(game.exe, L"D3D11", 64), kMessageCloseGame);
            EXPECT_TRUE(ReadFile(target) == older) << "the held copy changed";
            EXPECT_EQ(UninstallBoost(game.exe), kMessageCloseGame);
            EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"dxgi.dll", L"game.exe"}));
        }
        EXPECT_EQ(UninstallBoost(game.exe), L"") << "once the game has ended";
        EXPECT_EQ(game.Names(), kOnlyGame);
    }
}

TEST(UninstallBoost, RemovesOurProxiesOfEveryNameAndOnlyThose) {
    ProgramFolder program;
    GameFolder game;
    const std::string foreign = ReadFile(testFiles[kForeignDll]);
    CopyTo(BuiltProxy(L"x64", L"dxgi.dll"), game.Join(L"dxgi.dll"));
    WriteFile(game.Join(L"d3d9.dll"), foreign);
    CopyTo(BuiltProxy(L"Win32", L"vulkan-1.dll"), game.Join(L"vulkan-1.dll"));
    EXPECT_EQ(UninstallBoost(game.exe), L"");
    EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"d3d9.dll", L"game.exe"}));
    EXPECT_TRUE(ReadFile(game.Join(L"d3d9.dll")) == foreign);
}

TEST(EvaluateSupport, EntriesAgainstFolderStates) {
    enum Folder { Empty, OurDxgi, ForeignDxgi, OurVulkan, ForeignDxgiOurVulkan };
    const struct {
        const char* what;
        const wchar_t* api;
        const wchar_t* reason;
        Folder folder;
        int32_t state;
        const wchar_t* text;
        const wchar_t* category;
    } cases[] = {
        {"a boostable game", L"D3D11", L"", Empty, kSupportAvailable, L"", L""},
        {"a boosted game", L"D3D11", L"", OurDxgi, kSupportInstalled, L"", L""},
        {"boosted, later found with anti-cheat", L"D3D11", kReasonAntiCheat, OurDxgi, kSupportInstalled,
         kReasonAntiCheat, L"Anti-Cheat"},
        {"boosted, later found with other mods", L"D3D11", kReasonOtherMods, OurDxgi, kSupportInstalled, L"", L""},
        {"boosted Unity game", L"Vulkan", kReasonUnity, OurVulkan, kSupportInstalled, kReasonUnity, L"Unity"},
        {"our proxy of another API", L"OpenGL", L"", OurVulkan, kSupportInstalled, L"", L""},
        {"our proxy beside another program's", L"D3D11", L"", ForeignDxgiOurVulkan, kSupportInstalled, L"", L""},
        {"anti-cheat", L"?", kReasonAntiCheat, Empty, kSupportBlocked, kReasonAntiCheat, L"Anti-Cheat"},
        {"Unity", L"D3D11", kReasonUnity, Empty, kSupportBlocked, kReasonUnity, L"Unity"},
        {"a stored unsupported API", L"OpenGL", kReasonUnsupportedGraphics, Empty, kSupportBlocked,
         kReasonUnsupportedGraphics, L"Other"},
        {"an unsupported API", L"D3D8", L"", Empty, kSupportBlocked, kReasonUnsupportedGraphics, L"Other"},
        {"an API word in other letter case", L"vulkan", L"", Empty, kSupportBlocked, kReasonUnsupportedGraphics,
         L"Other"},
        {"another program's proxy of the game's API", L"D3D12", L"", ForeignDxgi, kSupportBlocked, kReasonOtherMods,
         L"Other"},
        {"another program's proxy of another API", L"D3D9", L"", ForeignDxgi, kSupportAvailable, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        if (c.folder == OurDxgi) CopyTo(BuiltProxy(L"x64", L"dxgi.dll"), game.Join(L"dxgi.dll"));
        if (c.folder == ForeignDxgi || c.folder == ForeignDxgiOurVulkan)
            CopyTo(testFiles[kForeignDll], game.Join(L"dxgi.dll"));
        if (c.folder == OurVulkan || c.folder == ForeignDxgiOurVulkan)
            CopyTo(BuiltProxy(L"Win32", L"vulkan-1.dll"), game.Join(L"vulkan-1.dll"));
        const SupportStatus status = EvaluateSupport(game.Entry(c.api, 64, c.reason));
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.category, c.category);
    }
}

TEST(SameFileContents, NeedsTwoReadableEqualNonEmptyFiles) {
    TempFolder folder;
    const struct {
        const char* what;
        const char* first;
        const char* second; // null: no such file
        bool same;
    } cases[] = {
        {"equal", "proxy bytes", "proxy bytes", true},
        {"same length, one byte differs", "proxy bytes", "proxy bytez", false},
        {"second longer", "proxy bytes", "proxy bytes!", false},
        {"second shorter", "proxy bytes", "proxy", false},
        {"both empty", "", "", false},
        {"second missing", "proxy bytes", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder.Join(L"a"), c.first);
        DeleteFileW(folder.Join(L"b").c_str());
        if (c.second) WriteFile(folder.Join(L"b"), c.second);
        EXPECT_EQ(SameFileContents(folder.Join(L"a"), folder.Join(L"b")), c.same);
    }
    EXPECT_FALSE(SameFileContents(folder.Join(L"missing"), folder.Join(L"a")));
    // Longer than one read: the bytes past the first chunk count too.
    std::string big(200000, 'x');
    WriteFile(folder.Join(L"a"), big);
    big[150000] = 'y';
    WriteFile(folder.Join(L"b"), big);
    EXPECT_FALSE(SameFileContents(folder.Join(L"a"), folder.Join(L"b")));
    WriteFile(folder.Join(L"a"), big);
    EXPECT_TRUE(SameFileContents(folder.Join(L"a"), folder.Join(L"b")));
}

TEST(InstallBoost, AnInterruptedCopyNeverLeavesAPartialProxy) {
    ProgramFolder program;
    // A build large enough that copying it takes a while: ours still, with data appended.
    const std::string shipped = ReadFile(BuiltProxy(L"x64", L"dxgi.dll"));
    const std::string large = Rebuilt(shipped, 0x1a46e000) + std::string(160u << 20, 'L');
    WriteFile(program.Source(L"x64", L"dxgi.dll"), large);
    GameFolder game;
    const std::wstring target = game.Join(L"dxgi.dll");
    WriteFile(target, shipped);

    // An elevated run copying it, ended the moment its copy shows up in the game's folder: as a
    // temporary file, or as a change to the proxy itself.
    ChildProcess run(program.program, L"--install \"" + game.exe + L"\" D3D11 64");
    ASSERT_NE(run.pid, 0u);
    bool temporarySeen = false, targetChanged = false;
    const ULONGLONG deadline = GetTickCount64() + 30000;
    while (!temporarySeen && !targetChanged && run.Running() && GetTickCount64() < deadline) {
        for (const std::wstring& name : game.Names()) {
            if (name.rfind(L"dxgi.dll.tarvex-", 0) == 0) temporarySeen = true;
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeHigh != 0 ||
            data.nFileSizeLow != shipped.size())
            targetChanged = true;
    }
    run.End();
    if (!temporarySeen && !targetChanged)
        printf("note: the copy ended before it could be interrupted; only its result is judged\n");
    const std::string now = ReadFile(target);
    EXPECT_TRUE(now == shipped || now == large) << "a partial proxy of " << now.size() << " bytes";
    if (temporarySeen) {
        EXPECT_TRUE(now == shipped) << "the interrupted copy replaced the proxy";
    }

    // The next attempt puts the whole build in place.
    EXPECT_EQ(InstallBoost(game.exe, L"D3D11", 64), L"");
    EXPECT_TRUE(ReadFile(target) == large);
}
