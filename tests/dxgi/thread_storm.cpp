/*
 * Runs maker and presenter threads against one Storm while the calling thread pumps window
 * messages. RunStorm creates the windows and the presented chains, Rage runs the threads and
 * returns the frame counts, and RunStorm then compares those with DrawnFrames. Workers report
 * through a shared Failures, whose count and first text are asserted only after all threads are
 * joined.
 */
#include "thread_storm.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <thread>

namespace tarvex::dxgi::test {

void Failures::Add(const char* format, ...) {
    // The atomic increment lets exactly one caller see 0, so later failures are counted but never
    // formatted.
    if (count++ != 0) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(lock);
    first = text;
}

namespace {

// Returns the frames each presented chain presented.
std::vector<int> Rage(const Storm& storm, const std::vector<HWND>& makers, const std::vector<IDXGISwapChain*>& presented,
                      int iterations, Failures& failures) {
    // Two counters, because presenters stop when the makers are done, while the message loop must
    // go on until both kinds are.
    std::atomic<int> makersLeft{static_cast<int>(makers.size())};
    std::atomic<int> running{static_cast<int>(makers.size() + presented.size())};
    std::vector<int> presents(presented.size());
    std::vector<std::thread> threads;
    for (size_t p = 0; p < presented.size(); ++p) {
        threads.emplace_back([&, p] {
            IDXGISwapChain* chain = presented[p];
            for (int frame = 0; makersLeft.load() > 0; ++frame) {
                const HRESULT hr = chain->Present(0, 0);
                if (FAILED(hr)) failures.Add("Present answered 0x%08lx", static_cast<unsigned long>(hr));
                if (frame % 8 == 0) storm.check(chain, "presented chain", failures);
                // Each presenter writes only its own element, and the vector is read after the
                // join, so no lock is needed.
                ++presents[p];
            }
            --running;
        });
    }
    // 1000 iterations over 4 makers give 250 each; a remainder would be dropped.
    const int each = iterations / static_cast<int>(makers.size());
    for (HWND window : makers) {
        threads.emplace_back([&, window] {
            for (int i = 0; i < each; ++i) {
                IDXGISwapChain* chain = storm.make(window, failures);
                if (!chain) continue;
                storm.check(chain, "made chain", failures);
                const UINT width = i % 2 ? 800 : 960, height = i % 2 ? 450 : 540;
                // A count of 0 and an unknown format keep the chain's present ones, so only the
                // size changes.
                const HRESULT hr = chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
                if (FAILED(hr)) failures.Add("ResizeBuffers answered 0x%08lx", static_cast<unsigned long>(hr));
                storm.check(chain, "resized chain", failures);
                const ULONG left = chain->Release();
                if (left != 0) failures.Add("the last Release left %lu", static_cast<unsigned long>(left));
            }
            --makersLeft;
            --running;
        });
    }
    // The windows belong to this thread, so only it can answer their messages. Joining straight
    // away could deadlock with a worker whose DXGI call waits for its window.
    while (running.load() > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(1);
    }
    for (std::thread& thread : threads) thread.join();
    return presents;
}

} // namespace

void RunStorm(const Storm& storm, const std::function<void()>& settle) {
    const int makerCount = kStormMakers, presenterCount = kStormPresenters, iterations = kStormIterations;
    // Owns the windows until the function returns, so they outlive the presented chains released
    // at its end.
    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<HWND> makers;
    std::vector<IDXGISwapChain*> presented;
    Failures failures;
    for (int i = 0; i < makerCount + presenterCount; ++i) {
        windows.push_back(std::make_unique<TestWindow>(640, 360, 20 * i, 20 * i));
        if (i < makerCount) {
            makers.push_back(windows.back()->hwnd);
            continue;
        }
        IDXGISwapChain* chain = storm.make(windows.back()->hwnd, failures);
        ASSERT_NE(chain, nullptr) << failures.first;
        presented.push_back(chain);
    }
    const std::vector<int> presents = Rage(storm, makers, presented, iterations, failures);
    EXPECT_EQ(failures.count.load(), 0) << "first: " << failures.first;
    int frames = 0;
    for (size_t p = 0; p < presented.size(); ++p) {
        // A presenter that never got a frame in would make the comparison below pass with 0 on
        // both sides.
        EXPECT_GT(presents[p], 0);
        // Nothing was unhooked while other threads made chains, nothing taken from this one.
        EXPECT_EQ(DrawnFrames(presented[p]), presents[p]) << "every present of a set-up chain was filtered";
        frames += presents[p];
    }
    std::printf("%d chains made, resized and released on %d threads while %d threads presented %d frames\n",
                iterations, makerCount, presenterCount, frames);
    if (settle) settle();
    for (IDXGISwapChain* chain : presented) EXPECT_EQ(chain->Release(), 0u);
}

} // namespace tarvex::dxgi::test
