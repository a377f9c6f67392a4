// Draws from vertex buffers with pre-transformed (screen-space) positions, as older games draw
// their menus and HUDs: in full-size coordinates the vertices a draw reads are converted into a
// vertex buffer of the proxy's, which stream 0 points at for that one draw. A draw whose vertices
// cannot be known or converted is drawn as it is, and the device is drawn unscaled from its next
// reset on (a resize is asked for), rather than misplaced for good.
#include "d3d9_vertex_buffer_draws.h"

#include "d3d9_coordinates.h"
#include "d3d9_event_codes.h"
#include "d3d9_hooks.h"
#include "d3d9_slots.h"
#include "d3d9_vertex_shadows.h"
#include "runtime/render_scale_controller.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

#include <cstring>

namespace tarvex::d3d9 {
namespace {

using CreateVertexBufferFn = HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, DWORD, DWORD, D3DPOOL,
                                                         IDirect3DVertexBuffer9**, HANDLE*);

constexpr UINT kMinConvertedLength = 64 * 1024;
enum UnconvertedReason : uint32_t { kContentsUnknown = 0, kNotConvertible = 1 };

thread_local std::vector<uint8_t> shadowBytes;
thread_local std::vector<uint8_t> convertedBytes;

HRESULT STDMETHODCALLTYPE CreateVertexBufferHook(IDirect3DDevice9* device, UINT length, DWORD usage,
                                                 DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) {
    const HRESULT hr = RealMethod<CreateVertexBufferFn>(device, slots::kDeviceCreateVertexBuffer)(
        device, length, usage, fvf, pool, buffer, shared);
    if (SUCCEEDED(hr) && buffer && *buffer && IsGameCallFor(device) && PretransformedOffsetInFvf(fvf))
        ShadowNewVertexBuffer(*buffer, length);
    return hr;
}

// Once per device: the draw goes unconverted, and the next activation leaves the device unscaled.
void GiveUp(uint32_t reason, IDirect3DVertexBuffer9* buffer) {
    D3D9DeviceState& s = deviceState;
    if (s.vertexBufferEventLogged)
        return;
    s.vertexBufferEventLogged = true;
    s.keepUnscaled = true;
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    LogEventWords(events::kVertexBufferPretransformed, reason, desc.Size, desc.Usage);
    CheckPendingResize(s.window);
}

// The proxy's buffer, at least `length` bytes long; its device reference is the proxy's own.
IDirect3DVertexBuffer9* ConvertedBuffer(IDirect3DDevice9* device, uint64_t length) {
    D3D9DeviceState& s = deviceState;
    if (s.convertedVertices && s.convertedVerticesLength >= length)
        return s.convertedVertices;
    UINT size = kMinConvertedLength;
    while (size < length && size <= UINT_MAX / 2)
        size *= 2;
    if (size < length)
        return nullptr;
    const ULONG before = ReadReferenceCount(device);
    Drop(s.convertedVertices);
    s.convertedVerticesLength = 0;
    if (SUCCEEDED(device->CreateVertexBuffer(size, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                             &s.convertedVertices, nullptr)))
        s.convertedVerticesLength = size;
    s.ownDeviceReferences += static_cast<int32_t>(ReadReferenceCount(device)) - static_cast<int32_t>(before);
    return s.convertedVertices;
}

// The converted copy of the draw's vertices, written where the game's buffer has them.
bool WriteConverted(IDirect3DDevice9* device, IDirect3DVertexBuffer9* game, uint64_t begin, uint32_t count,
                    uint32_t stride, uint32_t positionOffset) {
    const D3D9DeviceState& s = deviceState;
    const uint64_t bytes = uint64_t{count} * stride;
    shadowBytes.clear();
    if (!ReadVertexShadow(game, begin, bytes, shadowBytes) ||
        !RewritePretransformed(shadowBytes.data(), count, stride, positionOffset, s.scaleX, s.scaleY,
                               convertedBytes))
        return false;
    IDirect3DVertexBuffer9* ours = ConvertedBuffer(device, begin + bytes);
    void* mapped = nullptr;
    if (!ours ||
        FAILED(ours->Lock(static_cast<UINT>(begin), static_cast<UINT>(bytes), &mapped, D3DLOCK_DISCARD)))
        return false;
    std::memcpy(mapped, convertedBytes.data(), bytes);
    ours->Unlock();
    return true;
}

} // namespace

bool InstallVertexBufferHooks(IDirect3DDevice9* device) {
    return InstallHook(device, slots::kDeviceCreateVertexBuffer,
                       reinterpret_cast<void*>(&CreateVertexBufferHook));
}

bool ConvertVertexBufferDraw(IDirect3DDevice9* device, uint32_t positionOffset, int64_t firstVertex,
                             uint32_t count, StreamSwap& swap) {
    OwnCall own;
    IDirect3DVertexBuffer9* game = nullptr;
    UINT offset = 0, stride = 0, frequency = 1;
    if (FAILED(device->GetStreamSource(0, &game, &offset, &stride)) || !game)
        return false;
    device->GetStreamSourceFreq(0, &frequency);
    bool known = HasVertexShadow(game) || AdoptReadableVertexBuffer(game);
    const bool convertible =
        frequency == 1 && firstVertex >= 0 && count > 0 && count <= kMaxRewrittenVertices;
    if (!known || !convertible ||
        !WriteConverted(device, game, offset + static_cast<uint64_t>(firstVertex) * stride, count, stride,
                        positionOffset)) {
        GiveUp(known ? kNotConvertible : kContentsUnknown, game);
        game->Release();
        return false;
    }
    if (FAILED(device->SetStreamSource(0, deviceState.convertedVertices, offset, stride))) {
        game->Release();
        return false;
    }
    if (!deviceState.vertexBufferConverted) {
        deviceState.vertexBufferConverted = true;
        LogEventWords(events::kFirstVertexBufferConverted, count);
    }
    swap = {game, offset, stride};
    return true;
}

void RestoreGameStream(IDirect3DDevice9* device, StreamSwap& swap) {
    OwnCall own;
    device->SetStreamSource(0, swap.game, swap.offset, swap.stride);
    Drop(swap.game);
}

} // namespace tarvex::d3d9
