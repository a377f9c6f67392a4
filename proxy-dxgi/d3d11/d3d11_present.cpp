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

void D3D11Backend::DrawPasses(D3D11ChainTargets& targets, ID3D11RenderTargetView* backBufferView) {
    CaptureState(context, savedState);
    const D3D11_VIEWPORT viewport{0, 0, static_cast<FLOAT>(targets.outputWidth),
                                  static_cast<FLOAT>(targets.outputHeight), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetInputLayout(nullptr);
    context->VSSetShader(vertexShader, nullptr, 0);
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    context->RSSetState(nullptr);
    context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    context->OMSetDepthStencilState(nullptr, 0);
    context->PSSetSamplers(0, 1, &linearClamp);

    ID3D11RenderTargetView* upscaleTarget = targets.intermediateTarget ? targets.intermediateTarget : backBufferView;
    context->OMSetRenderTargets(1, &upscaleTarget, nullptr);
    context->PSSetShaderResources(0, 1, &targets.renderView);
    context->PSSetShader(upscaleShader, nullptr, 0);
    context->PSSetConstantBuffers(0, 1, &targets.upscaleConstants);
    context->Draw(3, 0);

    if (targets.intermediateTarget) {
        // The intermediate is read next: unbind it as a target first.
        context->OMSetRenderTargets(1, &backBufferView, nullptr);
        context->PSSetShaderResources(0, 1, &targets.intermediateView);
        context->PSSetShader(sharpenShader, nullptr, 0);
        context->PSSetConstantBuffers(0, 1, &targets.sharpenConstants);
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
ID3D11RenderTargetView* D3D11Backend::TargetFor(D3D11ChainTargets& targets, ID3D11Texture2D* backBuffer,
                                                DXGI_FORMAT format, bool& copyToBackBuffer) {
    copyToBackBuffer = false;
    const DXGI_FORMAT viewFormat = ViewFormatOf(format);
    ID3D11RenderTargetView* view = nullptr;
    if (!targets.backBufferViewRefused) {
        D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
        viewDesc.Format = viewFormat;
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        if (SUCCEEDED(device->CreateRenderTargetView(backBuffer, &viewDesc, &view))) return view;
        if (viewFormat == format) {
            if (SUCCEEDED(device->CreateRenderTargetView(backBuffer, nullptr, &view))) return view;
            return nullptr;
        }
        targets.backBufferViewRefused = true; // until the next set-up
    }
    if (viewFormat == format) return nullptr;
    if (!targets.outputCopyTarget) {
        D3D11_TEXTURE2D_DESC copyDesc{};
        copyDesc.Width = targets.outputWidth;
        copyDesc.Height = targets.outputHeight;
        copyDesc.MipLevels = 1;
        copyDesc.ArraySize = 1;
        copyDesc.Format = viewFormat;
        copyDesc.SampleDesc = {1, 0};
        copyDesc.Usage = D3D11_USAGE_DEFAULT;
        copyDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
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

void D3D11Backend::PresentPass(ChainRecord& record, IDXGISwapChain* chain, UINT, bool timed) {
    D3D11ChainTargets* targets = D3D11TargetsOf(record);
    if (!targets || !targets->renderTexture) return;
    timed = timed && runtimeSettings.adaptive && timing.ready;
    if (timed) TimingFilterStarts(context, timing);

    using GetBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    ID3D11Texture2D* backBuffer = nullptr;
    if (SUCCEEDED(RealMethod<GetBufferFn>(chain, slots::kSwapChainGetBuffer)(
            chain, 0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer)))) {
        D3D11_TEXTURE2D_DESC desc{};
        backBuffer->GetDesc(&desc);
        ID3D11RenderTargetView* view = nullptr;
        bool copyToBackBuffer = false;
        if (desc.Width != targets->outputWidth || desc.Height != targets->outputHeight) {
            if (++targets->failedFrames <= kRepeatedFailureEvents)
                LogEventWords(events::kD3D11BackBufferSize, desc.Width, desc.Height, targets->outputWidth,
                              targets->outputHeight);
        } else if (!(view = TargetFor(*targets, backBuffer, desc.Format, copyToBackBuffer))) {
            if (++targets->failedFrames <= kRepeatedFailureEvents) LogEvent(events::kD3D11BackBufferView);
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
