// The proxies' detach step when a thread that ExitProcess ended held the event lock. A program of
// its own: the lock stays taken for the rest of the process.
#include "runtime/event_codes.h"
#include "runtime/proxy_startup.h"
#include "runtime/status_block.h"

#include <gtest/gtest.h>
#include <windows.h>

using namespace tarvex;

namespace {

// The words of the stuck thread's event sit on a guard page: reading them inside LogEvent, with
// the lock held, traps here, and the thread never comes back, as if ExitProcess had ended it.
DWORD stuckThreadId = 0;
HANDLE insideLock = nullptr;

LONG CALLBACK HoldTheThread(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION ||
        GetCurrentThreadId() != stuckThreadId)
        return EXCEPTION_CONTINUE_SEARCH;
    SetEvent(insideLock);
    for (;;) Sleep(INFINITE);
}

DWORD WINAPI LogWithGuardedWords(void* words) {
    LogEvent(700, static_cast<const uint32_t*>(words), 1);
    return 0;
}

DWORD WINAPI Detach(void*) {
    DetachProxy();
    return 0;
}

// Runs the detach step on a thread of its own; false when it did not end within the watchdog's time.
bool DetachReturns() {
    HANDLE thread = CreateThread(nullptr, 0, &Detach, nullptr, 0, nullptr);
    const bool ended = WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

} // namespace

TEST(Detach, LogsItsEventUnlessTheEventLockIsHeldForever) {
    CreateStatusBlock("detach");
    StatusBlock* block = GetStatusBlock();
    ASSERT_NE(block, nullptr);

    ASSERT_TRUE(DetachReturns());
    ASSERT_EQ(block->eventCount, 1u);
    EXPECT_EQ(block->events[0].code, events::kDetached);
    EXPECT_EQ(block->events[0].wordCount, 0);

    insideLock = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void* words = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE | PAGE_GUARD);
    ASSERT_NE(words, nullptr);
    PVOID handler = AddVectoredExceptionHandler(1, &HoldTheThread);
    HANDLE stuck = CreateThread(nullptr, 0, &LogWithGuardedWords, words, CREATE_SUSPENDED, &stuckThreadId);
    ASSERT_NE(stuck, nullptr);
    ResumeThread(stuck);
    ASSERT_EQ(WaitForSingleObject(insideLock, 20000), WAIT_OBJECT_0) << "the thread never reached the lock";

    EXPECT_TRUE(DetachReturns()) << "the detach waits for a lock that is never released";
    EXPECT_EQ(block->eventCount, 1u) << "the detach event is dropped, nothing half written";
    RemoveVectoredExceptionHandler(handler);
}
