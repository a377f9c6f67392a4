// The apps store: the file format both ways, the loading rules, and the safe write.
#include "app/library/apps_file.h"
#include "app/library/apps_store.h"
#include "app/library/data_folder.h"
#include "library_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarvex;
using namespace tarvex::test;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
constexpr int kLinesPerGeneration = 4000;

std::vector<AppEntry> Load() {
    std::lock_guard<std::mutex> hold(appsMutex);
    LoadApps();
    return AppsList();
}

bool Dirty() {
    std::lock_guard<std::mutex> hold(appsMutex);
    return appsDirty;
}

std::vector<std::wstring> Serialize() {
    std::lock_guard<std::mutex> hold(appsMutex);
    return SerializeApps();
}

void Add(const AppEntry& entry) {
    std::lock_guard<std::mutex> hold(appsMutex);
    AppsList().push_back(entry);
    appsDirty = true;
}

AppEntry Entry(const std::wstring& exe, const std::wstring& title, int32_t bitness, const std::wstring& api,
               const std::wstring& reason, int64_t lastSeen) {
    AppEntry entry;
    entry.exe = exe;
    entry.title = title;
    entry.bitness = bitness;
    entry.api = api;
    entry.reason = reason;
    entry.lastSeen = lastSeen;
    return entry;
}

void ExpectStored(const AppEntry& actual, const AppEntry& expected) {
    EXPECT_EQ(actual.exe, expected.exe);
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.bitness, expected.bitness);
    EXPECT_EQ(actual.api, expected.api);
    EXPECT_EQ(actual.reason, expected.reason);
    EXPECT_EQ(actual.lastSeen, expected.lastSeen);
    EXPECT_FALSE(actual.running);
    EXPECT_FALSE(actual.boostActive);
    EXPECT_FALSE(actual.switchMode);
}

} // namespace

TEST(AppsStore, RoundTripKeepsEveryStoredFieldAndWritesUtf8WithCrLf) {
    ScopedDataFolder data;
    AppEntry first = Entry(L"C:\\Games\\Ærø\\Game.exe", L"Spiel – Ærø 日本", 32, L"D3D11", L"", 1700000000);
    first.running = first.boostActive = first.switchMode = true; // not stored
    const AppEntry second = Entry(L"D:\\Old\\old.exe", L"", 64, L"?", kReasonAntiCheat, -5);
    Add(first);
    Add(second);
    ASSERT_TRUE(WriteAppsFile(Serialize()));
    EXPECT_FALSE(Dirty());

    const std::string bytes = ReadFile(data.AppsFile());
    EXPECT_EQ(bytes, kBom + "C:\\Games\\\xC3\x86r\xC3\xB8\\Game.exe\tSpiel \xE2\x80\x93 \xC3\x86r\xC3\xB8 \xE6\x97\xA5\xE6\x9C\xAC\t32\tD3D11\t\t1700000000\r\n"
                             "D:\\Old\\old.exe\t\t64\t?\tNot supported with anti-cheat\t-5\r\n");

    std::lock_guard<std::mutex> hold(appsMutex);
    ClearApps();
    LoadApps();
    ASSERT_EQ(AppsList().size(), 2u);
    ExpectStored(AppsList()[0], first);
    ExpectStored(AppsList()[1], second);
    EXPECT_FALSE(appsDirty);
}

TEST(AppsStore, ByteOrderMarkWithCrLfAndBareLfLoadAlike) {
    const std::string lines[] = {"C:\\A\\a.exe\tA\t64\tD3D11\t\t10", "C:\\B\\b.exe\tB\t32\tVulkan\t\t-20"};
    std::vector<std::vector<AppEntry>> loaded;
    for (const std::string& form : {kBom + lines[0] + "\r\n" + lines[1] + "\r\n", lines[0] + "\n" + lines[1]}) {
        ScopedDataFolder data;
        WriteFile(data.AppsFile(), form);
        loaded.push_back(Load());
        EXPECT_FALSE(Dirty());
    }
    ASSERT_EQ(loaded[0].size(), 2u);
    ASSERT_EQ(loaded[1].size(), 2u);
    for (size_t i = 0; i < 2; ++i) ExpectStored(loaded[1][i], loaded[0][i]);
    EXPECT_EQ(loaded[0][1].exe, L"C:\\B\\b.exe");
    EXPECT_EQ(loaded[0][1].lastSeen, -20);
}

