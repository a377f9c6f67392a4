/*
 * Makes chosen Direct3D 12 and DXGI calls fail on demand by putting wrappers into method tables.
 * WrapForFaults installs the wrappers and keeps the entries they replace in next; Arm then sets a
 * countdown in armed, which the wrappers consult through ShouldFail or IsArmed before they call on
 * through next. The hooks on the fence and the list act on the objects of faultTarget alone, so it
 * has to be set before those faults have an effect. The two system services at the end share the
 * same countdowns, for creation steps that are not method calls.
 */
#include "d3d12_faults.h"

#include "proxy-dxgi/d3d12/d3d12_slots.h"
#include "proxy-dxgi/d3d12/d3d12_system.h"
#include "proxy-dxgi/dxgi_slots.h"

namespace tarvex::dxgi::test {

// While this is null the fence and list hooks pass their calls on. They read its members on each
// call, so it must be cleared before the back-end goes away.
D3D12Backend* faultTarget = nullptr;
LONG errorBlobReferences = 0;
int backEndFenceWaits = 0;

namespace {

using namespace d3d12slots;

// Both fields at 0 mean that calls pass. failIn alone decides whether the fault is armed; times is
// looked at once a failure has happened.
struct Armed {
    int failIn = 0; // calls until the first failure; 0 = not armed
    int times = 0;  // failures left from there
};
Armed armed[kFaultCount];
// The replaced entries, indexed by fault. The fence wait needs two of them: SetEventOnCompletion
// uses kFaultFenceWait, and GetCompletedValue borrows the otherwise free entry of kFaultNone.
void* next[kFaultCount];

// Only the calls this program makes (the proxy is linked into it) fail; the runtime's own calls
// between its modules, and Wine's DXGI using Direct3D 12, pass.
bool FromThisProgram(void* returnAddress) {
    // Stays null when the address belongs to no module, which then compares unequal to the
    // program's own handle. The lookup takes no reference, so there is none to give back.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(returnAddress), &module);
    return module == GetModuleHandleW(nullptr);
}

// Counts one call and tells whether it fails. With {3, 2}, calls 1 and 2 bring failIn to 2 and 1
// and pass; call 3 brings it to 0 and fails, and failIn is set to 1 again because one failure is
// left; call 4 fails and leaves failIn at 0, so call 5 passes. As asking changes the count,
// callers test their other conditions first.
bool ShouldFail(Fault fault) {
    Armed& a = armed[fault];
    if (a.failIn == 0 || --a.failIn > 0) return false;
    if (--a.times > 0) a.failIn = 1;
    return true;
}

// Looks without counting, for calls that must not use up a failure.
bool IsArmed(Fault fault) { return armed[fault].failIn != 0; }

// Args must repeat the method's parameters exactly, as they also form the type through which the
// replaced entry is called. The return address has to be read here, in the wrapper itself, where
// it points to the method's caller. A call from another module is turned away before ShouldFail
// and so does not move the countdown.
template <Fault F, typename... Args> HRESULT STDMETHODCALLTYPE Failing(IUnknown* self, Args... args) {
    if (FromThisProgram(__builtin_return_address(0)) && ShouldFail(F)) return E_OUTOFMEMORY;
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...)>(next[F])(self, args...);
}

HRESULT STDMETHODCALLTYPE SignalHook(ID3D12CommandQueue* self, ID3D12Fence* fence, UINT64 value) {
    // The game signals its own fence on the same queue; comparing the fence lets those signals
    // through uncounted.
    if (faultTarget && fence == faultTarget->fence && ShouldFail(kFaultSignal)) return E_FAIL;
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(ID3D12CommandQueue*, ID3D12Fence*, UINT64)>(next[kFaultSignal])(
        self, fence, value);
}

HRESULT STDMETHODCALLTYPE CloseHook(ID3D12GraphicsCommandList* self) {
    // Lists of the game, such as those of RunOnce, close normally and are not counted.
    if (faultTarget && self == faultTarget->commandList && ShouldFail(kFaultListClose)) {
        // The list must still be closed for the next Reset; the failure is what is reported.
        reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*)>(next[kFaultListClose])(self);
        return E_INVALIDARG;
    }
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*)>(next[kFaultListClose])(self);
}

UINT64 STDMETHODCALLTYPE GetCompletedValueHook(ID3D12Fence* self) {
    // Claims that nothing has finished, which drives the back-end to SetEventOnCompletion. Only
    // that call uses up failures, so polling the value as often as it likes does not disarm the
    // fault.
    if (faultTarget && self == faultTarget->fence && IsArmed(kFaultFenceWait)) return 0;
    return reinterpret_cast<UINT64(STDMETHODCALLTYPE*)(ID3D12Fence*)>(next[kFaultNone])(self);
}

