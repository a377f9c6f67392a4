// A real D3D12 device, direct queue and DXGI factory in this test process with the proxy's
// interception attached, as a game gets them through the proxy; and the means to make single
// Direct3D 12 methods fail on purpose.
#pragma once

#include "dxgi_test_support.h"
#include "present_spy.h"
#include "proxy-dxgi/d3d12/d3d12_backend.h"

#include <functional>

namespace tarvex::dxgi::test {

struct D3D12Game {
    explicit D3D12Game(D3D12_COMMAND_LIST_TYPE queueType = D3D12_COMMAND_LIST_TYPE_DIRECT);
    ~D3D12Game();
    // A flip-model swap chain through the intercepted factory on a window of this client size.
    IDXGISwapChain3* CreateSwapChain(TestWindow& window, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM,
                                     UINT buffers = 2);
    // The same made past the proxy (the factory's real method): what DXGI alone answers.
    IDXGISwapChain3* CreateUnattachedSwapChain(TestWindow& window, UINT buffers = 2);
    D3D12Backend* Backend() const;
    // Records commands on a fresh list, runs them on the queue and waits until they are done.
    void RunOnce(const std::function<void(ID3D12GraphicsCommandList*)>& record);
    void WaitIdle();

    ID3D12Device* device = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    IDXGIFactory2* factory = nullptr;
    ID3D12Fence* fence = nullptr;
    HANDLE event = nullptr;
    UINT64 fenceValue = 0;
    HRESULT createResult = S_OK; // what the last CreateSwapChain's factory call answered
};

// Replaces one slot of an object's method table (once per table) and returns the method it held.
void* ReplaceSlot(void* object, int slot, void* replacement);

// A 2D R8G8B8A8 texture of the game's own, on the default heap.
ID3D12Resource* MakeTexture(ID3D12Device* device, UINT width, UINT height,
                            D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE,
                            D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON);

// Reads back a 2D texture's first subresource, in the format its description gives: rows as laid
// out for a copy (their row pitch apart).
std::vector<uint8_t> ReadD3D12Texture(D3D12Game& game, ID3D12Resource* texture, D3D12_RESOURCE_STATES state);

// Prints the Wine workaround line when this test program runs with vkd3d's CPU-side descriptor
// heaps (VKD3D_CONFIG=virtual_heaps, set by its CMake entry); `why` says what it avoids.
void NoteVirtualHeapsWorkaround(const char* why);

// An upload (GENERIC_READ) or read-back (COPY_DEST) buffer of this many bytes, or null.
ID3D12Resource* MakeBuffer(D3D12Game& game, D3D12_HEAP_TYPE type, UINT64 bytes, D3D12_RESOURCE_STATES state);

} // namespace tarvex::dxgi::test
