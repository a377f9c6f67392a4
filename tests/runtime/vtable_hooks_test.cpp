// The method-table hooks on fake COM objects: plain structs whose first word points to a method
// table kept read-only, as the runtimes' tables are.
#include "runtime/vtable_hooks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

using namespace tarvex;

namespace {

struct FakeObject {
    void** methods;
};
using Method = int (*)(FakeObject*);

template <int N> int Original(FakeObject*) { return N; }
int Foreign(FakeObject*) { return -1; }

// The table the replacements look their real methods up in.
VtableHookTable* activeHooks = nullptr;

template <uint32_t Slot> int Replacement(FakeObject* self) {
    return 1000 + RealMethod<Method>(*activeHooks, self, Slot)(self);
}

void* Address(Method method) { return reinterpret_cast<void*>(method); }

constexpr uint32_t kTableSlots = kMaxHookSlots + 1; // one more, to see that slot 192 is never written

// A method table on its own read-only page: every slot holds Original<1> except the few the
// tests use.
struct FakeClass {
    FakeClass() {
        table = static_cast<void**>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        for (uint32_t i = 0; i < kTableSlots; ++i) table[i] = Address(&Original<1>);
        table[5] = Address(&Original<5>);
        table[8] = Address(&Original<8>);
        table[9] = Address(&Original<9>);
        table[191] = Address(&Original<191>);
        SetProtection(PAGE_READONLY);
        object.methods = table;
    }
    ~FakeClass() { VirtualFree(table, 0, MEM_RELEASE); }
    FakeClass(const FakeClass&) = delete;

    void SetProtection(DWORD protection) {
        DWORD previous;
        VirtualProtect(table, 4096, protection, &previous);
    }
    // Another component patching the slot behind the proxy's back.
    void Overwrite(uint32_t slot, void* value) {
        SetProtection(PAGE_READWRITE);
        table[slot] = value;
        SetProtection(PAGE_READONLY);
    }
    int Call(uint32_t slot) { return reinterpret_cast<Method>(table[slot])(&object); }
    DWORD Protection() const {
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(table, &info, sizeof(info));
        return info.Protect;
    }

    void** table;
    FakeObject object;
};

class VtableHooks : public testing::Test {
protected:
    void SetUp() override { activeHooks = hooks.get(); }
    std::unique_ptr<VtableHookTable> hooks = std::make_unique<VtableHookTable>();
};

TEST_F(VtableHooks, ReplacementRunsAndReachesTheRealMethod) {
    FakeClass fake;
    ASSERT_TRUE(InstallHook(*hooks, &fake.object, 8, Address(&Replacement<8>)));
    EXPECT_EQ(fake.table[8], Address(&Replacement<8>));
    EXPECT_EQ(fake.Call(8), 1008);
    EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 8), Address(&Original<8>));
    // Other slots and the page protection are as they were.
    EXPECT_EQ(fake.Call(9), 9);
    EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 9), nullptr);
    EXPECT_EQ(fake.Protection(), static_cast<DWORD>(PAGE_READONLY));
    // A second object of the same class shares the patched table.
    FakeObject sibling{fake.table};
    EXPECT_EQ(reinterpret_cast<Method>(sibling.methods[8])(&sibling), 1008);
}

TEST_F(VtableHooks, ProcessWideTableServesTheProxy) {
    FakeClass fake;
    ASSERT_TRUE(InstallHook(&fake.object, 9, Address(&Foreign)));
    EXPECT_EQ(RealMethod<Method>(&fake.object, 9), &Original<9>);
    EXPECT_EQ(fake.Call(9), -1);
}

TEST_F(VtableHooks, PatchingTwiceKeepsTheFirstRealMethod) {
    FakeClass fake;
    ASSERT_TRUE(InstallHook(*hooks, &fake.object, 8, Address(&Replacement<8>)));
    ASSERT_TRUE(InstallHook(*hooks, &fake.object, 8, Address(&Replacement<8>)));
    EXPECT_EQ(fake.table[8], Address(&Replacement<8>));
    EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 8), Address(&Original<8>));
    EXPECT_EQ(fake.Call(8), 1008);
    EXPECT_EQ(hooks->entryCount.load(), 1);
}