HRESULT STDMETHODCALLTYPE SetEventOnCompletionHook(ID3D12Fence* self, UINT64 value, HANDLE event) {
    // Counted before the failure is decided, so waits that are refused count as well.
    if (faultTarget && self == faultTarget->fence) ++backEndFenceWaits;
    if (faultTarget && self == faultTarget->fence && ShouldFail(kFaultFenceWait)) return E_FAIL;
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(ID3D12Fence*, UINT64, HANDLE)>(next[kFaultFenceWait])(self, value,
                                                                                                       event);
}

HRESULT STDMETHODCALLTYPE QueryInterfaceHook(IUnknown* self, REFIID riid, void** out) {
    // The interface is compared before ShouldFail, so queries for other interfaces neither fail
    // nor count.
    if (FromThisProgram(__builtin_return_address(0)) && riid == __uuidof(IDXGISwapChain3) && ShouldFail(kFaultNoSwapChain3)) {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IUnknown*, REFIID, void**)>(next[kFaultNoSwapChain3])(self, riid,
                                                                                                        out);
}

UINT STDMETHODCALLTYPE BackBufferIndexHook(IDXGISwapChain3* self) {
    // The method has no error result, so the failure is an index the swap chain does not have.
    if (FromThisProgram(__builtin_return_address(0)) && ShouldFail(kFaultBackBufferIndex)) return 7;
    return reinterpret_cast<UINT(STDMETHODCALLTYPE*)(IDXGISwapChain3*)>(next[kFaultBackBufferIndex])(self);
}

// Needs no check of the caller: it is installed as the proxy's recorded real method and not in the
// method table.
HRESULT STDMETHODCALLTYPE RealGetBufferHook(IDXGISwapChain* self, UINT index, REFIID riid, void** out) {
    if (ShouldFail(kFaultRealGetBuffer)) return DXGI_ERROR_INVALID_CALL;
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**)>(next[kFaultRealGetBuffer])(
        self, index, riid, out);
}

// An error blob that counts its references.
struct TestBlob final : ID3DBlob {
    char text[8] = "bad";
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The new count is the return value, as COM expects of AddRef and Release.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&errorBlobReferences)); }
    // Reaching 0 deletes nothing, because the blob is a static object; the count is there for the
    // test to read.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&errorBlobReferences)); }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return text; }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return sizeof(text); }
};
TestBlob errorBlob;

HRESULT WINAPI FailingSerializer(const D3D12_ROOT_SIGNATURE_DESC*, D3D_ROOT_SIGNATURE_VERSION, ID3DBlob** blob,
                                 ID3DBlob** errors) {
    if (blob) *blob = nullptr;
    // This reference belongs to whoever receives the blob: the count goes from 0 to 1 here and
    // back to 0 when it is released.
    errorBlob.AddRef();
    if (errors) *errors = &errorBlob;
    return E_INVALIDARG;
}

template <typename Fn> void* Address(Fn fn) { return reinterpret_cast<void*>(fn); }

// The method a wrapper calls on is the one it found the first time: a later game's wrap finds the
// proxy's own replacement in the slot when the proxy patched it in between (the list's Close),
// and that replacement calls on the wrapper.
void Wrap(void* object, int slot, Fault fault, void* wrapper) {
    // ReplaceSlot gives null when the wrapper is already in place, and next stays as it was.
    // Taking a later entry instead could make wrapper and replacement call each other without end.
    void* previous = ReplaceSlot(object, slot, wrapper);
    if (previous && !next[fault]) next[fault] = previous;
}

} // namespace

