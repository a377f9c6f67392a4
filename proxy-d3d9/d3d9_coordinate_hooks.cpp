// The device methods that carry coordinates: full-size values a game sets are scaled down to the
// render surface, values it reads back are scaled up, once the game is known to work in full size.
#include "d3d9_coordinates.h"
#include "d3d9_event_codes.h"
#include "d3d9_hooks.h"
#include "d3d9_slots.h"
#include "d3d9_vertex_buffer_draws.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::d3d9 {
namespace {

using SetViewportFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const D3DVIEWPORT9*);
using GetViewportFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DVIEWPORT9*);
using SetScissorFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*);
using GetScissorFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, RECT*);
using ClearFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, DWORD, const D3DRECT*, DWORD, D3DCOLOR, float,
                                            DWORD);
using DrawPrimitiveFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, UINT);
using DrawIndexedPrimitiveFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, INT, UINT,
                                                           UINT, UINT, UINT);
using DrawPrimitiveUPFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, const void*,
                                                      UINT);
using DrawIndexedPrimitiveUPFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRIMITIVETYPE, UINT, UINT,
                                                             UINT, const void*, D3DFORMAT, const void*, UINT);
using StretchRectFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DSurface9*, const RECT*,
                                                  IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE);
using ColorFillFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DSurface9*, const RECT*, D3DCOLOR);
using GetRenderTargetDataFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DSurface9*,
                                                          IDirect3DSurface9*);

constexpr uint32_t kMaxDeclarationElements = 65; // MAXD3DDECLLENGTH and the end marker

thread_local std::vector<uint8_t> rewrittenVertices;

RemapGeometry Geometry() {
    const D3D9DeviceState& s = deviceState;
    return {s.renderWidth, s.renderHeight, s.outputWidth, s.outputHeight, s.scaleX, s.scaleY};
}

// Scaling, the hooked device, neither per-thread flag, and drawing into the render surface.
bool TargetsRenderSurface(IDirect3DDevice9* device) {
    return deviceState.scaling && IsGameCallFor(device) && deviceState.drawingToRenderSurface;
}
bool Converting(IDirect3DDevice9* device) {
    return TargetsRenderSurface(device) && deviceState.coordinateMode == CoordinateMode::Convert;
}
// The same without the render-target condition (copies and fills name their surfaces).
bool ConvertingSurfaces(IDirect3DDevice9* device) {
    return deviceState.scaling && IsGameCallFor(device) &&
           deviceState.coordinateMode == CoordinateMode::Convert;
}

void Decide(const std::optional<ModeDecision>& decision) {
    if (!decision || deviceState.coordinateMode != CoordinateMode::Undecided)
        return;
    deviceState.coordinateMode = decision->mode;
    LogEventWords(events::kCoordinateMode, static_cast<uint32_t>(decision->mode), decision->reason);
}

HRESULT STDMETHODCALLTYPE SetViewportHook(IDirect3DDevice9* device, const D3DVIEWPORT9* viewport) {
    const auto real = RealMethod<SetViewportFn>(device, slots::kDeviceSetViewport);
    if (!viewport || !TargetsRenderSurface(device))
        return real(device, viewport);
    Decide(DecideFromViewport(*viewport, Geometry()));
    if (deviceState.coordinateMode != CoordinateMode::Convert)
        return real(device, viewport);
    const D3DVIEWPORT9 scaled = ScaleViewportDown(*viewport, Geometry());
    const HRESULT hr = real(device, &scaled);
    if (SUCCEEDED(hr))
        deviceState.viewport = {*viewport, scaled, true};
    return hr;
}

