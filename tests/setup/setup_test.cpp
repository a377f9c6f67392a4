// The setup program and its uninstaller under Wine, in a prefix of their own (setup-test.sh):
// silent installs with the updater's and NSIS's switches, an install driven through its window,
// a silent install over a running program, a file that cannot be replaced, and uninstalls with
// and without a boosted game that holds its proxy. Every test starts and ends with nothing
// installed.
//   setup-test PROGRAM_FOLDER SETUP.exe NEXT_FOLDER NEXT_SETUP.exe FILE_HOLDER.exe GAME.exe
// PROGRAM_FOLDER is dist/ with its setup; NEXT_FOLDER a later build of it with its own setup
// (make_program_copy.py); GAME a window program that stands in for a game's executable.
#include "tests/setup/setup_test_support.h"

#include "app/shell/program_version.h"
#include "tests/shell/shell_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarvex::setup_test {
namespace {

using testing::CommandArgument;

constexpr DWORD kSetupMs = 60000;
constexpr const wchar_t* kRuntimeClients =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& part) {
    for (const std::wstring& line : lines)
        if (line.find(part) != std::wstring::npos)
            return true;
    return false;
}

// The program folder's files as installed: those of the folder and the uninstaller.
std::map<std::wstring, std::string> WithoutUninstaller(std::map<std::wstring, std::string> files) {
    files.erase(L"uninstall.exe");
    return files;
}

// A game whose folder holds our proxy, as the boost installer leaves it, listed in the data
// folder's apps file.
struct BoostedGame {
    BoostedGame(const std::wstring& exe, const std::wstring& proxy, const std::wstring& api, int bits) {
        EXPECT_TRUE(test::CopyTo(CommandArgument(6), folder.Join(L"game.exe")));
        EXPECT_TRUE(test::CopyTo(proxy, folder.Join(exe)));
        this->proxy = folder.Join(exe);
        line = test::Narrow(folder.Join(L"game.exe")) + "\tTest Game " + test::Narrow(api) + "\t" +
               std::to_string(bits) + "\t" + test::Narrow(api) + "\t\t1700000000\r\n";
    }
    test::TempFolder folder;
    std::wstring proxy;
    std::string line;
};

void WriteApps(const std::vector<const BoostedGame*>& games) {
    std::string text = "\xEF\xBB\xBF";
    for (const BoostedGame* game : games)
        text += game->line;
    CreateDirectoryW(DataFolder().c_str(), nullptr);
    test::WriteFile(DataFolder() + L"\\apps.tsv", text);
}

