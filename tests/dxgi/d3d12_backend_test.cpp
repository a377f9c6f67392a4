// The D3D12 back-end on a real device: the queue it accepts, the formats of its render textures
// and the views a game makes of them, its buffers, and the GPU timings it hands the controller.
#include "d3d12_fixture.h"

#include <d3d12sdklayers.h>
#include "proxy-dxgi/dxgi_formats.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "proxy-dxgi/swapchain/published_textures.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"
#include "tests/common/wine_detect.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;
using tarvex::test::RunningOnWine;

namespace {

// Drives the D3D12 back-end in two ways: through the swap chain calls a game makes, and by calling
// Setup, GetBuffer and ReleaseResources directly on a chain's record. The settings are global, so
// each test puts them back to their defaults before it makes a game. Results are judged by answers
// and reference counts, by texels read back from the GPU, by the debug layer's messages and by
// status events, whose words are copied into a vector so that length and content compare at once.
// Render textures are set up before views are made of them, and GPU work is finished before chains
// are released.
std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

} // namespace

// Both outcomes of the swap chain request, granted or refused, must end in the same status events,
// so the checks after the branch hold for either runtime.
TEST(D3D12Backend, AComputeOrCopyQueueGetsNoFilterAndItsPresentsWork) {
    runtimeSettings = RuntimeSettings{};
    for (const D3D12_COMMAND_LIST_TYPE type : {D3D12_COMMAND_LIST_TYPE_COMPUTE, D3D12_COMMAND_LIST_TYPE_COPY}) {
        SCOPED_TRACE(type);
        D3D12Game game(type);
        ASSERT_NE(game.queue, nullptr);
        TestWindow window(1280, 720);
        // Taken anew for each queue type and before the swap chain is asked for, so that the
        // counts of exactly one event below speak of this pass.
        const EventMark mark;
        IDXGISwapChain3* chain = game.CreateSwapChain(window);
        if (chain) {
            // The runtime took the queue: the proxy leaves the swap chain alone.
            EXPECT_FALSE(IsActive(chain));
            EXPECT_EQ(chain->Present(0, 0), S_OK);
            chain->Release();
        } else {
            // The runtime refuses a swap chain on such a queue (Windows and Wine do): the game gets
            // the runtime's own answer, and the back-end is made, and refuses, when asked directly.
            std::printf("note: the runtime refuses a swap chain on queue type %d (0x%08lx)\n", type,
                        static_cast<unsigned long>(game.createResult));
            using CreateFn = HRESULT(STDMETHODCALLTYPE*)(IDXGIFactory2*, IUnknown*, HWND, const DXGI_SWAP_CHAIN_DESC1*,
                                                         const DXGI_SWAP_CHAIN_FULLSCREEN_DESC*, IDXGIOutput*,
                                                         IDXGISwapChain1**);
            // The fixture's description of the same window.
            DXGI_SWAP_CHAIN_DESC1 desc{};
            // These values must stay equal to the fixture's, or the two results compared below
            // would answer different requests.
            desc.Width = 1280;
            desc.Height = 720;
            desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
            desc.SampleDesc.Count = 1;
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = 2;
            desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
            IDXGISwapChain1* real = nullptr;
            // RealMethod calls the factory's own method past the proxy's hook, which gives the
            // answer the game would have had without the proxy.
            const HRESULT realResult = RealMethod<CreateFn>(game.factory, slots::kFactory2CreateSwapChainForHwnd)(
                game.factory, game.queue, window.hwnd, &desc, nullptr, nullptr, &real);
            EXPECT_EQ(game.createResult, realResult) << "the game's result is the runtime's";
            if (real) real->Release();
            // A compute or copy queue is still a D3D12 queue, so a back-end is made for it; the
            // refusal only comes from Setup.
            DxgiBackend* backend = CreateD3D12Backend(game.queue);
            ASSERT_NE(backend, nullptr);
            ChainRecord record;
            // The sizes are the render size and then the window size, here 75 percent: 1280 x 0.75
            // = 960 and 720 x 0.75 = 540. Format, usage and buffer count follow.
            EXPECT_FALSE(backend->Setup(record, nullptr, {{960, 540}, {1280, 720}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 2}));
            backend->PresentPass(record, nullptr, 0, true); // not ready: does nothing
            // Made outside any swap chain: nothing else lets it go of the queue.
            EXPECT_FALSE(static_cast<D3D12Backend*>(backend)->ready);
            backend->ReleaseDevice();
            delete backend;
        }
        // An ASSERT, because the next line indexes the first event and would read past an empty
        // list.
        ASSERT_EQ(mark.WithCode(500).size(), 1u);
        // The event's only word is the queue type, so the compute pass expects 2 and the copy pass
        // 3.
        EXPECT_EQ(Words(mark.WithCode(500)[0]), std::vector<uint32_t>{static_cast<uint32_t>(type)});
        ASSERT_EQ(mark.WithCode(502).size(), 1u);
        EXPECT_EQ(Words(mark.WithCode(502)[0]), std::vector<uint32_t>{0});
        EXPECT_TRUE(mark.WithCode(514).empty());
    }
    // Anything else is no D3D12 queue at all.
    D3D12Game game;
    // Unlike a queue of the wrong type, which gets a back-end that refuses its set-up, an object
    // that is no queue gets no back-end.
    EXPECT_EQ(CreateD3D12Backend(game.device), nullptr);
}

