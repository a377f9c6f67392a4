// Swap-chain path on Direct3D 12: a game whose command list draws into a render texture with a
// viewport of its chain's real buffer size sizes its frame from the window; the proxy then shows
// it the render size as that chain's client area (events 312, 313). Nothing else starts that, and
// no other chain's window changes.
#include "d3d12_fixture.h"

#include "proxy-dxgi/swapchain/published_windows.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace tarvex::dxgi {
void PrintTo(const Size& size, std::ostream* out) { *out << size.width << "x" << size.height; }
} // namespace tarvex::dxgi

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

// The remapping goes on once per chain; each case starts from a chain that has not seen it (its
// window entry published anew without the flag, which the proxy itself never clears).
void ForgetClientRemap(const void* chain, HWND window) {
    RecordsGuard guard;
    std::optional<ChainWindow> entry = ChainWindowOf(window);
    if (!entry) return;
    entry->clientRemap = false;
    ForgetChainWindow(chain);
    PublishChainWindow(chain, *entry);
    SetSteeringWindowChain(SteeringChain());
    process.clientRemapAnnounced = false;
}

bool Remapped(HWND window) { return ChainWindowOf(window).value_or(ChainWindow{}).clientRemap; }

Size ClientOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {static_cast<uint32_t>(client.right), static_cast<uint32_t>(client.bottom)};
}

enum class Target { RenderTexture, OwnFullSize, None };

struct Step {
    enum Kind { Targets, Viewport, Reset, OtherList } kind;
    Target target = Target::None;
    D3D12_VIEWPORT viewport{};
};

Step Bind(Target t) { return {Step::Targets, t, {}}; }
Step View(float x, float y, float w, float h) { return {Step::Viewport, Target::None, {x, y, w, h, 0, 1}}; }
Step ResetList() { return {Step::Reset, Target::None, {}}; }
Step SwitchList() { return {Step::OtherList, Target::None, {}}; } // the steps after it go to a second list

struct WatchCase {
    const char* label;
    std::vector<Step> steps; // on the game's lists, recorded in this order
    bool starts;
};

// A 1280x720 window: the game renders at 960x540.
const WatchCase kWatchCases[] = {
    {"window-sized viewport, then the render texture", {View(0, 0, 1280, 720), Bind(Target::RenderTexture)}, true},
    {"the render texture, then a window-sized viewport", {Bind(Target::RenderTexture), View(0, 0, 1280, 720)}, true},
    {"a viewport whose edges reach the window size", {Bind(Target::RenderTexture), View(320, 180, 960, 540)}, true},
    {"render-size viewport", {Bind(Target::RenderTexture), View(0, 0, 960, 540)}, false},
    {"an edge short of the window size", {Bind(Target::RenderTexture), View(0, 0, 1279.5f, 720)}, false},
    {"window-sized viewport on a full-size target of the game's own",
     {Bind(Target::OwnFullSize), View(0, 0, 1280, 720)}, false},
    {"window-sized viewport, then the render texture with a render-size viewport",
     {View(0, 0, 1280, 720), View(0, 0, 960, 540), Bind(Target::RenderTexture)}, false},
    {"its own target at the window size on one list, the render texture at the render size on another",
     {Bind(Target::OwnFullSize), View(0, 0, 1280, 720), SwitchList(), Bind(Target::RenderTexture),
      View(0, 0, 960, 540)},
     false},
    {"one list at the render size, another with the window size on the render texture",
     {Bind(Target::RenderTexture), View(0, 0, 960, 540), SwitchList(), View(0, 0, 1280, 720),
      Bind(Target::RenderTexture)},
     true},
    {"no target bound", {Bind(Target::None), View(0, 0, 1280, 720)}, false},
    {"window-sized viewport of the list's last recording, render texture after a reset",
     {View(0, 0, 1280, 720), ResetList(), Bind(Target::RenderTexture)}, false},
};


// A render-target descriptor heap of the game's own, and its descriptors.
ID3D12DescriptorHeap* TargetHeap(D3D12Game& game, UINT count) {
    ID3D12DescriptorHeap* heap = nullptr;
    const D3D12_DESCRIPTOR_HEAP_DESC desc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, count, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    game.device->CreateDescriptorHeap(&desc, __uuidof(ID3D12DescriptorHeap), reinterpret_cast<void**>(&heap));
    return heap;
}
D3D12_CPU_DESCRIPTOR_HANDLE TargetView(D3D12Game& game, ID3D12DescriptorHeap* heap, UINT index) {
    const UINT step = game.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    return {heap->GetCPUDescriptorHandleForHeapStart().ptr + static_cast<SIZE_T>(index) * step};
}

using RecordFn = std::function<void(ID3D12GraphicsCommandList*, ID3D12GraphicsCommandList*, ID3D12CommandAllocator*)>;

