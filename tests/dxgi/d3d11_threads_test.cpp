// Swap chains made, resized and released on four threads while two other threads present their
// own, as a game with a loader, a launcher or a window thread does, on one D3D11 device with
// multithread protection. Nothing crashes, and every call answers as DXGI does: each GetBuffer
// of a set-up chain gives the render-size texture its GetDesc describes.
#include "d3d11_fixture.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/vtable_hooks.h"
#include "thread_storm.h"

#include <d3d11_4.h>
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

// GetBuffer(0) of a chain gives a texture of the size GetDesc reports, and the index past its
// buffers answers what the real chain answers; a failure is reported for the chain named `which`.
void CheckBuffer(IDXGISwapChain* chain, const char* which, Failures& failures) {
    DXGI_SWAP_CHAIN_DESC desc{};
    if (FAILED(chain->GetDesc(&desc))) return failures.Add("%s: GetDesc failed", which);
    ID3D11Texture2D* texture = nullptr;
    const HRESULT hr = chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture));
    if (FAILED(hr) || !texture) return failures.Add("%s: GetBuffer(0) answered 0x%08lx", which, static_cast<unsigned long>(hr));
    D3D11_TEXTURE2D_DESC textureDesc{};
    texture->GetDesc(&textureDesc);
    texture->Release();
    if (textureDesc.Width != desc.BufferDesc.Width || textureDesc.Height != desc.BufferDesc.Height)
        return failures.Add("%s: buffer %ux%u, GetDesc %ux%u", which, textureDesc.Width, textureDesc.Height,
                            desc.BufferDesc.Width, desc.BufferDesc.Height);
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    const UINT past = desc.BufferCount;
    void* real = nullptr;
    void* given = nullptr;
    const HRESULT realResult =
        RealMethod<Fn>(chain, slots::kSwapChainGetBuffer)(chain, past, __uuidof(ID3D11Texture2D), &real);
    const HRESULT givenResult = chain->GetBuffer(past, __uuidof(ID3D11Texture2D), &given);
    if (real) static_cast<IUnknown*>(real)->Release();
    if (given) static_cast<IUnknown*>(given)->Release();
    if (givenResult != realResult)
        failures.Add("%s: GetBuffer(%u) answered 0x%08lx, the real chain 0x%08lx", which, past,
                     static_cast<unsigned long>(givenResult), static_cast<unsigned long>(realResult));
}

DXGI_SWAP_CHAIN_DESC ChainDesc(HWND window, UINT width, UINT height) {
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    return desc;
}

} // namespace

TEST(D3D11Threads, ChainsMadeResizedAndReleasedWhileOthersPresent) {
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    ID3D11Multithread* multithread = nullptr;
    if (SUCCEEDED(game.device->QueryInterface(__uuidof(ID3D11Multithread), reinterpret_cast<void**>(&multithread)))) {
        multithread->SetMultithreadProtected(TRUE);
        multithread->Release();
    }
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (int i = 0; i < kMakers + kPresenters; ++i)
        windows.push_back(std::make_unique<TestWindow>(640, 360, 20 * i, 20 * i));
    IDXGISwapChain* presented[kPresenters] = {};
    for (int i = 0; i < kPresenters; ++i) {
        presented[i] = game.CreateSwapChain(*windows[kMakers + i]);
        ASSERT_NE(presented[i], nullptr);
    }

    Failures failures;
    std::atomic<int> makersLeft{kMakers};
    std::atomic<int> running{kMakers + kPresenters};
    std::atomic<int> presents{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPresenters; ++p) {
        threads.emplace_back([&, p] {
            IDXGISwapChain* chain = presented[p];
            for (int frame = 0; makersLeft.load() > 0; ++frame) {
                const HRESULT hr = chain->Present(0, 0);
                if (FAILED(hr)) failures.Add("Present answered 0x%08lx", static_cast<unsigned long>(hr));
                if (frame % 8 == 0) CheckBuffer(chain, "presented chain", failures);
                ++presents;
            }
            --running;
        });
    }
    for (int m = 0; m < kMakers; ++m) {
        threads.emplace_back([&, m] {
            HWND window = windows[m]->hwnd;
            for (int i = 0; i < kIterations / kMakers; ++i) {
                DXGI_SWAP_CHAIN_DESC desc = ChainDesc(window, 640, 360);
                IDXGISwapChain* chain = nullptr;
                HRESULT hr = game.factory->CreateSwapChain(game.device, &desc, &chain);
                if (FAILED(hr) || !chain) {
                    failures.Add("CreateSwapChain answered 0x%08lx", static_cast<unsigned long>(hr));
                    continue;
                }
                CheckBuffer(chain, "made chain", failures);
                const UINT width = i % 2 ? 800 : 960, height = i % 2 ? 450 : 540;
                hr = chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
                if (FAILED(hr)) failures.Add("ResizeBuffers answered 0x%08lx", static_cast<unsigned long>(hr));
                CheckBuffer(chain, "resized chain", failures);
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
    for (IDXGISwapChain* chain : presented) EXPECT_EQ(chain->Release(), 0u);
}