namespace {

// One swap chain format, the typeless format its textures must really have, and the bytes that
// prove which view format the clear went through.
struct FormatCase {
    DXGI_FORMAT format;
    DXGI_FORMAT typeless;
    std::vector<uint8_t> cleared; // the first texel after a clear to (0.25, 0, 0, 1) through the game's view
};

// Asks the resource itself, past the proxy's hook on GetDesc. The structure comes back through a
// pointer passed after the object, and that pointer is also the return value, so the signature
// spells both out.
D3D12_RESOURCE_DESC RealDesc(ID3D12Resource* resource) {
    using Fn = D3D12_RESOURCE_DESC*(STDMETHODCALLTYPE*)(ID3D12Resource*, D3D12_RESOURCE_DESC*);
    D3D12_RESOURCE_DESC desc{};
    // Slot 10 is GetDesc: three methods of IUnknown, four of ID3D12Object, one of
    // ID3D12DeviceChild, then Map and Unmap come before it.
    RealMethod<Fn>(resource, 10)(resource, &desc);
    return desc;
}

} // namespace

TEST(D3D12Backend, RenderTexturesAreTypelessAndTheGamesViewsGetTheSwapChainsFormat) {
    runtimeSettings = RuntimeSettings{};
    // How 0.25 red is stored: 0x3400 as a half float; 0.25 x 1023 rounds to 256, or 0x100, in ten
    // bits; 0.25 x 255 rounds to 64, or 0x40, in eight; sRGB encoding gives about 0.537, so 137,
    // or 0x89. Bytes are in little-endian order, and the BGRA formats have red in the third byte.
    const FormatCase cases[] = {
        {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS, {0x00, 0x34, 0, 0, 0, 0, 0x00, 0x3C}},
        {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_TYPELESS, {0x00, 0x01, 0x00, 0xC0}},
        {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS, {0x40, 0, 0, 0xFF}},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS, {0x89, 0, 0, 0xFF}},
        {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_TYPELESS, {0, 0, 0x40, 0xFF}},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS, {0, 0, 0x89, 0xFF}},
    };
    D3D12Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    D3D12Backend* backend = game.Backend();
    ChainRecord* record = RecordOf(chain);
    ASSERT_NE(record, nullptr);
    ID3D12DescriptorHeap* targets = nullptr;
    // One descriptor is enough for all the cases: a render target descriptor is read when the
    // command is recorded, so the next case may overwrite it.
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ASSERT_EQ(game.device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap),
                                                reinterpret_cast<void**>(&targets)),
              S_OK);
    const D3D12_CPU_DESCRIPTOR_HANDLE target = targets->GetCPUDescriptorHandleForHeapStart();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        // The same record is set up again for each format, whatever format the chain itself was
        // made with. A render size of 64 x 36 keeps the read-back small.
        ASSERT_TRUE(backend->Setup(*record, chain, {{64, 36}, {1280, 720}, c.format, 0, 3}));
        // Fetched after Setup in each pass, so that the checks see the targets of this format and
        // not those of the case before.
        const D3D12ChainTargets* chainTargets = D3D12TargetsOf(*record);
        ASSERT_EQ(chainTargets->textureCount, 3u);
        EXPECT_EQ(chainTargets->pipelineFormat, ViewFormatOf(c.format));
        for (uint32_t i = 0; i < 3; ++i) {
            ID3D12Resource* texture = nullptr;
            ASSERT_EQ(backend->GetBuffer(*record, i, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&texture)),
                      S_OK);
            // The two descriptions must differ: the texture is really typeless, so that views of
            // either the plain or the sRGB format can be made, while the game is told the format
            // it asked for.
            EXPECT_EQ(RealDesc(texture).Format, c.typeless);
            EXPECT_EQ(texture->GetDesc().Format, c.format) << "the game sees the swap chain's format";
            EXPECT_EQ(texture->GetDesc().Width, 64u);
            texture->Release();
        }
        // Starts as a non-null value, so that the null check below proves GetBuffer wrote to it
        // when it refused.
        void* past = reinterpret_cast<void*>(1);
        // With three textures the valid indices are 0 to 2, so 3 is the first one past the end.
        EXPECT_EQ(backend->GetBuffer(*record, 3, __uuidof(ID3D12Resource), &past), DXGI_ERROR_INVALID_CALL);
        EXPECT_EQ(past, nullptr);
        // The game's view with no description, cleared through.
        ID3D12Resource* texture = chainTargets->renderTextures[0];
        // A null description means the resource's own format, and a typeless one cannot serve a
        // render target. The clear gives the expected bytes only if the view was given the swap
        // chain's format.
        game.device->CreateRenderTargetView(texture, nullptr, target);
        game.RunOnce([&](ID3D12GraphicsCommandList* list) {
            D3D12_RESOURCE_BARRIER barrier{};
            barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                                  D3D12_RESOURCE_STATE_RENDER_TARGET};
            list->ResourceBarrier(1, &barrier);
            const float colour[4] = {0.25f, 0, 0, 1};
            list->ClearRenderTargetView(target, colour, 0, nullptr);
            // Swapping the two states turns the same barrier into its reverse, which leaves the
            // texture in the COMMON state that the read-back is told to expect.
            std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
            list->ResourceBarrier(1, &barrier);
        });
        const std::vector<uint8_t> texels = ReadD3D12Texture(game, texture, D3D12_RESOURCE_STATE_COMMON);
        // Guards the range below, which takes the first texel's bytes: eight for the half-float
        // format, four for the others.
        ASSERT_GE(texels.size(), c.cleared.size());
        EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + c.cleared.size()), c.cleared);
    }
    // Lets go of the last set-up's textures while the chain, and with it the record, is still
    // there.
    backend->ReleaseResources(*record);
    targets->Release();
    chain->Release();
}

