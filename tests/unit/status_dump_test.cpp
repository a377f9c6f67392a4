// tarvex-status run against this process's own block, as a user would run it for a bug report.
#include "runtime/status_block.h"
#include "tests/common/test_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring toolPath;
std::wstring readmePath;

struct Output {
    DWORD exitCode = 0;
    std::string text;
};

Output RunTool(const std::wstring& arguments) {
    Output out;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    CreatePipe(&read, &write, &inherit, 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + toolPath + L"\" " + arguments;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        out.exitCode = 999;
        return out;
    }
    CloseHandle(write);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof(buffer), &got, nullptr) && got) out.text.append(buffer, got);
    WaitForSingleObject(process.hProcess, 10000);
    GetExitCodeProcess(process.hProcess, &out.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(read);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// A line without its time of day, which the test cannot know.
std::string WithoutTime(const std::string& line) {
    const size_t time = line.find(' ');
    return time == std::string::npos || line.size() < time + 13 ? line : line.substr(0, time) + line.substr(time + 13);
}

TEST(StatusDump, PrintsTheHeaderAndEveryEventOfALiveBlockWithItsMeaning) {
    tarvex::CreateStatusBlock("d3d9");
    ASSERT_NE(tarvex::GetStatusBlock(), nullptr);
    tarvex::LogEventWords(100, 1);
    tarvex::LogEventWords(102, 60, 50, 90, 75);
    tarvex::LogEvent(101);
    tarvex::LogEventWords(999, 7);
    tarvex::SetMode(tarvex::BlockMode::ExclusiveFullscreen);

    const Output out = RunTool(std::to_wstring(GetCurrentProcessId()) + L" d3d9");
    ASSERT_EQ(out.exitCode, 0u) << out.text;
    const std::vector<std::string> lines = Lines(out.text);
    ASSERT_EQ(lines.size(), 5u) << out.text;
    EXPECT_EQ(lines[0], "magic 0x32535654 size 7184 mode 2 ExclusiveFullscreen events 4");
    EXPECT_EQ(WithoutTime(lines[1]),
              "100 1  # proxy started and created its status block [API (0 dxgi, 1 d3d9, 2 vulkan-1)]");
    EXPECT_EQ(WithoutTime(lines[2]), "102 60 50 90 75  # settings set [targetFps, minScale, maxScale, renderScale]");
    EXPECT_EQ(WithoutTime(lines[3]), "101  # proxy detached from the process"); // no payload words
    EXPECT_EQ(WithoutTime(lines[4]), "999 7  # unknown event code");
}

std::vector<std::string> TableRows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& line : lines)
        if (line.size() > 2 && line[0] == '|' && line[2] >= '0' && line[2] <= '9') rows.push_back(line);
    return rows;
}

// The README's event-code table is what the tool prints, row for row, and no code is listed twice.
TEST(StatusDump, TheCodeTableIsOrderedAndTheReadmeShowsItUnchanged) {
    const Output out = RunTool(L"--codes");
    ASSERT_EQ(out.exitCode, 0u) << out.text;
    const std::vector<std::string> rows = TableRows(Lines(out.text));
    ASSERT_GT(rows.size(), 100u) << out.text;
    unsigned previous = 0;
    for (const std::string& row : rows) {
        const unsigned code = static_cast<unsigned>(std::stoul(row.substr(2)));
        EXPECT_GT(code, previous) << row;
        previous = code;
        EXPECT_EQ(row.find("|  |"), std::string::npos) << "empty column: " << row;
    }
    const std::string readme = tarvex::test::ReadFile(readmePath);
    ASSERT_FALSE(readme.empty());
    // The README's other tables have no numeric first column.
    const std::vector<std::string> readmeRows = TableRows(Lines(readme));
    EXPECT_EQ(readmeRows, rows) << "README.md's event-code table differs from tarvex-status --codes";
}

// The same block found by the process id in each form the tools print it.
TEST(StatusDump, TakesTheProcessIdAsWindowsAndWineToolsPrintIt) {
    tarvex::CreateStatusBlock("d3d9");
    ASSERT_NE(tarvex::GetStatusBlock(), nullptr);
    const DWORD pid = GetCurrentProcessId();
    wchar_t hex[16], upper[16], wine[16];
    swprintf(hex, 16, L"0x%x", static_cast<unsigned>(pid));
    swprintf(upper, 16, L"0X%X", static_cast<unsigned>(pid));
    swprintf(wine, 16, L"%08x", static_cast<unsigned>(pid));
    for (const std::wstring& form : {std::to_wstring(pid), std::wstring(hex), std::wstring(upper), std::wstring(wine)}) {
        const Output out = RunTool(form + L" d3d9");
        EXPECT_EQ(out.exitCode, 0u) << out.text;
        EXPECT_EQ(out.text.rfind("magic 0x32535654 size 7184", 0), 0u) << out.text;
    }
}

TEST(StatusDump, SaysWhenThereIsNoBlockOrTheArgumentsAreWrong) {
    struct Case { std::wstring arguments; DWORD exitCode; const char* says; };
    const Case cases[] = {
        {std::to_wstring(GetCurrentProcessId()) + L" vulkan", 1, "no status block for process"},
        {std::to_wstring(GetCurrentProcessId()) + L" vulkan", 1, "--help says how to\nfind a game's id"},
        {L"--help", 0, "winedbg --command \"info process\" lists each process"},
        {L"-h", 0, "Task Manager, Details, column PID"},
        {L"12", 2, "expected PID and API"},
        {L"12 dxgi extra", 2, "expected PID and API"},
        {L"1 opengl", 2, "unknown API 'opengl' (dxgi, d3d9 or vulkan)"},
        {L"1 DXGI", 2, "unknown API 'DXGI'"},
        {L"--code", 2, "expected PID and API"},
        {L"12x dxgi", 2, "not a process id"},
        {L"-12 dxgi", 2, "never negative"},
        {L"0x dxgi", 2, "not a process id"},
        {L"0x1G dxgi", 2, "not a process id"},
        {L"4294967296 dxgi", 2, "larger than any process id"},
        {L"0x100000000 dxgi", 2, "larger than any process id"},
        {L"1 opengl", 2, "usage:"},
        {L"", 2, "usage:"},
    };
    for (const Case& c : cases) {
        const Output out = RunTool(c.arguments);
        std::string text = out.text;
        for (size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
        EXPECT_EQ(out.exitCode, c.exitCode) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: status_dump_test TARVEX_STATUS_EXE README\n");
        return 2;
    }
    toolPath = tarvex::test::WindowsPathFromArgument(argv[1]);
    readmePath = tarvex::test::WindowsPathFromArgument(argv[2]);
    return RUN_ALL_TESTS();
}
