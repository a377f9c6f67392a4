#include "tests/webview2/standin_state.h"

#include <cwchar>
#include <deque>

namespace standin {
namespace {

constexpr UINT kCompleteMessage = WM_APP + 0x57;
constexpr const wchar_t* kWindowClass = L"tarvex.StandInRuntime";

std::deque<Completion*> held;

LRESULT CALLBACK CompletionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCompleteMessage) {
        auto* completion = reinterpret_cast<Completion*>(lParam);
        completion->Complete(static_cast<HRESULT>(wParam));
        delete completion;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// One message-only window per thread that creates objects, so that completions run on that
// thread's message loop, as the runtime's do.
HWND CompletionWindow() {
    thread_local HWND window = nullptr;
    if (window) return window;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CompletionWindowProc), &module);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CompletionWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    return window;
}

State& Shared() {
    static State* state = new State();
    return *state;
}

void Schedule(Completion* completion, int mode) {
    if (mode == kStandInHeld) {
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        held.push_back(completion);
        return;
    }
    const HRESULT result = mode == kStandInFailed ? E_FAIL : S_OK;
    if (!PostMessageW(CompletionWindow(), kCompleteMessage, static_cast<WPARAM>(result),
                      reinterpret_cast<LPARAM>(completion))) {
        completion->Complete(result);
        delete completion;
    }
}

void PostTo(HWND window, Completion* task) {
    if (!PostMessageW(window, kCompleteMessage, S_OK, reinterpret_cast<LPARAM>(task))) delete task;
}

bool CompleteHeld(HRESULT result) {
    Completion* completion = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(Shared().lock);
        if (held.empty()) return false;
        completion = held.front();
        held.pop_front();
    }
    completion->Complete(result);
    delete completion;
    return true;
}

std::wstring Copy(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

void CopyInto(wchar_t* target, size_t capacity, const wchar_t* text) {
    if (!capacity) return;
    if (!text) text = L"";
    wcsncpy(target, text, capacity - 1);
    target[capacity - 1] = 0;
}

} // namespace standin
