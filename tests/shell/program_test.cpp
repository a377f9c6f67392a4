// The program itself under Wine: single instance and hand-over, the verbs, the start-up
// message without a WebView2 runtime, and the apps file at every way out. Every test starts and
// ends without the prefix's data folder (Wine gives each process the prefix's own profile, so
// the program's data folder cannot be moved), and answers every message box the program shows.
//   shell-program-test TARVEX.EXE PROXY_DXGI.DLL STANDIN_CLIENT.DLL INSTALLED_TARVEX.EXE SCAN_WINDOW.EXE
//                      RECORDER.EXE
// The fourth is the program in its installed folder (with "bin" beside it), for the boost verbs;
// the fifth a window program that the scanner takes for a game once it loads d3d11; the last a
// program that writes its command line to "<its path>.cmdline".
#include "shell_test_support.h"

#include "app/shell/program_version.h"
#include "app/shell/runtime_check.h"
#include "tests/app/library_test_support.h"
#include "tests/common/wait_for.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace tarvex {
namespace {

using testing::BoxAnswerer;
using testing::CommandArgument;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring TempRoot() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"tarvex-program-test";
}

void DeleteTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

struct ProgramRun {
    HANDLE process = nullptr;
    DWORD pid = 0;
};

// The tarvex.Main window of the process, or null.
HWND ProgramWindow(DWORD pid) {
    for (HWND window = FindWindowW(L"tarvex.Main", nullptr); window;
         window = FindWindowExW(nullptr, window, L"tarvex.Main", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid)
            return window;
    }
    return nullptr;
}

using test::WaitFor;

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program = CommandArgument(1);
        ASSERT_FALSE(program.empty()) << "usage: shell-program-test TARVEX.EXE PROXY_DXGI.DLL";
        ASSERT_EQ(FindWindowW(L"tarvex.Main", nullptr), nullptr)
            << "another Tarvex is running in this prefix";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        profile = TempRoot() + L"\\" + std::wstring(name.begin(), name.end());
        DeleteTree(profile);
        CreateDirectoryW(TempRoot().c_str(), nullptr);
        CreateDirectoryW(profile.c_str(), nullptr);
        PWSTR localAppData = nullptr;
        ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData), S_OK);
        dataFolder = std::wstring(localAppData) + L"\\tarvex";
        CoTaskMemFree(localAppData);
        DeleteTree(dataFolder);
        DeleteRunValue();
    }
    void TearDown() override {
        for (ProgramRun& run : runs) {
            if (WaitForSingleObject(run.process, 0) == WAIT_TIMEOUT) {
                ADD_FAILURE() << "a Tarvex process was still running at the end: ended";
                TerminateProcess(run.process, 99);
                WaitForSingleObject(run.process, 5000);
            }
            CloseHandle(run.process);
        }
        DeleteRunValue();
        DeleteTree(dataFolder);
    }

    // Starts the program with the arguments.
    ProgramRun Start(const std::wstring& arguments) {
        std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        ProgramRun run;
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info)) {
            ADD_FAILURE() << "cannot start the program";
            return run;
        }
        CloseHandle(info.hThread);
        run = {info.hProcess, info.dwProcessId};
        runs.push_back(run);
        return run;
    }

    // Exit code, or -1 when it does not end in time.
    int Wait(const ProgramRun& run, DWORD ms) {
        if (WaitForSingleObject(run.process, ms) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(run.process, &code);
        return static_cast<int>(code);
    }

    // A resident instance, running its message loop with its window made.
    HWND StartResident(const std::wstring& arguments, ProgramRun& run) {
        run = Start(arguments);
        HWND window = nullptr;
        WaitFor(15000, [&] { return (window = ProgramWindow(run.pid)) != nullptr; });
        EXPECT_NE(window, nullptr) << "no window for " << ::testing::PrintToString(arguments);
        return window;
    }

    int Quit() {
        const ProgramRun quit = Start(L"--quit");
        return Wait(quit, 15000);
    }

    void DeleteRunValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        RegDeleteValueW(key, L"tarvex");
        RegCloseKey(key);
    }

    bool RunValueExists() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        const bool found =
            RegQueryValueExW(key, L"tarvex", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }

    std::wstring program, profile, dataFolder;
    std::vector<ProgramRun> runs;
    BoxAnswerer boxes{L"Tarvex", IDNO};
};