// Records on two fresh lists of the game (and a spare allocator a list may be reset on), runs
// both and waits for them.
void Record(D3D12Game& game, const RecordFn& record) {
    ID3D12CommandAllocator* allocators[3] = {};
    ID3D12GraphicsCommandList* lists[2] = {};
    for (ID3D12CommandAllocator*& allocator : allocators)
        game.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                            reinterpret_cast<void**>(&allocator));
    for (int i = 0; i < 2; ++i)
        game.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators[i], nullptr,
                                       __uuidof(ID3D12GraphicsCommandList), reinterpret_cast<void**>(&lists[i]));
    record(lists[0], lists[1], allocators[2]);
    ID3D12CommandList* run[2] = {};
    for (int i = 0; i < 2; ++i) {
        lists[i]->Close();
        run[i] = lists[i];
    }
    game.queue->ExecuteCommandLists(2, run);
    game.WaitIdle();
    for (ID3D12GraphicsCommandList* list : lists) list->Release();
    for (ID3D12CommandAllocator* allocator : allocators) allocator->Release();
}

// One device and one back-end for every case: a 32-bit process under Wine's vkd3d has address
// space for one back-end's descriptor heap, and the lists and targets of one test leave too
// little for a second back-end's. The suite's chain (a 1280x720 window) keeps the back-end.
class D3D12ViewportWatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runtimeSettings = RuntimeSettings{};
        shared = new D3D12Game;
        sharedWindow = new TestWindow(1280, 720);
        sharedChain = shared->CreateSwapChain(*sharedWindow);
    }
    static void TearDownTestSuite() {
        if (sharedChain) sharedChain->Release();
        delete sharedWindow;
        delete shared;
        sharedChain = nullptr;
        sharedWindow = nullptr;
        shared = nullptr;
    }
    void SetUp() override {
        runtimeSettings = RuntimeSettings{};
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(IsActive(chain));
    }
    D3D12Game& game = *shared;
    TestWindow& window = *sharedWindow;
    IDXGISwapChain3* chain = sharedChain;

private:
    static D3D12Game* shared;
    static TestWindow* sharedWindow;
    static IDXGISwapChain3* sharedChain;
};
D3D12Game* D3D12ViewportWatch::shared = nullptr;
TestWindow* D3D12ViewportWatch::sharedWindow = nullptr;
IDXGISwapChain3* D3D12ViewportWatch::sharedChain = nullptr;

} // namespace

TEST_F(D3D12ViewportWatch, AWindowSizedViewportOnARenderTextureStartsTheClientAreaRemappingOnce) {

    ID3D12Resource* renderTexture = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&renderTexture)), S_OK);
    ASSERT_EQ(renderTexture->GetDesc().Width, 960u);
    // A full-size target of the game's own, as engines render into before they draw to the buffer.
    ID3D12Resource* own = MakeTexture(game.device, 1280, 720, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                                      D3D12_RESOURCE_STATE_RENDER_TARGET);
    ASSERT_NE(own, nullptr);
    ID3D12DescriptorHeap* targets = TargetHeap(game, 2);
    ASSERT_NE(targets, nullptr);
    const D3D12_CPU_DESCRIPTOR_HANDLE renderView = TargetView(game, targets, 0);
    const D3D12_CPU_DESCRIPTOR_HANDLE ownView = TargetView(game, targets, 1);
    game.device->CreateRenderTargetView(renderTexture, nullptr, renderView);
    game.device->CreateRenderTargetView(own, nullptr, ownView);

    for (const WatchCase& c : kWatchCases) {
        SCOPED_TRACE(c.label);
        ForgetClientRemap(chain, window.hwnd);
        const EventMark mark;
        Record(game, [&](ID3D12GraphicsCommandList* first, ID3D12GraphicsCommandList* second,
                         ID3D12CommandAllocator* spare) {
            ID3D12GraphicsCommandList* list = first;
            for (const Step& s : c.steps) {
                if (s.kind == Step::Viewport) {
                    list->RSSetViewports(1, &s.viewport);
                } else if (s.kind == Step::Targets) {
                    const D3D12_CPU_DESCRIPTOR_HANDLE* handle =
                        s.target == Target::RenderTexture ? &renderView
                        : s.target == Target::OwnFullSize ? &ownView
                                                          : nullptr;
                    list->OMSetRenderTargets(handle ? 1 : 0, handle, FALSE, nullptr);
                } else if (s.kind == Step::Reset) {
                    // A list that ends its recording and starts another, as games reuse theirs.
                    list->Close();
                    list->Reset(spare, nullptr);
                } else {
                    list = second;
                }
            }
        });
        // The proxy's own filter pass (a window-sized viewport on the real buffer) never counts.
        ASSERT_EQ(chain->Present(0, 0), S_OK);
        EXPECT_EQ(Remapped(window.hwnd), c.starts);
        const auto started = mark.WithCode(312);
        if (c.starts) {
            ASSERT_EQ(started.size(), 1u);
            const std::vector<uint32_t> edges = {1280, 720, 960, 540};
            EXPECT_EQ(Words(started[0]), edges);
            // The client area the game asks for is now the render size.
            RECT client{};
            ASSERT_TRUE(GetClientRect(window.hwnd, &client));
            EXPECT_EQ(client.right, 960);
            EXPECT_EQ(client.bottom, 540);
            // Once on, a second window-sized viewport logs nothing more.
            Record(game, [&](ID3D12GraphicsCommandList* list, ID3D12GraphicsCommandList*, ID3D12CommandAllocator*) {
                list->OMSetRenderTargets(1, &renderView, FALSE, nullptr);
                const D3D12_VIEWPORT full{0, 0, 1280, 720, 0, 1};
                list->RSSetViewports(1, &full);
            });
            EXPECT_EQ(mark.WithCode(312).size(), 1u);
        } else {
            EXPECT_TRUE(started.empty());
            RECT client{};
            ASSERT_TRUE(GetClientRect(window.hwnd, &client));
            EXPECT_EQ(client.right, 1280);
        }
    }
    ForgetClientRemap(chain, window.hwnd);
    game.WaitIdle();
    targets->Release();
    own->Release();
    renderTexture->Release();
}

