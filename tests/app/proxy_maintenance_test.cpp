// Refreshing installed proxies after an update, the "--update" run, and removing everything at
// uninstall.
#include "app/library/apps_store.h"
#include "app/library/boost_messages.h"
#include "app/library/data_folder.h"
#include "app/library/elevation.h"
#include "app/library/file_hash.h"
#include "app/library/proxy_maintenance.h"
#include "boost_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarvex;
using namespace tarvex::test;

namespace {

std::string AppsLine(const AppEntry& entry) {
    return Narrow(entry.exe) + "\t" + Narrow(entry.title) + "\t" + std::to_string(entry.bitness) + "\t" +
           Narrow(entry.api) + "\t" + Narrow(entry.reason) + "\t1700000000\n";
}

// The program's builds after an update: both dxgi.dll builds rebuilt.
void UpdateProgram(const ProgramFolder& program, uint32_t stamp) {
    for (const wchar_t* build : {L"x64", L"Win32"})
        WriteFile(program.Source(build, L"dxgi.dll"), Rebuilt(ReadFile(BuiltProxy(build, L"dxgi.dll")), stamp));
}

std::string WithMachine(std::string dll, uint16_t machine) {
    uint32_t peOffset = 0;
    std::memcpy(&peOffset, dll.data() + 60, 4);
    std::memcpy(dll.data() + peOffset + 4, &machine, 2);
    return dll;
}

} // namespace

TEST(FileSha256Hex, DigestsOfKnownContents) {
    TempFolder folder;
    std::string pattern(200000, '\0');
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>((i * 7) % 251);
    const struct {
        const char* what;
        std::string bytes;
        const wchar_t* digest;
    } cases[] = {
        {"empty", "", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"more than three reads", pattern, L"ff41b7e9cc397e9de1484b9ba8bd73b47c1bdfbc363d738bde401789cca5ef56"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder.Join(L"file"), c.bytes);
        EXPECT_EQ(FileSha256Hex(folder.Join(L"file")), c.digest);
    }
    EXPECT_EQ(FileSha256Hex(folder.Join(L"missing")), L"");
    EXPECT_EQ(FileSha256Hex(folder.path), L"");
}

