// Sizes, the per-thread flags of the swap-chain hooks, and the little state the dxgi proxy keeps
// for the whole process (what lives per chain and per device is in chain_records.h, which says
// where everything lives and which lock guards it).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace tarvex::dxgi {

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Size&) const = default;
    bool Empty() const { return width == 0 && height == 0; }
};

// Packs a size into one atomic word: width in the high 32 bits, height in the low.
constexpr uint64_t PackSize(Size s) { return (static_cast<uint64_t>(s.width) << 32) | s.height; }
constexpr Size UnpackSize(uint64_t v) { return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)}; }

// Per process. The atomics are read by the window hooks on any thread; the plain fields are
// written and read under the records lock (chain_records.h).
struct ProcessState {
    bool windowHooksInstalled = false; // the user32 redirections (once per process)
    int32_t mismatchCount = 0;         // Unreal path: resizes in a row that matched no scaled size
    Size mismatchClient;               // ... for this client size
    std::atomic<bool> unrealRemap{false};           // Unreal path: the window redirections are trusted
    std::atomic<bool> clientRemapAnnounced{false};  // event 313 was written
    std::atomic<uint64_t> lastFakedClient{0};       // Unreal path: the last scaled client size reported
};

extern ProcessState process;

// Per-thread flags: inside the real Present/Present1, inside the back-end's filter pass, and the
// depth of real creation and resize calls the proxy made for the game. Calls the runtime (or
// other software) makes on swap chains from inside those reach the real methods.
extern thread_local bool inRealPresent;
extern thread_local bool inFilterPass;
extern thread_local int32_t realCallDepth;

struct RealCallScope {
    RealCallScope() { ++realCallDepth; }
    ~RealCallScope() { --realCallDepth; }
    RealCallScope(const RealCallScope&) = delete;
    RealCallScope& operator=(const RealCallScope&) = delete;
};

// Which render size stands for which real size: on the Unreal path the sizes the engine asked
// for, on the swap-chain path the render sizes the proxy reported. One map for the process,
// guarded by its own reader/writer lock.
void RememberSize(Size render, Size real);
// The real size remembered for a render size, on either path.
std::optional<Size> RememberedRealSize(Size render);
// Unreal path: the real size a requested size stands for: the map, then the last faked client
// size of `window` while it is a windowed chain's window.
std::optional<Size> LookupRealSize(Size requested, HWND window);
void ClearSizeMap();

// Back to the state before any swap chain was attached (tests start each case from here).
void ResetProcessState();

// Client size of a window, or nothing when GetClientRect fails.
std::optional<Size> ClientSize(HWND window);

} // namespace tarvex::dxgi