TEST_F(ProgramTest, QuitWithoutAResidentInstanceEndsAtOnce) {
    const ULONGLONG start = GetTickCount64();
    const ProgramRun quit = Start(L"--quit");
    EXPECT_EQ(Wait(quit, 10000), 0);
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_LT(elapsed, 5000u);
    std::printf("--quit with no instance: %llu ms\n", elapsed);
    EXPECT_EQ(GetFileAttributesW(dataFolder.c_str()), INVALID_FILE_ATTRIBUTES)
        << "a one-shot run made the data folder";
}

// This process stands in for a first instance that is still starting (the mutex, no window
// yet), and for one that no longer answers (a window that ignores MSG_QUIT).
TEST_F(ProgramTest, AStartingOrHungFirstInstanceIsNotWaitedForLongerThanSaid) {
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\tarvex.SingleInstance");
    ASSERT_NE(mutex, nullptr);
    const ProgramRun second = Start(L"");
    EXPECT_EQ(Wait(second, 10000), 0) << "a second start with no window to hand over to";
    EXPECT_EQ(ProgramWindow(second.pid), nullptr);
    for (const auto& box : boxes.Answered())
        EXPECT_NE(box.pid, second.pid) << "a second start showed a message";
    ReleaseMutex(mutex);
    CloseHandle(mutex);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"tarvex.Main";
    ASSERT_TRUE(RegisterClassExW(&windowClass));
    const HWND hung = CreateWindowExW(0, L"tarvex.Main", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hung, nullptr);
    const ULONGLONG start = GetTickCount64();
    const ProgramRun quit = Start(L"--quit");
    EXPECT_EQ(Wait(quit, 30000), 0);
    const ULONGLONG waited = GetTickCount64() - start;
    EXPECT_GE(waited, 9500u) << "--quit did not wait for the instance to end";
    EXPECT_LT(waited, 20000u);
    std::printf("--quit gave up on an instance that does not end after %llu ms\n", waited);
    DestroyWindow(hung);
    UnregisterClassW(L"tarvex.Main", GetModuleHandleW(nullptr));
}

TEST_F(ProgramTest, WithoutARuntimeTheStartAsksAndStaysInTheTray) {
    ProgramRun run;
    const HWND window = StartResident(L"--tray", run);
    ASSERT_NE(window, nullptr);
    bool asked = false;
    for (const auto& box : boxes.Answered())
        asked |= box.pid == run.pid && box.text == kRuntimeMissingText;
    EXPECT_TRUE(asked) << "the WebView2 message was not shown";
    EXPECT_FALSE(IsWindowVisible(window)) << "--tray opened the popup";
    Sleep(2500);
    EXPECT_FALSE(IsWindowVisible(window)) << "--tray opened the popup";
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Wait(run, 10000), 0) << "--quit did not end the resident instance";
    std::printf("--quit ended the resident instance in %llu ms\n", GetTickCount64() - start);
}