TEST(ProxySourceFor, TheBuildOfTheCopysOwnMachineType) {
    ProgramFolder program;
    GameFolder game;
    const std::string ourX64 = ReadFile(BuiltProxy(L"x64", L"dxgi.dll"));
    const struct {
        const char* what;
        const wchar_t* name;
        std::string bytes;
        std::wstring source;
    } cases[] = {
        {"our 64-bit dxgi", L"dxgi.dll", ourX64, program.Source(L"x64", L"dxgi.dll")},
        {"our 32-bit d3d9, upper-case name", L"D3D9.DLL", ReadFile(BuiltProxy(L"Win32", L"d3d9.dll")),
         program.Source(L"Win32", L"d3d9.dll")},
        {"our 64-bit vulkan-1", L"vulkan-1.dll", ReadFile(BuiltProxy(L"x64", L"vulkan-1.dll")),
         program.Source(L"x64", L"vulkan-1.dll")},
        {"ours under another name", L"dxgi2.dll", ourX64, L""},
        {"another program's dxgi", L"dxgi.dll", ReadFile(testFiles[kForeignDll]), L""},
        {"ours built for another machine", L"dxgi.dll", WithMachine(ourX64, 0xAA64), L""},
        {"not a PE image", L"dxgi.dll", "MZ but nothing more", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = game.Join(c.name);
        WriteFile(path, c.bytes);
        EXPECT_EQ(ProxySourceFor(path), c.source);
        DeleteFileW(path.c_str());
    }
    EXPECT_EQ(ProxySourceFor(game.Join(L"dxgi.dll")), L"") << "a missing file";
}

TEST(RefreshProxy, ReplacesOnlyOurOutdatedCopies) {
    ProgramFolder program;
    UpdateProgram(program, 0x5eed0001);
    const std::string updated = ReadFile(program.Source(L"x64", L"dxgi.dll"));
    const std::string shipped = ReadFile(BuiltProxy(L"x64", L"dxgi.dll"));
    const std::string foreign = ReadFile(testFiles[kForeignDll]);

    GameFolder game;
    const std::wstring target = game.Join(L"dxgi.dll");
    WriteFile(target, shipped);
    EXPECT_EQ(RefreshProxy(target), L"");
    EXPECT_TRUE(ReadFile(target) == updated);

    ASSERT_TRUE(SetLastWriteTime(target, OldTime()));
    EXPECT_EQ(RefreshProxy(target), L"");
    EXPECT_TRUE(SameTime(LastWriteTime(target), OldTime())) << "an up-to-date copy was copied again";

    WriteFile(target, foreign);
    EXPECT_EQ(RefreshProxy(target), kRefreshNotOurs);
    EXPECT_TRUE(ReadFile(target) == foreign);

    WriteFile(target, shipped);
    {
        ChildProcess holder = HoldFile(L"--open", target);
        ASSERT_NE(holder.pid, 0u);
        EXPECT_EQ(RefreshProxy(target), kRefreshInUse);
        EXPECT_TRUE(ReadFile(target) == shipped);
    }
    ASSERT_TRUE(DeleteFileW(program.Source(L"x64", L"dxgi.dll").c_str()));
    EXPECT_EQ(RefreshProxy(target), kRefreshNotOurs) << "no source to refresh from";
    EXPECT_EQ(game.Names(), SortedNames({L"dxgi.dll", L"game.exe"}));
}

TEST(RefreshInstalledProxies, EveryFolderHoldingOurOutdatedCopyFollowsTheProgram) {
    ProgramFolder program;
    UpdateProgram(program, 0x5eed0002);
    const std::string updatedX64 = ReadFile(program.Source(L"x64", L"dxgi.dll"));
    const std::string updatedWin32 = ReadFile(program.Source(L"Win32", L"dxgi.dll"));
    const std::string foreign = ReadFile(testFiles[kForeignDll]);

    GameFolder outdated, upToDate, thirtyTwo, otherMod, shared(L"first.exe");
    WriteFile(shared.Join(L"second.exe"), "MZ");
    WriteFile(outdated.Join(L"dxgi.dll"), ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    WriteFile(upToDate.Join(L"dxgi.dll"), updatedX64);
    ASSERT_TRUE(SetLastWriteTime(upToDate.Join(L"dxgi.dll"), OldTime()));
    WriteFile(thirtyTwo.Join(L"dxgi.dll"), ReadFile(BuiltProxy(L"Win32", L"dxgi.dll")));
    WriteFile(otherMod.Join(L"dxgi.dll"), foreign);
    WriteFile(shared.Join(L"dxgi.dll"), ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    // Proxies that did not change with the update stay as they are.
    CopyTo(BuiltProxy(L"x64", L"d3d9.dll"), shared.Join(L"d3d9.dll"));
    ASSERT_TRUE(SetLastWriteTime(shared.Join(L"d3d9.dll"), OldTime()));

    AppEntry secondInShared = shared.Entry(L"D3D9");
    secondInShared.exe = shared.Join(L"SECOND.EXE");
    const std::vector<AppEntry> snapshot = {
        outdated.Entry(L"D3D11"), upToDate.Entry(L"D3D11"),
        thirtyTwo.Entry(L"D3D11", 64), // the stored bitness does not choose the build
        otherMod.Entry(L"D3D11", 64, L"Not supported with other mods"), shared.Entry(L"D3D11"), secondInShared,
    };
    RefreshInstalledProxies(snapshot);

    EXPECT_TRUE(ReadFile(outdated.Join(L"dxgi.dll")) == updatedX64);
    EXPECT_TRUE(SameTime(LastWriteTime(upToDate.Join(L"dxgi.dll")), OldTime())) << "an identical copy was replaced";
    EXPECT_TRUE(ReadFile(thirtyTwo.Join(L"dxgi.dll")) == updatedWin32) << "not refreshed from the Win32 build";
    EXPECT_TRUE(ReadFile(otherMod.Join(L"dxgi.dll")) == foreign);
    EXPECT_TRUE(ReadFile(shared.Join(L"dxgi.dll")) == updatedX64);
    EXPECT_TRUE(SameTime(LastWriteTime(shared.Join(L"d3d9.dll")), OldTime()));
    EXPECT_EQ(shared.Names(), SortedNames({L"d3d9.dll", L"dxgi.dll", L"first.exe", L"second.exe"}));
}

TEST(RunUpdateVerb, ExitCodesInProcessAndElevated) {
    ProgramFolder program;
    UpdateProgram(program, 0x5eed0003);
    const std::string updated = ReadFile(program.Source(L"x64", L"dxgi.dll"));
    GameFolder first, second, other;
    WriteFile(first.Join(L"dxgi.dll"), ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    WriteFile(second.Join(L"dxgi.dll"), ReadFile(BuiltProxy(L"x64", L"dxgi.dll")));
    WriteFile(other.Join(L"dxgi.dll"), ReadFile(testFiles[kForeignDll]));
    const std::wstring tarvex = L"C:\\Program Files\\Tarvex\\tarvex.exe";

    EXPECT_EQ(RunUpdateVerb({tarvex, L"--update"}), 0) << "no paths";
    EXPECT_EQ(RunUpdateVerb({tarvex, L"--update", first.Join(L"dxgi.dll")}), 0);
    EXPECT_TRUE(ReadFile(first.Join(L"dxgi.dll")) == updated);
    EXPECT_EQ(RunUpdateVerb({tarvex, L"--update", other.Join(L"dxgi.dll")}), 1) << "not ours";
    EXPECT_EQ(RunUpdateVerb({tarvex, L"--update", L"dxgi.dll"}), 1) << "not a full path";
    EXPECT_EQ(RunUpdateVerb({tarvex, L"--update", L"C:\\windows\\system32\\dxgi.dll"}), 1) << "a system folder";

    // The elevated run the refresh starts, as a real process of the program.
    EXPECT_EQ(RunElevated(L"--update", nullptr), 0);
    EXPECT_EQ(RunElevated(L"--update \"" + other.Join(L"dxgi.dll") + L"\" \"" + second.Join(L"dxgi.dll") + L"\"",
                          nullptr),
              1);
    EXPECT_TRUE(ReadFile(second.Join(L"dxgi.dll")) == updated) << "the path after a refused one was not refreshed";
    EXPECT_TRUE(ReadFile(other.Join(L"dxgi.dll")) == ReadFile(testFiles[kForeignDll]));
    EXPECT_EQ(RunElevated(L"--update \"" + second.Join(L"dxgi.dll") + L"\"", nullptr), 0);
}

TEST(UninstallAll, RemovesEveryCopyAndThenTheDataFolder) {
    ProgramFolder program;
    ScopedDataFolder data;
    GameFolder boosted, plain, held, lone;
    WriteFile(boosted.Join(L"second.exe"), "MZ");
    CopyTo(BuiltProxy(L"x64", L"dxgi.dll"), boosted.Join(L"dxgi.dll"));
    CopyTo(BuiltProxy(L"Win32", L"vulkan-1.dll"), boosted.Join(L"vulkan-1.dll"));
    CopyTo(BuiltProxy(L"Win32", L"d3d9.dll"), held.Join(L"d3d9.dll"));
    CopyTo(testFiles[kForeignDll], plain.Join(L"dxgi.dll"));
    AppEntry second = boosted.Entry(L"D3D11");
    second.exe = boosted.Join(L"second.exe");
    WriteFile(data.AppsFile(), AppsLine(boosted.Entry(L"D3D11")) + AppsLine(plain.Entry(L"D3D11")) +
                                   AppsLine(held.Entry(L"D3D9", 32)) + AppsLine(second));
    WriteFile(data.folder.Join(L"icons\\0123456789abcdef-00000001.png"), "png");
    const std::string appsBefore = ReadFile(data.AppsFile());
    {
        ChildProcess holder = HoldFile(L"--image", held.Join(L"d3d9.dll"));
        ASSERT_NE(holder.pid, 0u);
        EXPECT_EQ(UninstallAll(), 1) << "one game's proxy is held";
        EXPECT_EQ(boosted.Names(), SortedNames({L"game.exe", L"second.exe"}));
        EXPECT_EQ(held.Names(), SortedNames({L"d3d9.dll", L"game.exe"}));
        EXPECT_TRUE(ReadFile(data.AppsFile()) == appsBefore) << "the apps file changed";
        EXPECT_FALSE(ReadFile(data.folder.Join(L"icons\\0123456789abcdef-00000001.png")).empty());
    }
    EXPECT_EQ(UninstallAll(), 0);
    EXPECT_EQ(held.Names(), SortedNames({L"game.exe"}));
    EXPECT_EQ(plain.Names(), SortedNames({L"dxgi.dll", L"game.exe"})) << "another program's file was touched";
    EXPECT_EQ(GetFileAttributesW(data.folder.path.c_str()), INVALID_FILE_ATTRIBUTES) << "the data folder is still there";
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        EXPECT_EQ(AppsList().size(), 4u) << "the list was not reloaded from the apps file";
    }

    // Nothing installed anywhere: the data folder goes at once.
    SetDataFolder(data.folder.path);
    WriteFile(data.AppsFile(), AppsLine(lone.Entry(L"Vulkan")));
    EXPECT_EQ(UninstallAll(), 0);
    EXPECT_EQ(GetFileAttributesW(data.folder.path.c_str()), INVALID_FILE_ATTRIBUTES);
}
