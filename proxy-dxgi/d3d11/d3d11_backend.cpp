/*
 * Gives the game a render-size texture in place of the back buffer, and at present time upscales
 * it, with an optional sharpening pass, into the real one. Setup builds the size-dependent
 * resources and publishes the texture to the hooked device and context methods; GetBuffer hands it
 * out; PresentPass draws and, where needed, copies the result. Shaders and the sampler are made
 * once and outlive ReleaseResources, which Setup also runs first to clear the previous set. The
 * passes share the immediate context with the game, so its state is saved and put back around
 * them.
 */
#include "d3d11/d3d11_backend.h"

#include "dxgi_com_release.h"

#include "dxgi_formats.h"
#include "dxgi_event_codes.h"
#include "dxgi_slots.h"
#include "filter/filter_constants.h"
#include "filter/sm5_shaders.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/swap_chain_state.h"

#include <cfloat>

namespace tarvex::dxgi {
namespace {

constexpr UINT kUnorderedAccessUsage = 0x400; // DXGI_USAGE_UNORDERED_ACCESS

// Immutable buffers suffice because sizes and sharpness are baked in at Setup; new values need
// another Setup. The runtime reads kConstantBlockBytes bytes from data, so the block passed in
// must be at least that long.
ID3D11Buffer* MakeConstants(ID3D11Device* device, const void* data) {
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = filter::kConstantBlockBytes;
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA initial{data, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    return SUCCEEDED(device->CreateBuffer(&desc, &initial, &buffer)) ? buffer : nullptr;
}

} // namespace

// GetImmediateContext adds a reference, which the back-end holds alongside the device's.
D3D11Backend::D3D11Backend(ID3D11Device* d3dDevice) : device(d3dDevice) { device->GetImmediateContext(&context); }

// Returns null when the object is null or does not answer for ID3D11Device, so the caller can tell
// that this back-end does not apply.
DxgiBackend* CreateD3D11Backend(IUnknown* unknown) {
    ID3D11Device* device = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(&device))))
        return nullptr;
    // The back-end keeps this reference for the life of the process.
    auto* backend = new D3D11Backend(device);
    PatchD3D11Device(device, backend->context);
    // Logged with the creation event: 0 when adaptive scaling is off, 1 when timing is ready, 2
    // when it was wanted but is not ready.
    uint32_t timingWord = 0;
    if (runtimeSettings.adaptive) {
        CreateTiming(device, backend->timing);
        timingWord = backend->timing.ready ? 1 : 2;
    }
    LogEventWords(events::kD3D11BackendCreated, timingWord);
    return backend;
}

bool D3D11Backend::CreateShaders() {
    if (FAILED(device->CreateVertexShader(filter::kSm5FullscreenVertex.data, filter::kSm5FullscreenVertex.size, nullptr, &vertexShader)) ||
        FAILED(device->CreatePixelShader(filter::kSm5Upscale.data, filter::kSm5Upscale.size, nullptr, &upscaleShader)) ||
        FAILED(device->CreatePixelShader(filter::kSm5Sharpen.data, filter::kSm5Sharpen.size, nullptr, &sharpenShader))) {
        Drop(vertexShader);
        Drop(upscaleShader);
        Drop(sharpenShader);
        LogEvent(events::kD3D11ShaderFailed);
        return false;
    }
    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sampler.MaxLOD = FLT_MAX;
    if (FAILED(device->CreateSamplerState(&sampler, &linearClamp))) {
        LogEvent(events::kD3D11SamplerFailed);
        return false;
    }
    // Set only once the sampler exists too, so Setup skips this method after a success and calls
    // it again after a failure.
    shadersReady = true;
    return true;
}

void D3D11Backend::ReleaseIntermediate() {
    Drop(intermediateView);
    Drop(intermediateTarget);
    Drop(intermediateTexture);
}

void D3D11Backend::ReleaseResources() {
    // Withdrawn before the texture is released, so that a hook which loads the pointer from here
    // on finds null and leaves the call unchanged.
    d3d11Published.texture.store(nullptr);
    Drop(renderView);
    Drop(renderTexture);
    ReleaseIntermediate();
    Drop(outputCopyTarget);
    Drop(outputCopyTexture);
    // The refusal belonged to the old back buffer; after a new set-up the direct view is tried
    // again.
    backBufferViewRefused = false;
    Drop(upscaleConstants);
    Drop(sharpenConstants);
    TimingAbandonCurrent(timing);
}

