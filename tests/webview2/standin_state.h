// Shared state of the stand-in runtime: what the program did, live object counts and the
// creations waiting to complete.
#pragma once

#include "app/webview2/webview2_interfaces.h"
#include "tests/webview2/standin_control.h"

#include <mutex>
#include <string>
#include <vector>

namespace standin {

// Counts one live object of a kind for as long as it exists.
template <LONG StandInLive::*Field>
struct LiveCount {
    LiveCount();
    ~LiveCount();
};

struct State {
    std::recursive_mutex lock;
    StandInRecord record{};
    StandInLive live{};
    int environmentMode = kStandInPosted;
    int controllerMode = kStandInPosted;
    bool offerEnvironment10 = true;
    std::vector<std::wstring> posted;
};
State& Shared();

// One held or posted completion: invokes the handler with a new object or an error.
struct Completion {
    virtual ~Completion() = default;
    virtual void Complete(HRESULT result) = 0;
};
// Runs the completion as the mode says: posted to the calling thread's queue, held, or failed.
void Schedule(Completion* completion, int mode);
// Runs the task on the thread that owns the window (a CompletionWindow), with S_OK.
void PostTo(HWND window, Completion* task);
// This thread's window for completions and tasks.
HWND CompletionWindow();
// Completes the oldest held creation; false when none is held.
bool CompleteHeld(HRESULT result);

std::wstring Copy(const wchar_t* text);
void CopyInto(wchar_t* target, size_t capacity, const wchar_t* text);

template <LONG StandInLive::*Field>
LiveCount<Field>::LiveCount() {
    std::lock_guard<std::recursive_mutex> guard(Shared().lock);
    ++(Shared().live.*Field);
}
template <LONG StandInLive::*Field>
LiveCount<Field>::~LiveCount() {
    std::lock_guard<std::recursive_mutex> guard(Shared().lock);
    --(Shared().live.*Field);
}

} // namespace standin
