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

TEST(StatusDump, PrintsTheHeaderAndEveryEventOfALiveBlock) {
    tarvex::CreateStatusBlock("d3d9");
    ASSERT_NE(tarvex::GetStatusBlock(), nullptr);
    tarvex::LogEventWords(100, 1);
    tarvex::LogEventWords(102, 60, 50, 90, 75);
    tarvex::LogEvent(101);
    tarvex::SetMode(tarvex::BlockMode::ExclusiveFullscreen);

    const Output out = RunTool(std::to_wstring(GetCurrentProcessId()) + L" d3d9");
    ASSERT_EQ(out.exitCode, 0u) << out.text;
    const std::vector<std::string> lines = Lines(out.text);
    ASSERT_EQ(lines.size(), 4u) << out.text;
    EXPECT_EQ(lines[0], "magic 0x32535654 size 7184 mode 2 ExclusiveFullscreen events 3");
    EXPECT_EQ(lines[1].substr(0, 4), "100 ");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " 1");
    EXPECT_NE(lines[2].find(" 60 50 90 75"), std::string::npos);
    EXPECT_EQ(lines[3].size(), std::string("101 hh:mm:ss.mmm").size()); // no payload words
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
        EXPECT_EQ(out.exitCode, c.exitCode) << out.text;
        EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
    }
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: status_dump_test TARVEX_STATUS_EXE\n");
        return 2;
    }
    toolPath = tarvex::test::WindowsPathFromArgument(argv[1]);
    return RUN_ALL_TESTS();
}