TEST(AppsStore, LinesByColumnCount) {
    const struct {
        const char* what;
        std::string line;
        bool loaded;
        bool dirty;
    } cases[] = {
        {"exactly six columns, empty title, api and reason", "C:\\G\\g.exe\t\t64\t\t\t7", true, false},
        // A wrong column count is a line that cannot be read: not loaded, and the file is kept
        // aside before the next write replaces it.
        {"five columns are not loaded", "C:\\G\\g.exe\tTitle\t64\tD3D11\t7", false, true},
        {"one column", "C:\\G\\g.exe", false, true},
        {"seven columns load and mark the file for rewriting", "C:\\G\\g.exe\tTitle\t64\tD3D11\t\t7\textra", true, true},
        {"empty lines are skipped", "\r\n\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDataFolder data;
        WriteFile(data.AppsFile(), c.line + "\n");
        const std::vector<AppEntry> entries = Load();
        ASSERT_EQ(entries.size(), c.loaded ? 1u : 0u);
        EXPECT_EQ(Dirty(), c.dirty);
        if (c.loaded) {
            EXPECT_EQ(entries[0].exe, L"C:\\G\\g.exe");
            EXPECT_EQ(entries[0].lastSeen, 7);
            // Rewritten with six columns.
            ASSERT_TRUE(WriteAppsFile(Serialize()));
            const std::string rewritten = ReadFile(data.AppsFile());
            EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), '\t'), 5);
        }
    }
}

TEST(AppsStore, NumbersReadAsWcstolDoes) {
    ScopedDataFolder data;
    WriteFile(data.AppsFile(), "C:\\1.exe\t\t  32\t\t\t-9223372036854775807\n"
                               "C:\\2.exe\t\t64bit\t\t\t12abc\n"
                               "C:\\3.exe\t\tabc\t\t\t\n"
                               "C:\\4.exe\t\t+32\t\t\t+5\n");
    const std::vector<AppEntry> entries = Load();
    ASSERT_EQ(entries.size(), 4u);
    const struct {
        int32_t bitness;
        int64_t lastSeen;
    } expected[] = {{32, -9223372036854775807LL}, {64, 12}, {0, 0}, {32, 5}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].bitness, expected[i].bitness) << i;
        EXPECT_EQ(entries[i].lastSeen, expected[i].lastSeen) << i;
    }
    // A damaged bitness is written back as 0.
    EXPECT_NE(Serialize()[2].find(L"\t0\t"), std::wstring::npos);
}

TEST(AppsStore, DuplicatesInOtherLetterCaseKeepTheLaterSighting) {
    const struct {
        const char* what;
        std::string file;
        std::wstring title;
        int64_t lastSeen;
    } cases[] = {
        {"a larger lastSeen wins", "C:\\Games\\G.exe\tfirst\t64\tD3D11\t\t10\nc:\\games\\g.EXE\tsecond\t32\tD3D9\t\t20\n",
         L"second", 20},
        {"a smaller one is dropped", "C:\\Games\\G.exe\tfirst\t64\tD3D11\t\t30\nc:\\games\\g.EXE\tsecond\t32\tD3D9\t\t20\n",
         L"first", 30},
        {"with equal lastSeen the first line wins",
         "C:\\Games\\G.exe\tfirst\t64\tD3D11\t\t10\nC:\\GAMES\\G.EXE\tsecond\t32\tD3D9\t\t10\n", L"first", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedDataFolder data;
        WriteFile(data.AppsFile(), c.file);
        const std::vector<AppEntry> entries = Load();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].title, c.title);
        EXPECT_EQ(entries[0].lastSeen, c.lastSeen);
        EXPECT_TRUE(Dirty());
    }
}

