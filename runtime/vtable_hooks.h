// Interception of single COM methods by patching one slot of an interface's method table. Every
// object of one implementation class shares that table, so each replacement must check whether
// the call concerns an object it cares about and otherwise call the real method.
//
// The process-wide table below belongs to the library that links this runtime: each proxy DLL
// has its own. The overloads that take a table exist for the tests.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace tarvex {

constexpr int32_t kMaxHookedTables = 32;
constexpr uint32_t kMaxHookSlots = 192; // slots 0 to 191

struct HookEntry {
    void** table = nullptr; // identity: an object's first pointer-sized word
    // The slot's value before the first patch; null for slots never patched. Read without the lock.
    std::atomic<void*> realMethods[kMaxHookSlots];
    void* replacements[kMaxHookSlots] = {}; // null for slots never patched
};

struct VtableHookTable {
    HookEntry entries[kMaxHookedTables];
    // Entries are appended complete before the count covers them and are never removed, so
    // lookups need no lock.
    std::atomic<int32_t> entryCount{0};
    SRWLOCK lock = SRWLOCK_INIT; // held while an entry is added or a slot is patched or restored
};

extern VtableHookTable hookTable;

// Patches one slot of the object's method table with the replacement, recording the slot's real
// method the first time. False for a null object, a slot above 191, a 33rd distinct table or a
// slot whose protection cannot be changed; the slot is then untouched.
bool InstallHook(VtableHookTable& table, void* object, uint32_t slot, void* replacement);
inline bool InstallHook(void* object, uint32_t slot, void* replacement) {
    return InstallHook(hookTable, object, slot, replacement);
}

// The real method of a patched slot, found by the object's method table; null when the slot was
// never patched. Takes no lock and allocates nothing: it runs on every intercepted call.
void* RealMethodAddress(const VtableHookTable& table, const void* object, uint32_t slot);
template <typename Method> Method RealMethod(const VtableHookTable& table, const void* object, uint32_t slot) {
    return reinterpret_cast<Method>(RealMethodAddress(table, object, slot));
}
template <typename Method> Method RealMethod(const void* object, uint32_t slot) {
    return RealMethod<Method>(hookTable, object, slot);
}

// Takes a slot back only when its current value points into the given module (the runtime
// restored its own method); a slot that now holds someone else's hook is left alone. The value
// found becomes the recorded real method.
void RehookIfOwnedBy(VtableHookTable& table, void* object, uint32_t slot, void* replacement, HMODULE module);
inline void RehookIfOwnedBy(void* object, uint32_t slot, void* replacement, HMODULE module) {
    RehookIfOwnedBy(hookTable, object, slot, replacement, module);
}

// An object's method table: its first pointer-sized word.
inline void** MethodTableOf(const void* object) { return *static_cast<void** const*>(object); }

// Writes every recorded replacement (applied) or every recorded real method (not applied) back
// into one method table; nothing for a null table or one that was never patched.
void SetMethodTableHooksApplied(VtableHookTable& table, void** methodTable, bool applied);

} // namespace tarvex