// Two chains of one size and a third of another on one queue: the chain whose render texture
// the list draws into is the one remapped, and only when the viewport reaches its own real size.
TEST_F(D3D12ViewportWatch, OnlyTheChainWhoseRenderTextureTheListDrawsIntoIsRemapped) {
    // The suite's chain first, then a second of its size and a third of another.
    TestWindow second(1280, 720), third(1600, 900);
    struct Game {
        HWND window;
        IDXGISwapChain3* chain = nullptr;
        ID3D12Resource* renderTexture = nullptr;
        D3D12_CPU_DESCRIPTOR_HANDLE view{};
    };
    Game chains[3] = {{window.hwnd, chain}, {second.hwnd, game.CreateSwapChain(second)},
                      {third.hwnd, game.CreateSwapChain(third)}};
    const Size render[3] = {{960, 540}, {960, 540}, {1200, 676}};
    ID3D12DescriptorHeap* targets = TargetHeap(game, 3);
    ASSERT_NE(targets, nullptr);
    for (int i = 0; i < 3; ++i) {
        Game& g = chains[i];
        ASSERT_NE(g.chain, nullptr);
        ASSERT_TRUE(IsActive(g.chain));
        ASSERT_EQ(g.chain->GetBuffer(0, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&g.renderTexture)), S_OK);
        ASSERT_EQ(g.renderTexture->GetDesc().Width, render[i].width);
        g.view = TargetView(game, targets, static_cast<UINT>(i));
        game.device->CreateRenderTargetView(g.renderTexture, nullptr, g.view);
    }

    struct ChainsCase {
        const char* label;
        int drawsInto;
        D3D12_VIEWPORT viewport;
        bool remapped[3];
    };
    const ChainsCase cases[] = {
        {"the first chain's texture at the third chain's real size", 0, {0, 0, 1600, 900, 0, 1}, {false, false, false}},
        {"the first chain's texture at its real size, which the second shares", 0, {0, 0, 1280, 720, 0, 1},
         {true, false, false}},
        {"the second chain's texture at its real size", 1, {0, 0, 1280, 720, 0, 1}, {false, true, false}},
        {"the third chain's texture at its real size", 2, {0, 0, 1600, 900, 0, 1}, {false, false, true}},
        {"the third chain's texture at the first chain's real size", 2, {0, 0, 1280, 720, 0, 1},
         {false, false, false}},
    };
    for (const ChainsCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (Game& g : chains) ForgetClientRemap(g.chain, g.window);
        const EventMark mark;
        Record(game, [&](ID3D12GraphicsCommandList* list, ID3D12GraphicsCommandList*, ID3D12CommandAllocator*) {
            list->OMSetRenderTargets(1, &chains[c.drawsInto].view, FALSE, nullptr);
            list->RSSetViewports(1, &c.viewport);
        });
        for (Game& g : chains) ASSERT_EQ(g.chain->Present(0, 0), S_OK);
        std::vector<std::vector<uint32_t>> expected;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const Size real = i == 2 ? Size{1600, 900} : Size{1280, 720};
            EXPECT_EQ(Remapped(chains[i].window), c.remapped[i]);
            EXPECT_EQ(ClientOf(chains[i].window), c.remapped[i] ? render[i] : real);
            if (c.remapped[i]) expected.push_back({real.width, real.height, render[i].width, render[i].height});
        }
        std::vector<std::vector<uint32_t>> started;
        for (const StatusEvent& e : mark.WithCode(312)) started.push_back(Words(e));
        EXPECT_EQ(started, expected);
    }
    game.WaitIdle();
    for (Game& g : chains) {
        ForgetClientRemap(g.chain, g.window);
        g.renderTexture->Release();
    }
    chains[1].chain->Release();
    chains[2].chain->Release();
    targets->Release();
}