// "Yes" opens the download page with the https protocol's handler, here a recorder.
TEST_F(ProgramTest, YesToTheRuntimeQuestionOpensTheDownloadPage) {
    // Wine workaround: Wine's HKEY_CLASSES_ROOT does not take the user's own classes, so the
    // recorder stands in for the machine's handler, which is put back afterwards.
    std::printf("Wine workaround: the machine's https handler is replaced by a recorder during this test\n");
    const wchar_t* handlerKey = L"Software\\Classes\\https\\shell\\open\\command";
    const std::wstring browser = profile + L"\\browser.exe";
    ASSERT_TRUE(CopyFileW(CommandArgument(6).c_str(), browser.c_str(), FALSE)) << "recorder (argument 6)";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, handlerKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    wchar_t previous[1024] = {};
    DWORD previousBytes = sizeof(previous) - sizeof(wchar_t);
    const bool hadHandler =
        RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(previous), &previousBytes) ==
        ERROR_SUCCESS;
    const auto setHandler = [&](const std::wstring& command) {
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    };
    setHandler(L"\"" + browser + L"\" \"%1\"");

    boxes.Answer(IDYES);
    ProgramRun run;
    const HWND window = StartResident(L"--tray", run);
    const std::wstring record = browser + L".cmdline";
    const bool opened =
        WaitFor(15000, [&] { return GetFileAttributesW(record.c_str()) != INVALID_FILE_ATTRIBUTES; });
    if (hadHandler)
        setHandler(previous);
    else
        RegDeleteValueW(key, nullptr);
    RegCloseKey(key);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(opened) << "no page was opened";
    const std::string recorded = ReadBytes(record);
    const std::wstring commandLine(reinterpret_cast<const wchar_t*>(recorded.data()), recorded.size() / 2);
    EXPECT_NE(commandLine.find(std::wstring(L"\"") + kRuntimeDownloadPage + L"\""), std::wstring::npos)
        << ::testing::PrintToString(commandLine);
    std::printf("opened: %ls\n", commandLine.c_str());
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Wait(run, 10000), 0) << "the program did not stay resident after opening the page";
}

TEST_F(ProgramTest, WithARuntimeInstalledTheStartAsksNothing) {
    // A stand-in runtime where an installed one registers (see tests/webview2/README.md).
    const wchar_t* clients =
        L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
    const std::wstring folder = profile + L"\\130.0.1.0";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\EBWebView").c_str(), nullptr);
    CreateDirectoryW((folder + L"\\EBWebView\\x64").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(CommandArgument(3).c_str(),
                          (folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str(), FALSE));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, clients, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] :
         {std::pair{L"pv", std::wstring(L"130.0.1.0")}, std::pair{L"location", profile}})
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    ProgramRun run;
    const HWND window = StartResident(L"--tray", run);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, clients, KEY_WOW64_32KEY, 0);
    ASSERT_NE(window, nullptr);
    for (const auto& box : boxes.Answered())
        EXPECT_NE(box.pid, run.pid) << "asked: " << ::testing::PrintToString(box.text);
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Wait(run, 10000), 0);
}

TEST_F(ProgramTest, ASecondStartOpensTheFirstInstancesPopupAndEnds) {
    ProgramRun first;
    const HWND window = StartResident(L"--tray", first);
    ASSERT_NE(window, nullptr);
    for (const wchar_t* arguments : {L"", L"--tray"}) {
        const ProgramRun second = Start(arguments);
        EXPECT_EQ(Wait(second, 15000), 0) << ::testing::PrintToString(std::wstring(arguments));
        EXPECT_TRUE(WaitFor(6000, [&] { return IsWindowVisible(window) != FALSE; }))
            << "the popup did not open after a second start with "
            << ::testing::PrintToString(std::wstring(arguments));
        EXPECT_EQ(ProgramWindow(second.pid), nullptr);
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(window));
        Sleep(500); // past the click rule, not that it applies to a hand-over
    }
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Wait(first, 10000), 0);
}

TEST_F(ProgramTest, UnknownFirstArgumentsStartResidentWithThePopup) {
    for (const wchar_t* arguments : {L"--TRAY", L"--tray-now", L"something --tray", L"--trayx --tray"}) {
        ProgramRun run;
        const HWND window = StartResident(arguments, run);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(WaitFor(6000, [&] { return IsWindowVisible(window) != FALSE; }))
            << "no popup for " << ::testing::PrintToString(std::wstring(arguments));
        EXPECT_EQ(Quit(), 0);
        EXPECT_EQ(Wait(run, 10000), 0);
    }
}

