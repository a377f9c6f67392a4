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
    struct Last {
        const void* list = nullptr;
        State* state = nullptr;
    };
    thread_local Last last; // one thread-local access per call
    Last& mine = last;
    if (list == mine.list && mine.state) return *mine.state;
    AcquireSRWLockShared(&lock);
    auto found = states->find(list);
    State* state = found != states->end() ? &found->second : nullptr;
    ReleaseSRWLockShared(&lock);
    if (!state) {
        AcquireSRWLockExclusive(&lock);
        state = &(*states)[list];
        ReleaseSRWLockExclusive(&lock);
    }
    mine = {list, state};
    return *state;
}

} // namespace tarvex::dxgi
