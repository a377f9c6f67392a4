// Unreal path: command-list methods patched so that the engine's scissor rectangles, given for
// the size it believes its buffers have, cover the same part of the render texture, and so that
// its texture copies stay inside the real textures.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_event_codes.h"
#include "d3d12/d3d12_list_math.h"
#include "d3d12/d3d12_list_state.h"
#include "d3d12/d3d12_slots.h"
#include "d3d12/d3d12_target_handles.h"

#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"
#include "swapchain/published_textures.h"

#include <atomic>

namespace tarvex::dxgi {
namespace {

using namespace d3d12slots;

// Remembers what the engine itself set on a list, unscaled. The scaled rectangles depend on the
// target and the viewports, which may change after the scissors were given, so they are worked out
// again from these originals and never from an earlier scaled result.
struct ListScissorState {
    const void* drawsTo = nullptr; // the render texture render target 0 views, or null
    // Whether the rectangles last sent to the list were scaled ones; OMSetRenderTargetsHook uses
    // it to decide if the originals must be restored.
    bool scissorsScaled = false;
    D3D12_VIEWPORT viewports[kMaxListRects] = {};
    // A count of 0 means no viewports are remembered; entries past the count are stale.
    uint32_t viewportCount = 0;
    D3D12_RECT scissors[kMaxListRects] = {};
    uint32_t scissorCount = 0;
};

ListScissorState& StateOf(const void* list) { return ListStateOf<ListScissorState>(list); }

// Shared by all lists, which may be recorded on several threads at once, hence atomic.
std::atomic<uint64_t> clippedCopies{0};

using SetScissorsFn = void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, UINT, const D3D12_RECT*);

// The sizes of the swap chain a list draws into come from the render texture's published entry
// (its render size, its chain's real size and scissor reference, the chain itself).
void IssueScissors(ID3D12GraphicsCommandList* self, ListScissorState& state) {
    // The real method is called directly; going through the list would enter RSSetScissorRectsHook
    // again.
    const SetScissorsFn real = RealMethod<SetScissorsFn>(self, kListRSSetScissorRects);
    D3D12_RECT scaled[kMaxListRects];
    state.scissorsScaled = false;
    const std::optional<PublishedTexture> target = FindPublishedTexture(state.drawsTo);
    // Without a published target, with a zero reference size or with no scissors there is no ratio
    // to apply, and the engine's own rectangles are sent. For a 1280x720 texture with a 1920x1080
    // reference, a full 1920x1080 scissor corresponds to 1280x720.
    if (target && target->scissorReference.width && target->scissorReference.height && state.scissorCount) {
        state.scissorsScaled = ScaleScissorRects(state.scissors, state.scissorCount, state.viewports,
                                                 state.viewportCount, target->render, target->scissorReference, scaled);
    }
    real(self, state.scissorCount, state.scissorsScaled ? scaled : state.scissors);
}

// A reset list starts without targets, viewports or scissors, so the remembered state has to go
// too. Otherwise a reused list would be given rectangles from its previous recording.
HRESULT STDMETHODCALLTYPE ResetHook(ID3D12GraphicsCommandList* self, ID3D12CommandAllocator* allocator,
                                    ID3D12PipelineState* pipeline) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, ID3D12CommandAllocator*, ID3D12PipelineState*);
    const HRESULT hr = RealMethod<Fn>(self, kListReset)(self, allocator, pipeline);
    ListScissorState& state = StateOf(self);
    state.drawsTo = nullptr;
    state.scissorsScaled = false;
    state.viewportCount = state.scissorCount = 0;
    return hr;
}

// An engine may set its scissors before the target they are meant for, so a change of target can
// make rectangles already sent wrong. The target is bound first, then the scissors are issued
// again if needed. Render target 0 alone decides.
void STDMETHODCALLTYPE OMSetRenderTargetsHook(ID3D12GraphicsCommandList* self, UINT count,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL singleRange,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* depth) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                        const D3D12_CPU_DESCRIPTOR_HANDLE*);
    RealMethod<Fn>(self, kListOMSetRenderTargets)(self, count, targets, singleRange, depth);
    ListScissorState& state = StateOf(self);
    // The handle lookup is skipped while no texture is published, which keeps this frequent call
    // cheap.
    const void* drawsTo =
        count >= 1 && targets && AnyPublishedTexture() ? TargetHandleTexture(targets[0].ptr) : nullptr;
    const bool draws = drawsTo != nullptr;
    const bool changed = drawsTo != state.drawsTo;
    state.drawsTo = drawsTo;
    // A new render texture needs its own scaling, so it reissues. On leaving for another target,
    // draws is false, and the originals are sent again if scaled ones are in force; unscaled ones
    // can stay.
    if (changed && state.scissorCount && (draws || draws != state.scissorsScaled)) IssueScissors(self, state);
}

