// Swap chains made, resized and released on four threads while two other threads present their
// own, on one D3D11 device with multithread protection. Nothing crashes, and every call answers
// as DXGI does: GetBuffer(0) of a set-up chain gives the render-size texture its GetDesc
// describes, and the index past its buffers answers what the real chain answers.
#include "d3d11_fixture.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/vtable_hooks.h"
#include "thread_storm.h"

#include <d3d11_4.h>
#include <gtest/gtest.h>


using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {


void CheckBuffers(IDXGISwapChain* chain, const char* which, Failures& failures) {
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

} // namespace

TEST(D3D11Threads, ChainsMadeResizedAndReleasedWhileOthersPresent) {
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    ID3D11Multithread* multithread = nullptr;
    if (SUCCEEDED(game.device->QueryInterface(__uuidof(ID3D11Multithread), reinterpret_cast<void**>(&multithread)))) {
        multithread->SetMultithreadProtected(TRUE);
        multithread->Release();
    }
    const Storm storm{
        [&](HWND window, Failures& failures) -> IDXGISwapChain* {
            DXGI_SWAP_CHAIN_DESC desc = WindowedChainDesc(window, 2, DXGI_SWAP_EFFECT_FLIP_DISCARD);
            IDXGISwapChain* chain = nullptr;
            const HRESULT hr = game.factory->CreateSwapChain(game.device, &desc, &chain);
            if (FAILED(hr)) failures.Add("CreateSwapChain answered 0x%08lx", static_cast<unsigned long>(hr));
            return SUCCEEDED(hr) ? chain : nullptr;
        },
        &CheckBuffers,
    };
    RunStorm(storm);
}
