// window-layout-d3d12: a Direct3D 12 program that lays out its frame from the window's client
// size, as a UI toolkit's D3D12 example does: every frame it asks GetClientRect for the display
// size and sets its viewport, scissor rectangle and projection from it; its swap chain is made at
// the client size (such an example passes 0 x 0, but Wine 8's Direct3D 12 swap chain made so ends
// the process at its first present). It draws a title bar across the top, a button at a
// place computed from that size and a panel in the bottom-right corner, in vertex colours only
// (a 32-bit process under Wine's vkd3d has room for one shader-resource descriptor heap, which a
// proxy needs for itself). WM_SIZE is answered as such an example does: ResizeBuffers to the
// size the message gives, once the GPU is idle.
//
// After the last frame it writes (--report), besides what the sample games write:
//   displaySize       the size it laid out its last frame for
//   layoutDifference  the largest per-channel difference between the last frame, read back from
//                     its buffer, and the CPU model of its layout at displaySize ("size" when the
//                     buffer has another size)
//   button            the button's rectangle as it laid it out: left,top,right,bottom
//   shownButton       the bounding rectangle of the button's colour in the window's client area
//                     on the screen, or "none"
//   postedClick       a WM_LBUTTONDOWN posted to the window at the middle of shownButton: where its
//                     window procedure got it and whether that is on the button ("x,y hit|miss")
//   postedBeside      the same 3 pixels left of shownButton, which must miss
//   cursorClick       the cursor put at the middle of shownButton (by user32 itself, as the user's
//                     mouse would), then read back as the program does: GetCursorPos, ScreenToClient
// Command line: the sample games' --width, --height, --frames, --resize, --dump-input, --capture,
// --report and --status-out (tests/samples/README.md). Exit code 0, 1 on a failure, 2 on a bad
// command line.
#include "tests/common/dxgi_chain_desc.h"
#include "tests/samples/common/d3d_compiler.h"
#include "tests/samples/common/sample_options.h"
#include "tests/samples/common/sample_report.h"
#include "tests/samples/common/sample_window.h"
#include "tests/samples/common/screen_capture.h"
#include "tests/samples/d3d12/d3d12_gpu.h"
#include "tests/samples/d3d12/d3d12_scene.h"
#include "window_layout_platform.h"

#include <dxgi1_4.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::samples {
namespace {

constexpr UINT kBufferCount = 2;

struct Rect {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const {
        return x >= static_cast<int>(left) && x < static_cast<int>(right) && y >= static_cast<int>(top) &&
               y < static_cast<int>(bottom);
    }
};

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour kBackground{16, 16, 32};
constexpr Colour kTitle{40, 80, 160};
constexpr Colour kButton{255, 0, 255};
constexpr Colour kPanel{0, 160, 80};

// The layout, in the program's own coordinates, for a display of w x h.
struct Layout {
    Rect title, button, panel;
};

Layout LayoutFor(uint32_t w, uint32_t h) {
    Layout l;
    l.title = {0, 0, w, h / 10};
    l.button = {w * 3 / 5, h * 11 / 20, w * 3 / 5 + w / 5, h * 11 / 20 + h * 3 / 20};
    l.panel = {w - w / 4, h - h / 4, w, h};
    return l;
}

imaging::Image ModelOf(uint32_t w, uint32_t h) {
    imaging::Image image = imaging::MakeImage(w, h);
    const Layout l = LayoutFor(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            const Colour c = l.button.Contains(ix, iy)  ? kButton
                             : l.panel.Contains(ix, iy) ? kPanel
                             : l.title.Contains(ix, iy) ? kTitle
                                                        : kBackground;
            uint8_t* p = image.Pixel(x, y);
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    }
    return image;
}

std::string RectText(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The bounding rectangle of the button's colour (each channel within 64 of it) in an image.
std::optional<Rect> FindButton(const imaging::Image& image) {
    std::optional<Rect> found;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            if (std::abs(p[0] - kButton.r) > 64 || std::abs(p[1] - kButton.g) > 64 || std::abs(p[2] - kButton.b) > 64)
                continue;
            if (!found) found = Rect{x, y, x + 1, y + 1};
            found->left = std::min(found->left, x);
            found->top = std::min(found->top, y);
            found->right = std::max(found->right, x + 1);
            found->bottom = std::max(found->bottom, y + 1);
        }
    }
    return found;
}

