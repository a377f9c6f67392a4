// Status readback: hand-made blocks of every shape, the render scale and frame rate their events
// tell, and the sticky switchMode. The block of a live proxy in a sample game is read in
// live_games_test.cpp.
#include "app/library/status_readback.h"
#include "library_test_support.h"
#include "runtime/status_block_format.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <initializer_list>
#include <vector>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// A block under a made-up process id; no real process is asked.
struct FakeBlock {
    FakeBlock(uint32_t pid, const char* apiWord, uint32_t magic, uint32_t size, uint32_t mode,
              uint32_t mappingSize = kStatusBlockSize) {
        wchar_t name[64];
        _snwprintf(name, 64, kStatusNameFormat, static_cast<unsigned long>(pid), apiWord);
        mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, mappingSize, name);
        if (!mapping) return;
        auto* header = static_cast<uint32_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
        if (!header) return;
        header[0] = magic;
        if (mappingSize >= 16) {
            header[1] = size;
            header[2] = mode;
        }
        UnmapViewOfFile(header);
    }
    ~FakeBlock() {
        if (mapping) CloseHandle(mapping);
    }
    // Appends an event as a proxy does: into slot eventCount mod 128, then the count.
    void Log(uint16_t code, std::initializer_list<uint32_t> words) {
        auto* block = static_cast<StatusBlock*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kStatusBlockSize));
        ASSERT_NE(block, nullptr);
        StatusEvent& event = block->events[block->eventCount % kEventSlots];
        event.code = code;
        event.wordCount = static_cast<uint16_t>(words.size());
        uint32_t i = 0;
        for (const uint32_t word : words) event.words[i++] = word;
        ++block->eventCount;
        UnmapViewOfFile(block);
    }
    HANDLE mapping = nullptr;
};

StatusEvent Event(uint16_t code, std::initializer_list<uint32_t> words) {
    StatusEvent event{};
    event.code = code;
    event.wordCount = static_cast<uint16_t>(words.size());
    uint32_t i = 0;
    for (const uint32_t word : words) event.words[i++] = word;
    return event;
}

// The events of a game starting at 75 % (dxgi set-up 307, then the first report 205).
const StatusEvent kSetUp75 = Event(307, {960, 540, 75, 1280, 720, 0});
const StatusEvent kReport75 = Event(205, {75, 960, 540, 1280, 720, 4510, 2210, 2210, 310, 1667, 30});

} // namespace

TEST(ReadStatusMode, TrustsOnlyHeadersThatCheckOut) {
    struct Block {
        const char* apiWord;
        uint32_t magic, size, mode, mappingSize;
    };
    const struct {
        const char* what;
        std::vector<Block> blocks;
        uint32_t mode;
    } cases[] = {
        {"no block", {}, 0},
        {"upscaling", {{"dxgi", kStatusMagic, kStatusBlockSize, 1, kStatusBlockSize}}, 1},
        {"exclusive fullscreen", {{"dxgi", kStatusMagic, kStatusBlockSize, 2, kStatusBlockSize}}, 2},
        {"wrong magic", {{"dxgi", 0x32535655, kStatusBlockSize, 1, kStatusBlockSize}}, 0},
        {"magic not written yet", {{"dxgi", 0, kStatusBlockSize, 1, kStatusBlockSize}}, 0},
        {"size below 16", {{"dxgi", kStatusMagic, 15, 1, kStatusBlockSize}}, 0},
        {"size exactly 16", {{"dxgi", kStatusMagic, 16, 2, kStatusBlockSize}}, 2},
        {"a mapping too small to hold a header", {{"dxgi", kStatusMagic, 0, 0, 8}}, 0},
        {"a d3d9 block", {{"d3d9", kStatusMagic, kStatusBlockSize, 1, kStatusBlockSize}}, 1},
        {"a vulkan block", {{"vulkan", kStatusMagic, kStatusBlockSize, 2, kStatusBlockSize}}, 2},
        {"the file name is not the API word", {{"vulkan-1", kStatusMagic, kStatusBlockSize, 1, kStatusBlockSize}}, 0},
        {"dxgi still at 0 while vulkan reports 1",
         {{"dxgi", kStatusMagic, kStatusBlockSize, 0, kStatusBlockSize},
          {"vulkan", kStatusMagic, kStatusBlockSize, 1, kStatusBlockSize}},
         1},
        {"a bad dxgi block does not hide a good d3d9 one",
         {{"dxgi", 0x12345678, kStatusBlockSize, 2, kStatusBlockSize},
          {"d3d9", kStatusMagic, kStatusBlockSize, 1, kStatusBlockSize}},
         1},
        {"the first non-zero block in the order dxgi, d3d9, vulkan",
         {{"vulkan", kStatusMagic, kStatusBlockSize, 1, kStatusBlockSize},
          {"d3d9", kStatusMagic, kStatusBlockSize, 2, kStatusBlockSize}},
         2},
    };
    uint32_t pid = 4000000000u + (GetCurrentProcessId() % 1000) * 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++pid;
        std::vector<std::unique_ptr<FakeBlock>> blocks;
        for (const Block& b : c.blocks) {
            blocks.push_back(std::make_unique<FakeBlock>(pid, b.apiWord, b.magic, b.size, b.mode, b.mappingSize));
            ASSERT_NE(blocks.back()->mapping, nullptr);
        }
        EXPECT_EQ(ReadStatusMode(pid), c.mode);
    }
}