// The program has no console: both verbs answer in a box, then end with 0 and nothing else runs.
TEST_F(ProgramTest, HelpAndVersionAnswerInABoxAndEndWithZero) {
    // As the file's version resource says.
    const ProgramVersion version = FileVersionOf(program);
    ASSERT_GT(version.build, 0);
    const std::wstring versionLine =
        L"Tarvex " + VersionText(version) + L" (build " + std::to_wstring(version.build) + L")";
    const struct {
        const wchar_t* verb;
        std::vector<std::wstring> texts; // each must be in the box
    } cases[] = {
        {L"--version", {versionLine}},
        {L"--help",
         {versionLine, L"tarvex.exe --tray\n", L"tarvex.exe --quit\n", L"tarvex.exe --uninstall-all\n",
          L"tarvex.exe --install \"GAME.exe\" API BITS\n", L"tarvex.exe --uninstall \"GAME.exe\" API BITS\n",
          L"tarvex.exe --update \"PROXY.dll\" ...\n", L"tarvex.exe --help\n", L"tarvex.exe --version\n"}},
    };
    boxes.Answer(IDOK);
    for (const auto& c : cases) {
        const ProgramRun run = Start(c.verb);
        EXPECT_EQ(Wait(run, 15000), 0) << ::testing::PrintToString(std::wstring(c.verb));
        std::wstring shown;
        int shownCount = 0;
        for (const auto& box : boxes.Answered())
            if (box.pid == run.pid) {
                shown = box.text;
                ++shownCount;
            }
        EXPECT_EQ(shownCount, 1) << c.verb << ": boxes shown";
        for (const std::wstring& text : c.texts)
            EXPECT_NE(shown.find(text), std::wstring::npos)
                << c.verb << " lacks " << ::testing::PrintToString(text) << " in "
                << ::testing::PrintToString(shown);
        EXPECT_EQ(ProgramWindow(run.pid), nullptr) << c.verb << " made the program's window";
        std::printf("%ls: %ls\n", c.verb, shown.substr(0, shown.find(L'\n')).c_str());
    }
    EXPECT_EQ(GetFileAttributesW(dataFolder.c_str()), INVALID_FILE_ATTRIBUTES)
        << "a one-shot run made the data folder";
    EXPECT_FALSE(RunValueExists());
}

// Two entries, of which loading drops the launcher: the list then differs from the file, and
// every orderly exit writes it back without that line.
const std::string kSeedApps = "\xEF\xBB\xBF"
                              "C:\\Games\\Racer\\racer.exe\tRoad Racer\t64\tD3D11\t\t1700000000\r\n"
                              "C:\\Games\\Racer\\gamelauncher.exe\tLauncher\t64\tD3D11\t\t1700000001\r\n";

void ChooseExitFromTheTrayMenu(HWND window) {
    PostMessageW(window, WM_APP + 10, 0, WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor(5000, [&] {
        return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu);
    })) << "the tray menu did not open";
    // Up from nothing selects the last item, "Exit".
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

