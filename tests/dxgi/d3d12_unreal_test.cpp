// The D3D12 back-end on the Unreal path, on a real device: this program's name ends in
// "-Shipping.exe", so the runtime takes it for an Unreal Engine game. The engine's texture copies
// of the size it believes its buffers have are clipped to the real render texture and logged on
// the 1st, 2nd, 4th and 8th time; its scissor rectangles are scaled to the render texture while a
// list draws into it (what the proxy passes to the real RSSetScissorRects is recorded).
#include "d3d12_fixture.h"
#include "proxy-dxgi/swapchain/swap_chain_state.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

} // namespace

TEST(D3D12UnrealPath, CopiesOfTheBelievedSizeAreClippedToTheRenderTextureAndLoggedOnPowersOfTwo) {
    ASSERT_TRUE(IsUnrealLayoutGame()) << "this program's name must end in -Shipping.exe";
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    TestWindow window(1920, 1080);
    SetForegroundWindow(window.hwnd);
    const EventMark mark;
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(mark.WithCode(305).size(), 1u) << "waiting for the engine to resize to the scaled client";
    ASSERT_EQ(chain->ResizeBuffers(0, 1440, 810, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(mark.WithCode(307).size(), 1u);
    EXPECT_EQ(Words(mark.WithCode(307)[0]), (std::vector<uint32_t>{1440, 810, 75, 1920, 1080, 1}));

    ID3D12Resource* renderTexture = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&renderTexture)), S_OK);
    ID3D12Resource* full = MakeTexture(game.device, 1920, 1080);
    ID3D12Resource* small = MakeTexture(game.device, 1440, 810);
    ASSERT_NE(full, nullptr);
    game.RunOnce([&](ID3D12GraphicsCommandList* list) {
        D3D12_TEXTURE_COPY_LOCATION to{full, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        D3D12_TEXTURE_COPY_LOCATION from{renderTexture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        const D3D12_BOX believed{0, 0, 0, 1920, 1080, 1};
        D3D12_RESOURCE_BARRIER barriers[2]{};
        barriers[0].Transition = {renderTexture, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                                  D3D12_RESOURCE_STATE_COPY_SOURCE};
        barriers[1].Transition = {full, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                                  D3D12_RESOURCE_STATE_COPY_DEST};
        list->ResourceBarrier(2, barriers);
        for (int i = 0; i < 9; ++i) list->CopyTextureRegion(&to, 0, 0, 0, &from, &believed);
        // Wholly outside the destination: nothing is left to copy, and nothing is.
        list->CopyTextureRegion(&to, 1920, 0, 0, &from, nullptr);
        // Whole-texture copies that fit are passed on untouched, and not counted.
        D3D12_TEXTURE_COPY_LOCATION toSmall{small, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
        D3D12_RESOURCE_BARRIER smallBarrier{};
        smallBarrier.Transition = {small, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, D3D12_RESOURCE_STATE_COMMON,
                                   D3D12_RESOURCE_STATE_COPY_DEST};
        list->ResourceBarrier(1, &smallBarrier);
        list->CopyTextureRegion(&toSmall, 0, 0, 0, &from, nullptr);
        for (D3D12_RESOURCE_BARRIER& b : barriers) std::swap(b.Transition.StateBefore, b.Transition.StateAfter);
        list->ResourceBarrier(2, barriers);
        std::swap(smallBarrier.Transition.StateBefore, smallBarrier.Transition.StateAfter);
        list->ResourceBarrier(1, &smallBarrier);
    });
    EXPECT_EQ(game.device->GetDeviceRemovedReason(), S_OK) << "no copy went outside a texture";
    const auto logged = mark.WithCode(530);
    ASSERT_EQ(logged.size(), 4u);
    const uint32_t expected[][6] = {{1, 1920, 1080, 1440, 810, 1},
                                    {2, 1920, 1080, 1440, 810, 1},
                                    {4, 1920, 1080, 1440, 810, 1},
                                    {8, 1920, 1080, 1440, 810, 1}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Words(logged[i]), std::vector<uint32_t>(expected[i], expected[i] + 6)) << "occurrence " << i;
    // The tenth clip (the empty one) was counted but not logged; the 16th would be.
    small->Release();
    full->Release();
    renderTexture->Release();
    chain->Release();
}

namespace {

// What the proxy passes on to the real RSSetScissorRects.
std::vector<D3D12_RECT> passedScissors;
void* realSetScissors = nullptr;
void STDMETHODCALLTYPE RecordScissors(ID3D12GraphicsCommandList* self, UINT count, const D3D12_RECT* rects) {
    passedScissors.assign(rects, rects + count);
    reinterpret_cast<void(STDMETHODCALLTYPE*)(ID3D12GraphicsCommandList*, UINT, const D3D12_RECT*)>(realSetScissors)(
        self, count, rects);
}

bool Same(const D3D12_RECT& a, const D3D12_RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(D3D12UnrealPath, ScissorsFollowTheRenderSizeWhileTheListDrawsIntoARenderTexture) {
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    TestWindow window(1920, 1080);
    SetForegroundWindow(window.hwnd);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    // Five sizes the proxy never gave end the remapping: the engine now renders for the real window
    // into the render-size texture.
    const EventMark mark;
    for (UINT width : {1000u, 1010u, 1020u, 1030u, 1040u})
        ASSERT_EQ(chain->ResizeBuffers(0, width, 600, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(mark.WithCode(302).size(), 1u);
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(Words(mark.WithCode(307).back()), (std::vector<uint32_t>{1440, 810, 75, 1920, 1080, 0}));

    ID3D12Resource* renderTexture = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&renderTexture)), S_OK);
    ID3D12Resource* other = MakeTexture(game.device, 1920, 1080);
    ID3D12DescriptorHeap* heap = nullptr;
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ASSERT_EQ(game.device->CreateDescriptorHeap(&heapDesc, __uuidof(ID3D12DescriptorHeap), reinterpret_cast<void**>(&heap)),
              S_OK);
    const D3D12_CPU_DESCRIPTOR_HANDLE toRender = heap->GetCPUDescriptorHandleForHeapStart();
    const D3D12_CPU_DESCRIPTOR_HANDLE toOther{toRender.ptr +
                                              game.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV)};
    game.device->CreateRenderTargetView(renderTexture, nullptr, toRender);
    game.device->CreateRenderTargetView(other, nullptr, toOther);

    game.RunOnce([&](ID3D12GraphicsCommandList* list) {
        realSetScissors = ReplaceRecordedRealMethod(list, 22, reinterpret_cast<void*>(&RecordScissors));
        ASSERT_NE(realSetScissors, nullptr) << "the Unreal path patches RSSetScissorRects";
        const D3D12_VIEWPORT viewport{0, 0, 1440, 810, 0, 1};
        const D3D12_RECT believed{0, 0, 1920, 1080}, scaled{0, 0, 1440, 810};
        const D3D12_RECT part{100, 50, 1001, 601}, partScaled{75, 37, 751, 451};
        list->OMSetRenderTargets(1, &toRender, FALSE, nullptr);
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &believed);
        ASSERT_EQ(passedScissors.size(), 1u);
        EXPECT_TRUE(Same(passedScissors[0], scaled));
        list->RSSetScissorRects(1, &part);
        EXPECT_TRUE(Same(passedScissors[0], partScaled));
        list->RSSetScissorRects(1, &scaled);
        EXPECT_TRUE(Same(passedScissors[0], scaled)) << "equal to the viewport: left alone";
        // Another target: the same rectangles go down as the engine gave them.
        list->RSSetScissorRects(1, &part);
        list->OMSetRenderTargets(1, &toOther, FALSE, nullptr);
        EXPECT_TRUE(Same(passedScissors[0], part));
        // Back to the render texture: scaled again without the engine setting them anew.
        passedScissors.clear();
        list->OMSetRenderTargets(1, &toRender, FALSE, nullptr);
        ASSERT_EQ(passedScissors.size(), 1u);
        EXPECT_TRUE(Same(passedScissors[0], partScaled));
        ReplaceRecordedRealMethod(list, 22, realSetScissors);
    });
    heap->Release();
    other->Release();
    renderTexture->Release();
    chain->Release();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // What the proxy's entry point does when a game loads it.
    RunRuntimeStartup(ApiId::Dxgi, "dxgi");
    return RUN_ALL_TESTS();
}