bool SameRect(const D3DVIEWPORT9& a, const D3DVIEWPORT9& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

HRESULT STDMETHODCALLTYPE GetViewportHook(IDirect3DDevice9* device, D3DVIEWPORT9* viewport) {
    const HRESULT hr = RealMethod<GetViewportFn>(device, slots::kDeviceGetViewport)(device, viewport);
    if (FAILED(hr) || !viewport || !Converting(device))
        return hr;
    const ViewportBook& book = deviceState.viewport;
    *viewport = book.remembered && SameRect(*viewport, book.scaled) ? book.game
                                                                    : ScaleViewportUp(*viewport, Geometry());
    return hr;
}

HRESULT STDMETHODCALLTYPE SetScissorRectHook(IDirect3DDevice9* device, const RECT* rect) {
    const auto real = RealMethod<SetScissorFn>(device, slots::kDeviceSetScissorRect);
    if (!rect || !TargetsRenderSurface(device))
        return real(device, rect);
    Decide(DecideFromScissor(*rect, Geometry()));
    if (deviceState.coordinateMode != CoordinateMode::Convert)
        return real(device, rect);
    const RECT scaled = ScaleRectDown(*rect, Geometry());
    const HRESULT hr = real(device, &scaled);
    if (SUCCEEDED(hr))
        deviceState.scissor = {*rect, scaled, true};
    return hr;
}

HRESULT STDMETHODCALLTYPE GetScissorRectHook(IDirect3DDevice9* device, RECT* rect) {
    const HRESULT hr = RealMethod<GetScissorFn>(device, slots::kDeviceGetScissorRect)(device, rect);
    if (FAILED(hr) || !rect || !Converting(device))
        return hr;
    const ScissorBook& book = deviceState.scissor;
    *rect = book.remembered && SameRect(*rect, book.scaled) ? book.game : ScaleRectUp(*rect, Geometry());
    return hr;
}

HRESULT STDMETHODCALLTYPE ClearHook(IDirect3DDevice9* device, DWORD count, const D3DRECT* rects, DWORD flags,
                                    D3DCOLOR color, float z, DWORD stencil) {
    const auto real = RealMethod<ClearFn>(device, slots::kDeviceClear);
    if (!rects || count == 0 || count > kMaxClearRects || !Converting(device))
        return real(device, count, rects, flags, color, z, stencil);
    D3DRECT scaled[kMaxClearRects];
    for (DWORD i = 0; i < count; ++i)
        scaled[i] = ScaleRectDown(rects[i], Geometry());
    return real(device, count, scaled, flags, color, z, stencil);
}

// Where the current vertex format keeps a pre-transformed position, if it has one.
std::optional<uint32_t> PretransformedOffset(IDirect3DDevice9* device) {
    DWORD fvf = 0;
    if (SUCCEEDED(device->GetFVF(&fvf)) && fvf != 0)
        return PretransformedOffsetInFvf(fvf);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->GetVertexDeclaration(&declaration)) || !declaration)
        return std::nullopt;
    D3DVERTEXELEMENT9 elements[kMaxDeclarationElements];
    UINT count = 0;
    std::optional<uint32_t> offset;
    if (SUCCEEDED(declaration->GetDeclaration(nullptr, &count)) && count <= kMaxDeclarationElements &&
        SUCCEEDED(declaration->GetDeclaration(elements, &count)))
        offset = PretransformedOffsetInDeclaration(elements, count);
    declaration->Release();
    return offset;
}

HRESULT STDMETHODCALLTYPE DrawPrimitiveUPHook(IDirect3DDevice9* device, D3DPRIMITIVETYPE type,
                                              UINT primitives, const void* vertices, UINT stride) {
    const auto real = RealMethod<DrawPrimitiveUPFn>(device, slots::kDeviceDrawPrimitiveUP);
    if (vertices && Converting(device)) {
        const std::optional<uint32_t> offset = PretransformedOffset(device);
        if (offset && RewritePretransformed(vertices, PrimitiveVertexCount(type, primitives), stride, *offset,
                                            deviceState.scaleX, deviceState.scaleY, rewrittenVertices))
            return real(device, type, primitives, rewrittenVertices.data(), stride);
    }
    return real(device, type, primitives, vertices, stride);
}

HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUPHook(IDirect3DDevice9* device, D3DPRIMITIVETYPE type,
                                                     UINT minIndex, UINT vertexCount, UINT primitives,
                                                     const void* indices, D3DFORMAT indexFormat,
                                                     const void* vertices, UINT stride) {
    const auto real = RealMethod<DrawIndexedPrimitiveUPFn>(device, slots::kDeviceDrawIndexedPrimitiveUP);
    if (vertices && Converting(device)) {
        const std::optional<uint32_t> offset = PretransformedOffset(device);
        const uint64_t count = uint64_t{minIndex} + vertexCount;
        if (offset && count <= kMaxRewrittenVertices &&
            RewritePretransformed(vertices, static_cast<uint32_t>(count), stride, *offset, deviceState.scaleX,
                                  deviceState.scaleY, rewrittenVertices))
            return real(device, type, minIndex, vertexCount, primitives, indices, indexFormat,
                        rewrittenVertices.data(), stride);
    }
    return real(device, type, minIndex, vertexCount, primitives, indices, indexFormat, vertices, stride);
}

// Vertices in vertex buffers are the game's; the draw reads a converted copy of those it uses.
template <typename RealDraw>
HRESULT DrawFromVertexBuffer(IDirect3DDevice9* device, int64_t firstVertex, uint32_t count,
                             RealDraw realDraw) {
    if (!Converting(device))
        return realDraw();
    const std::optional<uint32_t> offset = PretransformedOffset(device);
    StreamSwap swap;
    if (!offset || !ConvertVertexBufferDraw(device, *offset, firstVertex, count, swap))
        return realDraw();
    const HRESULT hr = realDraw();
    RestoreGameStream(device, swap);
    return hr;
}

HRESULT STDMETHODCALLTYPE DrawPrimitiveHook(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, UINT start,
                                            UINT primitives) {
    const auto real = RealMethod<DrawPrimitiveFn>(device, slots::kDeviceDrawPrimitive);
    return DrawFromVertexBuffer(device, start, PrimitiveVertexCount(type, primitives),
                                [&] { return real(device, type, start, primitives); });
}

HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveHook(IDirect3DDevice9* device, D3DPRIMITIVETYPE type, INT base,
                                                   UINT minIndex, UINT vertices, UINT start,
                                                   UINT primitives) {
    const auto real = RealMethod<DrawIndexedPrimitiveFn>(device, slots::kDeviceDrawIndexedPrimitive);
    // The indices name vertices base + minIndex to base + minIndex + vertices - 1.
    return DrawFromVertexBuffer(device, int64_t{base} + minIndex, vertices, [&] {
        return real(device, type, base, minIndex, vertices, start, primitives);
    });
}

