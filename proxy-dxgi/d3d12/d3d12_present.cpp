// The D3D12 back-end at each present: the frame slot and its fence, the timestamps of finished
// frames, and the two filter passes recorded into the back-end's own list and submitted on the
// game's queue ahead of the real present.
#include "d3d12/d3d12_backend.h"
#include "d3d12/d3d12_event_codes.h"
#include "d3d12/d3d12_slots.h"

#include "dxgi_com_release.h"
#include "dxgi_event_codes.h"
#include "dxgi_formats.h"
#include "dxgi_slots.h"
#include "runtime/render_scale_controller.h"
#include "runtime/status_block.h"
#include "runtime/vtable_hooks.h"

namespace tarvex::dxgi {
namespace {

constexpr DWORD kSlotWaitMs = 2000;
// A chain's descriptors (d3d12_backend.h): SRV i for render texture i.
constexpr uint32_t kIntermediateSrv = kD3D12MaxBuffers;
constexpr uint32_t kIntermediateRtv = 0;
constexpr uint32_t kBackBufferRtv = 1;
using filter::D3D12Transition;

HRESULT RealGetBuffer(IDXGISwapChain* chain, UINT index, ID3D12Resource** buffer) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    Fn real = RealMethod<Fn>(chain, slots::kSwapChainGetBuffer);
    void** out = reinterpret_cast<void**>(buffer);
    return real ? real(chain, index, __uuidof(ID3D12Resource), out)
                : chain->GetBuffer(index, __uuidof(ID3D12Resource), out);
}

} // namespace

