// cached-imports-d3d11: a Direct3D 11 program that reads the address of its GetClientRect import
// before it makes anything of DXGI, and from then on calls through that address, as code does
// that keeps an import's address from its first call (a function pointer taken at start-up, or a
// main loop whose compiler kept the address in a register). Each frame it sets its viewport from
// the client size that address reports, clears and presents; at the end it reports what the
// kept address and the import table answer.
//   --width W --height H --frames N --report FILE --status-out FILE   as the sample games
// The report: firstBuffer, lastBuffer (buffer 0 as the program sees it), clientKept (the kept address's client
// size), clientImport (the import's now), sameAddress (1 when the import holds the kept address
// still), frames, failure, exitCode. Exit code 0, 1 on a failure, 2 on a bad command line.
#include "tests/common/dxgi_chain_desc.h"
#include "tests/samples/common/sample_options.h"
#include "tests/samples/common/sample_report.h"
#include "tests/samples/common/sample_window.h"

#include <d3d11.h>
#include <dxgi.h>

#include <cstdio>
#include <string>

namespace tarvex::samples {
namespace {

using GetClientRectFn = BOOL(WINAPI*)(HWND, LPRECT);

// The import table's entry as it is now (GetClientRect is a dllimport: its address is the entry).
GetClientRectFn ImportNow() {
    GetClientRectFn volatile address = &GetClientRect;
    return address;
}

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string ClientText(GetClientRectFn getClientRect, HWND hwnd) {
    RECT client{};
    if (!getClientRect(hwnd, &client)) return "none";
    return SizeText(static_cast<uint32_t>(client.right), static_cast<uint32_t>(client.bottom));
}

template <typename T> void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

int Run(int argc, char** argv) {
    const GetClientRectFn kept = ImportNow(); // before the first DXGI call
    SampleOptions options;
    std::string error;
    if (!ParseSampleOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "cached-imports-d3d11: %s\n", error.c_str());
        return 2;
    }
    SampleReport report;
    int exitCode = 0;
    const auto fail = [&](const std::string& why) {
        if (exitCode == 0) report.Set("failure", why);
        exitCode = 1;
    };

    SampleWindow window;
    IDXGIFactory1* factory = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* chain = nullptr;
    uint32_t frames = 0;
    if (!OpenSampleWindow(window, L"cached imports", options.width, options.height, 40, 40)) {
        fail("cannot open the window");
    } else if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
        fail("CreateDXGIFactory1 failed");
    } else if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                        D3D11_SDK_VERSION, &device, nullptr, &context))) {
        fail("D3D11CreateDevice failed");
    } else {
        DXGI_SWAP_CHAIN_DESC desc = test::WindowedChainDesc(window.hwnd, 2, DXGI_SWAP_EFFECT_DISCARD);
        if (FAILED(factory->CreateSwapChain(device, &desc, &chain))) fail("CreateSwapChain failed");
    }
    for (; chain && frames < options.frames; ++frames) {
        ID3D11Texture2D* buffer = nullptr;
        ID3D11RenderTargetView* view = nullptr;
        if (FAILED(chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))) ||
            FAILED(device->CreateRenderTargetView(buffer, nullptr, &view))) {
            Release(buffer);
            fail("GetBuffer or CreateRenderTargetView failed");
            break;
        }
        D3D11_TEXTURE2D_DESC bufferDesc{};
        buffer->GetDesc(&bufferDesc);
        if (frames == 0) report.Set("firstBuffer", SizeText(bufferDesc.Width, bufferDesc.Height));
        report.Set("lastBuffer", SizeText(bufferDesc.Width, bufferDesc.Height));
        RECT client{};
        kept(window.hwnd, &client);
        const D3D11_VIEWPORT viewport{0, 0, static_cast<float>(client.right), static_cast<float>(client.bottom), 0, 1};
        context->OMSetRenderTargets(1, &view, nullptr);
        context->RSSetViewports(1, &viewport);
        const float colour[4] = {0.2f, 0.4f, 0.6f, 1};
        context->ClearRenderTargetView(view, colour);
        Release(view);
        Release(buffer);
        if (FAILED(chain->Present(0, 0))) {
            fail("Present failed");
            break;
        }
        PumpMessages();
    }
    report.Set("frames", std::to_string(frames));
    if (window.hwnd) {
        report.Set("clientKept", ClientText(kept, window.hwnd));
        report.Set("clientImport", ClientText(ImportNow(), window.hwnd));
        report.Set("sameAddress", ImportNow() == kept ? "1" : "0");
    }
    if (!options.statusOut.empty() && !WriteStatusOut(options.statusOut)) fail("cannot write the status file");
    if (context) context->ClearState();
    Release(chain);
    Release(context);
    Release(device);
    Release(factory);
    if (window.hwnd) DestroyWindow(window.hwnd);
    report.Set("exitCode", std::to_string(exitCode));
    if (!options.report.empty() && !WriteReport(options.report, report)) exitCode = 1;
    if (exitCode) std::fprintf(stderr, "cached-imports-d3d11: %s\n", report.Get("failure").c_str());
    return exitCode;
}

} // namespace
} // namespace tarvex::samples

int main(int argc, char** argv) { return tarvex::samples::Run(argc, argv); }
