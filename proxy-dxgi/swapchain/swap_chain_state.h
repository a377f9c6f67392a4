// Process-wide state of the swap chain the proxy tracks, shared by the swap-chain hooks, the
// back-ends and the window remapping. The proxy tracks one swap chain at a time: the last attached.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace tarvex::dxgi {

class DxgiBackend;

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Size&) const = default;
    bool Empty() const { return width == 0 && height == 0; }
};

// Packs a size as the window hooks read it: width in the high 32 bits, height in the low.
constexpr uint64_t PackSize(Size s) { return (static_cast<uint64_t>(s.width) << 32) | s.height; }
constexpr Size UnpackSize(uint64_t v) { return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)}; }

struct SwapChainState {
    void* trackedSwapChain = nullptr; // no reference held
    DxgiBackend* backend = nullptr;
    DxgiBackend* pendingBackend = nullptr;
    void* backendDevice = nullptr; // the D3D11 device or D3D12 queue of pendingBackend; no reference
    bool active = false;
    bool waitingForResize = false;
    Size renderSize;
    Size outputSize;
    uint32_t bufferFormat = 0;
    uint32_t bufferCount = 0;
    uint32_t bufferUsage = 0;
    HWND outputWindow = nullptr;
    int32_t factoryCallDepth = 0;
    bool windowHooksInstalled = false;
    int32_t mismatchCount = 0;
    Size mismatchClient;

    // Read by the window hooks on other threads.
    std::atomic<HWND> trackedWindow{nullptr};
    std::atomic<HWND> windowedWindow{nullptr};
    std::atomic<uint64_t> realSize{0};
    std::atomic<uint64_t> fakeSize{0}; // 0 = none
    std::atomic<bool> unrealRemap{false};
    std::atomic<bool> clientRemap{false};
    std::atomic<uint64_t> lastFakedClient{0};
    std::atomic<bool> mappedResize{false}; // Unreal path: the render size came from the engine's own resize
};

extern SwapChainState swapChain;

// Per-thread flags: inside the real Present/Present1, inside the back-end's filter pass.
extern thread_local bool inRealPresent;
extern thread_local bool inFilterPass;

// Which render size stands for which real size: on the Unreal path the sizes the engine asked
// for, on the swap-chain path the render sizes the proxy reported.
void RememberSize(Size render, Size real);
// The real size remembered for a render size, on either path.
std::optional<Size> RememberedRealSize(Size render);
// Unreal path: the real size a requested size stands for (the map, then the last faked client).
std::optional<Size> LookupRealSize(Size requested);
void ClearSizeMap();

// Back to the state before any swap chain was attached (tests start each case from here).
void ResetSwapChainState();

// Client size of a window, or nothing when GetClientRect fails.
std::optional<Size> ClientSize(HWND window);

} // namespace tarvex::dxgi
