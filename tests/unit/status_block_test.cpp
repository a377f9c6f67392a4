#include "runtime/status_block.h"
#include "tests/common/test_files.h"
#include "tools/status-dump/status_reader.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

using namespace tarvex;

namespace {

// The block is process-wide, so this program creates it once under a test-only API word, before
// any case runs. The cases that need a process without a block, or a block nothing has written
// to, run again on their own in a new process of this program, so no case depends on the order.
constexpr const char* kApiWord = "unit";
constexpr const wchar_t* kFreshProcessVariable = L"TARVEX_FRESH_PROCESS";

bool InFreshProcess() { return GetEnvironmentVariableW(kFreshProcessVariable, nullptr, 0) > 0; }

// Runs one case alone in a new process of this program; its exit code, 0 when it passed.
DWORD RunAlone(const char* testName) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=";
    for (const char* c = testName; *c; ++c) command += static_cast<wchar_t>(*c);
    SetEnvironmentVariableW(kFreshProcessVariable, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    SetEnvironmentVariableW(kFreshProcessVariable, nullptr);
    if (!started) return 1000;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1001;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

struct BlockEnvironment : ::testing::Environment {
    void SetUp() override {
        if (!InFreshProcess()) CreateStatusBlock(kApiWord);
    }
};
const ::testing::Environment* const blockEnvironment =
    ::testing::AddGlobalTestEnvironment(new BlockEnvironment);

std::string ReadRawBlock() {
    wchar_t name[64];
    FormatStatusBlockName(name, 64, GetCurrentProcessId(), kApiWord);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (!mapping) return {};
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kStatusBlockSize);
    std::string bytes;
    if (view) bytes.assign(static_cast<const char*>(view), kStatusBlockSize);
    if (view) UnmapViewOfFile(view);
    CloseHandle(mapping);
    return bytes;
}

uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

uint16_t U16At(const std::string& bytes, size_t offset) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 2);
    return value;
}

} // namespace

// Before creation every write is dropped.
TEST(StatusBlock, WithoutBlockEverythingIsDropped) {
    if (!InFreshProcess()) {
        EXPECT_EQ(RunAlone("StatusBlock.WithoutBlockEverythingIsDropped"), 0u);
        return;
    }
    ASSERT_EQ(GetStatusBlock(), nullptr);
    LogEventWords(100, 1);
    EXPECT_EQ(SetMode(BlockMode::Upscaling), 0u);
    EXPECT_TRUE(ReadRawBlock().empty());
}

TEST(StatusBlock, CreatedWithHeaderAtTheFixedOffsets) {
    if (!InFreshProcess()) {
        EXPECT_EQ(RunAlone("StatusBlock.CreatedWithHeaderAtTheFixedOffsets"), 0u);
        return;
    }
    CreateStatusBlock(kApiWord);
    ASSERT_NE(GetStatusBlock(), nullptr);
    const std::string raw = ReadRawBlock();
    ASSERT_EQ(raw.size(), 7184u);
    EXPECT_EQ(U32At(raw, 0), 0x32535654u);
    EXPECT_EQ(raw.substr(0, 4), "TVS2");
    EXPECT_EQ(U32At(raw, 4), 7184u);
    EXPECT_EQ(U32At(raw, 8), 0u);
    EXPECT_EQ(U32At(raw, 12), 0u);
}

TEST(StatusBlock, EventsLandInTheirSlotsWithPayload) {
    const uint32_t start = GetStatusBlock()->eventCount;
    LogEventWords(205, 75, 1440, 810, 1920, 1080, 4512, 1203, 1100, 103, 1667, 10);
    const std::string raw = ReadRawBlock();
    EXPECT_EQ(U32At(raw, 12), start + 1);
    const size_t slot = 16 + (start % 128) * 56;
    EXPECT_EQ(U16At(raw, slot + 4), 205);
    EXPECT_EQ(U16At(raw, slot + 6), 11);
    EXPECT_EQ(U32At(raw, slot + 8), 75u);
    EXPECT_EQ(U32At(raw, slot + 8 + 10 * 4), 10u);
}

TEST(StatusBlock, ZeroWordEventKeepsOlderPayloadWords) {
    StatusBlock* block = GetStatusBlock();
    // Fill the ring so the next slot is known to hold an old event with words.
    for (uint32_t i = 0; i < 128; ++i) LogEventWords(300, 7, 8, 9, 10);
    const uint32_t slot = block->eventCount % 128;
    LogEvent(101);
    EXPECT_EQ(block->events[slot].code, 101);
    EXPECT_EQ(block->events[slot].wordCount, 0);
    EXPECT_EQ(block->events[slot].words[0], 7u);
    EXPECT_EQ(block->events[slot].words[3], 10u);
}

TEST(StatusBlock, WordCountIsCutToTwelve) {
    StatusBlock* block = GetStatusBlock();
    uint32_t words[14];
    for (uint32_t i = 0; i < 14; ++i) words[i] = 1000 + i;
    const uint32_t slot = block->eventCount % 128;
    const uint32_t nextSlot = (slot + 1) % 128;
    const uint32_t nextTime = block->events[nextSlot].timeOfDayMs;
    const uint16_t nextCode = block->events[nextSlot].code;
    LogEvent(999, words, 14);
    EXPECT_EQ(block->events[slot].wordCount, 12);
    EXPECT_EQ(block->events[slot].words[11], 1011u);
    // The two extra words must not spill into the next slot.
    EXPECT_EQ(block->events[nextSlot].timeOfDayMs, nextTime);
    EXPECT_EQ(block->events[nextSlot].code, nextCode);
}