TEST(AppsStore, LauncherEntriesAreDroppedAndTheUnityReasonIsRestored) {
    ScopedDataFolder data;
    TempFolder games;
    const std::wstring unity = games.Join(L"Unity\\Game.exe");
    WriteFile(unity, "MZ");
    WriteFile(games.Join(L"Unity\\Game_Data\\data.unity3d"));
    const std::wstring unityOtherReason = games.Join(L"Unity2\\Game.exe");
    WriteFile(unityOtherReason, "MZ");
    WriteFile(games.Join(L"Unity2\\Game_Data\\mainData"));

    std::lock_guard<std::mutex> hold(appsMutex);
    AppsList() = {Entry(L"C:\\Epic\\GameLauncher.EXE", L"", 64, L"D3D11", L"", 1),
                  Entry(unity, L"U", 64, L"D3D11", L"", 2),
                  Entry(unityOtherReason, L"U2", 64, L"?", kReasonAntiCheat, 3),
                  Entry(L"C:\\Games\\launcher\\game.exe", L"", 64, L"D3D9", L"", 4)};
    WriteAppsFile(SerializeApps());
    ClearApps();
    LoadApps();
    EXPECT_TRUE(appsDirty) << "the dropped launcher will be left out of the next write";
    ASSERT_EQ(AppsList().size(), 3u);
    EXPECT_EQ(AppsList()[0].exe, unity);
    EXPECT_EQ(AppsList()[0].reason, kReasonUnity);
    EXPECT_EQ(AppsList()[1].reason, kReasonAntiCheat);
    EXPECT_EQ(AppsList()[2].exe, L"C:\\Games\\launcher\\game.exe") << "only the file name counts";
}

TEST(AppsStore, LinesUpToTheBufferLoadAndLongerOnesAreDroppedWhole) {
    const std::wstring prefix = L"C:\\G\\g.exe\t";
    const std::wstring suffix = L"\t64\tD3D11\t\t5";
    const auto lineOf = [&](size_t length) {
        return prefix + std::wstring(length - prefix.size() - suffix.size(), L'x') + suffix;
    };
    const auto utf8 = [](const std::wstring& text) { return Narrow(text); };
    ScopedDataFolder data;
    // The long line's tail would look like a record of its own if it were read as one.
    const std::wstring tail = L"\tC:\\H\\h.exe\tT\t64\tD3D9\t\t6";
    const std::wstring tooLong = lineOf(kAppsLineBuffer - 1) + tail;
    WriteFile(data.AppsFile(), utf8(lineOf(kAppsLineBuffer - 1)) + "\r\n" + utf8(tooLong) + "\r\n" +
                                   "C:\\K\\k.exe\tK\t64\tD3D12\t\t7\r\n");
    const std::vector<AppEntry> entries = Load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title.size(), kAppsLineBuffer - 1 - prefix.size() - suffix.size());
    EXPECT_EQ(entries[0].lastSeen, 5);
    EXPECT_EQ(entries[1].exe, L"C:\\K\\k.exe");
    EXPECT_TRUE(Dirty());
}

TEST(AppsStore, TabsAndLineBreaksInTextBecomeSpacesSoARecordNeverSplits) {
    ScopedDataFolder data;
    Add(Entry(L"C:\\G\\g.exe", L"Part\tOne\r\nPart\nTwo", 64, L"D3D11", L"", 1));
    Add(Entry(L"C:\\H\\h.exe", L"H", 64, L"D3D9", L"", 2));
    const std::vector<std::wstring> lines = Serialize();
    EXPECT_EQ(lines[0], L"C:\\G\\g.exe\tPart One  Part Two\t64\tD3D11\t\t1");
    ASSERT_TRUE(WriteAppsFile(lines));
    std::lock_guard<std::mutex> hold(appsMutex);
    ClearApps();
    LoadApps();
    ASSERT_EQ(AppsList().size(), 2u);
    EXPECT_EQ(AppsList()[0].title, L"Part One  Part Two");
    EXPECT_EQ(AppsList()[1].exe, L"C:\\H\\h.exe");
}