constexpr const char* kVertexShader = R"(
cbuffer display : register(b0) { float2 size; };
struct Out { float4 position : SV_Position; float4 colour : COLOR0; };
Out main(float2 position : POSITION, float4 colour : COLOR0) {
    Out o;
    o.position = float4(position.x * 2 / size.x - 1, 1 - position.y * 2 / size.y, 0, 1);
    o.colour = colour;
    return o;
})";

constexpr const char* kPixelShader = R"(
float4 main(float4 position : SV_Position, float4 colour : COLOR0) : SV_Target { return colour; })";

struct Vertex {
    float x, y;
    float r, g, b, a;
};

constexpr size_t kMaxVertices = 3 * 6;

void AddRect(std::vector<Vertex>& vertices, const Rect& rect, Colour c) {
    const float l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
    const float r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
    const float cr = c.r / 255.0f, cg = c.g / 255.0f, cb = c.b / 255.0f;
    for (const auto& [x, y] : {std::pair{l, t}, {r, t}, {l, b}, {l, b}, {r, t}, {r, b}})
        vertices.push_back({x, y, cr, cg, cb, 1});
}

// What the window procedure saw last.
struct WindowInput {
    uint32_t sizeMessages = 0, width = 0, height = 0;
    bool haveClick = false;
    int clickX = 0, clickY = 0;
    bool closed = false;
};
WindowInput input;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && LOWORD(lParam) && HIWORD(lParam)) {
            input.width = LOWORD(lParam);
            input.height = HIWORD(lParam);
            ++input.sizeMessages;
        }
        return 0;
    case WM_LBUTTONDOWN:
        input.haveClick = true;
        input.clickX = static_cast<short>(LOWORD(lParam));
        input.clickY = static_cast<short>(HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
    case WM_CLOSE: input.closed = true; return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

HWND OpenWindow(uint32_t width, uint32_t height) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"tarvex.WindowLayout";
    RegisterClassExW(&windowClass);
    RECT rect{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"window layout", WS_OVERLAPPEDWINDOW, 0, 0,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (!hwnd) return nullptr;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);
    return hwnd;
}

class LayoutProgram {
public:
    ~LayoutProgram() {
        if (gpu_.queue) WaitD3D12Idle(gpu_);
    }
    bool Start(HWND hwnd, std::string& error);
    bool Resize(uint32_t width, uint32_t height, std::string& error);
    // Lays out and draws one frame for the client size GetClientRect gives, and presents it.
    bool Frame(imaging::Image* dump, std::string& error);
    uint32_t displayWidth = 0, displayHeight = 0;
    uint32_t bufferWidth = 0, bufferHeight = 0;

private:
    bool TakeBuffers(std::string& error);
    D3D12_CPU_DESCRIPTOR_HANDLE TargetView(UINT index) const {
        return {targetHeap_->GetCPUDescriptorHandleForHeapStart().ptr + static_cast<SIZE_T>(index) * targetViewSize_};
    }

    HWND hwnd_ = nullptr;
    D3D12Gpu gpu_;
    ComPtr<IDXGIFactory2> factory_;
    ComPtr<IDXGISwapChain3> swapChain_;
    ComPtr<ID3D12DescriptorHeap> targetHeap_;
    UINT targetViewSize_ = 0;
    ComPtr<ID3D12Resource> buffers_[kBufferCount];
    ComPtr<ID3D12RootSignature> rootSignature_;
    ComPtr<ID3D12PipelineState> pipeline_;
    ComPtr<ID3D12CommandAllocator> allocators_[kBufferCount];
    UINT64 fenceValues_[kBufferCount] = {};
    ComPtr<ID3D12Resource> vertices_[kBufferCount]; // one per frame in flight, in an upload heap
    ComPtr<ID3D12GraphicsCommandList> list_;
    uint64_t frameNumber_ = 0;
};

