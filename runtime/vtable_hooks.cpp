#include "vtable_hooks.h"

namespace tarvex {
namespace {

// A game thread may be calling through the slot while it changes: one aligned pointer store.
void StoreSlot(void** table, uint32_t slot, void* value) {
    std::atomic_ref<void*>(table[slot]).store(value, std::memory_order_release);
}

void* LoadSlot(void** table, uint32_t slot) {
    return std::atomic_ref<void*>(table[slot]).load(std::memory_order_acquire);
}

// Writes one slot of a read-only method table; false, with the slot untouched, when its
// protection cannot be changed.
bool WriteSlot(void** table, uint32_t slot, void* value) {
    DWORD previous = 0;
    if (!VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &previous)) return false;
    StoreSlot(table, slot, value);
    DWORD ignored = 0;
    VirtualProtect(&table[slot], sizeof(void*), previous, &ignored);
    return true;
}

HookEntry* FindEntry(VtableHookTable& hooks, void** table) {
    const int32_t count = hooks.entryCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
        if (hooks.entries[i].table == table) return &hooks.entries[i];
    return nullptr;
}

// Called with the lock held.
HookEntry* FindOrAddEntry(VtableHookTable& hooks, void** table) {
    if (HookEntry* entry = FindEntry(hooks, table)) return entry;
    const int32_t count = hooks.entryCount.load(std::memory_order_relaxed);
    if (count == kMaxHookedTables) return nullptr;
    HookEntry& entry = hooks.entries[count];
    entry.table = table;
    for (uint32_t slot = 0; slot < kMaxHookSlots; ++slot) {
        entry.realMethods[slot].store(nullptr, std::memory_order_relaxed);
        entry.replacements[slot] = nullptr;
    }
    hooks.entryCount.store(count + 1, std::memory_order_release);
    return &entry;
}

struct LockGuard {
    explicit LockGuard(SRWLOCK& lock) : lock(lock) { AcquireSRWLockExclusive(&lock); }
    ~LockGuard() { ReleaseSRWLockExclusive(&lock); }
    SRWLOCK& lock;
};

} // namespace

VtableHookTable hookTable;

bool InstallHook(VtableHookTable& hooks, void* object, uint32_t slot, void* replacement) {
    if (!object || slot >= kMaxHookSlots) return false;
    void** table = MethodTableOf(object);
    LockGuard guard(hooks.lock);
    HookEntry* entry = FindOrAddEntry(hooks, table);
    if (!entry) return false;
    void* current = LoadSlot(table, slot);
    if (current == replacement) return true;
    // The real method is recorded only once the slot can really be written, so a failed patch
    // leaves nothing for SetMethodTableHooksApplied to write back later.
    DWORD previous = 0;
    if (!VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &previous)) return false;
    // A repeated patch (after someone else re-patched the slot) never records a hook as the real method.
    if (!entry->realMethods[slot].load(std::memory_order_relaxed))
        entry->realMethods[slot].store(current, std::memory_order_release);
    entry->replacements[slot] = replacement;
    StoreSlot(table, slot, replacement);
    DWORD ignored = 0;
    VirtualProtect(&table[slot], sizeof(void*), previous, &ignored);
    return true;
}

void* RealMethodAddress(const VtableHookTable& hooks, const void* object, uint32_t slot) {
    if (!object || slot >= kMaxHookSlots) return nullptr;
    void** table = MethodTableOf(object);
    const int32_t count = hooks.entryCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i)
        if (hooks.entries[i].table == table) return hooks.entries[i].realMethods[slot].load(std::memory_order_acquire);
    return nullptr;
}

void RehookIfOwnedBy(VtableHookTable& hooks, void* object, uint32_t slot, void* replacement, HMODULE module) {
    if (!object || slot >= kMaxHookSlots) return;
    void** table = MethodTableOf(object);
    void* current = LoadSlot(table, slot);
    if (current == replacement) return;
    HMODULE owner = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(current), &owner) ||
        owner != module)
        return;
    {
        LockGuard guard(hooks.lock);
        if (HookEntry* entry = FindEntry(hooks, table)) entry->realMethods[slot].store(current, std::memory_order_release);
    }
    InstallHook(hooks, object, slot, replacement);
}

void SetMethodTableHooksApplied(VtableHookTable& hooks, void** methodTable, bool applied) {
    if (!methodTable) return;
    LockGuard guard(hooks.lock);
    HookEntry* entry = FindEntry(hooks, methodTable);
    if (!entry) return;
    for (uint32_t slot = 0; slot < kMaxHookSlots; ++slot) {
        void* replacement = entry->replacements[slot];
        if (!replacement) continue;
        // A slot whose protection cannot be changed is skipped.
        WriteSlot(methodTable, slot,
                  applied ? replacement : entry->realMethods[slot].load(std::memory_order_relaxed));
    }
}

} // namespace tarvex