// Also serves a resize, since the old resources go first. On false no render texture is left or
// published, so GetBuffer fails and PresentPass returns at once.
bool D3D11Backend::Setup(IDXGISwapChain*, uint32_t rw, uint32_t rh, uint32_t ow, uint32_t oh, DXGI_FORMAT format,
                         uint32_t bufferUsage, uint32_t) {
    ReleaseResources();
    if (!shadersReady && !CreateShaders()) return false;
    swapFormat = format;
    outputWidth = ow;
    outputHeight = oh;

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = rw;
    desc.Height = rh;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // Typeless storage lets the game and the filter view the same texels in different formats,
    // such as sRGB for one and UNORM for the other.
    desc.Format = TypelessOf(format);
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    // A game that asked for unordered access on its swap chain may create such a view on this
    // texture, which the runtime refuses without the bind flag.
    if (bufferUsage & kUnorderedAccessUsage) desc.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &renderTexture))) {
        LogEvent(events::kD3D11RenderTextureFailed);
        return false;
    }

    // Holds the event code of the first fatal failure. Zero lets the following steps run;
    // otherwise they are skipped and one exit logs the code and releases everything.
    uint16_t failure = 0;
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = ViewFormatOf(swapFormat);
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipLevels = 1;
    if (FAILED(device->CreateShaderResourceView(renderTexture, &viewDesc, &renderView))) failure = events::kD3D11RenderViewFailed;

    // The intermediate is optional. If it can't be made, failure stays zero and DrawPasses,
    // finding no intermediate target, upscales straight into the final target without sharpening.
    if (!failure && filter::SharpenPassEnabled(runtimeSettings.sharpness)) {
        D3D11_TEXTURE2D_DESC mid = desc;
        mid.Width = ow;
        mid.Height = oh;
        mid.Format = ViewFormatOf(swapFormat);
        mid.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        if (FAILED(device->CreateTexture2D(&mid, nullptr, &intermediateTexture)) ||
            FAILED(device->CreateRenderTargetView(intermediateTexture, nullptr, &intermediateTarget)) ||
            FAILED(device->CreateShaderResourceView(intermediateTexture, nullptr, &intermediateView))) {
            LogEvent(events::kD3D11IntermediateFailed);
            ReleaseIntermediate();
        }
    }

    if (!failure) {
        const filter::UpscaleConstants upscale = filter::MakeUpscaleConstants(rw, rh, ow, oh);
        const filter::SharpenConstants sharpen = filter::MakeSharpenConstants(runtimeSettings.sharpness, ow, oh);
        upscaleConstants = MakeConstants(device, &upscale);
        sharpenConstants = MakeConstants(device, &sharpen);
        // Both blocks are required, even when sharpening is off and the second goes unused.
        if (!upscaleConstants || !sharpenConstants) failure = events::kD3D11ConstantsFailed;
    }

    if (failure) {
        LogEvent(failure);
        ReleaseResources();
        return false;
    }
    // The texture pointer is stored last because the hooks test it first: one that recognises the
    // new texture then also finds its format and sizes in place.
    d3d11Published.scissorRender.store(PackSize({rw, rh}));
    // With mappedResize set, the reference equals the render size and the scissor hook's scaling
    // becomes one to one. Otherwise rectangles are scaled down from output to render size.
    d3d11Published.scissorReference.store(PackSize(swapChain.mappedResize.load() ? Size{rw, rh} : Size{ow, oh}));
    d3d11Published.format.store(swapFormat);
    d3d11Published.texture.store(renderTexture);
    PatchD3D11RenderTexture(renderTexture);
    return true;
}

// The index is ignored: whichever buffer the game asks for, it gets the one render texture.
// QueryInterface adds the reference that the caller must release.
HRESULT D3D11Backend::GetBuffer(UINT, REFIID riid, void** surface) {
    if (!renderTexture) return E_FAIL;
    return renderTexture->QueryInterface(riid, surface);
}