bool LayoutProgram::Start(HWND hwnd, std::string& error) {
    hwnd_ = hwnd;
    if (!CheckD3D12(CreateDXGIFactory1(IID_PPV_ARGS(&factory_)), "CreateDXGIFactory1", error) ||
        !CreateD3D12Gpu(gpu_, error))
        return false;
    ID3D12Device* device = gpu_.device.Get();
    const DXGI_SWAP_CHAIN_DESC1 desc = test::FlipChainDesc1(hwnd, kBufferCount);
    ComPtr<IDXGISwapChain1> swapChain1;
    const D3D12_DESCRIPTOR_HEAP_DESC heapDesc{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, kBufferCount,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    if (!CheckD3D12(factory_->CreateSwapChainForHwnd(gpu_.queue.Get(), hwnd, &desc, nullptr, nullptr, &swapChain1),
                    "CreateSwapChainForHwnd", error) ||
        !CheckD3D12(swapChain1.As(&swapChain_), "QueryInterface (IDXGISwapChain3)", error) ||
        !CheckD3D12(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&targetHeap_)), "CreateDescriptorHeap",
                    error))
        return false;
    targetViewSize_ = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);

    D3D12_ROOT_PARAMETER constants{};
    constants.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    constants.Constants = {0, 0, 2};
    constants.ShaderVisibility = D3D12_SHADER_VISIBILITY_VERTEX;
    const D3D12_ROOT_SIGNATURE_DESC rootDesc{1, &constants, 0, nullptr,
                                             D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    ComPtr<ID3DBlob> blob, messages;
    ShaderCode vs, ps;
    if (!CheckD3D12(D3D12SerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &messages),
                    "D3D12SerializeRootSignature", error) ||
        !CheckD3D12(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                IID_PPV_ARGS(&rootSignature_)),
                    "CreateRootSignature", error) ||
        !CompileHlsl(kVertexShader, "vs_5_0", vs, error) || !CompileHlsl(kPixelShader, "ps_5_0", ps, error))
        return false;
    const D3D12_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pipeline{};
    pipeline.pRootSignature = rootSignature_.Get();
    pipeline.VS = {vs.data(), vs.size()};
    pipeline.PS = {ps.data(), ps.size()};
    pipeline.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pipeline.BlendState.RenderTarget[0].SrcBlend = pipeline.BlendState.RenderTarget[0].SrcBlendAlpha = D3D12_BLEND_ONE;
    pipeline.BlendState.RenderTarget[0].DestBlend = pipeline.BlendState.RenderTarget[0].DestBlendAlpha =
        D3D12_BLEND_ZERO;
    pipeline.BlendState.RenderTarget[0].BlendOp = pipeline.BlendState.RenderTarget[0].BlendOpAlpha =
        D3D12_BLEND_OP_ADD;
    pipeline.BlendState.RenderTarget[0].LogicOp = D3D12_LOGIC_OP_NOOP;
    pipeline.SampleMask = UINT_MAX;
    pipeline.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    pipeline.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pipeline.RasterizerState.DepthClipEnable = TRUE;
    pipeline.InputLayout = {elements, 2};
    pipeline.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pipeline.NumRenderTargets = 1;
    pipeline.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    pipeline.SampleDesc.Count = 1;
    if (!CheckD3D12(device->CreateGraphicsPipelineState(&pipeline, IID_PPV_ARGS(&pipeline_)),
                    "CreateGraphicsPipelineState", error))
        return false;
    for (UINT i = 0; i < kBufferCount; ++i) {
        if (!CheckD3D12(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocators_[i])),
                        "CreateCommandAllocator", error) ||
            !CreateD3D12Buffer(device, D3D12_HEAP_TYPE_UPLOAD, kMaxVertices * sizeof(Vertex), vertices_[i], error))
            return false;
    }
    if (!CheckD3D12(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators_[0].Get(), nullptr,
                                              IID_PPV_ARGS(&list_)),
                    "CreateCommandList", error) ||
        !CheckD3D12(list_->Close(), "Close", error))
        return false;
    return TakeBuffers(error);
}

bool LayoutProgram::TakeBuffers(std::string& error) {
    for (UINT i = 0; i < kBufferCount; ++i) {
        if (!CheckD3D12(swapChain_->GetBuffer(i, IID_PPV_ARGS(&buffers_[i])), "GetBuffer", error)) return false;
        gpu_.device->CreateRenderTargetView(buffers_[i].Get(), nullptr, TargetView(i));
    }
    const D3D12_RESOURCE_DESC desc = buffers_[0]->GetDesc();
    bufferWidth = static_cast<uint32_t>(desc.Width);
    bufferHeight = desc.Height;
    return true;
}

bool LayoutProgram::Resize(uint32_t width, uint32_t height, std::string& error) {
    WaitD3D12Idle(gpu_);
    for (auto& buffer : buffers_) buffer.Reset();
    return CheckD3D12(swapChain_->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0), "ResizeBuffers", error) &&
           TakeBuffers(error);
}

