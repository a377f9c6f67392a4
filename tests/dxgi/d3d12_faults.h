// Making single Direct3D 12 and DXGI methods fail on purpose in this test process: each fault is
// one method (for some, only on the back-end's own objects) that, once armed, fails from its n-th
// call on for a number of calls and otherwise passes every call on.
#pragma once

#include "d3d12_fixture.h"

namespace tarvex::dxgi::test {

enum Fault {
    kFaultNone,
    // Creation.
    kFaultNoSerializer,       // the serialiser lookup finds nothing
    kFaultSerializeFails,     // the serialiser fails (with an error blob)
    kFaultCreateRootSignature,
    kFaultCreateFence,
    kFaultFenceEvent,         // the fence event cannot be made
    kFaultCreateAllocator,
    kFaultCreateCommandList,
    kFaultCreatePipeline,
    kFaultCreateDescriptorHeap,
    kFaultCreateCommitted,
    kFaultCreateQueryHeap,
    kFaultTimestampFrequency,
    kFaultMap,
    // Per frame.
    kFaultNoSwapChain3,       // the swap chain refuses IDXGISwapChain3
    kFaultBackBufferIndex,    // GetCurrentBackBufferIndex answers 7
    kFaultFenceWait,          // the back-end's fence seems never to finish, and waiting on it fails
    kFaultRealGetBuffer,
    kFaultSignal,             // on the back-end's fence
    kFaultAllocatorReset,
    kFaultListClose,          // on the back-end's list
    kFaultCount
};

// Installs the failing wrappers (once per method table) around the methods of these objects.
void WrapForFaults(D3D12Game& game, IDXGISwapChain3* chain);
// From the call-th call (1 = the next) on, `times` calls of the fault's method fail.
void Arm(Fault fault, int call = 1, int times = 1000);
void DisarmAll();

// The back-end whose fence and list the per-frame faults concern.
extern D3D12Backend* faultTarget;

// References the fault test's serialiser holds on its error blob (0 once the back-end released it).
extern LONG errorBlobReferences;

// Times the back-end asked to be woken when its own fence reaches a value (each is a CPU wait).
extern int backEndFenceWaits;

} // namespace tarvex::dxgi::test
