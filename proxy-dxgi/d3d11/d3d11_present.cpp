// The D3D11 back-end at each present: the filter passes drawn with the game's immediate-context
// state saved and restored around them, into the chain's real back buffer.
#include "d3d11/d3d11_backend.h"

#include "dxgi_event_codes.h"
#include "dxgi_formats.h"
#include "dxgi_slots.h"
#include "dxgi_com_release.h"
#include "runtime/runtime_settings.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::dxgi {

// filter/d3d11 draws; around it the game's state on the immediate context is saved and given back.
void D3D11Backend::DrawPasses(D3D11ChainTargets& targets, ID3D11RenderTargetView* backBufferView) {
    const filter::D3D11FilterFrame frame{targets.renderView,       targets.intermediateTarget, targets.intermediateView,
                                         backBufferView,           targets.outputWidth,        targets.outputHeight,
                                         targets.upscaleConstants, targets.sharpenConstants};
    CaptureState(context, savedState);
    filter::DrawD3D11Passes(context, filterObjects, frame);
    RestoreState(context, savedState);
}

// The plain bilinear copy of the game's frame into a back buffer of this size.
void D3D11Backend::DrawPlainCopy(D3D11ChainTargets& targets, ID3D11RenderTargetView* backBufferView,
                                 uint32_t width, uint32_t height) {
    CaptureState(context, savedState);
    filter::DrawD3D11PlainCopy(context, filterObjects, targets.renderView, backBufferView, width, height,
                               targets.copyConstants);
    RestoreState(context, savedState);
}

// The view the passes draw into for this back buffer, with a reference for the caller; null when
// none can be made. The filter writes the stored values: on an sRGB buffer through a UNORM view.
// Native Windows refuses a differently typed view of a typed resource (Wine accepts it); the
// buffer's own sRGB view would then encode the values a second time, so the passes draw into an
// output-size UNORM image instead, which the caller copies into the back buffer.
ID3D11RenderTargetView* D3D11Backend::TargetFor(D3D11ChainTargets& targets, ID3D11Texture2D* backBuffer,
                                                DXGI_FORMAT format, bool& copyToBackBuffer) {
    copyToBackBuffer = false;
    const DXGI_FORMAT viewFormat = ViewFormatOf(format);
    if (!targets.backBufferViewRefused) {
        if (ID3D11RenderTargetView* view = DirectView(backBuffer, format)) return view;
        if (viewFormat == format) return nullptr;
        targets.backBufferViewRefused = true; // until the next set-up
    }
    if (viewFormat == format) return nullptr;
    if (!targets.outputCopyTarget) {
        const D3D11_TEXTURE2D_DESC copyDesc = filter::D3D11PassImageDesc(viewFormat, targets.outputWidth,
                                                                         targets.outputHeight, D3D11_BIND_RENDER_TARGET);
        if (FAILED(device->CreateTexture2D(&copyDesc, nullptr, &targets.outputCopyTexture)) ||
            FAILED(device->CreateRenderTargetView(targets.outputCopyTexture, nullptr, &targets.outputCopyTarget))) {
            Drop(targets.outputCopyTarget);
            Drop(targets.outputCopyTexture);
            return nullptr;
        }
    }
    targets.outputCopyTarget->AddRef();
    copyToBackBuffer = true;
    return targets.outputCopyTarget;
}

// A view of the back buffer in the filter's view format, or with no description where that is
// its own format; null when the runtime makes neither.
ID3D11RenderTargetView* D3D11Backend::DirectView(ID3D11Texture2D* backBuffer, DXGI_FORMAT format) {
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
    viewDesc.Format = ViewFormatOf(format);
    viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    ID3D11RenderTargetView* view = nullptr;
    if (SUCCEEDED(device->CreateRenderTargetView(backBuffer, &viewDesc, &view))) return view;
    if (viewDesc.Format == format && SUCCEEDED(device->CreateRenderTargetView(backBuffer, nullptr, &view))) return view;
    return nullptr;
}

// A step failed (event `failure`, 0 when the real back buffer could not be had): the game's frame
// is shown by the plain copy into the back buffer where one can be drawn there, else the buffer
// is presented as it is. Each outcome is logged for the first five such frames.
void D3D11Backend::ShowPlainFrame(D3D11ChainTargets& targets, ID3D11Texture2D* backBuffer,
                                  const D3D11_TEXTURE2D_DESC& desc, uint16_t failure) {
    ID3D11RenderTargetView* view = backBuffer && targets.copyConstants.buffer ? DirectView(backBuffer, desc.Format) : nullptr;
    if (view) {
        DrawPlainCopy(targets, view, desc.Width, desc.Height);
        view->Release();
        if (++targets.plainFrames <= kRepeatedFailureEvents) LogEventWords(events::kPlainFrameShown, failure);
    } else if (++targets.unshownFrames <= kRepeatedFailureEvents) {
        LogEventWords(events::kFrameNotShown, failure);
    }
}

void D3D11Backend::PresentPass(ChainRecord& record, IDXGISwapChain* chain, UINT, bool timed) {
    D3D11ChainTargets* targets = D3D11TargetsOf(record);
    if (!targets || !targets->renderTexture) return;
    timed = timed && runtimeSettings.adaptive && timing.ready;
    if (timed) TimingFilterStarts(context, timing);

    using GetBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    ID3D11Texture2D* backBuffer = nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    if (FAILED(RealMethod<GetBufferFn>(chain, slots::kSwapChainGetBuffer)(
            chain, 0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer))) ||
        !backBuffer) {
        backBuffer = nullptr;
        ShowPlainFrame(*targets, nullptr, desc, 0);
    } else {
        backBuffer->GetDesc(&desc);
        ID3D11RenderTargetView* view = nullptr;
        bool copyToBackBuffer = false;
        if (desc.Width != targets->outputWidth || desc.Height != targets->outputHeight) {
            if (++targets->failedFrames <= kRepeatedFailureEvents)
                LogEventWords(events::kD3D11BackBufferSize, desc.Width, desc.Height, targets->outputWidth,
                              targets->outputHeight);
            ShowPlainFrame(*targets, backBuffer, desc, events::kD3D11BackBufferSize);
        } else if (!(view = TargetFor(*targets, backBuffer, desc.Format, copyToBackBuffer))) {
            if (++targets->failedFrames <= kRepeatedFailureEvents) LogEvent(events::kD3D11BackBufferView);
            ShowPlainFrame(*targets, nullptr, desc, events::kD3D11BackBufferView);
        }
        if (view) {
            DrawPasses(*targets, view);
            view->Release();
            // The same typeless family: the stored values are copied as they are.
            if (copyToBackBuffer) context->CopyResource(backBuffer, targets->outputCopyTexture);
            if (++targets->drawnFrames == 1) LogEvent(events::kD3D11FirstFrame);
        }
        backBuffer->Release();
    }
    if (timed) TimingFrameEnds(context, timing);
}

} // namespace tarvex::dxgi