// What the popup shows of a working boost: the scale of the newest event that tells one, and the
// frame rate of the newest report unless the scale changed after it.
TEST(ScaleAndFrameRate, FollowTheNewestEventsThatTellThem) {
    const struct {
        const char* what;
        std::vector<StatusEvent> events;
        int32_t scale, fps;
    } cases[] = {
        {"no events", {}, 0, 0},
        {"start-up and settings only (102 carries the start scale, not the one at work)",
         {Event(100, {0}), Event(102, {60, 50, 90, 75})}, 0, 0},
        {"dxgi set-up", {kSetUp75}, 75, 0},
        {"d3d9 activation", {Event(602, {960, 540, 75, 1280, 720, 22, 0, 1, 1, 26})}, 75, 0},
        {"Vulkan swapchain", {Event(724, {1024, 576, 80, 1280, 720, 3, 1, 0, 0})}, 80, 0},
        {"the first report", {kSetUp75, kReport75}, 75, 4510},
        {"a step down after the report", {kSetUp75, kReport75, Event(208, {75, 62, 4510, 2210, 310, 1667})}, 62, 0},
        {"the set-up at the new scale",
         {kSetUp75, kReport75, Event(208, {75, 62, 4510, 2210, 310, 1667}), Event(307, {794, 446, 62, 1280, 720, 0})},
         62, 0},
        {"the report at the new scale",
         {kSetUp75, kReport75, Event(208, {75, 62, 4510, 2210, 310, 1667}), Event(307, {794, 446, 62, 1280, 720, 0}),
          Event(205, {62, 794, 446, 1280, 720, 6133, 1480, 1480, 300, 1667, 0}), Event(409, {})},
         62, 6133},
        {"a later report wins", {kSetUp75, kReport75, Event(205, {75, 960, 540, 1280, 720, 5001, 0, 0, 0, 1667, 0})},
         75, 5001},
        {"a report cut short: its scale, no frame rate", {kSetUp75, Event(205, {70, 896, 504})}, 70, 0},
        {"an impossible scale is passed over", {kSetUp75, Event(208, {75, 0, 0, 0, 0, 1667})}, 75, 0},
        {"an impossible frame rate is passed over",
         {kSetUp75, kReport75, Event(205, {75, 960, 540, 1280, 720, 250000, 0, 0, 0, 1667, 0})}, 75, 4510},
    };
    for (const auto& c : cases) {
        StatusReading reading;
        reading.renderScale = 99;
        reading.fpsHundredths = 99;
        ScaleAndFrameRate(c.events, reading);
        EXPECT_EQ(reading.renderScale, c.scale) << c.what;
        EXPECT_EQ(reading.fpsHundredths, c.fps) << c.what;
    }
}