TEST(AppsStore, AWriteInterruptedHalfWayLeavesThePreviousFileIntact) {
    ScopedDataFolder data;
    Add(Entry(L"C:\\Old\\old.exe", L"Old", 64, L"D3D11", L"", 1));
    ASSERT_TRUE(WriteAppsFile(Serialize()));
    const std::string previous = ReadFile(data.AppsFile());
    ASSERT_FALSE(previous.empty());

    // A later write that dies after half its lines: the process ends before the replace.
    for (int i = 0; i < 100; ++i) Add(Entry(L"C:\\New\\" + std::to_wstring(i) + L".exe", L"", 64, L"D3D9", L"", i));
    const std::vector<std::wstring> lines = Serialize();
    const std::vector<std::wstring> half(lines.begin(), lines.begin() + lines.size() / 2);
    // The temporary of a writer whose process has ended.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD deadPid = 0;
    {
        ChildProcess writer(self, L"--gtest_list_tests");
        ASSERT_NE(writer.pid, 0u);
        deadPid = writer.pid;
        WaitForSingleObject(writer.process, 10000);
    }
    const std::wstring leftOver = data.AppsFile() + L"." + std::to_wstring(deadPid) + L"-1.tmp";
    ASSERT_TRUE(WriteLinesToFile(leftOver, half));
    EXPECT_EQ(ReadFile(data.AppsFile()), previous);
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        ClearApps();
        LoadApps();
        ASSERT_EQ(AppsList().size(), 1u);
        EXPECT_EQ(AppsList()[0].exe, L"C:\\Old\\old.exe");
    }

    // Loading removed the dead writer's temporary; the next write replaces the apps file, whole.
    EXPECT_EQ(GetFileAttributesW(leftOver.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(WriteAppsFile(lines));
    EXPECT_EQ(GetFileAttributesW(AppsTemporaryPath().c_str()), INVALID_FILE_ATTRIBUTES);
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        ClearApps();
    }
    EXPECT_EQ(Load().size(), 1u + 100u);
}

// The child side of the next test: writes generation after generation of a large list.
int KeepWriting(const std::wstring& folder) {
    SetDataFolder(folder);
    for (int generation = 0;; ++generation) {
        std::vector<std::wstring> lines;
        for (int i = 0; i < kLinesPerGeneration; ++i)
            lines.push_back(L"C:\\Games\\" + std::to_wstring(i) + L".exe\tGeneration " + std::to_wstring(generation) +
                            L"\t64\tD3D11\t\t" + std::to_wstring(generation));
        WriteAppsFile(lines);
    }
}

TEST(AppsStore, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ScopedDataFolder data;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ChildProcess writer(self, L"--keep-writing \"" + data.folder.path + L"\"");
        ASSERT_NE(writer.pid, 0u);
        for (int wait = 0; wait < 3000 && GetFileAttributesW(data.AppsFile().c_str()) == INVALID_FILE_ATTRIBUTES; ++wait)
            Sleep(5);
        Sleep(7 * round + 3);
        writer.End();
        std::lock_guard<std::mutex> hold(appsMutex);
        ClearApps();
        LoadApps();
        ASSERT_EQ(AppsList().size(), static_cast<size_t>(kLinesPerGeneration));
        for (const AppEntry& entry : AppsList()) ASSERT_EQ(entry.lastSeen, AppsList()[0].lastSeen);
    }
}

TEST(AppsStore, AWriteThatCannotStartLeavesThePreviousFileIntact) {
    ScopedDataFolder data;
    Add(Entry(L"C:\\Old\\old.exe", L"Old", 64, L"D3D11", L"", 1));
    ASSERT_TRUE(WriteAppsFile(Serialize()));
    const std::string previous = ReadFile(data.AppsFile());
    // A folder where this thread's temporary file would go makes the write fail before it
    // touches anything.
    ASSERT_TRUE(CreateDirectoryW(AppsTemporaryPath().c_str(), nullptr));
    EXPECT_FALSE(WriteAppsFile({L"C:\\New\\new.exe\t\t64\tD3D9\t\t2"}));
    EXPECT_EQ(ReadFile(data.AppsFile()), previous);
}