bool LayoutProgram::Frame(imaging::Image* dump, std::string& error) {
    QueryDisplaySize(hwnd_, displayWidth, displayHeight);
    const uint32_t w = displayWidth, h = displayHeight;

    const UINT slot = static_cast<UINT>(frameNumber_++ % kBufferCount);
    WaitD3D12(gpu_, fenceValues_[slot]);
    const Layout layout = LayoutFor(w, h);
    std::vector<Vertex> vertices;
    AddRect(vertices, layout.title, kTitle);
    AddRect(vertices, layout.panel, kPanel);
    AddRect(vertices, layout.button, kButton);
    void* mapped = nullptr;
    if (!CheckD3D12(vertices_[slot]->Map(0, nullptr, &mapped), "Map (vertices)", error)) return false;
    std::memcpy(mapped, vertices.data(), vertices.size() * sizeof(Vertex));
    vertices_[slot]->Unmap(0, nullptr);

    if (!CheckD3D12(allocators_[slot]->Reset(), "Reset (allocator)", error) ||
        !CheckD3D12(list_->Reset(allocators_[slot].Get(), pipeline_.Get()), "Reset (list)", error))
        return false;
    const UINT index = swapChain_->GetCurrentBackBufferIndex();
    ID3D12Resource* buffer = buffers_[index].Get();
    ID3D12GraphicsCommandList* list = list_.Get();
    TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    const D3D12_CPU_DESCRIPTOR_HANDLE target = TargetView(index);
    list->OMSetRenderTargets(1, &target, FALSE, nullptr);
    const float background[4] = {kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1};
    list->ClearRenderTargetView(target, background, 0, nullptr);
    // As the toolkit's renderer: viewport, scissor and projection of the display size.
    const D3D12_VIEWPORT viewport{0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1};
    const D3D12_RECT scissor{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    list->SetGraphicsRootSignature(rootSignature_.Get());
    const float size[2] = {static_cast<float>(w), static_cast<float>(h)};
    list->SetGraphicsRoot32BitConstants(0, 2, size, 0);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const D3D12_VERTEX_BUFFER_VIEW view{vertices_[slot]->GetGPUVirtualAddress(),
                                        static_cast<UINT>(vertices.size() * sizeof(Vertex)), sizeof(Vertex)};
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(static_cast<UINT>(vertices.size()), 1, 0, 0);
    D3D12Readback readback;
    if (!RecordD3D12FrameEnd(gpu_.device.Get(), list, buffer, dump ? &readback : nullptr, error)) return false;
    if (!CheckD3D12(list->Close(), "Close", error)) return false;
    ID3D12CommandList* lists[] = {list};
    gpu_.queue->ExecuteCommandLists(1, lists);
    if (!CheckD3D12(swapChain_->Present(0, 0), "Present", error)) return false;
    fenceValues_[slot] = SignalD3D12(gpu_);
    if (dump) {
        WaitD3D12(gpu_, fenceValues_[slot]);
        if (!FinishD3D12Readback(readback, *dump, error)) return false;
    }
    return true;
}


// Where a click reached the window procedure, and whether it is on the button.
std::string ClickText(const Rect& button) {
    if (!input.haveClick) return "none";
    return std::to_string(input.clickX) + "," + std::to_string(input.clickY) + " " +
           (button.Contains(input.clickX, input.clickY) ? "hit" : "miss");
}

std::string PostedClick(HWND hwnd, int x, int y, const Rect& button) {
    input.haveClick = false;
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PumpMessages();
    return ClickText(button);
}

// The user's mouse at (x, y) of the client area: the cursor moved by user32 itself (what this
// program calls through its imports may be redirected), then read as the program reads it.
std::string CursorClick(HWND hwnd, int x, int y, const Rect& button) {
    using SetFn = BOOL(WINAPI*)(int, int);
    using ToScreenFn = BOOL(WINAPI*)(HWND, POINT*);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto setCursor = reinterpret_cast<SetFn>(reinterpret_cast<void*>(GetProcAddress(user32, "SetCursorPos")));
    const auto toScreen =
        reinterpret_cast<ToScreenFn>(reinterpret_cast<void*>(GetProcAddress(user32, "ClientToScreen")));
    POINT screen{x, y};
    if (!setCursor || !toScreen || !toScreen(hwnd, &screen) || !setCursor(screen.x, screen.y)) return "none";
    POINT cursor{};
    if (!QueryCursor(hwnd, cursor)) return "none";
    return std::to_string(cursor.x) + "," + std::to_string(cursor.y) + " " +
           (button.Contains(cursor.x, cursor.y) ? "hit" : "miss");
}

int Run(int argc, char** argv) {
    SampleOptions options;
    std::string error;
    if (!ParseSampleOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "window-layout-d3d12: %s\n", error.c_str());
        return 2;
    }
    SampleReport report;
    report.Set("api", "d3d12");
    report.Set("bitness", std::to_string(sizeof(void*) * 8));
    int exitCode = 0;
    const auto fail = [&](const std::string& why) {
        if (exitCode == 0) report.Set("failure", why);
        exitCode = 1;
    };

    HWND hwnd = OpenWindow(options.width, options.height);
    LayoutProgram program;
    imaging::Image drawn;
    if (!hwnd) {
        fail("cannot open the window (" + std::to_string(GetLastError()) + ")");
    } else if (!program.Start(hwnd, error)) {
        fail(error);
    } else {
        PumpMessages();
        uint32_t answered = input.sizeMessages;
        report.Set("firstBuffer", std::to_string(program.bufferWidth) + "x" + std::to_string(program.bufferHeight));
        for (uint32_t frame = 0; frame < options.frames && exitCode == 0; ++frame) {
            for (const ResizeStep& step : options.resizes) {
                if (step.frame != frame) continue;
                RECT rect{0, 0, static_cast<LONG>(step.width), static_cast<LONG>(step.height)};
                AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
                SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                             SWP_NOMOVE | SWP_NOZORDER);
            }
            PumpMessages();
            if (input.closed) fail("the window was closed");
            if (input.sizeMessages != answered && exitCode == 0) {
                answered = input.sizeMessages;
                if (!program.Resize(input.width, input.height, error)) fail("resize: " + error);
            }
            const bool last = frame + 1 == options.frames;
            if (last) SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            if (exitCode == 0 && !program.Frame(last ? &drawn : nullptr, error))
                fail("frame " + std::to_string(frame) + ": " + error);
        }
    }
    if (exitCode == 0) {
        const uint32_t w = program.displayWidth, h = program.displayHeight;
        report.Set("displaySize", std::to_string(w) + "x" + std::to_string(h));
        report.Set("lastBuffer", std::to_string(program.bufferWidth) + "x" + std::to_string(program.bufferHeight));
        if (drawn.width != w || drawn.height != h) {
            report.Set("layoutDifference", "size");
        } else {
            const imaging::Image model = ModelOf(w, h);
            int worst = 0;
            for (size_t i = 0; i < model.rgba.size(); ++i)
                worst = std::max(worst, std::abs(model.rgba[i] - drawn.rgba[i]));
            report.Set("layoutDifference", std::to_string(worst));
        }
        const Rect button = LayoutFor(w, h).button;
        report.Set("button", RectText(button));
        if (!options.dumpInput.empty() && !WriteImageFile(options.dumpInput, drawn, error)) fail("dump: " + error);
        // What reaches the screen: let the compositor show the last frame, then read it.
        PumpMessagesFor(300);
        imaging::Image shown;
        if (!CaptureClientArea(hwnd, shown, error)) {
            fail(error);
        } else {
            if (!options.capture.empty() && !WriteImageFile(options.capture, shown, error)) fail("capture: " + error);
            const std::optional<Rect> found = FindButton(shown);
            report.Set("shownButton", found ? RectText(*found) : "none");
            if (found) {
                const int x = static_cast<int>(found->left + found->right) / 2;
                const int y = static_cast<int>(found->top + found->bottom) / 2;
                report.Set("postedClick", PostedClick(hwnd, x, y, button));
                report.Set("postedBeside", PostedClick(hwnd, static_cast<int>(found->left) - 3, y, button));
                report.Set("cursorClick", CursorClick(hwnd, x, y, button));
            }
        }
    }
    if (!options.statusOut.empty() && !WriteStatusOut(options.statusOut)) fail("cannot write the status file");
    report.Set("exitCode", std::to_string(exitCode));
    if (!options.report.empty() && !WriteReport(options.report, report)) exitCode = 1;
    if (exitCode) std::fprintf(stderr, "window-layout-d3d12: %s\n", report.Get("failure").c_str());
    return exitCode;
}

} // namespace
} // namespace tarvex::samples

int main(int argc, char** argv) { return tarvex::samples::Run(argc, argv); }