TEST_F(VtableHooks, ForeignRepatchIsTakenBackWithoutRecordingIt) {
    FakeClass fake;
    ASSERT_TRUE(InstallHook(*hooks, &fake.object, 8, Address(&Replacement<8>)));
    fake.Overwrite(8, Address(&Foreign));
    ASSERT_TRUE(InstallHook(*hooks, &fake.object, 8, Address(&Replacement<8>)));
    EXPECT_EQ(fake.table[8], Address(&Replacement<8>));
    EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 8), Address(&Original<8>));
    EXPECT_EQ(fake.Call(8), 1008);
}

TEST_F(VtableHooks, RefusesNullObjectsAndSlotsAbove191) {
    FakeClass fake;
    EXPECT_FALSE(InstallHook(*hooks, nullptr, 8, Address(&Foreign)));
    EXPECT_FALSE(InstallHook(*hooks, &fake.object, 192, Address(&Foreign)));
    EXPECT_EQ(fake.table[192], Address(&Original<1>));
    EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 192), nullptr);
    ASSERT_TRUE(InstallHook(*hooks, &fake.object, 191, Address(&Replacement<191>)));
    EXPECT_EQ(fake.Call(191), 1191);
}

TEST_F(VtableHooks, ThirtyThirdTableIsRefused) {
    std::vector<std::unique_ptr<FakeClass>> classes;
    for (int i = 0; i < kMaxHookedTables + 1; ++i) classes.push_back(std::make_unique<FakeClass>());
    for (int i = 0; i < kMaxHookedTables; ++i)
        ASSERT_TRUE(InstallHook(*hooks, &classes[i]->object, 8, Address(&Replacement<8>))) << "table " << i;

    FakeClass& extra = *classes.back();
    EXPECT_FALSE(InstallHook(*hooks, &extra.object, 8, Address(&Replacement<8>)));
    EXPECT_EQ(extra.table[8], Address(&Original<8>));
    EXPECT_EQ(extra.Call(8), 8); // straight to the runtime
    EXPECT_EQ(hooks->entryCount.load(), kMaxHookedTables);

    // The tables already known still take new slots, and the last of them still resolves.
    EXPECT_TRUE(InstallHook(*hooks, &classes[0]->object, 9, Address(&Replacement<9>)));
    EXPECT_EQ(classes[kMaxHookedTables - 1]->Call(8), 1008);
}

TEST_F(VtableHooks, UnwritableSlotIsLeftAloneAndNotRecorded) {
    // A read-only view of a section cannot be made writable.
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(section, nullptr);
    auto* writable = static_cast<void**>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, 4096));
    auto* readOnly = static_cast<void**>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 4096));
    ASSERT_TRUE(writable && readOnly);
    for (uint32_t i = 0; i < kMaxHookSlots; ++i) writable[i] = Address(&Original<8>);
    FakeObject object{readOnly};

    EXPECT_FALSE(InstallHook(*hooks, &object, 8, Address(&Replacement<8>)));
    EXPECT_EQ(readOnly[8], Address(&Original<8>));
    EXPECT_EQ(RealMethodAddress(*hooks, &object, 8), nullptr);
    // Nothing recorded, so nothing is written back there later either.
    SetMethodTableHooksApplied(*hooks, readOnly, true);
    EXPECT_EQ(writable[8], Address(&Original<8>));

    UnmapViewOfFile(readOnly);
    UnmapViewOfFile(writable);
    CloseHandle(section);
}

struct RehookCase {
    const char* name;
    enum { OtherModule, NoModule, OwnModule, Ours } current;
    bool ownerIsOurModule; // the module passed is the test program itself, else kernel32
    bool takenBack;
};