HRESULT STDMETHODCALLTYPE StretchRectHook(IDirect3DDevice9* device, IDirect3DSurface9* source,
                                          const RECT* sourceRect, IDirect3DSurface9* dest,
                                          const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    const auto real = RealMethod<StretchRectFn>(device, slots::kDeviceStretchRect);
    if ((!sourceRect && !destRect) || !ConvertingSurfaces(device))
        return real(device, source, sourceRect, dest, destRect, filter);
    IDirect3DSurface9* renderSurface = deviceState.renderSurface;
    RECT scaledSource, scaledDest;
    if (sourceRect && source == renderSurface) {
        scaledSource = ScaleRectDown(*sourceRect, Geometry());
        sourceRect = &scaledSource;
    }
    if (destRect && dest == renderSurface) {
        scaledDest = ScaleRectDown(*destRect, Geometry());
        destRect = &scaledDest;
    }
    return real(device, source, sourceRect, dest, destRect, filter);
}

HRESULT STDMETHODCALLTYPE ColorFillHook(IDirect3DDevice9* device, IDirect3DSurface9* surface,
                                        const RECT* rect, D3DCOLOR color) {
    const auto real = RealMethod<ColorFillFn>(device, slots::kDeviceColorFill);
    if (!rect || surface != deviceState.renderSurface || !ConvertingSurfaces(device))
        return real(device, surface, rect, color);
    const RECT scaled = ScaleRectDown(*rect, Geometry());
    return real(device, surface, &scaled, color);
}

// A read-back of the render surface into a surface of another size (the game's full size) or from
// a multisampled one goes through a resolved copy of the destination's size.
HRESULT STDMETHODCALLTYPE GetRenderTargetDataHook(IDirect3DDevice9* device, IDirect3DSurface9* source,
                                                  IDirect3DSurface9* dest) {
    const auto real = RealMethod<GetRenderTargetDataFn>(device, slots::kDeviceGetRenderTargetData);
    if (!source || !dest || source != deviceState.renderSurface || !deviceState.scaling ||
        !IsGameCallFor(device))
        return real(device, source, dest);
    D3DSURFACE_DESC sourceDesc{}, destDesc{};
    if (FAILED(source->GetDesc(&sourceDesc)) || FAILED(dest->GetDesc(&destDesc)))
        return real(device, source, dest);
    if (sourceDesc.Width == destDesc.Width && sourceDesc.Height == destDesc.Height &&
        sourceDesc.MultiSampleType == D3DMULTISAMPLE_NONE)
        return real(device, source, dest);
    IDirect3DSurface9* temporary = nullptr;
    HRESULT hr;
    {
        OwnCall own;
        hr = device->CreateRenderTarget(destDesc.Width, destDesc.Height, destDesc.Format, D3DMULTISAMPLE_NONE,
                                        0, FALSE, &temporary, nullptr);
        if (SUCCEEDED(hr))
            hr = device->StretchRect(source, nullptr, temporary, nullptr, D3DTEXF_LINEAR);
    }
    if (SUCCEEDED(hr))
        hr = real(device, temporary, dest);
    OwnCall own; // the temporary's reference on the device is the proxy's
    Drop(temporary);
    return hr;
}

} // namespace

bool InstallCoordinateHooks(IDirect3DDevice9* device) {
    const std::pair<uint32_t, void*> hooks[] = {
        {slots::kDeviceGetRenderTargetData, reinterpret_cast<void*>(&GetRenderTargetDataHook)},
        {slots::kDeviceStretchRect, reinterpret_cast<void*>(&StretchRectHook)},
        {slots::kDeviceColorFill, reinterpret_cast<void*>(&ColorFillHook)},
        {slots::kDeviceClear, reinterpret_cast<void*>(&ClearHook)},
        {slots::kDeviceSetViewport, reinterpret_cast<void*>(&SetViewportHook)},
        {slots::kDeviceGetViewport, reinterpret_cast<void*>(&GetViewportHook)},
        {slots::kDeviceSetScissorRect, reinterpret_cast<void*>(&SetScissorRectHook)},
        {slots::kDeviceGetScissorRect, reinterpret_cast<void*>(&GetScissorRectHook)},
        {slots::kDeviceDrawPrimitive, reinterpret_cast<void*>(&DrawPrimitiveHook)},
        {slots::kDeviceDrawIndexedPrimitive, reinterpret_cast<void*>(&DrawIndexedPrimitiveHook)},
        {slots::kDeviceDrawPrimitiveUP, reinterpret_cast<void*>(&DrawPrimitiveUPHook)},
        {slots::kDeviceDrawIndexedPrimitiveUP, reinterpret_cast<void*>(&DrawIndexedPrimitiveUPHook)},
    };
    bool all = true;
    for (const auto& [slot, replacement] : hooks)
        all = InstallHook(device, slot, replacement) && all;
    return all;
}

} // namespace tarvex::d3d9
