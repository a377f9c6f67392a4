// State the command-list hooks keep per command list. A list is recorded by one thread at a time
// (the graphics interface requires it), so its entry is used without a lock; the map that holds
// the entries takes its lock only to find or add one, and each thread remembers the entry of the
// list it recorded last, so that a run of calls on one list takes no lock at all. Entries are
// never removed (lists are few and long-lived) and stay where they are while other threads add
// theirs (node-based map), which keeps a remembered entry valid.
#pragma once

#include <windows.h>

#include <unordered_map>

namespace tarvex::dxgi {

template <typename State> State& ListStateOf(const void* list) {
    static SRWLOCK lock = SRWLOCK_INIT;
    static auto* states = new std::unordered_map<const void*, State>; // never destroyed: hooks may run during exit
    thread_local const void* lastList = nullptr;
    thread_local State* lastState = nullptr;
    if (list == lastList && lastState) return *lastState;
    AcquireSRWLockShared(&lock);
    auto found = states->find(list);
    State* state = found != states->end() ? &found->second : nullptr;
    ReleaseSRWLockShared(&lock);
    if (!state) {
        AcquireSRWLockExclusive(&lock);
        state = &(*states)[list];
        ReleaseSRWLockExclusive(&lock);
    }
    lastList = list;
    lastState = state;
    return *state;
}

} // namespace tarvex::dxgi
