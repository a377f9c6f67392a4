#include "dxgi_test_support.h"

namespace tarvex::dxgi::test {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        lastMouseMessage = message;
        lastMouseLParam = lParam;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* WindowClass() {
    static const wchar_t* name = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"tarvex.DxgiTest";
        RegisterClassW(&wc);
        return L"tarvex.DxgiTest";
    }();
    return name;
}

} // namespace

LPARAM lastMouseLParam = 0;
UINT lastMouseMessage = 0;

TestWindow::TestWindow(int clientWidth, int clientHeight, int x, int y) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    frameWidth = frame.right - frame.left;
    frameHeight = frame.bottom - frame.top;
    hwnd = CreateWindowExW(0, WindowClass(), L"test", kStyle | WS_VISIBLE, x, y, clientWidth + frameWidth,
                           clientHeight + frameHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TestWindow::~TestWindow() { DestroyWindow(hwnd); }

EventMark::EventMark() {
    if (!GetStatusBlock()) CreateStatusBlock("dxgi");
    start = GetStatusBlock() ? GetStatusBlock()->eventCount : 0;
}

std::vector<StatusEvent> EventMark::Since() const {
    std::vector<StatusEvent> events;
    const StatusBlock* block = GetStatusBlock();
    if (!block) return events;
    for (uint32_t n = start; n < block->eventCount; ++n) events.push_back(block->events[n % kEventSlots]);
    return events;
}

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

ChainRecord* RecordOf(const void* chain) {
    RecordsGuard guard;
    return FindRecord(chain);
}

bool IsAttached(const void* chain) { return RecordOf(chain) != nullptr; }

bool IsActive(const void* chain) {
    const ChainRecord* record = RecordOf(chain);
    return record && record->active;
}

int64_t DrawnFrames(const void* chain) {
    const ChainRecord* record = RecordOf(chain);
    return record && record->targets ? record->targets->drawnFrames : 0;
}

int32_t FailedFrames(const void* chain) {
    const ChainRecord* record = RecordOf(chain);
    return record && record->targets ? record->targets->failedFrames : 0;
}

std::vector<StatusEvent> EventMark::WithCode(uint16_t code) const {
    std::vector<StatusEvent> matching;
    for (const StatusEvent& e : Since())
        if (e.code == code) matching.push_back(e);
    return matching;
}

} // namespace tarvex::dxgi::test