// Method tables are shared by the objects of a class, so wrapping the game's objects also catches
// those the back-end makes later. For creation faults this runs before the swap chain exists, with
// a null chain; the per-frame faults on the swap chain need a second call with it.
void WrapForFaults(D3D12Game& game, IDXGISwapChain3* chain) {
    ID3D12Device* d = game.device;
    Wrap(d, kDeviceCreateRootSignature, kFaultCreateRootSignature,
         Address(&Failing<kFaultCreateRootSignature, UINT, const void*, SIZE_T, REFIID, void**>));
    Wrap(d, kDeviceCreateFence, kFaultCreateFence, Address(&Failing<kFaultCreateFence, UINT64, D3D12_FENCE_FLAGS, REFIID, void**>));
    Wrap(d, kDeviceCreateCommandAllocator, kFaultCreateAllocator,
         Address(&Failing<kFaultCreateAllocator, D3D12_COMMAND_LIST_TYPE, REFIID, void**>));
    Wrap(d, kDeviceCreateCommandList, kFaultCreateCommandList,
         Address(&Failing<kFaultCreateCommandList, UINT, D3D12_COMMAND_LIST_TYPE, ID3D12CommandAllocator*,
                          ID3D12PipelineState*, REFIID, void**>));
    Wrap(d, kDeviceCreateGraphicsPipelineState, kFaultCreatePipeline,
         Address(&Failing<kFaultCreatePipeline, const D3D12_GRAPHICS_PIPELINE_STATE_DESC*, REFIID, void**>));
    Wrap(d, kDeviceCreateDescriptorHeap, kFaultCreateDescriptorHeap,
         Address(&Failing<kFaultCreateDescriptorHeap, const D3D12_DESCRIPTOR_HEAP_DESC*, REFIID, void**>));
    Wrap(d, kDeviceCreateCommittedResource, kFaultCreateCommitted,
         Address(&Failing<kFaultCreateCommitted, const D3D12_HEAP_PROPERTIES*, D3D12_HEAP_FLAGS, const D3D12_RESOURCE_DESC*,
                          D3D12_RESOURCE_STATES, const D3D12_CLEAR_VALUE*, REFIID, void**>));
    Wrap(d, kDeviceCreateQueryHeap, kFaultCreateQueryHeap,
         Address(&Failing<kFaultCreateQueryHeap, const D3D12_QUERY_HEAP_DESC*, REFIID, void**>));
    Wrap(game.queue, kQueueGetTimestampFrequency, kFaultTimestampFrequency, Address(&Failing<kFaultTimestampFrequency, UINT64*>));
    Wrap(game.queue, kQueueSignal, kFaultSignal, Address(&SignalHook));
    // Stored under kFaultNone because the next line needs the fence wait's own entry.
    Wrap(game.fence, kFenceGetCompletedValue, kFaultNone, Address(&GetCompletedValueHook));
    Wrap(game.fence, kFenceSetEventOnCompletion, kFaultFenceWait, Address(&SetEventOnCompletionHook));

    // A resource, an allocator and a list of the runtime's classes, for their method tables.
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12Resource* buffer = nullptr;
    // These creation calls already pass through the wrappers installed above and come from this
    // program, so an armed fault would count them. Arm therefore comes after WrapForFaults.
    d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                              reinterpret_cast<void**>(&allocator));
    d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, __uuidof(ID3D12GraphicsCommandList),
                         reinterpret_cast<void**>(&list));
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Width = 256;
    desc.Height = desc.DepthOrArraySize = desc.MipLevels = 1;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    d->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                               __uuidof(ID3D12Resource), reinterpret_cast<void**>(&buffer));
    Wrap(allocator, kAllocatorReset, kFaultAllocatorReset, Address(&Failing<kFaultAllocatorReset>));
    Wrap(list, kListClose, kFaultListClose, Address(&CloseHook));
    Wrap(buffer, kResourceMap, kFaultMap, Address(&Failing<kFaultMap, UINT, const D3D12_RANGE*, void**>));
    // The three objects can go at once: the wrappers sit in their classes' tables and stay there.
    list->Close();
    list->Release();
    allocator->Release();
    buffer->Release();

    if (chain) {
        Wrap(chain, 0, kFaultNoSwapChain3, Address(&QueryInterfaceHook));
        Wrap(chain, kSwapChain3GetCurrentBackBufferIndex, kFaultBackBufferIndex, Address(&BackBufferIndexHook));
        // A hook that is already recorded must not become its own next entry, or it would call
        // itself for ever.
        if (void* previous = ReplaceRecordedRealMethod(chain, slots::kSwapChainGetBuffer, Address(&RealGetBufferHook));
            previous && previous != Address(&RealGetBufferHook))
            next[kFaultRealGetBuffer] = previous;
    }
}

// Disarming first means that one fault at most is armed at a time, with a fresh countdown.
void Arm(Fault fault, int call, int times) {
    DisarmAll();
    armed[fault] = {call, times};
}

// The wrappers stay installed and pass their calls on.
void DisarmAll() {
    for (Armed& a : armed) a = {};
}

} // namespace tarvex::dxgi::test

// The fault test's own system services for the back-end (the library's are not linked in).
namespace tarvex::dxgi::d3d12system {

SerializeRootSignatureFn ResolveSerializeRootSignature() {
    using namespace tarvex::dxgi::test;
    if (ShouldFail(kFaultNoSerializer)) return nullptr;
    if (ShouldFail(kFaultSerializeFails)) return &FailingSerializer;
    // Finds the library only if it is already loaded; otherwise the result is null, the same
    // answer as the missing serialiser fault gives.
    HMODULE module = GetModuleHandleW(L"d3d12.dll");
    return module ? reinterpret_cast<SerializeRootSignatureFn>(
                        reinterpret_cast<void*>(GetProcAddress(module, "D3D12SerializeRootSignature")))
                  : nullptr;
}

HANDLE CreateFenceEvent() {
    if (tarvex::dxgi::test::ShouldFail(tarvex::dxgi::test::kFaultFenceEvent)) return nullptr;
    // An auto-reset event, not signalled at first: each completed wait uses up its signal, so the
    // event can serve the next wait.
    return CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

} // namespace tarvex::dxgi::d3d12system
