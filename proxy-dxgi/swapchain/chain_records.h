// Where the dxgi proxy keeps its state, and which lock guards it.
//
// Per swap chain: a ChainRecord, made when a chain created through an intercepted factory is
// attached and freed at the chain's last Release, found from the chain pointer. It holds the
// chain's description at set-up, its state (set up, waiting for the Unreal engine's resize, or
// neither), its sizes and window, and the back-end's resources for it (ChainTargets: the render
// textures the game draws into with the references the proxy itself holds on them, the
// intermediate, the constants, the chain's frame counters). A chain that was set up keeps being
// filtered for as long as it lives, whatever other chains come and go.
//
// Per device (D3D11) or command queue (D3D12): a DxgiBackend (dxgi_backend.h), made with the
// first chain on it and released with the last one, when it drops every reference it holds on
// the device or queue: the game's last Release of its device returns what it would without the
// proxy. It holds what the filter needs there (shaders or pipelines, the sampler, the timing
// queries, the D3D12 fence, allocators, lists and descriptor heaps) and is shared by its chains.
//
// Per D3D12 command list: what the list hooks saw since the list was last reset or closed (its
// render target and viewport; the Unreal path's scissors), in d3d12_list_state.h's map, used
// without a lock by the one thread that records the list.
//
// Per process: the settings, status block and controller (runtime/), the hook table, the window
// redirections and the Unreal path's state (ProcessState and the size map, swap_chain_state.h),
// and which chain steers the controller: the chain that presents, kept until it has not
// presented for kSteeringHandoverMs, so that a chain that never presents takes nothing.
//
// Locks. The records lock guards every ChainRecord and its ChainTargets, the back-end registry
// and the back-ends, ProcessState's plain fields and the steering choice. The swap-chain hooks
// take it around the proxy's own work (attach, set-up, the filter pass with the controller's
// tick, GetBuffer, GetDesc, resize, release) and never across the game's real Present,
// ResizeBuffers, creation or Release; two threads that present are serialised in the filter pass
// and the tick, and a chain created, resized or released on one thread never changes what
// another reads halfway. A thread that holds it passes every nested swap-chain call to the real
// method. Hooks on other threads read only what is published for them: the window table
// (published_windows.h) and the texture table (published_textures.h), both written under the
// records lock, except a chain's client-remap flag, which the viewport hooks set through
// client_remap.h; they, the D3D12 render-target handles and the size map have short locks of their
// own, taken last and never held across a call.
#pragma once

#include "swapchain/swap_chain_state.h"

#include <dxgi1_4.h>

#include <cstdint>
#include <memory>

namespace tarvex::dxgi {

class DxgiBackend;

constexpr uint32_t kMaxChainBuffers = 16;
constexpr double kSteeringHandoverMs = 1000;

// A back-end's resources for one chain; each back-end derives its own.
struct ChainTargets {
    virtual ~ChainTargets() = default;
    // The objects of the chain's that the back-end made on the device (each holds the device).
    virtual uint32_t DeviceObjects() const = 0;
    // The render textures handed to the game, by buffer index (null where none was made), and
    // the references the proxy itself held on each when it was made: the rest are the game's.
    IUnknown* gameTextures[kMaxChainBuffers] = {};
    ULONG ownReferences[kMaxChainBuffers] = {};
    int64_t drawnFrames = 0;
    int32_t failedFrames = 0;   // frames a filter step failed on (events for the first five)
    int32_t plainFrames = 0;    // of those, shown by the plain copy (event 315 for the first five)
    int32_t unshownFrames = 0;  // of those, shown by nothing (event 316 for the first five)
};

// Remembers a texture handed out for buffer index and the references the proxy holds on it now.
void NoteGameTexture(ChainTargets& targets, uint32_t index, IUnknown* texture);
// Whether the game holds a reference to any render texture of the chain (or a view of one).
bool GameHoldsBuffers(const ChainTargets& targets);

struct ChainRecord {
    IDXGISwapChain* chain = nullptr; // no reference: the record ends with the chain
    uint64_t generation = 0;         // tells this chain from a later one at the same address
    DxgiBackend* backend = nullptr;
    uint32_t bufferUsage = 0;        // the creation description's
    bool active = false;             // set up: presents are filtered, the game sees the render size
    bool waitingForResize = false;   // Unreal path: set-up waits for the engine's resize
    bool mappedResize = false;       // Unreal path: the render size came from the engine's resize
    bool fullscreen = false;
    Size renderSize;
    Size outputSize;
    Size reportedRealSize;           // the real size at the last set-up; a size reported then stands for it
    uint32_t bufferFormat = 0;
    uint32_t bufferCount = 0;
    HWND outputWindow = nullptr;
    std::unique_ptr<ChainTargets> targets;
};

struct RecordsGuard {
    RecordsGuard();
    ~RecordsGuard();
    RecordsGuard(const RecordsGuard&) = delete;
    RecordsGuard& operator=(const RecordsGuard&) = delete;
};

// Whether this thread holds the records lock.
bool HoldsRecordsLock();
// Whether a record exists at all (read without the lock: a hint for the hot paths).
bool AnyRecord();

// The functions below need the records lock.
ChainRecord* FindRecord(const void* chain);
ChainRecord& AddRecord(IDXGISwapChain* chain, DxgiBackend* backend);
void RemoveRecord(const void* chain);

// The back-end of a device or queue (its IUnknown identity), or null when it has none yet.
DxgiBackend* FindBackend(const void* deviceKey);
void AddBackend(const void* deviceKey, std::unique_ptr<DxgiBackend> backend);
// A record no longer uses its back-end; the last one releases it (ReleaseDevice) and frees it.
void DropBackendUse(DxgiBackend* backend);

// Whether the chain steers the controller at this present (and makes it so when the chain that
// steered has not presented for kSteeringHandoverMs); the controller's window is reset when the
// steering chain changes.
bool TakesSteering(ChainRecord& record, double nowMs);
const void* SteeringChain();
void ForgetSteering(const void* chain);

} // namespace tarvex::dxgi