// A game of the scanner's kind: a window of a program that loaded d3d11. Ended with the object.
struct RunningGame {
    explicit RunningGame(const std::wstring& exe) {
        const std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
        CreateDirectoryW(folder.c_str(), nullptr);
        if (!CopyFileW(CommandArgument(5).c_str(), exe.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy the window program (argument 5)";
            return;
        }
        std::wstring commandLine = L"\"" + exe + L"\" --load d3d11.dll --title \"Space Game\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info)) {
            ADD_FAILURE() << "cannot start the game";
            return;
        }
        CloseHandle(info.hThread);
        process = info.hProcess;
    }
    ~RunningGame() {
        if (!process)
            return;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
    HANDLE process = nullptr;
};

TEST_F(ProgramTest, TheAppsFileIsSavedAtEveryWayOutAndSurvivesACrash) {
    const std::wstring appsFile = dataFolder + L"\\apps.tsv";
    const struct {
        const char* way;
        bool saves;     // the file no longer holds the line that loading dropped
        bool gameFound; // the scanner saved a newly found game before the program ended
    } ways[] = {{"tray menu Exit", true, false},
                {"--quit", true, false},
                {"end of session", true, false},
                {"crash before any save", false, false},
                {"crash after the scanner saved a new game", true, true}};
    for (const auto& way : ways) {
        CreateDirectoryW(dataFolder.c_str(), nullptr);
        WriteBytes(appsFile, kSeedApps);
        const std::string name = way.way;
        std::unique_ptr<test::FakeDisplayAdapter> adapter;
        std::unique_ptr<RunningGame> game;
        if (way.gameFound) {
            // Wine workaround: Wine's display adapter names no user-mode driver, which the
            // classification looks for among a game's modules; Wine's own is named instead.
            std::printf(
                "Wine workaround: wined3d.dll registered as the display adapter's user-mode driver\n");
            adapter = std::make_unique<test::FakeDisplayAdapter>(
                std::vector<std::wstring>{L"wined3d.dll", L"wined3d.dll", L"wined3d.dll", L"none.dll"});
            game = std::make_unique<RunningGame>(profile + L"\\Space\\SpaceGame.exe");
        }
        ProgramRun run;
        const HWND window = StartResident(L"--tray", run);
        ASSERT_NE(window, nullptr) << way.way;
        if (name == "tray menu Exit") {
            ChooseExitFromTheTrayMenu(window);
        } else if (name == "--quit") {
            EXPECT_EQ(Quit(), 0);
        } else if (name == "end of session") {
            // Sent messages are answered even while the start-up is still adding the tray icon,
            // before the list is loaded: then there is nothing to save and the file stays as it
            // was (checked below for every way). Here the start-up is given time to finish.
            Sleep(2000);
            DWORD_PTR answer = 0;
            EXPECT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_BLOCK, 10000, &answer));
            EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
            const ULONGLONG start = GetTickCount64();
            EXPECT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_BLOCK, 10000, &answer));
            std::printf("WM_ENDSESSION handled in %llu ms\n", GetTickCount64() - start);
            // Windows may end the process as soon as the message returns.
            TerminateProcess(run.process, 1);
        } else if (way.gameFound) {
            // The scanner writes the file as soon as a pass adds a game; the crash comes after.
            const ULONGLONG start = GetTickCount64();
            EXPECT_TRUE(WaitFor(20000, [&] {
                return ReadBytes(appsFile).find("SpaceGame.exe") != std::string::npos;
            })) << "the scanner did not save the game it found";
            std::printf("the scanner saved the new game %llu ms after the window appeared\n",
                        GetTickCount64() - start);
            TerminateProcess(run.process, 1);
        } else {
            TerminateProcess(run.process, 1);
        }
        EXPECT_NE(Wait(run, 10000), -1) << way.way << ": the program did not end";
        game.reset();
        const std::string saved = ReadBytes(appsFile);
        EXPECT_NE(saved.find("racer.exe\tRoad Racer\t64\tD3D11\t\t"), std::string::npos)
            << way.way << ": " << saved;
        if (way.saves)
            EXPECT_EQ(saved.find("gamelauncher.exe"), std::string::npos) << way.way << ": not saved";
        else
            EXPECT_EQ(saved, kSeedApps) << way.way << ": the last saved list was damaged";
        EXPECT_EQ(saved.find("SpaceGame.exe") != std::string::npos, way.gameFound)
            << way.way << ": " << saved;
        WIN32_FIND_DATAW temporary;
        const HANDLE found = FindFirstFileW((appsFile + L".*.tmp").c_str(), &temporary);
        EXPECT_EQ(found, INVALID_HANDLE_VALUE) << way.way << ": a half-written list was left behind";
        if (found != INVALID_HANDLE_VALUE)
            FindClose(found);
    }
}

