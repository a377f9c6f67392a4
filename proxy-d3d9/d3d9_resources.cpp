// The filter resources on the hooked device: shaders, the render-size texture the game draws
// into, the optional separate render surface and the intermediate texture of the sharpen pass.
#include "d3d9_event_codes.h"
#include "d3d9_lifecycle.h"
#include "filter/sm3_shaders.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"

namespace tarvex::d3d9 {
namespace {

bool CreateShaders(IDirect3DDevice9* device) {
    D3D9DeviceState& s = deviceState;
    if (s.vertexShader && s.upscaleShader && s.sharpenShader && s.declaration)
        return true;
    Drop(s.vertexShader);
    Drop(s.upscaleShader);
    Drop(s.sharpenShader);
    Drop(s.declaration);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    if (FAILED(device->CreateVertexShader(static_cast<const DWORD*>(filter::kSm3FullscreenVertex.data),
                                          &s.vertexShader)) ||
        FAILED(device->CreatePixelShader(static_cast<const DWORD*>(filter::kSm3Upscale.data),
                                         &s.upscaleShader)) ||
        FAILED(device->CreatePixelShader(static_cast<const DWORD*>(filter::kSm3Sharpen.data),
                                         &s.sharpenShader)) ||
        FAILED(device->CreateVertexDeclaration(elements, &s.declaration))) {
        LogEvent(events::kShadersFailed);
        Drop(s.vertexShader);
        Drop(s.upscaleShader);
        Drop(s.sharpenShader);
        Drop(s.declaration);
        return false;
    }
    return true;
}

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
    // A multisampled or lockable back buffer promises the game a surface of that kind.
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
    bool ok = CreateShaders(device);
    if (ok) {
        ReleaseResources(false);
        ok = CreateSurfaces(device);
    }
    if (ok) {
        s.upscaleRegisters =
            filter::MakeUpscaleRegisters(s.renderWidth, s.renderHeight, s.outputWidth, s.outputHeight);
        s.sharpenRegisters =
            filter::MakeSharpenRegisters(runtimeSettings.sharpness, s.outputWidth, s.outputHeight);
        if (runtimeSettings.adaptive)
            CreateTimingRing();
        ok = SUCCEEDED(device->SetRenderTarget(0, s.renderSurface));
    }
    if (!ok)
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
    ReleaseTimingRing();
    if (!all)
        return;
    Drop(s.vertexShader);
    Drop(s.upscaleShader);
    Drop(s.sharpenShader);
    Drop(s.declaration);
}

} // namespace tarvex::d3d9
