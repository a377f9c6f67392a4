// What the thread tests share: failures gathered from many threads, and running threads while
// the test's own thread answers its windows' messages.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvex::dxgi::test {

struct Failures {
    std::atomic<int> count{0};
    std::mutex lock;
    std::string first;
    // printf-style; only the first failure's text is kept.
    void Add(const char* format, ...);
};

// Joins the threads once `running` reaches 0, dispatching this thread's messages meanwhile.
void RunPumping(std::vector<std::thread>& threads, std::atomic<int>& running);

} // namespace tarvex::dxgi::test
