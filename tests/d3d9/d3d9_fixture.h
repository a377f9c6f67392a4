// Real Direct3D 9 devices in this test process, created through an IDirect3D9 object with the
// proxy's interception attached as a game gets them through the proxy; the events they log; and
// reading and drawing pictures on them.
#pragma once

#include "proxy-d3d9/d3d9_device_state.h"
#include "runtime/status_block.h"
#include "tools/imaging/image_io.h"

#include <d3d9.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvex::d3d9::test {

// The runtime started as in a game (active, with its status block), once per process.
void StartRuntime();

// Events logged since the mark was made.
struct EventMark {
    EventMark();
    uint32_t start;
    std::vector<StatusEvent> WithCode(uint16_t code) const;
    std::vector<uint32_t> Words(uint16_t code) const; // of the only event with this code; empty if not one
};

struct DeviceOptions {
    uint32_t width = 1920, height = 1080;
    bool ex = false;                  // Direct3DCreate9Ex and CreateDeviceEx
    bool exObjectPlainCreate = false; // Direct3DCreate9Ex but CreateDevice
    bool lockable = false;
    bool plain = false; // no interception: the device as the game gets it without the proxy
    uint32_t backBuffers = 1;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_COPY; // the back buffer keeps the frame after present
                                                   // (flip with more than one back buffer)
    DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
};

struct D3D9Game {
    explicit D3D9Game(const DeviceOptions& options = {});
    ~D3D9Game(); // releases whatever is still held
    // The game's last Release of its device: what the game is told.
    ULONG ReleaseDevice();

    DeviceOptions options;
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3D9Ex* d3dEx = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DDevice9Ex* deviceEx = nullptr; // the same device, referenced once more, for Ex games
    HRESULT created = E_FAIL;
};

// The surface the device really presents, bypassing the proxy (one reference for the caller).
IDirect3DSurface9* RealBackBuffer(IDirect3DDevice9* device);
// The device's own viewport and scissor, bypassing the proxy.
D3DVIEWPORT9 RealViewport(IDirect3DDevice9* device);
RECT RealScissor(IDirect3DDevice9* device);

// Puts a replacement in the place of the real method the proxy calls for one slot of an object's
// method table, for the life of the scope; `previous` is the real method.
struct ScopedRealMethod {
    ScopedRealMethod(void* object, uint32_t slot, void* replacement);
    ~ScopedRealMethod();
    ScopedRealMethod(const ScopedRealMethod&) = delete;
    ScopedRealMethod& operator=(const ScopedRealMethod&) = delete;
    std::atomic<void*>* recorded = nullptr;
    void* previous = nullptr;
};

// The source rectangle the real Present received at the last PresentAndReadBackBuffer.
extern RECT presentedSource;
extern bool presentedWithSource;

// Presents through the device's Present and returns the real back buffer as the real present
// method received it (read from inside that call, where a discarded or multisampled back buffer
// still holds the frame).
imaging::Image PresentAndReadBackBuffer(IDirect3DDevice9* device, const RECT* source = nullptr);

// Reads a render target (through the game's GetRenderTargetData) as RGBA with alpha 255.
imaging::Image ReadSurface(IDirect3DDevice9* device, IDirect3DSurface9* surface);
// Copies an image one texel per pixel into the current render target 0 (pre-transformed quad).
void DrawImage(IDirect3DDevice9* device, const imaging::Image& image);
// The colour of one pixel of a render target, as 0xRRGGBB.
uint32_t PixelAt(IDirect3DDevice9* device, IDirect3DSurface9* surface, uint32_t x, uint32_t y);

} // namespace tarvex::d3d9::test
