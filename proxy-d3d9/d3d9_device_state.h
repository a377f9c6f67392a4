// The one hooked Direct3D 9 device: its sizes, the proxy's resources on it and the coordinate
// bookkeeping, with the lock and the per-thread flags every hook consults.
#pragma once

#include "filter/d3d9/d3d9_passes.h"
#include "filter/filter_constants.h"

#include <d3d9.h>

#include <cstdint>

namespace tarvex::d3d9 {

constexpr uint32_t kTimingSlots = 4;
constexpr uint32_t kMaxRenderTargets = 4;
constexpr int32_t kFailureLogLimit = 5;

// One frame's GPU timestamps.
struct TimingSlot {
    IDirect3DQuery9* disjoint = nullptr;
    IDirect3DQuery9* frequency = nullptr;
    IDirect3DQuery9* frameStart = nullptr;
    IDirect3DQuery9* beforeFilter = nullptr;
    IDirect3DQuery9* afterFilter = nullptr;
    bool begun = false;
    bool pending = false;
};

// What the game set and what the device was given instead.
struct ViewportBook {
    D3DVIEWPORT9 game{};
    D3DVIEWPORT9 scaled{};
    bool remembered = false;
};
struct ScissorBook {
    RECT game{};
    RECT scaled{};
    bool remembered = false;
};

enum class CoordinateMode : uint32_t { Undecided = 0, Convert = 1, RenderSize = 2 };

struct D3D9DeviceState {
    IDirect3DDevice9* device = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr; // not referenced: its table is what counts
    HWND window = nullptr;
    bool isEx = false;
    uint32_t renderTargetCount = 1;
    int32_t ownDeviceReferences = 0;
    // The render surface's count with only the proxy's references on it: anything above is the
    // game's, which natively would hold the back buffer and through it one device reference.
    ULONG renderSurfaceBaseline = 0;
    // Set when a draw had to go unconverted: from the next activation on the device stays unscaled.
    bool keepUnscaled = false;
    bool scaling = false;
    bool drawingToRenderSurface = false;
    uint32_t renderWidth = 0, renderHeight = 0;
    uint32_t outputWidth = 0, outputHeight = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t upscaledPresents = 0;
    int32_t failures = 0;

    // Back buffer description the resources were made for.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
    bool lockable = false;

    // Filter resources: the fixed objects live as long as the device, the rest per render size.
    filter::D3D9FilterObjects filterObjects;
    IDirect3DTexture9* renderTexture = nullptr;
    IDirect3DSurface9* renderTextureSurface = nullptr;
    IDirect3DSurface9* renderSurface = nullptr; // what the game draws into
    bool separateRenderSurface = false;
    IDirect3DTexture9* intermediateTexture = nullptr;
    IDirect3DSurface9* intermediateSurface = nullptr;
    IDirect3DStateBlock9* passState = nullptr;           // recorded: exactly the states the passes set
    IDirect3DVertexBuffer9* convertedVertices = nullptr; // pre-transformed draws from vertex buffers
    UINT convertedVerticesLength = 0;
    filter::D3D9FilterRegisters upscaleRegisters{};
    filter::D3D9FilterRegisters sharpenRegisters{};
    TimingSlot timing[kTimingSlots];
    uint32_t timingSlot = 0;
    bool timingAvailable = false;

    // Coordinate remapping.
    CoordinateMode coordinateMode = CoordinateMode::Undecided;
    ViewportBook viewport;
    ScissorBook scissor;
    bool vertexBufferEventLogged = false;
    bool vertexBufferConverted = false;
};

// Process-wide: one hooked device at a time.
extern D3D9DeviceState deviceState;

// Set while the proxy itself calls the device: its calls pass straight through every hook.
extern thread_local bool inOwnCall;
// Set while the real present method runs.
extern thread_local bool inPresent;

// Serialises activation, deactivation, reset, final release and present of the hooked device.
void LockDevice();
void UnlockDevice();
struct DeviceLock {
    DeviceLock() { LockDevice(); }
    ~DeviceLock() { UnlockDevice(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

// Sets inOwnCall for a scope and puts back what it was.
struct OwnCall {
    bool previous;
    OwnCall() : previous(inOwnCall) { inOwnCall = true; }
    ~OwnCall() { inOwnCall = previous; }
    OwnCall(const OwnCall&) = delete;
    OwnCall& operator=(const OwnCall&) = delete;
};

// Whether a call on this object comes from the game for the hooked device.
inline bool IsGameCallFor(const IDirect3DDevice9* device) {
    return device && device == deviceState.device && !inOwnCall && !inPresent;
}

// The device's reference count: the real AddRef, then the real Release's answer.
ULONG ReadReferenceCount(IDirect3DDevice9* device);
// Any object's reference count, read the same way through its own (perhaps hooked) methods.
ULONG ReadObjectCount(IUnknown* object);

template <typename T> void Drop(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace tarvex::d3d9