TEST_F(VtableHooks, RehookTakesBackOnlySlotsOwnedByTheModule) {
    void* kernelFunction = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
    ASSERT_NE(kernelFunction, nullptr);
    void* heapCode = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(heapCode, nullptr);
    const RehookCase cases[] = {
        {"another module's hook is left alone", RehookCase::OtherModule, true, false},
        {"a pointer outside every module is left alone", RehookCase::NoModule, true, false},
        {"the runtime restored its own method", RehookCase::OwnModule, true, true},
        {"restored, but not by the module named", RehookCase::OwnModule, false, false},
        {"still ours", RehookCase::Ours, true, false},
    };
    for (const RehookCase& c : cases) {
        SCOPED_TRACE(c.name);
        hooks = std::make_unique<VtableHookTable>();
        activeHooks = hooks.get();
        FakeClass fake;
        ASSERT_TRUE(InstallHook(*hooks, &fake.object, 8, Address(&Replacement<8>)));
        void* current = c.current == RehookCase::OtherModule ? kernelFunction
                        : c.current == RehookCase::NoModule  ? heapCode
                        : c.current == RehookCase::OwnModule ? Address(&Original<5>)
                                                             : Address(&Replacement<8>);
        fake.Overwrite(8, current);
        const HMODULE module = c.ownerIsOurModule ? GetModuleHandleW(nullptr) : GetModuleHandleW(L"kernel32.dll");

        RehookIfOwnedBy(*hooks, &fake.object, 8, Address(&Replacement<8>), module);

        if (c.takenBack) {
            EXPECT_EQ(fake.table[8], Address(&Replacement<8>));
            // The method found there is the one to call now.
            EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 8), Address(&Original<5>));
            EXPECT_EQ(fake.Call(8), 1005);
        } else {
            EXPECT_EQ(fake.table[8], current);
            EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 8), Address(&Original<8>));
        }
    }
    VirtualFree(heapCode, 0, MEM_RELEASE);
}

TEST_F(VtableHooks, RehookOfAFreshTableRecordsWhatItFinds) {
    FakeClass fake;
    RehookIfOwnedBy(*hooks, &fake.object, 9, Address(&Replacement<9>), GetModuleHandleW(nullptr));
    EXPECT_EQ(fake.table[9], Address(&Replacement<9>));
    EXPECT_EQ(RealMethodAddress(*hooks, &fake.object, 9), Address(&Original<9>));
    EXPECT_EQ(fake.Call(9), 1009);
}

TEST_F(VtableHooks, MethodTableIsRestoredAndReapplied) {
    FakeClass swapChain;
    FakeClass other;
    ASSERT_TRUE(InstallHook(*hooks, &swapChain.object, 8, Address(&Replacement<8>)));
    ASSERT_TRUE(InstallHook(*hooks, &swapChain.object, 9, Address(&Replacement<9>)));
    ASSERT_TRUE(InstallHook(*hooks, &other.object, 8, Address(&Replacement<8>)));

    // No table: nothing changes.
    SetMethodTableHooksApplied(*hooks, nullptr, false);
    EXPECT_EQ(swapChain.Call(8), 1008);

    void** table = MethodTableOf(&swapChain.object);
    EXPECT_EQ(table, swapChain.table);
    SetMethodTableHooksApplied(*hooks, table, false);
    EXPECT_EQ(swapChain.table[8], Address(&Original<8>));
    EXPECT_EQ(swapChain.table[9], Address(&Original<9>));
    EXPECT_EQ(swapChain.table[5], Address(&Original<5>));
    EXPECT_EQ(swapChain.Call(8), 8);
    EXPECT_EQ(other.Call(8), 1008); // only the table named
    EXPECT_EQ(swapChain.Protection(), static_cast<DWORD>(PAGE_READONLY));

    SetMethodTableHooksApplied(*hooks, table, true);
    EXPECT_EQ(swapChain.table[8], Address(&Replacement<8>));
    EXPECT_EQ(swapChain.table[9], Address(&Replacement<9>));
    EXPECT_EQ(swapChain.Call(9), 1009);
    EXPECT_EQ(swapChain.Protection(), static_cast<DWORD>(PAGE_READONLY));

    // A table that was never patched has no entry: nothing happens.
    FakeClass unpatched;
    SetMethodTableHooksApplied(*hooks, MethodTableOf(&unpatched.object), false);
    EXPECT_EQ(unpatched.Call(8), 8);
    EXPECT_EQ(swapChain.Call(8), 1008);
}

} // namespace