TEST(StatusBlock, The129thEventOfARingLandsInSlotZero) {
    // A block of our own with a known starting count: drive the ring from zero by
    // writing until the count is a multiple of 128, then 129 more.
    StatusBlock* block = GetStatusBlock();
    while (block->eventCount % 128 != 0) LogEvent(1);
    const uint32_t base = block->eventCount;
    for (uint32_t i = 0; i < 129; ++i) LogEventWords(static_cast<uint16_t>(400 + i), i);
    EXPECT_EQ(block->eventCount, base + 129);
    EXPECT_EQ(block->events[0].code, 400 + 128);
    EXPECT_EQ(block->events[0].words[0], 128u);
    EXPECT_EQ(block->events[1].code, 401);
    EXPECT_EQ(block->events[127].code, 527);
}

TEST(StatusBlock, TimeOfDayIsLocalMilliseconds) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    LogEvent(102);
    StatusBlock* block = GetStatusBlock();
    const StatusEvent& event = block->events[(block->eventCount - 1) % 128];
    const uint32_t expected = ((before.wHour * 3600u + before.wMinute * 60u + before.wSecond) * 1000u) + before.wMilliseconds;
    EXPECT_LT(event.timeOfDayMs, 86400000u);
    // Allow for a midnight wrap between the two readings.
    const uint32_t difference = (event.timeOfDayMs + 86400000u - expected) % 86400000u;
    EXPECT_LT(difference, 5000u);
}

TEST(StatusBlock, ModeIsExchanged) {
    EXPECT_EQ(SetMode(BlockMode::Upscaling), 0u);
    EXPECT_EQ(SetMode(BlockMode::ExclusiveFullscreen), 1u);
    EXPECT_EQ(SetMode(BlockMode::Upscaling), 2u);
    EXPECT_EQ(U32At(ReadRawBlock(), 8), 1u);
}

TEST(StatusBlock, SecondCreationUnderTheSameNameLeavesTheFirstAlone) {
    StatusBlock* first = GetStatusBlock();
    const uint32_t count = first->eventCount;
    CreateStatusBlock(kApiWord);
    EXPECT_EQ(GetStatusBlock(), first);
    EXPECT_EQ(first->eventCount, count);
    EXPECT_EQ(first->magic, kStatusMagic);
}

TEST(StatusBlock, HundredthsRoundHalvesAwayFromZero) {
    struct Case { double value; uint32_t expected; };
    const Case cases[] = {{16.67, 1667}, {0.125, 13}, {45.0, 4500}, {0.004, 0}, {-0.125, static_cast<uint32_t>(-13)}};
    for (const Case& c : cases) EXPECT_EQ(Hundredths(c.value), c.expected) << c.value;
}

// The reader's side of the contract, against blocks made by hand.
TEST(StatusReader, IgnoresABlockWhoseMagicIsNotWrittenYet) {
    struct Case { uint32_t magic; uint32_t size; bool valid; };
    const Case cases[] = {{0, 0, false}, {0, 7184, false}, {kStatusMagic, 8, false}, {kStatusMagic, 16, true}};
    const char* words[] = {"r0", "r1", "r2", "r3"};
    for (size_t i = 0; i < 4; ++i) {
        wchar_t name[64];
        FormatStatusBlockName(name, 64, GetCurrentProcessId(), words[i]);
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kStatusBlockSize, name);
        ASSERT_NE(mapping, nullptr);
        auto* block = static_cast<StatusBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        block->magic = cases[i].magic;
        block->size = cases[i].size;
        block->mode = 2;
        const StatusSnapshot snapshot = ReadStatusSnapshot(GetCurrentProcessId(), words[i]);
        EXPECT_TRUE(snapshot.found);
        EXPECT_EQ(snapshot.valid, cases[i].valid) << i;
        EXPECT_EQ(snapshot.mode, cases[i].valid ? 2u : 0u) << i;
        UnmapViewOfFile(block);
        CloseHandle(mapping);
    }
    EXPECT_FALSE(ReadStatusSnapshot(GetCurrentProcessId(), "absent").found);
}

TEST(StatusReader, ReturnsTheRingOldestFirst) {
    StatusBlock* block = GetStatusBlock();
    for (uint32_t i = 0; i < kEventSlots; ++i) LogEvent(1); // a full ring, whatever ran before
    for (uint32_t i = 0; i < 5; ++i) LogEventWords(static_cast<uint16_t>(700 + i), i, 2 * i);
    const StatusSnapshot snapshot = ReadStatusSnapshot(GetCurrentProcessId(), kApiWord);
    ASSERT_TRUE(snapshot.valid);
    EXPECT_EQ(snapshot.eventCount, block->eventCount);
    // The ring is full here; the oldest slot may be in the middle of being rewritten, so it is dropped.
    ASSERT_EQ(snapshot.events.size(), 127u);
    EXPECT_EQ(snapshot.events.back().code, 704);
    EXPECT_EQ(snapshot.events[snapshot.events.size() - 5].code, 700);
    EXPECT_EQ(FormatStatusEvent(snapshot.events.back()).substr(0, 4), "704 ");
}

TEST(StatusReader, FormatsCodeTimeAndWords) {
    StatusEvent event{};
    event.code = 307;
    event.timeOfDayMs = ((13 * 3600 + 5 * 60 + 9) * 1000) + 42;
    event.wordCount = 6;
    const uint32_t words[] = {1440, 810, 75, 1920, 1080, 0};
    std::memcpy(event.words, words, sizeof(words));
    EXPECT_EQ(FormatStatusEvent(event), "307 13:05:09.042 1440 810 75 1920 1080 0");
    event.wordCount = 40; // a damaged count never reads past the payload
    EXPECT_EQ(FormatStatusEvent(event).find("307 13:05:09.042 1440"), 0u);
}
