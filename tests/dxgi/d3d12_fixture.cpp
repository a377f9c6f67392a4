/*
 * Plays the game's side of Direct3D 12 for the tests: it owns a device, queue, fence and factory,
 * creates swap chains with or without the proxy, and moves pixels back to the CPU. GPU work goes
 * through RunOnce, which submits one list and then calls WaitIdle; ReadD3D12Texture builds on it.
 * Waits share one fence whose value grows by one each time, so code that signals this fence itself
 * must advance fenceValue too. ReplaceSlot, which patches a method table, serves the fault
 * wrappers.
 */
#include "d3d12_fixture.h"

#include "filter/d3d12/d3d12_passes.h"
#include "proxy-dxgi/swapchain/chain_records.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "proxy-dxgi/swapchain/factory_interception.h"
#include "runtime/vtable_hooks.h"
#include "tests/common/wine_detect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvex::dxgi::test {

// Failures are not reported here: later steps skip what is missing, and a test sees it in a null
// member or a null swap chain.
D3D12Game::D3D12Game(D3D12_COMMAND_LIST_TYPE queueType) {
    EventMark ensureBlock;
    D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), reinterpret_cast<void**>(&device));
    if (device) {
        D3D12_COMMAND_QUEUE_DESC desc{};
        desc.Type = queueType;
        device->CreateCommandQueue(&desc, __uuidof(ID3D12CommandQueue), reinterpret_cast<void**>(&queue));
        device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), reinterpret_cast<void**>(&fence));
    }
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CreateDXGIFactory1(__uuidof(IDXGIFactory2), reinterpret_cast<void**>(&factory));
    // Must come before the first swap chain, as the proxy learns of a chain through the factory's
    // creation call.
    if (factory) AttachFactoryInterception(factory);
}

// The wait comes first because it needs the queue, fence and event, and because the GPU may still
// be using what is released next.
D3D12Game::~D3D12Game() {
    // The game's last release of its swap chains let the back-end go of the queue.
    WaitIdle();
    if (factory) factory->Release();
    if (fence) fence->Release();
    if (queue) queue->Release();
    if (device) device->Release();
    if (event) CloseHandle(event);
}

namespace {

// Takes over the caller's reference to chain1 and gives back one of its own, or null when the
// newer interface is refused.
IDXGISwapChain3* AsChain3(IDXGISwapChain1* chain1) {
    if (!chain1) return nullptr;
    IDXGISwapChain3* chain = nullptr;
    chain1->QueryInterface(__uuidof(IDXGISwapChain3), reinterpret_cast<void**>(&chain));
    chain1->Release();
    return chain;
}

} // namespace

IDXGISwapChain3* D3D12Game::CreateSwapChain(TestWindow& window, DXGI_FORMAT format, UINT buffers) {
    const DXGI_SWAP_CHAIN_DESC1 desc = FlipChainDesc1(window.hwnd, buffers, format);
    IDXGISwapChain1* chain1 = nullptr;
    // Direct3D 12 swap chains are created on the command queue, not on the device. createResult
    // keeps the outcome for tests that look at the failure itself.
    createResult = factory ? factory->CreateSwapChainForHwnd(queue, window.hwnd, &desc, nullptr, nullptr, &chain1)
                           : E_POINTER;
    if (FAILED(createResult)) return nullptr;
    return AsChain3(chain1);
}

IDXGISwapChain3* D3D12Game::CreateUnattachedSwapChain(TestWindow& window, UINT buffers) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                           const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*, IDXGISwapChain1**);
    const DXGI_SWAP_CHAIN_DESC1 desc = FlipChainDesc1(window.hwnd, buffers);
    IDXGISwapChain1* chain1 = nullptr;
    // Calls the real method directly, so the proxy's replacement in the factory's table does not
    // see this swap chain.
    RealMethod<Fn>(factory, slots::kFactory2CreateSwapChainForHwnd)(factory, queue, window.hwnd, &desc, nullptr,
                                                                    nullptr, &chain1);
    return AsChain3(chain1);
}

D3D12Backend* D3D12Game::Backend() const {
    IUnknown* identity = nullptr;
    if (!queue || FAILED(queue->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity)))) return nullptr;
    // COM gives the same IUnknown pointer for an object each time, which makes it usable as a key.
    // The queue keeps the object alive, so the reference can be dropped before the lookup.
    identity->Release();
    // Covers the lookup, not what the caller then does with the back-end.
    RecordsGuard guard;
    return static_cast<D3D12Backend*>(FindBackend(identity));
}

