#include "status_block.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarvex {
namespace {

StatusBlock* statusView = nullptr;
SRWLOCK eventLock = SRWLOCK_INIT;

uint32_t TimeOfDayMs() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return ((now.wHour * 3600u + now.wMinute * 60u + now.wSecond) * 1000u) + now.wMilliseconds;
}

} // namespace

void FormatStatusBlockName(wchar_t* buffer, size_t capacity, unsigned long processId, const char* apiWord) {
    _snwprintf(buffer, capacity, kStatusNameFormat, processId, apiWord);
    buffer[capacity - 1] = L'\0';
}

void CreateStatusBlock(const char* apiWord) {
    wchar_t name[64];
    FormatStatusBlockName(name, 64, GetCurrentProcessId(), apiWord);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kStatusBlockSize, name);
    if (!mapping) return;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another library of the same API in this process owns the name.
        CloseHandle(mapping);
        return;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kStatusBlockSize);
    if (!view) {
        CloseHandle(mapping);
        return;
    }
    auto* block = static_cast<StatusBlock*>(view);
    block->size = kStatusBlockSize;
    // Readers trust the block only once the magic is there, so it goes last.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    reinterpret_cast<std::atomic<uint32_t>*>(&block->magic)->store(kStatusMagic, std::memory_order_release);
    statusView = block;
    // The mapping handle stays open for the life of the process on purpose.
}

namespace {

// Called with the event lock held.
void AppendEvent(StatusBlock* block, uint16_t code, const uint32_t* words, uint32_t wordCount,
                 uint32_t time) {
    const uint32_t n = block->eventCount;
    StatusEvent& slot = block->events[n % kEventSlots];
    slot.code = code;
    slot.wordCount = static_cast<uint16_t>(wordCount);
    slot.timeOfDayMs = time;
    if (wordCount) std::memcpy(slot.words, words, wordCount * sizeof(uint32_t));
    // The entry must be visible before the count that covers it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    reinterpret_cast<std::atomic<uint32_t>*>(&block->eventCount)->store(n + 1, std::memory_order_release);
}

} // namespace

void LogEvent(uint16_t code, const uint32_t* words, uint32_t wordCount) {
    StatusBlock* block = statusView;
    if (!block) return;
    if (wordCount > kEventMaxWords) wordCount = kEventMaxWords;
    const uint32_t time = TimeOfDayMs();
    AcquireSRWLockExclusive(&eventLock);
    AppendEvent(block, code, words, wordCount, time);
    ReleaseSRWLockExclusive(&eventLock);
}

void LogDetachEvent(uint16_t code) {
    StatusBlock* block = statusView;
    if (!block || !TryAcquireSRWLockExclusive(&eventLock)) return;
    AppendEvent(block, code, nullptr, 0, TimeOfDayMs());
    ReleaseSRWLockExclusive(&eventLock);
}

uint32_t SetMode(BlockMode value) {
    StatusBlock* block = statusView;
    if (!block) return 0;
    return reinterpret_cast<std::atomic<uint32_t>*>(&block->mode)->exchange(static_cast<uint32_t>(value));
}

StatusBlock* GetStatusBlock() { return statusView; }

uint32_t Hundredths(double value) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 100.0)));
}

} // namespace tarvex