// Presents on both sides of a resize take the back-end through its first resources, their
// replacement and the new ones, with the debug layer watching.
TEST(D3D12Backend, TheDebugLayerReportsNothingForTheBackEndsCalls) {
    ID3D12Debug* debug = nullptr;
    const HRESULT hr = D3D12GetDebugInterface(__uuidof(ID3D12Debug), reinterpret_cast<void**>(&debug));
    if (FAILED(hr)) {
        std::printf("note: this Direct3D 12 runtime offers no debug layer (D3D12GetDebugInterface: 0x%08lx)\n",
                    static_cast<unsigned long>(hr));
        GTEST_SKIP() << "no debug layer in this runtime";
    }
    // Has to come before the device is made, since the layer only watches devices created after
    // it. Releasing the interface does not turn the layer off again.
    debug->EnableDebugLayer();
    debug->Release();
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    ID3D12InfoQueue* messages = nullptr;
    // The device offers this interface only while the debug layer is on, so success here also
    // shows that the layer is really watching.
    ASSERT_EQ(game.device->QueryInterface(__uuidof(ID3D12InfoQueue), reinterpret_cast<void**>(&messages)), S_OK);
    TestWindow window(1280, 720);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    for (int frame = 0; frame < 8; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
    ASSERT_EQ(chain->ResizeBuffers(0, 1600, 900, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    for (int frame = 0; frame < 8; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
    // Waits for the GPU, so that messages about work still running are stored before they are
    // counted.
    game.WaitIdle();
    // Counts stored messages of every severity, so even a warning fails the test.
    EXPECT_EQ(messages->GetNumStoredMessages(), 0u);
    messages->Release();
    chain->Release();
}

// Direct3D allows no unordered-access view of an sRGB format, so a texture reported as sRGB must
// get a plain view, and the clear must store the same bytes for both formats.
TEST(D3D12Backend, UnorderedAccessViewsOfRenderTexturesAreNeverSrgb) {
    if (sizeof(void*) == 4 && RunningOnWine()) {
        // Seen on this machine's Wine 8: a 32-bit process making unordered-access textures and views
        // ends in winevulkan's assertion on vkAllocateDescriptorSets ("!status", loader_thunks.c:74),
        // which kills the process; the 64-bit build runs the case.
        std::printf("note: skipped in 32-bit builds under Wine: Wine's 32-bit vkd3d aborts the process here\n");
        GTEST_SKIP() << "Wine's 32-bit vkd3d aborts on unordered-access views";
    }
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    D3D12Backend* backend = game.Backend();
    ChainRecord* record = RecordOf(chain);
    ASSERT_NE(record, nullptr);
    ID3D12DescriptorHeap* cpuHeap = nullptr;
    // Not shader-visible on purpose: the clear reads its CPU handle from a heap the CPU can read,
    // and shader-visible heaps are not meant for that.
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ASSERT_EQ(game.device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap), reinterpret_cast<void**>(&cpuHeap)),
              S_OK);
    // The clear needs the view in a shader-visible heap too: an entry of the chain's own range that
    // no set-up of two buffers uses (a heap of the test's own would cost a 32-bit process under
    // Wine's vkd3d more address space than it has left).
    ID3D12DescriptorHeap* gpuHeap = nullptr;
    // The size of a descriptor differs between devices, so the offset of an entry has to be
    // computed with the device's own step.
    const UINT step = game.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    constexpr UINT kSpareEntry = 5;
    constexpr UINT kUnorderedAccessUsage = 0x400; // DXGI_USAGE_UNORDERED_ACCESS
    for (const DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB}) {
        SCOPED_TRACE(format);
        // The usage flag is what makes the textures allow unordered access, and two buffers keep
        // the spare entry free. A larger count here could make the test overwrite a descriptor in
        // use.
        ASSERT_TRUE(backend->Setup(*record, chain, {{64, 36}, {1280, 720}, format, kUnorderedAccessUsage, 2}));
        const D3D12ChainTargets* chainTargets = D3D12TargetsOf(*record);
        ID3D12Resource* texture = chainTargets->renderTextures[0];
        EXPECT_TRUE(texture->GetDesc().Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
        // The game's views with no description, in both heaps, as a clear of such a view needs.
        game.device->CreateUnorderedAccessView(texture, nullptr, nullptr, cpuHeap->GetCPUDescriptorHandleForHeapStart());
        // The heap is borrowed from the chain's targets, so the test does not release it. It is
        // fetched again after each Setup.
        ASSERT_NE(gpuHeap = chainTargets->srvHeap, nullptr);
        // The chain's range starts at srvBase within the heap, so the entry counts from there:
        // with a base of 16 it would be 21.
        const UINT spare = chainTargets->srvBase + kSpareEntry;
        game.device->CreateUnorderedAccessView(texture, nullptr, nullptr,
                                               {gpuHeap->GetCPUDescriptorHandleForHeapStart().ptr + spare * step});
        game.RunOnce([&](ID3D12GraphicsCommandList* list) {
            D3D12_RESOURCE_BARRIER barrier{};
            barrier.Transition = {texture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                                  D3D12_RESOURCE_STATE_UNORDERED_ACCESS};
            list->ResourceBarrier(1, &barrier);
            // The heap must be bound before the clear, because the GPU handle has to point into a
            // heap set on this list.
            list->SetDescriptorHeaps(1, &gpuHeap);
            const float colour[4] = {0.25f, 0, 0, 1};
            // Takes the same view twice: the GPU handle from the bound heap and the CPU handle
            // from the other one. Both must describe this texture, so both are rewritten in each
            // pass.
            list->ClearUnorderedAccessViewFloat({gpuHeap->GetGPUDescriptorHandleForHeapStart().ptr + spare * step},
                                                cpuHeap->GetCPUDescriptorHandleForHeapStart(), texture, colour, 0,
                                                nullptr);
            std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
            list->ResourceBarrier(1, &barrier);
        });
        const std::vector<uint8_t> texels = ReadD3D12Texture(game, texture, D3D12_RESOURCE_STATE_COMMON);
        ASSERT_GE(texels.size(), 4u);
        // 0.25 stored as it is (0x40): through an sRGB view it would be 0x89.
        EXPECT_EQ(std::vector<uint8_t>(texels.begin(), texels.begin() + 4), (std::vector<uint8_t>{0x40, 0, 0, 0xFF}));
    }
    backend->ReleaseResources(*record);
    cpuHeap->Release();
    chain->Release();
}

// Release returns the references left, so a zero shows that nobody, the proxy included, still
// holds the object. The order matters: whatever holds the queue or the device has to go first.
TEST(D3D12Backend, TheLastReleaseOfTheSwapChainLetsGoOfTheDevice) {
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(IsActive(chain));
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
    // The GPU must be done with the presented frames before the chain and its textures go.
    game.WaitIdle();
    EXPECT_EQ(chain->Release(), 0u);
    EXPECT_EQ(game.Backend(), nullptr) << "the back-end went with the queue's last chain";
    // The test's own references to the factory and the fence go before the counts are read; a
    // fence keeps its device alive. Each pointer is cleared so that the fixture is not left with
    // one to a released object.
    game.factory->Release();
    game.factory = nullptr;
    game.fence->Release();
    game.fence = nullptr;
    // Nothing of the proxy's is left holding the queue or the device.
    EXPECT_EQ(game.queue->Release(), 0u);
    game.queue = nullptr;
    // Comes after the queue, which holds a reference to its device; released earlier, the device
    // would still report that reference.
    EXPECT_EQ(game.device->Release(), 0u);
    game.device = nullptr;
}