// Signals a new value behind all work queued so far and waits for it: with fenceValue at 4, it
// signals 5 and returns at once if the fence has already reached 5. A wait ends after ten seconds
// even if the GPU has not got there.
void D3D12Game::WaitIdle() {
    if (!queue || !fence) return;
    queue->Signal(fence, ++fenceValue);
    if (fence->GetCompletedValue() < fenceValue) {
        fence->SetEventOnCompletion(fenceValue, event);
        WaitForSingleObject(event, 10000);
    }
}

// The callback gets an open list and must leave it open, since it is closed here. The list is of
// the direct type, so the game's queue must be too.
void D3D12Game::RunOnce(const std::function<void(ID3D12GraphicsCommandList*)>& record) {
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                   reinterpret_cast<void**>(&allocator));
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                              __uuidof(ID3D12GraphicsCommandList), reinterpret_cast<void**>(&list));
    record(list);
    list->Close();
    ID3D12CommandList* lists[] = {list};
    queue->ExecuteCommandLists(1, lists);
    // Direct3D 12 does not keep a list's allocator alive for the GPU, so both are released after
    // the work has finished.
    WaitIdle();
    list->Release();
    allocator->Release();
}

// An object begins with the pointer to its method table, so the change reaches every object that
// shares the table. Null means that the replacement was already there; otherwise the caller gets
// the old entry to call on.
void* ReplaceSlot(void* object, int slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    if (table[slot] == replacement) return nullptr;
    DWORD old;
    // Method tables normally lie in read-only memory; the page is made writable for this one store
    // and then gets its old protection back.
    VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &old);
    void* previous = table[slot];
    table[slot] = replacement;
    VirtualProtect(&table[slot], sizeof(void*), old, &old);
    return previous;
}

void NoteVirtualHeapsWorkaround(const char* why) {
    const char* config = std::getenv("VKD3D_CONFIG");
    if (tarvex::test::RunningOnWine() && config && std::strstr(config, "virtual_heaps"))
        std::printf("Wine workaround: VKD3D_CONFIG=%s (vkd3d's CPU-side descriptor heaps): %s\n", config, why);
}

// The state must suit the heap: a read-back buffer starts as a copy destination, an upload buffer
// as generic read. The caller releases the buffer; null means that it could not be made.
ID3D12Resource* MakeBuffer(D3D12Game& game, D3D12_HEAP_TYPE type, UINT64 bytes, D3D12_RESOURCE_STATES state) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = type;
    const D3D12_RESOURCE_DESC bufferDesc = tarvex::filter::D3D12BufferDesc(bytes);
    ID3D12Resource* buffer = nullptr;
    if (FAILED(game.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc, state, nullptr,
                                                    __uuidof(ID3D12Resource), reinterpret_cast<void**>(&buffer))))
        return nullptr;
    return buffer;
}

ID3D12Resource* MakeTexture(ID3D12Device* device, UINT width, UINT height, D3D12_RESOURCE_FLAGS flags,
                            D3D12_RESOURCE_STATES state) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    const D3D12_RESOURCE_DESC desc = tarvex::filter::D3D12PassImageDesc(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, flags);
    ID3D12Resource* texture = nullptr;
    device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, __uuidof(ID3D12Resource),
                                    reinterpret_cast<void**>(&texture));
    // Null if the creation failed; otherwise the caller owns the reference.
    return texture;
}

// The texture must be in the given state and is returned to it. Rows keep the copy's pitch, a
// multiple of 256 bytes: 1000 pixels of 4 bytes take 4000 bytes but lie 4096 apart, so callers
// must step by the pitch and not by the width. An empty result means that the buffer could not be
// made or mapped.
std::vector<uint8_t> ReadD3D12Texture(D3D12Game& game, ID3D12Resource* texture, D3D12_RESOURCE_STATES state) {
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    game.device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    std::vector<uint8_t> pixels;
    ID3D12Resource* buffer = MakeBuffer(game, D3D12_HEAP_TYPE_READBACK, total, D3D12_RESOURCE_STATE_COPY_DEST);
    if (!buffer) return pixels;
    game.RunOnce([&](ID3D12GraphicsCommandList* list) {
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, state, D3D12_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION to{buffer, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        to.PlacedFootprint = footprint;
        D3D12_TEXTURE_COPY_LOCATION from{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        // Turns the same barrier round, so that the second one undoes the first.
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list->ResourceBarrier(1, &barrier);
    });
    void* mapped = nullptr;
    // RunOnce has waited for the GPU, so the copy is complete before the CPU reads it.
    if (SUCCEEDED(buffer->Map(0, nullptr, &mapped))) {
        const size_t row = footprint.Footprint.RowPitch;
        pixels.resize(row * desc.Height);
        std::memcpy(pixels.data(), static_cast<const uint8_t*>(mapped) + footprint.Offset, pixels.size());
        buffer->Unmap(0, nullptr);
    }
    buffer->Release();
    return pixels;
}

} // namespace tarvex::dxgi::test
