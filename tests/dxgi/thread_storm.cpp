#include "thread_storm.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace tarvex::dxgi::test {

void Failures::Add(const char* format, ...) {
    if (count++ != 0) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(lock);
    first = text;
}

void RunPumping(std::vector<std::thread>& threads, std::atomic<int>& running) {
    while (running.load() > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(1);
    }
    for (std::thread& thread : threads) thread.join();
}

} // namespace tarvex::dxgi::test