// The WebView2 runtime registration (the stand-in that setup-test.sh installed), taken away for
// a while.
struct NoRuntime {
    NoRuntime() {
        for (const wchar_t* name : {L"pv", L"location"})
            values.push_back(ReadValue(HKEY_LOCAL_MACHINE, kRuntimeClients, name).text);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kRuntimeClients, KEY_WOW64_64KEY, 0);
    }
    ~NoRuntime() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRuntimeClients, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        const wchar_t* names[] = {L"pv", L"location"};
        for (size_t i = 0; i < 2; ++i)
            RegSetValueExW(key, names[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(values[i].c_str()),
                           static_cast<DWORD>((values[i].size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    std::vector<std::wstring> values;
};

// After a failure the wizard says so and offers only to close, with its Cancel button, which
// asks nothing more.
void ExpectOnlyClose(HWND wizard, DWORD pid, const std::wstring& heading) {
    EXPECT_TRUE(WaitFor(10000, [&] { return ControlWithText(wizard, heading) != nullptr; }))
        << "no " << test::Narrow(heading);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(wizard, IDOK)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(wizard, IDCANCEL)));
    Press(wizard, IDCANCEL);
    Sleep(500);
    EXPECT_EQ(MessageBoxOf(pid), nullptr) << "closing asked again";
}

class SetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        programFolder = CommandArgument(1);
        setup = CommandArgument(2);
        nextFolder = CommandArgument(3);
        nextSetup = CommandArgument(4);
        ASSERT_TRUE(Exists(setup) && Exists(nextSetup) && Exists(CommandArgument(6)))
            << "usage: setup-test PROGRAM_FOLDER SETUP.exe NEXT_FOLDER NEXT_SETUP.exe FILE_HOLDER.exe "
               "GAME.exe";
        ASSERT_TRUE(EndsWith(Lower(InstallFolder()), L"\\appdata\\local\\programs\\tarvex"))
            << test::Narrow(InstallFolder());
        CleanSlate();
        ASSERT_FALSE(Exists(InstallFolder()));
    }
    void TearDown() override { CleanSlate(); }

    int InstallSilently(const std::wstring& which) { return RunAndWait(which, kUpdaterSwitches, kSetupMs); }

    // What a finished install of the folder looks like: its files byte for byte and the
    // uninstaller beside them, the shortcut and the uninstall entry.
    void ExpectInstalled(const std::wstring& folder, const std::string& what) {
        SCOPED_TRACE(what);
        const auto installed = FolderFiles(InstallFolder());
        EXPECT_EQ(Differences(ProgramFiles(folder), WithoutUninstaller(installed)), "");
        EXPECT_TRUE(installed.count(L"uninstall.exe")) << "no uninstaller";
        EXPECT_FALSE(Exists(InstallFolder() + L"\\~setup")) << "the work folder was left";
        EXPECT_EQ(Lower(ShortcutTarget(ShortcutPath())), Lower(InstalledProgram()));

        uint64_t bytes = 0;
        for (const auto& [path, content] : installed)
            bytes += content.size();
        const std::wstring uninstaller = L"\"" + InstallFolder() + L"\\uninstall.exe\"";
        const struct {
            const wchar_t* name;
            std::wstring text;
        } texts[] = {
            {L"DisplayName", L"Tarvex"},
            {L"DisplayVersion", VersionText(FileVersionOf(folder + L"\\tarvex.exe"))},
            {L"Publisher", L"Tarvex"},
            {L"DisplayIcon", InstalledProgram() + L",0"},
            {L"InstallLocation", InstallFolder()},
            {L"UninstallString", uninstaller},
            {L"QuietUninstallString", uninstaller + L" /S"},
        };
        for (const auto& t : texts) {
            const RegValue value = ReadValue(HKEY_CURRENT_USER, kUninstallKey, t.name);
            EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << test::Narrow(t.name);
            EXPECT_EQ(value.text, t.text) << test::Narrow(t.name);
        }
        const RegValue size = ReadValue(HKEY_CURRENT_USER, kUninstallKey, L"EstimatedSize");
        EXPECT_EQ(size.type, static_cast<DWORD>(REG_DWORD));
        // In KiB, each file rounded up.
        EXPECT_GE(size.number, bytes / 1024);
        EXPECT_LE(size.number, bytes / 1024 + installed.size());
    }

    // Nothing of an install or of the program is left.
    void ExpectNothingLeft(const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(Exists(InstallFolder())) << "the install folder is left";
        EXPECT_FALSE(Exists(ShortcutPath())) << "the shortcut is left";
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "the uninstall entry is left";
        EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, kRunKey, L"tarvex").found) << "the Run value is left";
        EXPECT_FALSE(Exists(DataFolder())) << "the data folder is left";
        EXPECT_EQ(ResidentPid(), 0u) << "Tarvex is still running";
    }

    // The resident program started from the install folder with the arguments.
    test::ChildProcess StartInstalled(const std::wstring& arguments) {
        test::ChildProcess program(InstalledProgram(), arguments);
        EXPECT_TRUE(WaitFor(20000, [&] { return ResidentPid() == program.pid; })) << "Tarvex did not start";
        return program;
    }

    std::wstring programFolder, setup, nextFolder, nextSetup;
};

TEST_F(SetupTest, SilentInstallPutsExactlyTheProgramFolderInPlace) {
    for (const wchar_t* switches : {kUpdaterSwitches, L"/S", L"/verysilent /suppressmsgboxes"}) {
        const std::string what = test::Narrow(switches);
        CleanSlate();
        const ULONGLONG start = GetTickCount64();
        int code = -1;
        std::vector<std::wstring> seen;
        {
            WindowWatch watch({L"tarvex-setup.exe"});
            code = RunAndWait(setup, switches, kSetupMs);
            seen = watch.Seen();
        }
        EXPECT_EQ(code, 0) << what;
        std::printf("silent install with %s: exit %d in %llu ms\n", what.c_str(), code,
                    GetTickCount64() - start);
        for (const std::wstring& window : seen)
            ADD_FAILURE() << what << ": the setup showed " << test::Narrow(window);
        ExpectInstalled(programFolder, what);
        EXPECT_EQ(ResidentPid(), 0u) << what << ": a first silent install started the program";
    }
}

