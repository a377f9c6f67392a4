// The storm the thread tests raise on one device or queue: swap chains made, resized and
// released on several threads while other threads present chains of their own, as a game with a
// loader, a launcher or a window thread does; every call is checked as it returns.
#pragma once

#include "dxgi_test_support.h"

#include <dxgi1_4.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex::dxgi::test {

struct Failures {
    std::atomic<int> count{0};
    std::mutex lock;
    std::string first;
    // printf-style; only the first failure's text is kept.
    void Add(const char* format, ...);
};

// The storm: four maker threads, 1,000 chains made, resized and released in
// all, while two threads present.
constexpr int kStormMakers = 4;
constexpr int kStormIterations = 1000;
constexpr int kStormPresenters = 2;

// What the storm does with the API under test.
struct Storm {
    // A new swap chain for the window through the intercepted factory; null, with the failure
    // reported, when there is none.
    std::function<IDXGISwapChain*(HWND window, Failures& failures)> make;
    // The chain's buffers checked against its description; failures name the chain `which`.
    std::function<void(IDXGISwapChain* chain, const char* which, Failures& failures)> check;
};

// The whole storm: 640 x 360 windows (the smallest upscaled size), one per maker thread and one
// per presenter; a chain made for each presenter's window; then one thread per maker window
// makes, checks, resizes (to 960 x 540 and 800 x 450 by turns), checks and releases chains,
// kStormIterations in all, while one thread per presented chain presents it (checking every
// eighth frame) until the makers are done, and this thread answers the windows' messages.
// Expects no failure and some frames, says what it did, and releases the presented chains (after
// `settle`, when given) expecting their last Release.
void RunStorm(const Storm& storm, const std::function<void()>& settle = nullptr);

} // namespace tarvex::dxgi::test
