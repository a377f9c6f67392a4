// Swap-chain path: the game's command lists are watched for a viewport that reaches the real
// buffer size of the chain whose render texture the list draws into. Such a game sizes its frame
// from the window (a UI toolkit sets viewport and scissors from GetClientRect), so only the
// render texture's share of its frame would reach the window and its clicks would miss; that
// chain's client-area remapping then shows it the render size (client_remap.h). A full-size
// viewport on a target of the game's own is no sign of it. While no chain awaits the remapping
// the hooks only forward.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_list_state.h"
#include "d3d12/d3d12_slots.h"
#include "d3d12/d3d12_target_handles.h"

#include "runtime/vtable_hooks.h"
#include "swapchain/client_remap.h"
#include "swapchain/published_textures.h"
#include "swapchain/published_windows.h"

namespace tarvex::dxgi {
namespace {

using namespace d3d12slots;

// What a list was given since it was last closed, as far as the watch needs it. (A closed list
// is reset before it records again, and a list made anew at the address of a destroyed one
// starts from the state its predecessor was closed with: nothing.)
struct ListTargetState {
    SIZE_T firstTarget = 0; // the first render-target descriptor bound; 0 = none
    Size viewportEdges;     // viewport 0's right and bottom edges; empty = none
};

// Which chain the list draws for is known only from its render texture, so the cheap test comes
// first: whether a chain awaits the remapping at exactly these edges (render-size viewports, the
// common case, end there). Then the descriptor's texture, its chain's real size, and last the
// thread's flags (the proxy's own filter pass records a window-sized viewport on the real buffer,
// whose descriptor is never a render texture's).
void CheckList(const ListTargetState& state) {
    if (!state.firstTarget || state.viewportEdges.Empty() || !AwaitsClientRemapAt(state.viewportEdges)) return;
    const std::optional<PublishedTexture> target = FindPublishedTexture(TargetHandleTexture(state.firstTarget));
    if (target && target->output == state.viewportEdges && !inFilterPass && !inRealPresent)
        StartClientRemap(state.viewportEdges, target->chain);
}

HRESULT STDMETHODCALLTYPE CloseHook(ID3D12GraphicsCommandList* self) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*);
    // Nothing of this recording may count for the next one (once a frame per list: no watch
    // condition spared here).
    ListStateOf<ListTargetState>(self) = {};
    return RealMethod<Fn>(self, kListClose)(self);
}

void STDMETHODCALLTYPE OMSetRenderTargetsHook(ID3D12GraphicsCommandList* self, UINT count,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* targets, BOOL singleRange,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* depth) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, UINT, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                        const D3D12_CPU_DESCRIPTOR_HANDLE*);
    RealMethod<Fn>(self, kListOMSetRenderTargets)(self, count, targets, singleRange, depth);
    if (!ClientRemapWatch()) return;
    ListTargetState& state = ListStateOf<ListTargetState>(self);
    state.firstTarget = count >= 1 && targets ? targets[0].ptr : 0;
    CheckList(state);
}

void STDMETHODCALLTYPE RSSetViewportsHook(ID3D12GraphicsCommandList* self, UINT count,
                                          const D3D12_VIEWPORT* viewports) {
    using Fn = void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, UINT, const D3D12_VIEWPORT*);
    RealMethod<Fn>(self, kListRSSetViewports)(self, count, viewports);
    if (!ClientRemapWatch()) return;
    ListTargetState& state = ListStateOf<ListTargetState>(self);
    state.viewportEdges = count >= 1 && viewports ? ViewportEdges(viewports[0]).value_or(Size{}) : Size{};
    CheckList(state);
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

} // namespace

void PatchD3D12ViewportWatch(ID3D12GraphicsCommandList* list) {
    InstallHook(list, kListClose, Address(&CloseHook));
    InstallHook(list, kListOMSetRenderTargets, Address(&OMSetRenderTargetsHook));
    InstallHook(list, kListRSSetViewports, Address(&RSSetViewportsHook));
}

} // namespace tarvex::dxgi