TEST_F(SetupTest, SilentUninstallLeavesNothingOfTheProgram) {
    ASSERT_EQ(InstallSilently(setup), 0);
    const BoostedGame game64(L"dxgi.dll", InstallFolder() + L"\\bin\\x64\\dxgi.dll", L"D3D11", 64);
    const BoostedGame game32(L"vulkan-1.dll", InstallFolder() + L"\\bin\\Win32\\vulkan-1.dll", L"Vulkan", 32);
    WriteApps({&game64, &game32});
    WriteRunValue(InstalledProgram());
    test::ChildProcess program = StartInstalled(L"--tray");

    // As the list of installed programs runs it: the uninstaller hands over to a copy of itself
    // and ends at once, so what it did is seen by what is left.
    const std::wstring quiet = ReadValue(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString").text;
    ASSERT_TRUE(EndsWith(quiet, L"\" /S")) << test::Narrow(quiet);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(RunAndWait(quiet.substr(1, quiet.size() - 5), L"/S", kSetupMs), 0);
    EXPECT_TRUE(WaitFor(kSetupMs, [] {
        return !Exists(InstallFolder()) && !KeyExists(HKEY_CURRENT_USER, kUninstallKey);
    })) << "the uninstall did not finish";
    std::printf("silent uninstall through QuietUninstallString: %llu ms\n", GetTickCount64() - start);
    EXPECT_EQ(WaitExit(program, 15000), 0) << "the running program was not ended by its own --quit";
    ExpectNothingLeft("after the uninstall");
    EXPECT_FALSE(Exists(game64.proxy)) << "the 64-bit game's proxy is left";
    EXPECT_FALSE(Exists(game32.proxy)) << "the 32-bit game's proxy is left";
    EXPECT_TRUE(Exists(game64.folder.Join(L"game.exe"))) << "the game itself went";
}

TEST_F(SetupTest, InstallThroughItsWindowAndStartTheProgramFromTheFinishPage) {
    const struct {
        const char* what;
        bool runtime;
        bool start;
    } cases[] = {{"with the WebView2 runtime, started", true, true},
                 {"without the WebView2 runtime, not started", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CleanSlate();
        std::unique_ptr<NoRuntime> noRuntime;
        if (!c.runtime)
            noRuntime = std::make_unique<NoRuntime>();
        test::ChildProcess wizardRun(setup, L"");
        HWND wizard = nullptr;
        ASSERT_TRUE(WaitFor(20000, [&] { return (wizard = WizardOf(wizardRun.pid)) != nullptr; }))
            << "no wizard";
        EXPECT_EQ(TextOf(wizard), L"Tarvex Setup");
        ASSERT_TRUE(WaitFor(10000, [&] { return ControlWithText(wizard, L"&Install") != nullptr; }))
            << "no Install button on the first page";
        const std::vector<std::wstring> first = ControlTexts(wizard);
        EXPECT_TRUE(Contains(first, L"Tarvex will be installed for you alone, in " + InstallFolder()));
        EXPECT_FALSE(Exists(InstallFolder())) << "installed before Install was pressed";
        Press(wizard, IDOK);

        HWND startBox = nullptr;
        ASSERT_TRUE(WaitFor(30000, [&] {
            return (startBox = ControlWithText(wizard, L"&Start Tarvex now")) != nullptr;
        })) << "no finish page";
        const std::vector<std::wstring> finish = ControlTexts(wizard);
        EXPECT_EQ(Contains(finish, L"needs the Microsoft Edge WebView2 Runtime"), !c.runtime);
        EXPECT_EQ(Contains(finish, L"https://developer.microsoft.com/microsoft-edge/webview2/"), !c.runtime);
        EXPECT_TRUE(ControlWithText(wizard, L"&Finish"));
        EXPECT_EQ(SendMessageW(startBox, BM_GETCHECK, 0, 0), BST_CHECKED)
            << "starting is not offered by default";
        if (!c.start)
            SendMessageW(startBox, BM_SETCHECK, BST_UNCHECKED, 0);
        Press(wizard, IDOK);
        EXPECT_EQ(WaitExit(wizardRun, kSetupMs), 0);
        noRuntime.reset();

        ExpectInstalled(programFolder, c.what);
        if (c.start) {
            EXPECT_TRUE(WaitFor(20000, [] { return ResidentPid() != 0; })) << "the program was not started";
            EXPECT_EQ(Lower(ImageOf(ResidentPid())), Lower(InstalledProgram()));
            const std::wstring commandLine = CommandLineOf(ResidentPid());
            EXPECT_EQ(commandLine.find(L"--tray"), std::wstring::npos) << test::Narrow(commandLine);
        } else {
            Sleep(2000);
            EXPECT_EQ(ResidentPid(), 0u) << "started although unchecked";
        }
    }
}

TEST_F(SetupTest, SilentInstallOverARunningProgramEndsItAndStartsTheNewOne) {
    ASSERT_EQ(InstallSilently(setup), 0);
    test::ChildProcess old = StartInstalled(L"--tray");
    const int newBuild = FileVersionOf(nextFolder + L"\\tarvex.exe").build;
    ASSERT_NE(newBuild, FileVersionOf(InstalledProgram()).build);

    std::vector<std::wstring> seen;
    {
        WindowWatch watch({L"tarvex-setup.exe"});
        EXPECT_EQ(InstallSilently(nextSetup), 0);
        seen = watch.Seen();
    }
    for (const std::wstring& window : seen)
        ADD_FAILURE() << "the setup showed " << test::Narrow(window);
    EXPECT_EQ(WaitExit(old, 15000), 0) << "the old program did not end by its own --quit";
    DWORD fresh = 0;
    EXPECT_TRUE(WaitFor(20000, [&] { return (fresh = ResidentPid()) != 0; }))
        << "the new program was not started";
    EXPECT_NE(fresh, old.pid);
    EXPECT_EQ(Lower(ImageOf(fresh)), Lower(InstalledProgram()));
    const std::wstring commandLine = CommandLineOf(fresh);
    EXPECT_TRUE(EndsWith(commandLine, L" --tray")) << test::Narrow(commandLine);
    EXPECT_EQ(FileVersionOf(InstalledProgram()).build, newBuild);
    ExpectInstalled(nextFolder, "the later build");
    std::printf("old program %lu ended; new program %lu runs: %ls\n", old.pid, fresh, commandLine.c_str());
}

TEST_F(SetupTest, AFileThatCannotBeReplacedKeepsTheInstalledProgram) {
    ASSERT_EQ(InstallSilently(setup), 0);
    const auto before = FolderFiles(InstallFolder());
    const RegValue version = ReadValue(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion");
    // Another program holds one of the installed proxies without letting it be renamed.
    const std::wstring held = InstallFolder() + L"\\bin\\x64\\dxgi.dll";
    test::ChildProcess holder = test::StartWindowHelper(CommandArgument(5), L"--open \"" + held + L"\"");
    ASSERT_NE(holder.pid, 0u) << "the file holder did not come up";

    {
        SCOPED_TRACE("silent, over a running program");
        test::ChildProcess old = StartInstalled(L"--tray");
        EXPECT_EQ(InstallSilently(nextSetup), 2);
        EXPECT_EQ(Differences(before, FolderFiles(InstallFolder())), "");
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion").text, version.text);
        EXPECT_EQ(WaitExit(old, 15000), 0) << "the setup did not end the program before replacing files";
        // The program it ended comes back as it was.
        EXPECT_TRUE(WaitFor(20000, [] { return ResidentPid() != 0; })) << "the program was not started again";
        EXPECT_TRUE(EndsWith(CommandLineOf(ResidentPid()), L" --tray"));
        RunAndWait(InstalledProgram(), L"--quit", 15000);
    }
    {
        SCOPED_TRACE("through its window");
        test::ChildProcess wizardRun(nextSetup, L"");
        HWND wizard = nullptr;
        ASSERT_TRUE(WaitFor(20000, [&] { return (wizard = WizardOf(wizardRun.pid)) != nullptr; }));
        ASSERT_TRUE(WaitFor(10000, [&] { return ControlWithText(wizard, L"&Install") != nullptr; }));
        Press(wizard, IDOK);
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor(30000, [&] { return (box = MessageBoxOf(wizardRun.pid)) != nullptr; }))
            << "nothing said";
        const std::wstring said = TextOf(GetDlgItem(box, 0xFFFF));
        EXPECT_NE(said.find(L"could not replace " + held + L", which another program is using"),
                  std::wstring::npos)
            << test::Narrow(said);
        EXPECT_NE(said.find(L"The Tarvex that was installed is kept as it was."), std::wstring::npos);
        std::printf("the setup said: %ls\n", said.c_str());
        Press(box, IDOK);
        ExpectOnlyClose(wizard, wizardRun.pid, L"Installation Aborted");
        EXPECT_EQ(WaitExit(wizardRun, kSetupMs), 2);
        EXPECT_EQ(Differences(before, FolderFiles(InstallFolder())), "");
    }
    holder.End();
    EXPECT_EQ(InstallSilently(nextSetup), 0) << "once the file is free";
    ExpectInstalled(nextFolder, "after the holder ended");
}

TEST_F(SetupTest, UninstallWhileABoostedGameHoldsItsProxyRemovesNothingOfTheProgram) {
    ASSERT_EQ(InstallSilently(setup), 0);
    const BoostedGame game(L"dxgi.dll", InstallFolder() + L"\\bin\\x64\\dxgi.dll", L"D3D11", 64);
    WriteApps({&game});
    const auto installed = FolderFiles(InstallFolder());
    // As the game's loader maps it.
    test::ChildProcess holder =
        test::StartWindowHelper(CommandArgument(5), L"--image \"" + game.proxy + L"\"");
    ASSERT_NE(holder.pid, 0u) << "the file holder did not come up";

    const auto expectKept = [&](const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Differences(installed, FolderFiles(InstallFolder())), "");
        EXPECT_TRUE(Exists(ShortcutPath()));
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kUninstallKey, L"DisplayName").text, L"Tarvex");
        EXPECT_TRUE(Exists(game.proxy));
        EXPECT_TRUE(Exists(DataFolder() + L"\\apps.tsv")) << "the data folder went while a boost stayed";
    };
    EXPECT_EQ(RunUninstallerCopy(L"/S", kSetupMs), 2);
    expectKept("silent");

    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring copy = std::wstring(temp) + L"tarvex-uninstall-window.exe";
        ASSERT_TRUE(CopyFileW((InstallFolder() + L"\\uninstall.exe").c_str(), copy.c_str(), FALSE));
        test::ChildProcess run(copy, L"_?=" + InstallFolder());
        HWND wizard = nullptr;
        ASSERT_TRUE(WaitFor(20000, [&] { return (wizard = WizardOf(run.pid)) != nullptr; }));
        HWND uninstall = nullptr;
        ASSERT_TRUE(WaitFor(10000, [&] {
            return (uninstall = ControlWithText(wizard, L"&Uninstall")) != nullptr;
        })) << "no confirmation page";
        Press(wizard, GetDlgCtrlID(uninstall));
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor(60000, [&] { return (box = MessageBoxOf(run.pid)) != nullptr; }))
            << "nothing said";
        const std::wstring said = TextOf(GetDlgItem(box, 0xFFFF));
        EXPECT_NE(said.find(L"Tarvex could not take its boost out of 1 game, so it was not uninstalled."),
                  std::wstring::npos)
            << test::Narrow(said);
        // The program's own sentence for a game that holds its proxy.
        EXPECT_NE(said.find(L"Close the game first, then try again."), std::wstring::npos)
            << test::Narrow(said);
        std::printf("the uninstaller said: %ls\n", said.c_str());
        Press(box, IDOK);
        ExpectOnlyClose(wizard, run.pid, L"Uninstallation Aborted");
        EXPECT_EQ(WaitExit(run, kSetupMs), 2);
        DeleteFileW(copy.c_str());
        expectKept("through its window");
    }

    holder.End();
    EXPECT_EQ(RunUninstallerCopy(L"/S", kSetupMs), 0) << "once the game has ended";
    ExpectNothingLeft("once the game has ended");
    EXPECT_FALSE(Exists(game.proxy));
}

} // namespace
} // namespace tarvex::setup_test
