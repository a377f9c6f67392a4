// The render-size resources on the hooked device: the texture the game draws into, the optional
// separate render surface and the intermediate texture of the sharpen pass, with the filter's
// fixed objects (d3d9_filter.cpp) made first.
#include "d3d9_event_codes.h"
#include "d3d9_lifecycle.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

namespace tarvex::d3d9 {
namespace {

bool CreateIntermediate(IDirect3DDevice9* device) {
    D3D9DeviceState& s = deviceState;
    HRESULT hr = device->CreateTexture(s.outputWidth, s.outputHeight, 1, D3DUSAGE_RENDERTARGET, s.format,
                                       D3DPOOL_DEFAULT, &s.intermediateTexture, nullptr);
    if (FAILED(hr) && s.format != D3DFMT_A8R8G8B8) {
        hr = device->CreateTexture(s.outputWidth, s.outputHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                   D3DPOOL_DEFAULT, &s.intermediateTexture, nullptr);
    }
    if (SUCCEEDED(hr))
        hr = s.intermediateTexture->GetSurfaceLevel(0, &s.intermediateSurface);
    if (FAILED(hr)) {
        Drop(s.intermediateSurface);
        Drop(s.intermediateTexture);
        LogEvent(events::kIntermediateFailed);
        return false;
    }
    return true;
}

// The textures and surfaces of one render size; false (with its event logged) when they fail.
bool CreateSurfaces(IDirect3DDevice9* device) {
    D3D9DeviceState& s = deviceState;
    HRESULT hr = device->CreateTexture(s.renderWidth, s.renderHeight, 1, D3DUSAGE_RENDERTARGET, s.format,
                                       D3DPOOL_DEFAULT, &s.renderTexture, nullptr);
    if (SUCCEEDED(hr))
        hr = s.renderTexture->GetSurfaceLevel(0, &s.renderTextureSurface);
    if (FAILED(hr)) {
        LogEventWords(events::kRenderTextureFailed, s.renderWidth, s.renderHeight, s.format, hr);
        return false;
    }
    // A multisampled back buffer promises the game a surface of that kind (a lockable one is never
    // scaled).
    s.separateRenderSurface = s.multiSample != D3DMULTISAMPLE_NONE || s.lockable;
    if (s.separateRenderSurface) {
        hr = device->CreateRenderTarget(s.renderWidth, s.renderHeight, s.format, s.multiSample,
                                        s.multiSampleQuality, s.lockable, &s.renderSurface, nullptr);
        if (FAILED(hr)) {
            LogEventWords(events::kRenderSurfaceFailed, hr);
            return false;
        }
    } else {
        s.renderSurface = s.renderTextureSurface;
        s.renderSurface->AddRef();
    }
    if (filter::SharpenPassEnabled(runtimeSettings.sharpness))
        CreateIntermediate(device);
    return true;
}

} // namespace

bool CreateResources() {
    D3D9DeviceState& s = deviceState;
    IDirect3DDevice9* device = s.device;
    const ULONG before = ReadReferenceCount(device);
    bool ok = CreateFilterObjects(device);
    if (ok) {
        ReleaseResources(false);
        ok = CreateSurfaces(device);
    }
    if (ok) {
        s.upscaleRegisters =
            filter::MakeUpscaleRegisters(s.renderWidth, s.renderHeight, s.outputWidth, s.outputHeight);
        s.sharpenRegisters =
            filter::MakeSharpenRegisters(runtimeSettings.sharpness, s.outputWidth, s.outputHeight);
        ok = RecordPassState(device);
        if (!ok)
            LogEvent(events::kStateBlockFailed);
    }
    if (ok) {
        if (runtimeSettings.adaptive)
            CreateTimingRing();
        ok = SUCCEEDED(device->SetRenderTarget(0, s.renderSurface));
    }
    if (ok)
        s.renderSurfaceBaseline = ReadObjectCount(s.renderSurface);
    else
        ReleaseResources(false);
    s.ownDeviceReferences += static_cast<int32_t>(ReadReferenceCount(device)) - static_cast<int32_t>(before);
    return ok;
}

void ReleaseResources(bool all) {
    D3D9DeviceState& s = deviceState;
    Drop(s.renderSurface);
    Drop(s.renderTextureSurface);
    Drop(s.renderTexture);
    Drop(s.intermediateSurface);
    Drop(s.intermediateTexture);
    s.separateRenderSurface = false;
    s.renderSurfaceBaseline = 0;
    Drop(s.passState);
    Drop(s.convertedVertices);
    s.convertedVerticesLength = 0;
    ReleaseTimingRing();
    if (all)
        ReleaseFilterObjects();
}

} // namespace tarvex::d3d9