// Draws one or two passes with backBufferView as the final target. State changed here must be
// covered by CaptureState and RestoreState, or the change leaks into the game's next frame.
void D3D11Backend::DrawPasses(ID3D11RenderTargetView* backBufferView) {
    CaptureState(context, savedState);
    const D3D11_VIEWPORT viewport{0, 0, static_cast<FLOAT>(outputWidth), static_cast<FLOAT>(outputHeight), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Without an input layout no vertex data is fetched; the vertex shader has to produce the
    // three corners of the single triangle itself.
    context->IASetInputLayout(nullptr);
    context->VSSetShader(vertexShader, nullptr, 0);
    // Hull, domain or geometry shaders left bound by the game would otherwise run on this
    // triangle.
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    // Null selects the default states. The default rasterizer has scissoring off, so the game's
    // scissor rectangles can't clip the passes and need no saving. Blending is off, and with no
    // depth view bound the depth test has no effect.
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->OMSetDepthStencilState(nullptr, 0);
    context->PSSetSamplers(0, 1, &linearClamp);

    // With sharpening, the first pass fills the intermediate and the second writes the final
    // target; without it, the upscale writes the final target directly.
    ID3D11RenderTargetView* upscaleTarget = intermediateTarget ? intermediateTarget : backBufferView;
    context->OMSetRenderTargets(1, &upscaleTarget, nullptr);
    context->PSSetShaderResources(0, 1, &renderView);
    context->PSSetShader(upscaleShader, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &upscaleConstants);
    context->Draw(3, 0);

    if (intermediateTarget) {
        // The intermediate is read next: unbind it as a target first.
        context->OMSetRenderTargets(1, &backBufferView, nullptr);
        context->PSSetShaderResources(0, 1, &intermediateView);
        context->PSSetShader(sharpenShader, nullptr, 0);
        context->PSSetConstantBuffers(0, 1, &sharpenConstants);
        context->Draw(3, 0);
    }

    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(0, 1, &none);
    RestoreState(context, savedState);
}

// The view the passes draw into for this back buffer, with a reference for the caller; null when
// none can be made. The filter writes the stored values: on an sRGB buffer through a UNORM view.
// Native Windows refuses a differently typed view of a typed resource (Wine accepts it); the
// buffer's own sRGB view would then encode the values a second time, so the passes draw into an
// output-size UNORM image instead, which the caller copies into the back buffer.
ID3D11RenderTargetView* D3D11Backend::TargetFor(ID3D11Texture2D* backBuffer, DXGI_FORMAT format,
                                                bool& copyToBackBuffer) {
    copyToBackBuffer = false;
    const DXGI_FORMAT viewFormat = ViewFormatOf(format);
    ID3D11RenderTargetView* view = nullptr;
    if (!backBufferViewRefused) {
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        viewDesc.Format = viewFormat;
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        if (SUCCEEDED(device->CreateRenderTargetView(backBuffer, &viewDesc, &view))) return view;
        // With equal formats a null description is a second chance: it takes the dimension from
        // the buffer too, so a multisampled one, which the 2D description does not fit, can still
        // be viewed.
        if (viewFormat == format) {
            if (SUCCEEDED(device->CreateRenderTargetView(backBuffer, nullptr, &view))) return view;
            return nullptr;
        }
        backBufferViewRefused = true; // until the next set-up
    }
    // The copy route serves only buffers whose view format differs. Equal formats get here only if
    // an earlier buffer set the refusal flag.
    if (viewFormat == format) return nullptr;
    // Made on the first refused frame and kept until ReleaseResources, so later frames reuse it.
    if (!outputCopyTarget) {
        D3D11_TEXTURE2D_DESC copyDesc{};
        copyDesc.Width = outputWidth;
        copyDesc.Height = outputHeight;
        copyDesc.MipLevels = 1;
        copyDesc.ArraySize = 1;
        copyDesc.Format = viewFormat;
        copyDesc.SampleDesc = {1, 0};
        copyDesc.Usage = D3D11_USAGE_DEFAULT;
        copyDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
        if (FAILED(device->CreateTexture2D(&copyDesc, nullptr, &outputCopyTexture)) ||
            FAILED(device->CreateRenderTargetView(outputCopyTexture, nullptr, &outputCopyTarget))) {
            Drop(outputCopyTarget);
            Drop(outputCopyTexture);
            return nullptr;
        }
    }
    // The caller releases the view it gets. This extra reference keeps the member alive, so both
    // routes can be treated alike.
    outputCopyTarget->AddRef();
    copyToBackBuffer = true;
    return outputCopyTarget;
}

// Draws the filter into the back buffer before the present. If the buffer can't be fetched, has
// another size or can't be viewed, nothing is drawn, but the timing calls stay paired.
void D3D11Backend::PresentPass(IDXGISwapChain* chain, UINT) {
    if (!renderTexture) return;
    const bool timed = runtimeSettings.adaptive && timing.ready;
    if (timed) TimingFilterStarts(context, timing);

    using GetBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    ID3D11Texture2D* backBuffer = nullptr;
    // This class's GetBuffer hands out the render texture, so the true back buffer is fetched
    // through RealMethod.
    if (SUCCEEDED(RealMethod<GetBufferFn>(chain, slots::kSwapChainGetBuffer)(
            chain, 0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
        D3D11_TEXTURE2D_DESC desc{};
        backBuffer->GetDesc(&desc);
        ID3D11RenderTargetView* view = nullptr;
        bool copyToBackBuffer = false;
        // The viewport and the output copy are sized for Setup's output, and CopyResource needs
        // equal dimensions, so a buffer of another size is skipped.
        if (desc.Width != outputWidth || desc.Height != outputHeight) {
            // Size and view failures share this counter, so together they log at most
            // kRepeatedFailureEvents times.
            if (++failedFrames <= kRepeatedFailureEvents)
                LogEventWords(events::kD3D11BackBufferSize, desc.Width, desc.Height, outputWidth, outputHeight);
        } else if (!(view = TargetFor(backBuffer, desc.Format, copyToBackBuffer))) {
            if (++failedFrames <= kRepeatedFailureEvents) LogEvent(events::kD3D11BackBufferView);
        }
        if (view) {
            DrawPasses(view);
            view->Release();
            // The same typeless family: the stored values are copied as they are.
            if (copyToBackBuffer) context->CopyResource(backBuffer, outputCopyTexture);
            if (++drawnFrames == 1) LogEvent(events::kD3D11FirstFrame);
        }
        backBuffer->Release();
    }
    if (timed) TimingFrameEnds(context, timing);
}

void D3D11Backend::AfterPresent() { RehookD3D11Context(context); }

} // namespace tarvex::dxgi