// ReadStatus reads the events of the block it takes the mode from, only from a block of the full
// size, and through the ring's wrap.
TEST(ReadStatus, ReadsTheScaleAndFrameRateOfTheBlockItTakesTheModeFrom) {
    uint32_t pid = 4000000000u + (GetCurrentProcessId() % 1000) * 100 + 50;
    {
        FakeBlock block(pid, "dxgi", kStatusMagic, kStatusBlockSize, 1);
        block.Log(307, {960, 540, 75, 1280, 720, 0});
        block.Log(205, {75, 960, 540, 1280, 720, 5925, 1600, 1600, 300, 1667, 0});
        const StatusReading reading = ReadStatus(pid);
        EXPECT_EQ(reading.mode, 1u);
        EXPECT_EQ(reading.renderScale, 75);
        EXPECT_EQ(reading.fpsHundredths, 5925);
        EXPECT_EQ(ReadStatusMode(pid), 1u);
    }
    ++pid;
    {
        // The dxgi block has not upscaled yet (mode 0): the Vulkan block's events count.
        FakeBlock dxgi(pid, "dxgi", kStatusMagic, kStatusBlockSize, 0);
        dxgi.Log(307, {1152, 648, 90, 1280, 720, 0});
        FakeBlock vulkan(pid, "vulkan", kStatusMagic, kStatusBlockSize, 1);
        vulkan.Log(724, {794, 446, 62, 1280, 720, 3, 1, 0, 0});
        const StatusReading reading = ReadStatus(pid);
        EXPECT_EQ(reading.mode, 1u);
        EXPECT_EQ(reading.renderScale, 62);
        EXPECT_EQ(reading.fpsHundredths, 0);
    }
    ++pid;
    {
        // 300 events: the ring has wrapped twice; the newest report is still what counts.
        FakeBlock block(pid, "d3d9", kStatusMagic, kStatusBlockSize, 1);
        block.Log(602, {960, 540, 75, 1280, 720, 22, 0, 1, 1, 26});
        for (uint32_t i = 0; i < 299; ++i) block.Log(205, {50 + i % 40, 0, 0, 0, 0, 3000 + i, 0, 0, 0, 1667, 0});
        const StatusReading reading = ReadStatus(pid);
        EXPECT_EQ(reading.renderScale, 50 + 298 % 40);
        EXPECT_EQ(reading.fpsHundredths, 3000 + 298);
    }
    ++pid;
    {
        // A header that says the block is only 16 bytes: the mode, nothing read beyond it.
        FakeBlock block(pid, "dxgi", kStatusMagic, 16, 1);
        block.Log(307, {960, 540, 75, 1280, 720, 0});
        const StatusReading reading = ReadStatus(pid);
        EXPECT_EQ(reading.mode, 1u);
        EXPECT_EQ(reading.renderScale, 0);
    }
    ++pid;
    {
        // A mapping smaller than the size its header claims: the mode, and no read past its end.
        FakeBlock block(pid, "dxgi", kStatusMagic, kStatusBlockSize, 1, 4096);
        const StatusReading reading = ReadStatus(pid);
        EXPECT_EQ(reading.mode, 1u);
        EXPECT_EQ(reading.renderScale, 0);
        EXPECT_EQ(reading.fpsHundredths, 0);
    }
}

TEST(ApplyStatusMode, SwitchModeIsStickyUntilAnotherModeIsSeenInTheForeground) {
    // A window of this process in the foreground stands for the game's.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"tarvex.StatusTest";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Foreground game", WS_POPUP | WS_VISIBLE, 0, 0, 320,
                                  240, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    ASSERT_EQ(GetForegroundWindow(), window);
    const uint32_t foreground = GetCurrentProcessId();
    const uint32_t background = foreground + 4;

    const struct {
        bool before;
        uint32_t mode;
        uint32_t pid;
        bool after;
    } cases[] = {
        {false, 2, background, true},  {false, 2, foreground, true}, {true, 2, foreground, true},
        {true, 1, foreground, false},  {true, 1, background, true},  {true, 0, foreground, true},
        {true, 0, background, true},   {false, 1, foreground, false}, {false, 0, background, false},
        {true, 7, foreground, false},
    };
    for (const auto& c : cases) {
        AppEntry entry;
        entry.switchMode = c.before;
        ApplyStatusMode(entry, c.mode, c.pid);
        EXPECT_EQ(entry.switchMode, c.after) << "before " << c.before << ", mode " << c.mode << ", "
                                             << (c.pid == foreground ? "foreground" : "background");
    }
    DestroyWindow(window);
}
