// Swap chains made, resized and released on four threads while two other threads present their
// own, all on one D3D12 queue, as a game with a loader, a launcher or a window thread does.
// Nothing crashes, and every call answers as DXGI does: each GetBuffer of a set-up chain gives a
// render-size texture of the size its GetDesc1 reports, and the index past its buffers is refused.
#include "d3d12_fixture.h"
#include "thread_storm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

constexpr int kMakers = 4;
constexpr int kIterations = 1000; // made, resized and released, in all
constexpr int kPresenters = 2;
constexpr UINT kBuffers = 2;

// Each buffer index of a chain gives a texture of the size GetDesc1 reports, and the index past
// the buffers is refused; a failure is reported for the chain named `which`.
void CheckBuffers(IDXGISwapChain1* chain, const char* which, Failures& failures) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    if (FAILED(chain->GetDesc1(&desc))) return failures.Add("%s: GetDesc1 failed", which);
    for (UINT i = 0; i < kBuffers; ++i) {
        ID3D12Resource* texture = nullptr;
        const HRESULT hr = chain->GetBuffer(i, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&texture));
        if (FAILED(hr) || !texture)
            return failures.Add("%s: GetBuffer(%u) answered 0x%08lx", which, i, static_cast<unsigned long>(hr));
        const D3D12_RESOURCE_DESC textureDesc = texture->GetDesc();
        texture->Release();
        if (textureDesc.Width != desc.Width || textureDesc.Height != desc.Height)
            return failures.Add("%s: buffer %u is %llux%u, GetDesc1 %ux%u", which, i,
                                static_cast<unsigned long long>(textureDesc.Width), textureDesc.Height, desc.Width,
                                desc.Height);
    }
    void* past = nullptr;
    const HRESULT hr = chain->GetBuffer(kBuffers, __uuidof(ID3D12Resource), &past);
    if (hr != DXGI_ERROR_INVALID_CALL)
        failures.Add("%s: the buffer past the last answered 0x%08lx", which, static_cast<unsigned long>(hr));
}

DXGI_SWAP_CHAIN_DESC1 ChainDesc(UINT width, UINT height) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = width;
    desc.Height = height;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = kBuffers;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    return desc;
}

} // namespace

TEST(D3D12Threads, ChainsMadeResizedAndReleasedWhileOthersPresent) {
    D3D12Game game;
    ASSERT_NE(game.queue, nullptr);
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (int i = 0; i < kMakers + kPresenters; ++i)
        windows.push_back(std::make_unique<TestWindow>(640, 360, 20 * i, 20 * i));
    IDXGISwapChain3* presented[kPresenters] = {};
    for (int i = 0; i < kPresenters; ++i) {
        presented[i] = game.CreateSwapChain(*windows[kMakers + i], DXGI_FORMAT_R8G8B8A8_UNORM, kBuffers);
        ASSERT_NE(presented[i], nullptr);
    }

    Failures failures;
    std::atomic<int> makersLeft{kMakers};
    std::atomic<int> running{kMakers + kPresenters};
    std::atomic<int> presents{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPresenters; ++p) {
        threads.emplace_back([&, p] {
            IDXGISwapChain3* chain = presented[p];
            for (int frame = 0; makersLeft.load() > 0; ++frame) {
                const HRESULT hr = chain->Present(0, 0);
                if (FAILED(hr)) failures.Add("Present answered 0x%08lx", static_cast<unsigned long>(hr));
                if (frame % 8 == 0) CheckBuffers(chain, "presented chain", failures);
                ++presents;
            }
            --running;
        });
    }
    for (int m = 0; m < kMakers; ++m) {
        threads.emplace_back([&, m] {
            HWND window = windows[m]->hwnd;
            for (int i = 0; i < kIterations / kMakers; ++i) {
                const DXGI_SWAP_CHAIN_DESC1 desc = ChainDesc(640, 360);
                IDXGISwapChain1* chain = nullptr;
                HRESULT hr = game.factory->CreateSwapChainForHwnd(game.queue, window, &desc, nullptr, nullptr, &chain);
                if (FAILED(hr) || !chain) {
                    failures.Add("CreateSwapChainForHwnd answered 0x%08lx", static_cast<unsigned long>(hr));
                    continue;
                }
                CheckBuffers(chain, "made chain", failures);
                const UINT width = i % 2 ? 800 : 960, height = i % 2 ? 450 : 540;
                hr = chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
                if (FAILED(hr)) failures.Add("ResizeBuffers answered 0x%08lx", static_cast<unsigned long>(hr));
                CheckBuffers(chain, "resized chain", failures);
                const ULONG left = chain->Release();
                if (left != 0) failures.Add("the last Release left %lu", static_cast<unsigned long>(left));
            }
            --makersLeft;
            --running;
        });
    }
    RunPumping(threads, running);
    EXPECT_EQ(failures.count.load(), 0) << "first: " << failures.first;
    EXPECT_GT(presents.load(), 0);
    std::printf("%d chains made, resized and released on %d threads while %d threads presented %d frames\n",
                kIterations, kMakers, kPresenters, presents.load());
    game.WaitIdle();
    for (IDXGISwapChain3* chain : presented) EXPECT_EQ(chain->Release(), 0u);
}
