// Activation of the hooked device at its back buffer size, deactivation before a reset and the
// teardown when the game lets go of the device.
#include "d3d9_event_codes.h"
#include "d3d9_hooks.h"
#include "d3d9_lifecycle.h"
#include "d3d9_slots.h"
#include "filter/filter_constants.h"
#include "runtime/render_size.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

#include <algorithm>

namespace tarvex::d3d9 {
namespace {

constexpr DWORD kLockableBackBuffer = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

enum TimingMode : uint32_t { kTimingOff = 0, kTimingOn = 1, kTimingFailed = 2 };
enum UnscaledReason : uint32_t { kUnscaledLockable = 0, kUnscaledVertexBuffer = 1 };

void ClearBookkeeping() {
    deviceState.viewport = {};
    deviceState.scissor = {};
}

// Points render target 0 back at the real back buffer.
void RestoreBackBufferTarget(IDirect3DDevice9* device) {
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
    }
}

void HookSwapChain(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS& parameters) {
    IDirect3DSwapChain9* swapChain = nullptr;
    if (FAILED(device->GetSwapChain(0, &swapChain)))
        return;
    swapChain->GetPresentParameters(&parameters);
    InstallSwapChainHooks(swapChain);
    deviceState.swapChain = swapChain;
    swapChain->Release(); // the device keeps its implicit swap chain
}

void StartScaling(uint32_t scale) {
    D3D9DeviceState& s = deviceState;
    s.scaleX = static_cast<float>(s.renderWidth) / static_cast<float>(s.outputWidth);
    s.scaleY = static_cast<float>(s.renderHeight) / static_cast<float>(s.outputHeight);
    s.drawingToRenderSurface = true; // the set-up made the render surface render target 0
    InstallRenderSurfaceHooks(s.renderSurface);
    ClearBookkeeping();
    s.failures = 0;
    s.scaling = true;
    const uint32_t timing = !runtimeSettings.adaptive ? kTimingOff
                            : s.timingAvailable       ? kTimingOn
                                                      : kTimingFailed;
    LogEventWords(events::kActivated, s.renderWidth, s.renderHeight, scale, s.outputWidth, s.outputHeight,
                  s.format, s.multiSample, s.intermediateSurface ? 1 : 0, timing, s.ownDeviceReferences);
    SetMode(BlockMode::Upscaling);
}

} // namespace

void Activate() {
    OwnCall own;
    D3D9DeviceState& s = deviceState;
    IDirect3DDevice9* device = s.device;
    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC desc{};
    HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (SUCCEEDED(hr))
        hr = backBuffer->GetDesc(&desc);
    Drop(backBuffer);
    if (FAILED(hr)) {
        LogEvent(events::kNoBackBuffer);
        return;
    }
    s.format = desc.Format;
    s.multiSample = desc.MultiSampleType;
    s.multiSampleQuality = desc.MultiSampleQuality;
    s.outputWidth = desc.Width;
    s.outputHeight = desc.Height;

    D3DPRESENT_PARAMETERS parameters{};
    HookSwapChain(device, parameters);
    s.lockable = (parameters.Flags & kLockableBackBuffer) != 0;
    D3DDEVICE_CREATION_PARAMETERS creation{};
    device->GetCreationParameters(&creation);
    s.window = parameters.hDeviceWindow ? parameters.hDeviceWindow : creation.hFocusWindow;
    D3DCAPS9 caps{};
    s.renderTargetCount = SUCCEEDED(device->GetDeviceCaps(&caps))
                              ? std::clamp<uint32_t>(caps.NumSimultaneousRTs, 1, kMaxRenderTargets)
                              : 1;

    if (!IsRuntimeActive() || !IsUpscaledSize(s.outputWidth, s.outputHeight)) {
        LogEventWords(events::kNotActivated, s.outputWidth, s.outputHeight);
        return;
    }
    // A game that locks its back buffer fills it on the CPU at the size it asked for, and one whose
    // pre-transformed vertices could not be converted would be drawn misplaced: neither is scaled.
    if (s.lockable || s.keepUnscaled) {
        LogEventWords(events::kLeftUnscaled, s.lockable ? kUnscaledLockable : kUnscaledVertexBuffer,
                      s.outputWidth, s.outputHeight);
        return;
    }
    const uint32_t scale = static_cast<uint32_t>(runtimeSettings.renderScale);
    s.renderWidth = ScaleDimension(s.outputWidth);
    s.renderHeight = ScaleDimension(s.outputHeight);
    if (!CreateResources()) {
        LogEvent(events::kResourcesFailed);
        return;
    }
    StartScaling(scale);
}

void Deactivate() {
    OwnCall own;
    D3D9DeviceState& s = deviceState;
    IDirect3DDevice9* device = s.device;
    // The render surface the game still holds outlives the proxy's references, and with it its
    // one device reference, which from now on stands for the game's (natively its back buffer's).
    const bool gameHolds = GameHoldsRenderSurface();
    if (s.scaling || s.renderSurface)
        RestoreBackBufferTarget(device);
    const ULONG before = ReadReferenceCount(device);
    ReleaseResources(false);
    s.ownDeviceReferences += static_cast<int32_t>(ReadReferenceCount(device)) - static_cast<int32_t>(before);
    if (gameHolds)
        --s.ownDeviceReferences;
    s.scaling = false;
    s.drawingToRenderSurface = false;
    ClearBookkeeping();
}

void FinalTeardown() {
    LogEvent(events::kTornDown);
    OwnCall own;
    D3D9DeviceState& s = deviceState;
    if (s.scaling || s.renderSurface)
        RestoreBackBufferTarget(s.device);
    // The last of these releases destroys the device.
    ReleaseResources(true);
    s = D3D9DeviceState{};
}

} // namespace tarvex::d3d9
