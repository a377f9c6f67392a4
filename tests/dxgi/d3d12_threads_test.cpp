// Swap chains made, resized and released on four threads while two other threads present their
// own, all on one D3D12 queue. Nothing crashes, and every call answers as DXGI does: each
// GetBuffer of a set-up chain gives a render-size texture of the size its GetDesc1 reports, and
// the index past its buffers is refused.
#include "d3d12_fixture.h"
#include "thread_storm.h"

#include <gtest/gtest.h>


using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

constexpr UINT kBuffers = 2;

void CheckBuffers(IDXGISwapChain* chain, const char* which, Failures& failures) {
    IDXGISwapChain1* chain1 = nullptr;
    if (FAILED(chain->QueryInterface(__uuidof(IDXGISwapChain1), reinterpret_cast<void**>(&chain1))))
        return failures.Add("%s: no IDXGISwapChain1", which);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    const HRESULT descResult = chain1->GetDesc1(&desc);
    chain1->Release();
    if (FAILED(descResult)) return failures.Add("%s: GetDesc1 failed", which);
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

} // namespace

TEST(D3D12Threads, ChainsMadeResizedAndReleasedWhileOthersPresent) {
    D3D12Game game;
    ASSERT_NE(game.queue, nullptr);
    const Storm storm{
        [&](HWND window, Failures& failures) -> IDXGISwapChain* {
            const DXGI_SWAP_CHAIN_DESC1 desc = FlipChainDesc1(window, kBuffers);
            IDXGISwapChain1* chain = nullptr;
            const HRESULT hr = game.factory->CreateSwapChainForHwnd(game.queue, window, &desc, nullptr, nullptr, &chain);
            if (FAILED(hr)) failures.Add("CreateSwapChainForHwnd answered 0x%08lx", static_cast<unsigned long>(hr));
            return SUCCEEDED(hr) ? chain : nullptr;
        },
        &CheckBuffers,
    };
    RunStorm(storm, [&] { game.WaitIdle(); });
}