// Another program posts the three private messages that carry results with made-up values. The
// messages carry no pointers (the results wait in the program's own queues), so the program
// stays alive and its list is still saved at --quit.
TEST_F(ProgramTest, PrivateMessagesPostedByOtherProgramsAreHarmless) {
    const std::wstring appsFile = dataFolder + L"\\apps.tsv";
    CreateDirectoryW(dataFolder.c_str(), nullptr);
    WriteBytes(appsFile, kSeedApps);
    ProgramRun run;
    const HWND window = StartResident(L"--tray", run);
    ASSERT_NE(window, nullptr);
    const UINT messages[] = {WM_APP + 2, WM_APP + 11, WM_APP + 14}; // new game, boost result, check result
    const LPARAM values[] = {0x12345678, -1, static_cast<LPARAM>(0x7ff612340000LL), 8};
    for (const UINT message : messages) {
        for (const LPARAM value : values)
            EXPECT_TRUE(PostMessageW(window, message, 0x55, value));
    }
    DWORD_PTR answer = 0;
    // A sent message comes back only once every posted one before it was handled.
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &answer)) << "the program stopped answering";
    EXPECT_EQ(WaitForSingleObject(run.process, 500), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program ended";
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Wait(run, 10000), 0);
    const std::string saved = ReadBytes(appsFile);
    EXPECT_NE(saved.find("racer.exe"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("gamelauncher.exe"), std::string::npos) << "the list was not saved at --quit";
}