TEST(AppsStore, LookupsIgnoreLetterCaseAndHandOutCopies) {
    ScopedDataFolder data;
    Add(Entry(L"C:\\Games\\Game.exe", L"Game", 64, L"D3D11", L"", 1));
    AppEntry copy;
    EXPECT_TRUE(CopyAppByPath(L"c:\\GAMES\\game.EXE", copy));
    EXPECT_EQ(copy.title, L"Game");
    EXPECT_FALSE(CopyAppByPath(L"C:\\Games\\Game.ex", copy));
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        AppEntry* entry = FindAppByPath(L"C:\\GAMES\\GAME.EXE");
        ASSERT_NE(entry, nullptr);
        entry->running = true;
        EXPECT_EQ(FindAppByPath(L"C:\\Games"), nullptr);
    }
    const std::vector<AppEntry> snapshot = SnapshotApps();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_TRUE(snapshot[0].running);
}

TEST(AppsStore, SaveAppsWritesOnlyWhenSomethingChanged) {
    ScopedDataFolder data;
    Add(Entry(L"C:\\G\\g.exe", L"G", 64, L"D3D11", L"", 1));
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        appsDirty = false;
    }
    SaveApps();
    EXPECT_EQ(GetFileAttributesW(data.AppsFile().c_str()), INVALID_FILE_ATTRIBUTES);
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        appsDirty = true;
    }
    SaveApps();
    EXPECT_EQ(ReadFile(data.AppsFile()), kBom + "C:\\G\\g.exe\tG\t64\tD3D11\t\t1\r\n");
    EXPECT_FALSE(Dirty());
}

TEST(AppsStore, WithoutADataFolderNothingIsReadOrWritten) {
    SetDataFolder(L"");
    EXPECT_EQ(AppsFilePath(), L"");
    EXPECT_FALSE(WriteAppsFile({L"C:\\G\\g.exe\tG\t64\tD3D11\t\t1"}));
    std::lock_guard<std::mutex> hold(appsMutex);
    ClearApps();
    LoadApps();
    EXPECT_TRUE(AppsList().empty());
}


// A NUL inside a title, a line with five columns and one with seven: each costs only itself. The
// games of every other line are kept, the log says what happened, and the previous file is kept
// as apps.tsv.bak before the list is written again.
TEST(AppsStore, DamagedLinesCostOnlyThemselvesAndThePreviousFileIsKept) {
    ScopedDataFolder data;
    const std::string original = kBom + "C:\\A\\a.exe\tA\t64\tD3D11\t\t1\r\n" +
                                 "C:\\N\\n.exe\tBad" + std::string(1, '\0') + "Title\t64\tD3D11\t\t2\r\n" +
                                 "C:\\B\\b.exe\tB\t64\tD3D9\t\t3\r\n"
                                 "C:\\F\\f.exe\tFive\t64\tD3D11\t4\r\n"
                                 "C:\\C\\c.exe\tC\t32\tVulkan\t\t5\r\n"
                                 "\xFF\xFE not text\r\n"
                                 "C:\\S\\s.exe\tSeven\t64\tD3D12\t\t6\textra\r\n";
    ASSERT_NE(original.find('\0'), std::string::npos);
    WriteFile(data.AppsFile(), original);
    std::vector<std::wstring> names;
    for (const AppEntry& entry : Load()) names.push_back(entry.exe);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"C:\\A\\a.exe", L"C:\\B\\b.exe", L"C:\\C\\c.exe", L"C:\\S\\s.exe"}));
    EXPECT_TRUE(Dirty());
    const std::string log = ReadFile(data.folder.Join(L"tarvex.log"));
    EXPECT_NE(log.find("apps.tsv: 4 line(s) could not be read"), std::string::npos) << log;

    SaveApps();
    EXPECT_TRUE(ReadFile(data.folder.Join(L"apps.tsv.bak")) == original) << "the previous file was not kept";
    const std::string saved = ReadFile(data.AppsFile());
    for (const char* game : {"a.exe", "b.exe", "c.exe", "s.exe"}) EXPECT_NE(saved.find(game), std::string::npos) << game;
    EXPECT_NE(ReadFile(data.folder.Join(L"tarvex.log")).find("kept as apps.tsv.bak"), std::string::npos);
    EXPECT_FALSE(Dirty());
}

