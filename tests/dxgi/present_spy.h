// Watching what a swap chain presents, past the proxy: the real methods the proxy recorded can
// be replaced by the test's own.
#pragma once

#include <windows.h>
#include <dxgi1_4.h>

#include <functional>

namespace tarvex::dxgi::test {

// Replaces the real method the proxy recorded for a slot it patched; returns the previous one.
void* ReplaceRecordedRealMethod(void* object, int slot, void* replacement);

// While it lives, `shown` is called with every swap chain of the class just before its real
// Present runs, after the proxy's work: the back buffer it reads then is what the window shows.
struct PresentSpy {
    PresentSpy(IDXGISwapChain* chain, std::function<void(IDXGISwapChain*)> shown);
    ~PresentSpy();
    PresentSpy(const PresentSpy&) = delete;
    PresentSpy& operator=(const PresentSpy&) = delete;
    void* object; // its method table is the one spied on
};

} // namespace tarvex::dxgi::test
