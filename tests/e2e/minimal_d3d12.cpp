// minimal-d3d12: the least a Direct3D 12 game does, linked without large-address-awareness as
// many 32-bit programs are (this tree links its own programs large-address-aware): a device, a
// DXGI factory and a direct queue, made in either order, then CreateSwapChainForHwnd with three
// buffers; each frame clears the current buffer and two rectangles in it (no shader, no
// descriptor heap but the render-target one) and presents.
//   --order device-first|factory-first   which of device and factory comes first (default device-first)
//   --buffers N                           swap-chain buffers (default 3)
//   --frames N                            frames presented (default 10)
//   --own-heap                            before the swap chain, also one CBV/SRV/UAV descriptor heap
//                                         of its own (16 descriptors), as every game that reads a
//                                         texture in a shader has
//   --dump-input FILE, --capture FILE, --report FILE, --status-out FILE   as the sample games
// The report: order, buffers, ownHeap, lastBuffer (buffer 0 as the game sees it), frames,
// failure, exitCode. Exit code 0, 1 on a failure, 2 on a bad command line.
#include "tests/common/test_files.h"
#include "tests/samples/common/sample_report.h"
#include "tests/samples/common/sample_window.h"
#include "tests/samples/common/screen_capture.h"
#include "tests/samples/d3d12/d3d12_gpu.h"
#include "tests/samples/d3d12/d3d12_scene.h"

#include <dxgi1_4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tarvex::samples {
namespace {

// Opens a fixed-size window, makes the Direct3D 12 objects in the requested order, presents a
// number of frames and writes the requested files. Run drives it: Parse fills Options, Create
// fills the Game that the frames share, and Frame runs once per frame until the count is reached
// or a step fails. Frame relies on a Create that succeeded, because it uses the buffers, target
// views and closed command list left there. One allocator and one list serve all frames, so the
// CPU waits for the GPU before recording again. Failures travel as a false result with a text in
// the shared error string, which Run turns into the exit code and report entry.
constexpr UINT kMaxBuffers = 16;
constexpr int kClientWidth = 1280, kClientHeight = 720;

// The defaults stand for switches that are not given. An empty path means that the file was not
// asked for, and Run tests for that before each write.
struct Options {
    bool factoryFirst = false;
    UINT buffers = 3;
    UINT frames = 10;
    bool ownHeap = false;
    std::wstring dump, capture, report, statusOut;
};

// Reads switches left to right, so a repeated switch keeps its last value. On false, error holds
// the reason and options may be partly filled; Run then exits with 2 before it opens a window.
bool Parse(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // This is the one switch without a value, so it must be handled before the check that a
        // value follows.
        if (name == "--own-heap") {
            options.ownHeap = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        // The value is tested in the same condition as the name, so a known switch with a bad
        // value falls through to the last else. For example, --buffers 17 fails the range test,
        // matches no later name and ends as "bad switch or value: --buffers 17". The upper limit
        // also keeps later indexes inside Game::buffers.
        if (name == "--order" && (!std::strcmp(value, "device-first") || !std::strcmp(value, "factory-first")))
            options.factoryFirst = !std::strcmp(value, "factory-first");
        else if (name == "--buffers" && std::atoi(value) >= 1 && std::atoi(value) <= static_cast<int>(kMaxBuffers))
            options.buffers = static_cast<UINT>(std::atoi(value));
        else if (name == "--frames" && std::atoi(value) >= 1)
            options.frames = static_cast<UINT>(std::atoi(value));
        else if (name == "--dump-input") options.dump = test::WindowsPathFromArgument(value);
        else if (name == "--capture") options.capture = test::WindowsPathFromArgument(value);
        else if (name == "--report") options.report = test::WindowsPathFromArgument(value);
        else if (name == "--status-out") options.statusOut = test::WindowsPathFromArgument(value);
        else {
            error = "bad switch or value: " + name + " " + value;
            return false;
        }
    }
    return true;
}

HWND OpenWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"tarvex.MinimalD3D12";
    RegisterClassW(&windowClass);
    RECT rect{0, 0, kClientWidth, kClientHeight};
    // Grows the rectangle by the frame and caption so that the client area, not the whole window,
    // is 1280 x 720. Left and top become negative, which is why the size below is taken as right
    // minus left and bottom minus top.
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"minimal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                           0, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, windowClass.hInstance,
                           nullptr);
}


// Run owns this for the whole program. The ComPtr members release themselves, but gpu.event is a
// plain handle that Run closes. Only the first options.buffers entries of buffers are filled.
struct Game {
    ComPtr<ID3D12Device> device;
    ComPtr<IDXGIFactory2> factory;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12DescriptorHeap> ownHeap;
    ComPtr<IDXGISwapChain3> swapChain;
    ComPtr<ID3D12DescriptorHeap> targets;
    ComPtr<ID3D12Resource> buffers[kMaxBuffers];
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    D3D12Gpu gpu; // the device, queue and a fence, for the shared wait and read-back helpers
};