void D3D12Backend::FrameFailed(D3D12ChainTargets& targets, IDXGISwapChain* chain, UINT index, uint16_t code,
                               const uint32_t* words, uint32_t wordCount) {
    if (targets.failedFrames++ < kRepeatedFailureEvents) LogEvent(code, words, wordCount);
    skippedCurrent = true;
    if (ShowPlainFrame(targets, chain, index)) {
        if (targets.plainFrames++ < kRepeatedFailureEvents) LogEventWords(events::kPlainFrameShown, code);
    } else if (targets.unshownFrames++ < kRepeatedFailureEvents) {
        LogEventWords(events::kFrameNotShown, code);
    }
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12Backend::TargetView(const D3D12ChainTargets& targets, uint32_t rtv) const {
    return {targets.rtvHeap->GetCPUDescriptorHandleForHeapStart().ptr + SIZE_T{targets.rtvBase + rtv} * rtvIncrement};
}

D3D12_GPU_DESCRIPTOR_HANDLE D3D12Backend::SourceView(const D3D12ChainTargets& targets, uint32_t srv) const {
    return {targets.srvHeap->GetGPUDescriptorHandleForHeapStart().ptr + UINT64{targets.srvBase + srv} * srvIncrement};
}

// The game's frame in render texture `index`, plainly copied to the whole back buffer on the
// plain list, which is then submitted. Only when the list's last use is done: nothing waits.
bool D3D12Backend::ShowPlainFrame(D3D12ChainTargets& targets, IDXGISwapChain* chain, UINT index) {
    if (!chain || !plainList || index >= targets.textureCount || fence->GetCompletedValue() < plainFenceValue)
        return false;
    const filter::D3D12FilterPipelines* passes = PipelinesFor(targets.pipelineFormat);
    if (!passes || !passes->copy) return false;
    ID3D12Resource* backBuffer = nullptr;
    if (FAILED(RealGetBuffer(chain, index, &backBuffer)) || !backBuffer) return false;
    const D3D12_RESOURCE_DESC desc = backBuffer->GetDesc();
    const bool shown = ViewFormatOf(desc.Format) == targets.pipelineFormat &&
                       RecordPlainCopy(targets, passes->copy, index, backBuffer, static_cast<uint32_t>(desc.Width),
                                       desc.Height);
    backBuffer->Release();
    return shown;
}

bool D3D12Backend::RecordPlainCopy(D3D12ChainTargets& targets, ID3D12PipelineState* copy, UINT index,
                                   ID3D12Resource* backBuffer, uint32_t width, uint32_t height) {
    const D3D12_CPU_DESCRIPTOR_HANDLE target = TargetView(targets, kBackBufferRtv);
    filter::WriteD3D12TargetView(device, backBuffer, targets.pipelineFormat, target);
    if (FAILED(plainAllocator->Reset()) || FAILED(plainList->Reset(plainAllocator, copy))) return false;
    ID3D12GraphicsCommandList* list = plainList;
    ID3D12Resource* const renderTexture = targets.renderTextures[index];
    D3D12_RESOURCE_BARRIER before[2] = {
        D3D12Transition(renderTexture, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE),
        D3D12Transition(backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET),
    };
    list->ResourceBarrier(2, before);
    filter::RecordD3D12PlainCopy(list, rootSignature, copy, targets.srvHeap, SourceView(targets, index), target, width,
                                 height);
    D3D12_RESOURCE_BARRIER after[2] = {
        D3D12Transition(renderTexture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COMMON),
        D3D12Transition(backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT),
    };
    list->ResourceBarrier(2, after);
    if (FAILED(list->Close())) return false;
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    if (FAILED(queue->Signal(fence, fenceCounter + 1))) {
        // The next value signalled comes after this list on the queue and covers it.
        plainFenceValue = fenceCounter + 1;
        signalPending = true;
    } else {
        plainFenceValue = ++fenceCounter;
    }
    return true;
}

void D3D12Backend::ReadTimings() {
    const uint64_t completed = fence->GetCompletedValue();
    while (readIndex < frameCounter && completed >= fenceValues[readIndex % kD3D12FrameSlots]) {
        const uint32_t slot = static_cast<uint32_t>(readIndex % kD3D12FrameSlots);
        const uint64_t start = readbackData[2 * slot], end = readbackData[2 * slot + 1];
        // A frame-to-frame interval only between two consecutive filtered frames, and only for
        // the frames of the chain that steers the controller.
        if (slotTimed[slot] && havePrev && !skippedBefore[slot] && readIndex == prevTimedFrame + 1 &&
            end > prevFilterEnd && end >= start) {
            AddGpuTiming(static_cast<double>(end - prevFilterEnd) * 1000.0 / timestampFrequency,
                         static_cast<double>(end - start) * 1000.0 / timestampFrequency);
        }
        prevTimedFrame = readIndex;
        prevFilterEnd = end;
        havePrev = true;
        ++readIndex;
    }
}

void D3D12Backend::RecordPasses(D3D12ChainTargets& targets, const filter::D3D12FilterPipelines& passes,
                                uint32_t slot, uint32_t index, ID3D12Resource* backBuffer) {
    ID3D12GraphicsCommandList* list = commandList;
    ID3D12Resource* const intermediate = targets.intermediate;
    ID3D12Resource* const renderTexture = targets.renderTextures[index];
    if (timingReady) list->EndQuery(queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, 2 * slot);
    D3D12_RESOURCE_BARRIER before[3] = {
        D3D12Transition(renderTexture, D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE),
        D3D12Transition(backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET),
        D3D12Transition(intermediate, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_RENDER_TARGET),
    };
    list->ResourceBarrier(intermediate ? 3 : 2, before);

    filter::D3D12FilterFrame frame;
    frame.heap = targets.srvHeap;
    frame.source = SourceView(targets, index);
    frame.target = TargetView(targets, kBackBufferRtv);
    frame.width = targets.outputWidth;
    frame.height = targets.outputHeight;
    frame.intermediate = intermediate;
    frame.intermediateTarget = TargetView(targets, kIntermediateRtv);
    frame.intermediateSource = SourceView(targets, kIntermediateSrv);
    frame.upscale = targets.upscaleConstants;
    frame.sharpen = targets.sharpenConstants;
    filter::RecordD3D12FilterPasses(list, rootSignature, passes, frame);

    D3D12_RESOURCE_BARRIER after[2] = {
        D3D12Transition(renderTexture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_COMMON),
        D3D12Transition(backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT),
    };
    list->ResourceBarrier(2, after);
    if (timingReady) {
        list->EndQuery(queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, 2 * slot + 1);
        list->ResolveQueryData(queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, 2 * slot, 2, readback, UINT64{16} * slot);
    }
}

void D3D12Backend::PresentPass(ChainRecord& record, IDXGISwapChain* chain, UINT, bool timed) {
    D3D12ChainTargets* chainTargets = D3D12TargetsOf(record);
    if (!chainTargets || chainTargets->textureCount == 0 || !ready) return;
    D3D12ChainTargets& targets = *chainTargets;
    IDXGISwapChain3* chain3 = nullptr;
    if (FAILED(chain->QueryInterface(__uuidof(IDXGISwapChain3), reinterpret_cast<void**>(&chain3)))) {
        FrameFailed(targets, chain, UINT32_MAX, events::kD3D12NoBackBufferIndex);
        return;
    }
    const UINT index = chain3->GetCurrentBackBufferIndex();
    chain3->Release();
    if (index >= targets.textureCount) {
        const uint32_t words[] = {index};
        FrameFailed(targets, chain, index, events::kD3D12BackBufferIndex, words, 1);
        return;
    }

    // A frame whose signal failed is covered by the next value signalled; while that cannot be
    // signalled either, no slot can be known free, and frames go unfiltered without waiting.
    if (signalPending) {
        if (FAILED(queue->Signal(fence, fenceCounter + 1))) {
            FrameFailed(targets, chain, index, events::kD3D12Signal);
            return;
        }
        ++fenceCounter;
        signalPending = false;
    }
    const uint32_t slot = static_cast<uint32_t>(frameCounter % kD3D12FrameSlots);
    if (fenceValues[slot] != 0 && fence->GetCompletedValue() < fenceValues[slot]) {
        if (FAILED(fence->SetEventOnCompletion(fenceValues[slot], fenceEvent)) ||
            WaitForSingleObject(fenceEvent, kSlotWaitMs) != WAIT_OBJECT_0) {
            FrameFailed(targets, chain, index, events::kD3D12AllocatorWait);
            return;
        }
    }
    if (timingReady) ReadTimings();

    ID3D12Resource* backBuffer = nullptr;
    if (FAILED(RealGetBuffer(chain, index, &backBuffer)) || !backBuffer) {
        const uint32_t words[] = {index};
        FrameFailed(targets, chain, index, events::kD3D12BackBuffer, words, 1);
        return;
    }
    const D3D12_RESOURCE_DESC desc = backBuffer->GetDesc();
    const filter::D3D12FilterPipelines* passes = PipelinesFor(targets.pipelineFormat);
    if (!passes || desc.Width != targets.outputWidth || desc.Height != targets.outputHeight ||
        ViewFormatOf(desc.Format) != targets.pipelineFormat) {
        const uint32_t words[] = {static_cast<uint32_t>(desc.Width), desc.Height, static_cast<uint32_t>(desc.Format),
                                  targets.outputWidth, targets.outputHeight,
                                  static_cast<uint32_t>(targets.pipelineFormat)};
        backBuffer->Release();
        FrameFailed(targets, chain, index, events::kD3D12BackBufferMismatch, words, 6);
        return;
    }
    filter::WriteD3D12TargetView(device, backBuffer, targets.pipelineFormat, TargetView(targets, kBackBufferRtv));

    HRESULT hr = allocators[slot]->Reset();
    if (SUCCEEDED(hr)) hr = commandList->Reset(allocators[slot], passes->upscale);
    if (FAILED(hr)) {
        const uint32_t words[] = {static_cast<uint32_t>(hr)};
        backBuffer->Release();
        FrameFailed(targets, chain, index, events::kD3D12ResetFailed, words, 1);
        return;
    }
    RecordPasses(targets, *passes, slot, index, backBuffer);
    if (FAILED(hr = commandList->Close())) {
        const uint32_t words[] = {static_cast<uint32_t>(hr)};
        backBuffer->Release();
        FrameFailed(targets, chain, index, events::kD3D12CloseFailed, words, 1);
        return;
    }

    ID3D12CommandList* lists[] = {commandList};
    queue->ExecuteCommandLists(1, lists);
    if (FAILED(queue->Signal(fence, fenceCounter + 1))) {
        if (targets.failedFrames++ < kRepeatedFailureEvents) LogEvent(events::kD3D12Signal);
        // The list is on the queue without a fence value of its own; the value the next frame
        // signals first comes after it on the same queue, so the slot waits for that one.
        fenceValues[slot] = fenceCounter + 1;
        signalPending = true;
    } else {
        fenceValues[slot] = ++fenceCounter;
    }

    skippedBefore[slot] = skippedCurrent;
    slotTimed[slot] = timed;
    skippedCurrent = false;
    ++frameCounter;
    if (++targets.drawnFrames == 1) LogEventWords(events::kD3D12FirstFrame, targets.intermediate ? 1u : 0u);
    backBuffer->Release();
}

} // namespace tarvex::dxgi