// A backup or sync tool holds the list open without sharing while the program starts and a game
// appears: the list is not replaced by the one game; once the file can be read, the game joins
// the stored ones.
TEST_F(ProgramTest, AListHeldByAnotherProgramAtStartIsNotReplaced) {
    const std::wstring appsFile = dataFolder + L"\\apps.tsv";
    CreateDirectoryW(dataFolder.c_str(), nullptr);
    std::string seed = "\xEF\xBB\xBF";
    const char* stored[] = {"racer", "flyer", "shooter", "builder"};
    for (const char* name : stored)
        seed += std::string("C:\\Games\\") + name + "\\" + name + ".exe\t" + name + "\t64\tD3D11\t\t1700000000\r\n";
    WriteBytes(appsFile, seed);
    HANDLE held = CreateFileW(appsFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::printf("Wine workaround: wined3d.dll registered as the display adapter's user-mode driver\n");
    test::FakeDisplayAdapter adapter({L"wined3d.dll", L"wined3d.dll", L"wined3d.dll", L"none.dll"});
    ProgramRun run;
    const HWND window = StartResident(L"--tray", run);
    if (!window)
        CloseHandle(held);
    ASSERT_NE(window, nullptr);
    {
        RunningGame game(profile + L"\\Space\\SpaceGame.exe");
        // Scanner passes see the game while the list still cannot be read.
        Sleep(7000);
        CloseHandle(held);
        const ULONGLONG start = GetTickCount64();
        EXPECT_TRUE(WaitFor(20000, [&] { return ReadBytes(appsFile).find("SpaceGame.exe") != std::string::npos; }))
            << "the game was not saved once the list could be read";
        std::printf("the list was read and saved %llu ms after it was let go\n", GetTickCount64() - start);
        EXPECT_EQ(Quit(), 0);
        EXPECT_EQ(Wait(run, 10000), 0);
    }
    const std::string saved = ReadBytes(appsFile);
    for (const char* name : stored)
        EXPECT_NE(saved.find(std::string(name) + ".exe\t"), std::string::npos) << name << " was lost: " << saved;
    EXPECT_NE(saved.find("SpaceGame.exe"), std::string::npos) << saved;
    EXPECT_NE(ReadBytes(dataFolder + L"\\tarvex.log").find("could not be read"), std::string::npos);
}

TEST_F(ProgramTest, UninstallAllRemovesTheRunValueEvenWhenUninstallsFail) {
    // A boosted game whose proxy cannot be removed: the "running game" holds it open.
    const std::wstring gameFolder = profile + L"\\Racer";
    CreateDirectoryW(gameFolder.c_str(), nullptr);
    const std::wstring game = gameFolder + L"\\racer.exe";
    ASSERT_TRUE(CopyFileW(program.c_str(), game.c_str(), FALSE));
    const std::wstring proxy = gameFolder + L"\\dxgi.dll";
    ASSERT_TRUE(CopyFileW(CommandArgument(2).c_str(), proxy.c_str(), FALSE));
    CreateDirectoryW(dataFolder.c_str(), nullptr);
    const std::string gameUtf8(game.begin(), game.end());
    // With a line that loading drops, so that the resident instance has something to save.
    WriteBytes(dataFolder + L"\\apps.tsv",
               "\xEF\xBB\xBF" + gameUtf8 + "\tRoad Racer\t64\tD3D11\t\t1700000000\r\n" +
                   "C:\\Games\\gamelauncher.exe\tLauncher\t64\tD3D11\t\t1700000001\r\n");

    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::wstring data = L"\"" + program + L"\" --tray";
    RegSetValueExW(key, L"tarvex", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    ProgramRun resident;
    ASSERT_NE(StartResident(L"--tray", resident), nullptr);
    // Readable, so that it is recognised as ours, but not deletable.
    const HANDLE held =
        CreateFileW(proxy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProgramRun uninstall = Start(L"--uninstall-all");
    const int failures = Wait(uninstall, 60000);
    CloseHandle(held);
    EXPECT_EQ(failures, 1) << "the exit code is the number of games whose boost stayed";
    EXPECT_EQ(Wait(resident, 1000), 0) << "the resident instance was not ended first";
    EXPECT_FALSE(RunValueExists()) << "the Run value survived a failed uninstall";
    EXPECT_NE(GetFileAttributesW(proxy.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::string saved = ReadBytes(dataFolder + L"\\apps.tsv");
    EXPECT_NE(saved.find("racer.exe"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("gamelauncher.exe"), std::string::npos)
        << "the resident instance did not save on --uninstall-all";

    // With nothing left to fail, everything goes: the proxy and the data folder.
    const ProgramRun again = Start(L"--uninstall-all");
    EXPECT_EQ(Wait(again, 60000), 0);
    EXPECT_EQ(GetFileAttributesW(proxy.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(dataFolder.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ProgramTest, BoostVerbsRunBesideTheResidentInstanceAndAnswerByExitCode) {
    const std::wstring installed = CommandArgument(4);
    if (GetFileAttributesW(installed.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("SKIPPED: no installed program folder (tools/build.sh makes dist/)\n");
        GTEST_SKIP();
    }
    const std::wstring gameFolder = profile + L"\\Racer";
    CreateDirectoryW(gameFolder.c_str(), nullptr);
    const std::wstring game = gameFolder + L"\\racer.exe";
    ASSERT_TRUE(CopyFileW(program.c_str(), game.c_str(), FALSE));
    const std::wstring proxy = gameFolder + L"\\dxgi.dll";

    ProgramRun resident;
    ASSERT_NE(StartResident(L"--tray", resident), nullptr);
    program = installed;
    const struct {
        std::wstring arguments;
        int exitCode;
        bool proxyAfter;
    } runs[] = {
        {L"--install \"" + game + L"\" D3D11 64", 0, true},
        {L"--install \"" + game + L"\" D3D11 64", 0, true},
        {L"--uninstall \"" + game + L"\" D3D11 64", 0, false},
        {L"--install \"" + game + L"\" D3D11 16", 101, false},
        {L"--install", 101, false},
        {L"--install \"" + gameFolder + L"\\missing.exe\" D3D11 64", 101, false},
    };
    for (const auto& run : runs) {
        const ProgramRun verb = Start(run.arguments);
        EXPECT_EQ(Wait(verb, 60000), run.exitCode) << ::testing::PrintToString(run.arguments);
        EXPECT_EQ(GetFileAttributesW(proxy.c_str()) != INVALID_FILE_ATTRIBUTES, run.proxyAfter)
            << ::testing::PrintToString(run.arguments);
        EXPECT_EQ(ProgramWindow(verb.pid), nullptr) << "a one-shot run made a window";
    }
    EXPECT_EQ(WaitForSingleObject(resident.process, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the verbs disturbed the resident instance";
    EXPECT_EQ(Quit(), 0);
    EXPECT_EQ(Wait(resident, 10000), 0);
}

} // namespace
} // namespace tarvex