// Scaling takes the viewports into account, so scissors set earlier are issued again when the
// viewports change while the list draws to a render texture. Viewports beyond kMaxListRects reach
// the list but aren't remembered.
void STDMETHODCALLTYPE RSSetViewportsHook(ID3D12GraphicsCommandList* self, UINT count,
                                          const D3D12_VIEWPORT* viewports) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, UINT, const D3D12_VIEWPORT*);
    RealMethod<Fn>(self, kListRSSetViewports)(self, count, viewports);
    ListScissorState& state = StateOf(self);
    state.viewportCount = viewports ? std::min<uint32_t>(count, kMaxListRects) : 0;
    for (uint32_t i = 0; i < state.viewportCount; ++i) state.viewports[i] = viewports[i];
    if (state.scissorCount && state.drawsTo) IssueScissors(self, state);
}

// Stores the engine's rectangles and lets IssueScissors send them, scaled or not. A null pointer,
// a count of 0 or more rectangles than fit are passed through untouched.
void STDMETHODCALLTYPE RSSetScissorRectsHook(ID3D12GraphicsCommandList* self, UINT count, const D3D12_RECT* rects) {
    ListScissorState& state = StateOf(self);
    if (rects && count <= kMaxListRects) {
        state.scissorCount = count;
        for (uint32_t i = 0; i < count; ++i) state.scissors[i] = rects[i];
        if (count > 0) return IssueScissors(self, state);
    }
    // Forgetting the older rectangles keeps the target and viewport hooks from later sending them
    // over the ones passed here.
    state.scissorCount = 0;
    state.scissorsScaled = false;
    RealMethod<SetScissorsFn>(self, kListRSSetScissorRects)(self, count, rects);
}

// Accepts what can be clipped texel by texel: an uncompressed 2D texture addressed by subresource.
// A placed footprint describes buffer memory, and block-compressed boxes must keep to block edges.
// The description is meaningful to the caller only on a true result.
bool ClippableTexture(const D3D12_TEXTURE_COPY_LOCATION* location, D3D12_RESOURCE_DESC& desc) {
    if (!location || !location->pResource || location->Type != D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX)
        return false;
    desc = location->pResource->GetDesc();
    return desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && !IsBlockCompressed(desc.Format);
}

// The engine sizes its copies for the buffers it believes it has, and D3D12 doesn't allow a box
// that reaches outside a texture. A 1920x1080 copy out of a 1280x720 render texture, for example,
// has to shrink. If either side isn't clippable, the call goes through unchanged.
void STDMETHODCALLTYPE CopyTextureRegionHook(ID3D12GraphicsCommandList* self,
                                             const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x, UINT y, UINT z,
                                             const D3D12_TEXTURE_COPY_LOCATION* source, const D3D12_BOX* box) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, const D3D12_TEXTURE_COPY_LOCATION*, UINT, UINT,
                                        UINT, const D3D12_TEXTURE_COPY_LOCATION*, const D3D12_BOX*);
    const Fn real = RealMethod<Fn>(self, kListCopyTextureRegion);
    D3D12_RESOURCE_DESC destinationDesc, sourceDesc;
    if (!ClippableTexture(destination, destinationDesc) || !ClippableTexture(source, sourceDesc))
        return real(self, destination, x, y, z, source, box);
    // The limits come from the addressed mip level, since a lower level is smaller than the
    // texture's base size.
    const CopyClip clip = ClipCopyBox(MipExtent(destinationDesc, destination->SubresourceIndex), x, y,
                                      MipExtent(sourceDesc, source->SubresourceIndex), box);
    if (!clip.changed) return real(self, destination, x, y, z, source, box);
    // The result of the increment is this copy's own number, even with other threads counting; the
    // log check uses it to pick which occurrences are reported.
    const uint64_t occurrence = ++clippedCopies;
    if (IsLoggedOccurrence(occurrence)) {
        LogEventWords(events::kD3D12CopyClipped, static_cast<uint32_t>(occurrence), clip.requested.width,
                      clip.requested.height, clip.clipped.width, clip.clipped.height,
                      IsPublishedTexture(source->pResource) ? 1u : 0u);
    }
    // Nothing of the box is left inside the textures, so no copy is issued, though it has been
    // counted above.
    if (clip.empty) return;
    real(self, destination, x, y, z, source, &clip.box);
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

} // namespace

// The first four hooks work as a group on ListScissorState: leaving one out would let the
// remembered state drift from what the list really holds. The copy hook keeps no state per list.
void PatchD3D12CommandList(ID3D12GraphicsCommandList* list) {
    InstallHook(list, kListReset, Address(&ResetHook));
    InstallHook(list, kListOMSetRenderTargets, Address(&OMSetRenderTargetsHook));
    InstallHook(list, kListRSSetViewports, Address(&RSSetViewportsHook));
    InstallHook(list, kListRSSetScissorRects, Address(&RSSetScissorRectsHook));
    InstallHook(list, kListCopyTextureRegion, Address(&CopyTextureRegionHook));
}

} // namespace tarvex::dxgi
