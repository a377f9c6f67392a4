// GetBuffer's buffer index on D3D11 swap chains of every swap effect: each index gives what the
// real chain gives (its error past the buffers it lets the game reach, one texture where it has
// one buffer, a texture per index where it has one per index), in the render size.
#include "d3d11_fixture.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "runtime/runtime_settings.h"
#include "runtime/vtable_hooks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

struct IndexCase {
    const char* label;
    DXGI_SWAP_EFFECT effect;
    UINT buffers;
};

const IndexCase kCases[] = {
    {"flip discard, 3 buffers", DXGI_SWAP_EFFECT_FLIP_DISCARD, 3},
    {"flip sequential, 2 buffers", DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL, 2},
    {"discard, 2 buffers", DXGI_SWAP_EFFECT_DISCARD, 2},
    {"sequential, 2 buffers", DXGI_SWAP_EFFECT_SEQUENTIAL, 2},
    {"discard, 1 buffer", DXGI_SWAP_EFFECT_DISCARD, 1},
};

struct Answer {
    HRESULT result = E_FAIL;
    IUnknown* identity = nullptr; // with a reference
};

Answer Ask(IDXGISwapChain* chain, UINT index, bool real) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, REFIID, void**);
    Answer answer;
    ID3D11Texture2D* texture = nullptr;
    void** out = reinterpret_cast<void**>(&texture);
    answer.result = real ? RealMethod<Fn>(chain, slots::kSwapChainGetBuffer)(chain, index, __uuidof(ID3D11Texture2D), out)
                         : chain->GetBuffer(index, __uuidof(ID3D11Texture2D), out);
    if (texture) {
        texture->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&answer.identity));
        texture->Release();
    }
    return answer;
}

} // namespace

TEST(D3D11BufferIndex, EachIndexGivesWhatTheRealSwapChainGives) {
    runtimeSettings = RuntimeSettings{};
    D3D11Game game;
    ASSERT_NE(game.device, nullptr);
    for (const IndexCase& c : kCases) {
        SCOPED_TRACE(c.label);
        TestWindow window(1280, 720);
        DXGI_SWAP_CHAIN_DESC desc = WindowedChainDesc(window.hwnd, c.buffers, c.effect);
        IDXGISwapChain* chain = nullptr;
        ASSERT_EQ(game.factory->CreateSwapChain(game.device, &desc, &chain), S_OK);
        ASSERT_TRUE(IsActive(chain));
        std::vector<Answer> real, proxy;
        for (UINT i = 0; i <= c.buffers; ++i) {
            real.push_back(Ask(chain, i, true));
            proxy.push_back(Ask(chain, i, false));
        }
        for (UINT i = 0; i <= c.buffers; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(proxy[i].result, real[i].result);
            if (FAILED(proxy[i].result)) continue;
            ID3D11Texture2D* texture = nullptr;
            ASSERT_EQ(proxy[i].identity->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)),
                      S_OK);
            D3D11_TEXTURE2D_DESC textureDesc{};
            texture->GetDesc(&textureDesc);
            texture->Release();
            EXPECT_EQ(textureDesc.Width, 960u) << "every buffer the game gets has the render size";
            for (UINT j = 0; j < i; ++j) {
                if (FAILED(proxy[j].result)) continue;
                EXPECT_EQ(proxy[i].identity == proxy[j].identity, real[i].identity == real[j].identity)
                    << "buffers " << j << " and " << i << " are the same texture exactly where the real ones are";
            }
        }
        for (Answer& a : real)
            if (a.identity) a.identity->Release();
        for (Answer& a : proxy)
            if (a.identity) a.identity->Release();
        EXPECT_EQ(chain->Release(), 0u);
    }
}
