#include "d3d12_fixture.h"

#include "proxy-dxgi/swapchain/factory_interception.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "runtime/vtable_hooks.h"

#include <cstring>

namespace tarvex::dxgi::test {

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
    if (factory) AttachFactoryInterception(factory);
}

D3D12Game::~D3D12Game() {
    WaitIdle();
    // The game's last release of its swap chain let the back-end go of the device; a test that
    // kept its swap chain (or whose creation failed half-way) has it done here, as that release would.
    if (D3D12Backend* backend = Backend(); backend && backend->queue == queue) backend->ReleaseDevice();
    // The proxy keeps its back-end (and its queue reference) for the life of the process; the
    // next game in this program must get a back-end of its own and find no swap chain tracked.
    swapChain.trackedSwapChain = nullptr;
    swapChain.active = false;
    swapChain.backendDevice = nullptr;
    if (factory) factory->Release();
    if (fence) fence->Release();
    if (queue) queue->Release();
    if (device) device->Release();
    if (event) CloseHandle(event);
}

IDXGISwapChain3* D3D12Game::CreateSwapChain(TestWindow& window, DXGI_FORMAT format, UINT buffers) {
    RECT client;
    GetClientRect(window.hwnd, &client);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = client.right;
    desc.Height = client.bottom;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = buffers;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    IDXGISwapChain1* chain1 = nullptr;
    createResult = factory ? factory->CreateSwapChainForHwnd(queue, window.hwnd, &desc, nullptr, nullptr, &chain1)
                           : E_POINTER;
    if (FAILED(createResult)) return nullptr;
    IDXGISwapChain3* chain = nullptr;
    chain1->QueryInterface(__uuidof(IDXGISwapChain3), reinterpret_cast<void**>(&chain));
    chain1->Release();
    return chain;
}

D3D12Backend* D3D12Game::Backend() const { return static_cast<D3D12Backend*>(swapChain.backend); }

void D3D12Game::WaitIdle() {
    if (!queue || !fence) return;
    queue->Signal(fence, ++fenceValue);
    if (fence->GetCompletedValue() < fenceValue) {
        fence->SetEventOnCompletion(fenceValue, event);
        WaitForSingleObject(event, 10000);
    }
}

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
    WaitIdle();
    list->Release();
    allocator->Release();
}

void* ReplaceSlot(void* object, int slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    if (table[slot] == replacement) return nullptr;
    DWORD old;
    VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &old);
    void* previous = table[slot];
    table[slot] = replacement;
    VirtualProtect(&table[slot], sizeof(void*), old, &old);
    return previous;
}

void* ReplaceRecordedRealMethod(void* object, int slot, void* replacement) {
    void** table = *static_cast<void***>(object);
    for (int32_t i = 0; i < hookTable.entryCount.load(); ++i)
        if (hookTable.entries[i].table == table) return hookTable.entries[i].realMethods[slot].exchange(replacement);
    return nullptr;
}

ID3D12Resource* MakeTexture(ID3D12Device* device, UINT width, UINT height, D3D12_RESOURCE_FLAGS flags,
                            D3D12_RESOURCE_STATES state) {
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Flags = flags;
    ID3D12Resource* texture = nullptr;
    device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr, __uuidof(ID3D12Resource),
                                    reinterpret_cast<void**>(&texture));
    return texture;
}

std::vector<uint8_t> ReadD3D12Texture(D3D12Game& game, ID3D12Resource* texture, D3D12_RESOURCE_STATES state) {
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT64 total = 0;
    game.device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    D3D12_RESOURCE_DESC bufferDesc{};
    bufferDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    bufferDesc.Width = total;
    bufferDesc.Height = 1;
    bufferDesc.DepthOrArraySize = 1;
    bufferDesc.MipLevels = 1;
    bufferDesc.SampleDesc.Count = 1;
    bufferDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource* buffer = nullptr;
    std::vector<uint8_t> pixels;
    if (FAILED(game.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                    D3D12_RESOURCE_STATE_COPY_DEST, nullptr, __uuidof(ID3D12Resource),
                                                    reinterpret_cast<void**>(&buffer))))
        return pixels;
    game.RunOnce([&](ID3D12GraphicsCommandList* list) {
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, state, D3D12_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &barrier);
        D3D12_TEXTURE_COPY_LOCATION to{buffer, D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
        to.PlacedFootprint = footprint;
        D3D12_TEXTURE_COPY_LOCATION from{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list->ResourceBarrier(1, &barrier);
    });
    void* mapped = nullptr;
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
