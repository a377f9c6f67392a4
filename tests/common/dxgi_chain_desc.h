// Swap-chain descriptions of a window's client size (GetClientRect's, asked when called), as the
// test programs and the sample games make their chains with.
#pragma once

#include <dxgi1_2.h>

namespace tarvex::test {

inline SIZE ClientSizeOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// A windowed chain of `buffers` buffers, R8G8B8A8_UNORM unless told.
inline DXGI_SWAP_CHAIN_DESC WindowedChainDesc(HWND window, UINT buffers, DXGI_SWAP_EFFECT effect,
                                              DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
    const SIZE client = ClientSizeOf(window);
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = static_cast<UINT>(client.cx);
    desc.BufferDesc.Height = static_cast<UINT>(client.cy);
    desc.BufferDesc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = buffers;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = effect;
    return desc;
}

// A flip-discard chain for CreateSwapChainForHwnd, R8G8B8A8_UNORM unless told.
inline DXGI_SWAP_CHAIN_DESC1 FlipChainDesc1(HWND window, UINT buffers,
                                            DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
    const SIZE client = ClientSizeOf(window);
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = static_cast<UINT>(client.cx);
    desc.Height = static_cast<UINT>(client.cy);
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = buffers;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    return desc;
}

} // namespace tarvex::test