// Stops at the first call that fails and leaves what was already made in game, whose owner cleans
// it up.
bool Create(const Options& options, HWND window, Game& game, std::string& error) {
    const auto makeDevice = [&] {
        return CheckD3D12(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&game.device)),
                          "D3D12CreateDevice", error);
    };
    const auto makeFactory = [&] {
        return CheckD3D12(CreateDXGIFactory1(IID_PPV_ARGS(&game.factory)), "CreateDXGIFactory1", error);
    };
    // Short-circuiting sets the order: the second object is made only if the first succeeded, so
    // error names the call that failed.
    if (options.factoryFirst ? !makeFactory() || !makeDevice() : !makeDevice() || !makeFactory()) return false;
    D3D12_COMMAND_QUEUE_DESC queueDesc{};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    if (!CheckD3D12(game.device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&game.queue)), "CreateCommandQueue",
                    error))
        return false;
    // Nothing binds this heap to the command list; it only has to exist, and it lives as long as
    // game.
    if (options.ownHeap) {
        const D3D12_DESCRIPTOR_HEAP_DESC heap{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        if (!CheckD3D12(game.device->CreateDescriptorHeap(&heap, IID_PPV_ARGS(&game.ownHeap)),
                        "CreateDescriptorHeap (own)", error))
            return false;
    }
    DXGI_SWAP_CHAIN_DESC1 desc{};
    desc.Width = kClientWidth;
    desc.Height = kClientHeight;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = options.buffers;
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    ComPtr<IDXGISwapChain1> swapChain1;
    // Direct3D 12 swap chains take the command queue here, not the device, since presents are
    // queued on it. The newer interface is needed for GetCurrentBackBufferIndex in Frame.
    if (!CheckD3D12(game.factory->CreateSwapChainForHwnd(game.queue.Get(), window, &desc, nullptr, nullptr,
                                                         &swapChain1),
                    "CreateSwapChainForHwnd", error) ||
        !CheckD3D12(swapChain1.As(&game.swapChain), "QueryInterface (IDXGISwapChain3)", error))
        return false;

    game.gpu.device = game.device;
    game.gpu.queue = game.queue;
    // An auto-reset event, initially unsignalled: each wait that it satisfies clears it for the
    // next one.
    game.gpu.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const D3D12_DESCRIPTOR_HEAP_DESC targets{D3D12_DESCRIPTOR_HEAP_TYPE_RTV, options.buffers,
                                             D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    if (!CheckD3D12(game.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&game.gpu.fence)), "CreateFence",
                    error) ||
        !CheckD3D12(game.device->CreateDescriptorHeap(&targets, IID_PPV_ARGS(&game.targets)), "CreateDescriptorHeap",
                    error) ||
        !CheckD3D12(game.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&game.allocator)),
                    "CreateCommandAllocator", error) ||
        !CheckD3D12(game.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, game.allocator.Get(), nullptr,
                                                   IID_PPV_ARGS(&game.list)),
                    "CreateCommandList", error) ||
        !CheckD3D12(game.list->Close(), "Close", error))
        return false;
    const UINT step = game.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    for (UINT i = 0; i < options.buffers; ++i) {
        if (!CheckD3D12(game.swapChain->GetBuffer(i, IID_PPV_ARGS(&game.buffers[i])), "GetBuffer", error)) return false;
        // View i sits i * step bytes into the heap, with a step that depends on the device; with a
        // step of 32, buffer 2 would be at offset 64. Frame repeats this sum, so both must keep
        // the same order.
        game.device->CreateRenderTargetView(game.buffers[i].Get(), nullptr,
                                            {game.targets->GetCPUDescriptorHandleForHeapStart().ptr + i * step});
    }
    return true;
}

