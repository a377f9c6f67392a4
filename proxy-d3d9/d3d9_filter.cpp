// The filter on the hooked device: its fixed objects kept for the device's life, the state block
// that records exactly the states the passes set (so a present saves and restores only those),
// and the passes of a present, all drawn by the filter's shared Direct3D 9 code.
#include "d3d9_event_codes.h"
#include "d3d9_lifecycle.h"
#include "runtime/status_block.h"

namespace tarvex::d3d9 {
namespace {

// A multisampled (or lockable) render surface is copied into the render texture at its own size
// first: the passes read a texture, and a multisampled surface cannot be stretched.
HRESULT ResolveRenderSurface(IDirect3DDevice9* device) {
    const D3D9DeviceState& s = deviceState;
    if (!s.separateRenderSurface)
        return S_OK;
    return device->StretchRect(s.renderSurface, nullptr, s.renderTextureSurface, nullptr, D3DTEXF_NONE);
}

} // namespace

bool CreateFilterObjects(IDirect3DDevice9* device) {
    filter::D3D9FilterObjects& objects = deviceState.filterObjects;
    if (filter::HasD3D9FilterObjects(objects))
        return true;
    if (FAILED(filter::CreateD3D9FilterObjects(device, objects))) {
        LogEvent(events::kShadersFailed);
        return false;
    }
    return true;
}

void ReleaseFilterObjects() {
    filter::ReleaseD3D9FilterObjects(deviceState.filterObjects);
}

// Recorded, not captured: the block holds only what is set while recording, and each present
// captures the game's values of just those. Render targets, depth-stencil, viewport and scissor
// are saved one by one.
bool RecordPassState(IDirect3DDevice9* device) {
    D3D9DeviceState& s = deviceState;
    Drop(s.passState);
    if (FAILED(device->BeginStateBlock()))
        return false;
    filter::TouchD3D9PassStates(device, s.filterObjects);
    return SUCCEEDED(device->EndStateBlock(&s.passState)) && s.passState;
}

bool RunPasses(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) {
    const D3D9DeviceState& s = deviceState;
    if (FAILED(ResolveRenderSurface(device)) || FAILED(device->BeginScene()))
        return false;
    // The pixel shaders write render target 0 only; the game's others must not be bound.
    for (DWORD i = 1; i < s.renderTargetCount; ++i)
        device->SetRenderTarget(i, nullptr);
    const filter::D3D9FilterFrame frame{s.renderTexture, s.intermediateTexture, s.intermediateSurface,
                                        backBuffer,      s.upscaleRegisters,    s.sharpenRegisters};
    const bool ok = SUCCEEDED(filter::DrawD3D9Passes(device, s.filterObjects, frame));
    device->EndScene();
    return ok;
}

HRESULT StretchDrawnFrame(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer) {
    const HRESULT hr = ResolveRenderSurface(device);
    if (FAILED(hr))
        return hr;
    return device->StretchRect(deviceState.renderTextureSurface, nullptr, backBuffer, nullptr,
                               D3DTEXF_LINEAR);
}

} // namespace tarvex::d3d9
