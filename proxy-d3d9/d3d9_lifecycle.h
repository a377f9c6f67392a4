// Hooking, activation and release of the one device the proxy upscales, and the filter resources
// and present path on it. Every function here expects the device lock held.
#pragma once

#include "d3d9_device_state.h"

namespace tarvex::d3d9 {

// Logs the creation, then hooks and activates the device unless one is hooked already.
void InstallDeviceHooks(IDirect3DDevice9* device, bool isEx, const D3DPRESENT_PARAMETERS* parameters);

// Reads the back buffer and, when it is large enough, makes the resources and starts scaling.
void Activate();
// Back to the real back buffer, render-size resources released (shaders and declaration stay).
void Deactivate();
// The game's last reference went: every proxy object released, the device forgotten.
void FinalTeardown();

// Resource set-up for the sizes in the state; false when scaling cannot start.
bool CreateResources();
// Releases the render-size resources (all = the shaders and declaration too).
void ReleaseResources(bool all);

// The filter on the hooked device (d3d9_filter.cpp, drawn by filter/d3d9). The shaders and
// declaration live as long as the device; the recorded pass state goes before every reset.
bool CreateFilterObjects(IDirect3DDevice9* device);
void ReleaseFilterObjects();
bool RecordPassState(IDirect3DDevice9* device);
// Both passes from the render texture into the back buffer; false when one could not be drawn.
bool RunPasses(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer);
// What the game drew, stretched with linear filtering into the back buffer.
HRESULT StretchDrawnFrame(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer);

// How a present saves the game's state around the passes. Games always get PassStates; the
// benchmark measures the whole-state block beside it.
enum class StateSaving { PassStates, WholeState };
extern StateSaving stateSaving;

// The timing ring of the present path.
void CreateTimingRing();
void ReleaseTimingRing();
void IssueBeforeFilter();
void FinishFrameTiming();
void BeginFrameTiming();

// Whether the game holds references on the render surface (natively: on its back buffer).
bool GameHoldsRenderSurface();

// Counts a failure of the present path and says whether it may still be logged.
bool CountFailure();

} // namespace tarvex::d3d9