// Clears the current buffer and two rectangles placed by its own size; presents.
bool Frame(Game& game, imaging::Image* dump, std::string& error) {
    // An allocator must not be reset while the GPU still executes commands recorded from it, and
    // there is just one, so the previous frame has to finish first.
    WaitD3D12Idle(game.gpu);
    if (!CheckD3D12(game.allocator->Reset(), "Reset (allocator)", error) ||
        !CheckD3D12(game.list->Reset(game.allocator.Get(), nullptr), "Reset (list)", error))
        return false;
    // Asked anew each frame, because presenting moves the flip-model chain on to another buffer.
    const UINT index = game.swapChain->GetCurrentBackBufferIndex();
    ID3D12Resource* buffer = game.buffers[index].Get();
    const D3D12_RESOURCE_DESC desc = buffer->GetDesc();
    const auto w = static_cast<LONG>(desc.Width), h = static_cast<LONG>(desc.Height);
    const UINT step = game.device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    const D3D12_CPU_DESCRIPTOR_HANDLE target{game.targets->GetCPUDescriptorHandleForHeapStart().ptr + index * step};
    ID3D12GraphicsCommandList* list = game.list.Get();
    TransitionD3D12(list, buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    const float background[4] = {0.1f, 0.2f, 0.4f, 1}, first[4] = {1, 0.8f, 0, 1}, second[4] = {0.9f, 0.1f, 0.2f, 1};
    list->ClearRenderTargetView(target, background, 0, nullptr);
    // At 1280 x 720 these are 160,120 to 640,360 and 640,360 to 1152,630. Right and bottom are
    // exclusive, so the two touch at the centre without overlapping. They come from the buffer's
    // real size and scale with it.
    const D3D12_RECT a{w / 8, h / 6, w / 2, h / 2}, b{w / 2, h / 2, w - w / 10, h - h / 8};
    list->ClearRenderTargetView(target, first, 1, &a);
    list->ClearRenderTargetView(target, second, 1, &b);
    D3D12Readback readback;
    // Records into the list, so it has to come before Close. The readback is only requested when
    // dump is set.
    if (!RecordD3D12FrameEnd(game.device.Get(), list, buffer, dump ? &readback : nullptr, error)) return false;
    if (!CheckD3D12(list->Close(), "Close", error)) return false;
    ID3D12CommandList* lists[] = {list};
    game.queue->ExecuteCommandLists(1, lists);
    if (!CheckD3D12(game.swapChain->Present(0, 0), "Present", error)) return false;
    if (dump) {
        // The pixels can be read only after the GPU has executed the list submitted above.
        WaitD3D12Idle(game.gpu);
        if (!FinishD3D12Readback(readback, *dump, error)) return false;
    }
    return true;
}

int Run(int argc, char** argv) {
    Options options;
    std::string error;
    if (!Parse(argc, argv, options, error)) {
        std::fprintf(stderr, "minimal-d3d12: %s\n", error.c_str());
        return 2;
    }
    SampleReport report;
    // The requested settings go in before anything can fail, so a report of a failed run still
    // shows them.
    report.Set("order", options.factoryFirst ? "factory-first" : "device-first");
    report.Set("buffers", std::to_string(options.buffers));
    report.Set("ownHeap", options.ownHeap ? "1" : "0");
    int exitCode = 0;
    HWND window = OpenWindow();
    PumpMessages();
    Game game;
    imaging::Image drawn, shown;
    if (!window) {
        error = "cannot open the window";
        exitCode = 1;
    } else if (!Create(options, window, game, error)) {
        exitCode = 1;
    } else {
        const D3D12_RESOURCE_DESC desc = game.buffers[0]->GetDesc();
        report.Set("lastBuffer", std::to_string(desc.Width) + "x" + std::to_string(desc.Height));
        UINT frame = 0;
        for (; frame < options.frames && exitCode == 0; ++frame) {
            PumpMessages();
            // With 10 frames this is true for frame 9, so at most one frame pays for the readback.
            const bool last = frame + 1 == options.frames;
            if (!Frame(game, last && !options.dump.empty() ? &drawn : nullptr, error)) exitCode = 1;
        }
        report.Set("frames", std::to_string(frame));
        // Lets the GPU finish with the buffers, list and allocator before game releases them at
        // the end of Run.
        if (game.gpu.fence) WaitD3D12Idle(game.gpu);
    }
    if (exitCode == 0 && !options.dump.empty() && !WriteImageFile(options.dump, drawn, error)) exitCode = 1;
    if (exitCode == 0 && !options.capture.empty()) {
        // Keeps the window answering while the compositor brings the last frame to the screen,
        // which is what the capture reads.
        PumpMessagesFor(300);
        if (!CaptureClientArea(window, shown, error) || !WriteImageFile(options.capture, shown, error)) exitCode = 1;
    }
    // The status file is attempted even after a failure, but a problem here does not replace an
    // earlier error text.
    if (!options.statusOut.empty() && !WriteStatusOut(options.statusOut) && exitCode == 0) {
        error = "cannot write the status file";
        exitCode = 1;
    }
    if (exitCode) report.Set("failure", error);
    report.Set("exitCode", std::to_string(exitCode));
    // The report is already complete at this point, so failing to write it can show only in the
    // process's exit code.
    if (!options.report.empty() && !WriteReport(options.report, report)) exitCode = 1;
    if (exitCode) std::fprintf(stderr, "minimal-d3d12: %s\n", error.c_str());
    if (game.gpu.event) CloseHandle(game.gpu.event);
    return exitCode;
}

} // namespace
} // namespace tarvex::samples

int main(int argc, char** argv) { return tarvex::samples::Run(argc, argv); }
