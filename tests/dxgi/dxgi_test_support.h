// Real windows of an exact client size and the events this test process logged.
#pragma once

#include "proxy-dxgi/swapchain/chain_records.h"
#include "runtime/status_block.h"
#include "tests/common/dxgi_chain_desc.h"

#include <windows.h>
#include <dxgi1_2.h>

#include <vector>

namespace tarvex::dxgi::test {

struct TestWindow {
    TestWindow(int clientWidth, int clientHeight, int x = 200, int y = 150);
    ~TestWindow();
    HWND hwnd = nullptr;
    int frameWidth = 0, frameHeight = 0; // what the frame adds to the client size
};

// The mouse message lParam the window procedure of any TestWindow last received.
extern LPARAM lastMouseLParam;
extern UINT lastMouseMessage;

// Events logged since the mark, oldest first; the status block is created on first use.
struct EventMark {
    EventMark();
    uint32_t start;
    std::vector<StatusEvent> Since() const;
    // The events with this code since the mark.
    std::vector<StatusEvent> WithCode(uint16_t code) const;
};

using tarvex::test::FlipChainDesc1;
using tarvex::test::WindowedChainDesc;

// An object's reference count, read as AddRef and Release give it.
ULONG References(IUnknown* object);

// The proxy's record of a chain (null when it has none). Tests run on one thread, so the record
// is used after the records lock is let go.
ChainRecord* RecordOf(const void* chain);
// Whether the proxy has a record of the chain, and whether it is set up.
bool IsAttached(const void* chain);
bool IsActive(const void* chain);
// Frames the filter drew for the chain, and frames a filter step failed on (0 without targets).
int64_t DrawnFrames(const void* chain);
int32_t FailedFrames(const void* chain);

} // namespace tarvex::dxgi::test