// A backup tool holds the file without sharing while the program starts: the list stays unloaded
// and unsaved, and once the file can be read the games found meanwhile join the stored ones.
TEST(AppsStore, AFileThatCannotBeReadIsNeverOverwritten) {
    ScopedDataFolder data;
    std::string original = kBom;
    for (int i = 0; i < 4; ++i)
        original += "C:\\Games\\" + std::to_string(i) + ".exe\tGame " + std::to_string(i) + "\t64\tD3D11\t\t10\r\n";
    WriteFile(data.AppsFile(), original);
    HANDLE held = CreateFileW(data.AppsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        std::lock_guard<std::mutex> hold(appsMutex);
        LoadApps();
        EXPECT_FALSE(AppsLoaded());
    }
    // The scanner finds a game meanwhile.
    Add(Entry(L"C:\\New\\new.exe", L"New", 64, L"D3D11", L"", 20));
    SaveApps();
    CloseHandle(held);
    EXPECT_TRUE(ReadFile(data.AppsFile()) == original) << "a list that was not read was written";
    EXPECT_NE(ReadFile(data.folder.Join(L"tarvex.log")).find("could not be read"), std::string::npos);

    // The next save reads the file first.
    SaveApps();
    std::lock_guard<std::mutex> hold(appsMutex);
    ClearApps();
    LoadApps();
    ASSERT_EQ(AppsList().size(), 5u);
    EXPECT_EQ(AppsList()[0].title, L"Game 0");
    EXPECT_EQ(AppsList()[4].exe, L"C:\\New\\new.exe");
}

// The scanner and the exit save may write at once: each through its own temporary, so both
// succeed and the file is always one whole list.
TEST(AppsStore, TwoWritersEachHaveTheirOwnTemporary) {
    ScopedDataFolder data;
    constexpr int kWrites = 60;
    std::atomic<int> failures{0};
    const auto writer = [&](int which) {
        std::vector<std::wstring> lines;
        for (int i = 0; i < 200; ++i)
            lines.push_back(L"C:\\W" + std::to_wstring(which) + L"\\" + std::to_wstring(i) + L".exe\tT\t64\tD3D11\t\t" +
                            std::to_wstring(which));
        for (int i = 0; i < kWrites; ++i)
            if (!WriteAppsFile(lines)) ++failures;
    };
    std::thread first(writer, 1), second(writer, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << "a writer's write failed";
    const std::vector<AppEntry> entries = Load();
    ASSERT_EQ(entries.size(), 200u);
    for (const AppEntry& entry : entries) EXPECT_EQ(entry.lastSeen, entries[0].lastSeen);
}

// A write that fails leaves the list dirty, so that the save at exit writes it.
TEST(AppsStore, AFailedWriteStaysDirtyAndIsRetriedAtExit) {
    ScopedDataFolder data;
    Add(Entry(L"C:\\G\\g.exe", L"G", 64, L"D3D11", L"", 1));
    const std::vector<std::wstring> lines = Serialize();
    ASSERT_TRUE(CreateDirectoryW(AppsTemporaryPath().c_str(), nullptr));
    EXPECT_FALSE(WriteAppsOrKeepDirty(lines));
    EXPECT_TRUE(Dirty()) << "the failed write was taken for a save";
    ASSERT_TRUE(RemoveDirectoryW(AppsTemporaryPath().c_str()));
    SaveApps();
    EXPECT_EQ(ReadFile(data.AppsFile()), kBom + "C:\\G\\g.exe\tG\t64\tD3D11\t\t1\r\n");
    EXPECT_FALSE(Dirty());
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--keep-writing") {
        std::wstring folder;
        for (const char* p = argv[2]; *p; ++p) folder += static_cast<wchar_t>(*p);
        return KeepWriting(folder);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
