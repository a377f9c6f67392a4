// Swap chains made, resized and released on four threads while two other threads present their
// own, as a game with a loader, a launcher or a window thread does, on one D3D11 device with
// multithread protection. Nothing crashes, and every call answers as DXGI does: each GetBuffer
// of a set-up chain gives the render-size texture its GetDesc describes.
#include "d3d11_fixture.h"

#include <d3d11_4.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

constexpr int kMakers = 4;
constexpr int kIterations = 1000; // made, resized and released, in all
constexpr int kPresenters = 2;

struct Failures {
    std::atomic<int> count{0};
    std::mutex lock;
    std::string first;
    void Add(const std::string& what) {
        if (count++ == 0) {
            std::lock_guard<std::mutex> guard(lock);
            first = what;
        }
    }
};

// GetBuffer(0) of a chain gives a texture of the size GetDesc reports.
bool BufferMatchesDesc(IDXGISwapChain* chain, std::string& why) {
    DXGI_SWAP_CHAIN_DESC desc{};
    HRESULT hr = chain->GetDesc(&desc);
    if (FAILED(hr)) return why = "GetDesc failed", false;
    ID3D11Texture2D* texture = nullptr;
    hr = chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture));
    if (FAILED(hr) || !texture) return why = "GetBuffer(0) answered " + std::to_string(static_cast<long>(hr)), false;
    D3D11_TEXTURE2D_DESC textureDesc{};
    texture->GetDesc(&textureDesc);
    texture->Release();
    if (textureDesc.Width != desc.BufferDesc.Width || textureDesc.Height != desc.BufferDesc.Height)
        return why = "buffer " + std::to_string(textureDesc.Width) + " wide, GetDesc " +
                     std::to_string(desc.BufferDesc.Width),
               false;
    return true;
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

// Runs the threads while this one answers the windows' messages.
void RunPumping(std::vector<std::thread>& threads, std::atomic<int>& running) {
    while (running.load() > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(1);
    }
    for (std::thread& thread : threads) thread.join();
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
                if (FAILED(hr)) failures.Add("Present answered " + std::to_string(static_cast<long>(hr)));
                std::string why;
                if (frame % 8 == 0 && !BufferMatchesDesc(chain, why)) failures.Add("presented chain: " + why);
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
                    failures.Add("CreateSwapChain answered " + std::to_string(static_cast<long>(hr)));
                    continue;
                }
                std::string why;
                if (!BufferMatchesDesc(chain, why)) failures.Add("made chain: " + why);
                const UINT width = i % 2 ? 800 : 960, height = i % 2 ? 450 : 540;
                hr = chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
                if (FAILED(hr)) failures.Add("ResizeBuffers answered " + std::to_string(static_cast<long>(hr)));
                if (!BufferMatchesDesc(chain, why)) failures.Add("resized chain: " + why);
                const ULONG left = chain->Release();
                if (left != 0) failures.Add("the last Release left " + std::to_string(left));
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
