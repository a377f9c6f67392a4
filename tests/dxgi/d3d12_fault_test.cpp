// The D3D12 back-end when its own work fails: each creation step and each per-frame step logs
// its event, the game's calls give what they give without the proxy, and the frame is presented.
#include "d3d12_faults.h"
#include "d3d12_images.h"
#include "pictures.h"
#include "tests/filter/test_images.h"
#include "proxy-dxgi/dxgi_slots.h"
#include "proxy-dxgi/swapchain/published_textures.h"
#include "runtime/vtable_hooks.h"
#include "runtime/render_scale_controller.h"
#include "runtime/runtime_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

// The pointer range copies just the wordCount words in use, so an event without words gives an
// empty vector, which compares equal to the {} of a case that expects none.
std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

// Asks through the chain's own method table, as a game does, so it gives the size the game is
// told, not the real one. The description starts zeroed: a failing GetDesc1 would give 0, which
// matches neither 960 nor 1280.
UINT DescWidth(IDXGISwapChain3* chain) {
    DXGI_SWAP_CHAIN_DESC1 desc{};
    chain->GetDesc1(&desc);
    return desc.Width;
}

// One row fails one step. The call number picks the step where several steps share a method: of
// the CreateCommittedResource calls the first makes the read-back buffer, the second and third the
// two render textures and the fourth the intermediate, so "second render texture" fails call 3.
struct CreationCase {
    const char* label;
    Fault fault;
    int call; // which call of the method, counted from the swap chain's creation, fails
    uint16_t event;
    // The rows expect 0 when a step of making the back-end itself fails, 3 when a timing step
    // fails, and 2 when the back-end is made with its timing but a later set-up step fails.
    uint32_t createdWord; // word of event 502
    bool setUp;           // the swap chain is still upscaled (timing and the intermediate are optional)
};

// Creation of the back-end (at the swap chain's creation) and its first set-up.
const CreationCase kCreationCases[] = {
    {"no serialiser", kFaultNoSerializer, 1, 515, 0, false},
    {"serialiser fails", kFaultSerializeFails, 1, 516, 0, false},
    {"root signature", kFaultCreateRootSignature, 1, 517, 0, false},
    {"fence", kFaultCreateFence, 1, 518, 0, false},
    {"fence event", kFaultFenceEvent, 1, 519, 0, false},
    {"third allocator", kFaultCreateAllocator, 3, 520, 0, false},
    {"command list", kFaultCreateCommandList, 1, 521, 0, false},
    {"timestamp frequency", kFaultTimestampFrequency, 1, 524, 3, true},
    {"query heap", kFaultCreateQueryHeap, 1, 525, 3, true},
    {"read-back buffer", kFaultCreateCommitted, 1, 526, 3, true},
    {"read-back map", kFaultMap, 1, 527, 3, true},
    {"upscale pipeline", kFaultCreatePipeline, 1, 522, 2, false},
    {"sharpen pipeline", kFaultCreatePipeline, 2, 523, 2, false},
    {"descriptor heap", kFaultCreateDescriptorHeap, 1, 505, 2, false},
    {"second render texture", kFaultCreateCommitted, 3, 506, 2, false},
    {"intermediate", kFaultCreateCommitted, 4, 507, 2, true},
};

} // namespace

TEST(D3D12Faults, EachFailedCreationStepLogsItsEventAndLeavesTheGameUntouched) {
    runtimeSettings = RuntimeSettings{};
    for (const CreationCase& c : kCreationCases) {
        SCOPED_TRACE(c.label);
        D3D12Game game; // a fresh queue: a fresh back-end
        ASSERT_NE(game.queue, nullptr);
        WrapForFaults(game, nullptr);
        TestWindow window(1280, 720);
        errorBlobReferences = 0;
        const EventMark mark;
        Arm(c.fault, c.call, 1);
        IDXGISwapChain3* chain = game.CreateSwapChain(window);
        DisarmAll();
        ASSERT_NE(chain, nullptr) << "the game's creation call must succeed";
        ASSERT_EQ(mark.WithCode(c.event).size(), 1u);
        if (c.event == 506) {
            EXPECT_EQ(Words(mark.WithCode(506)[0]), (std::vector<uint32_t>{1, 0x8007000E}));
        } else if (c.event == 522 || c.event == 523) {
            EXPECT_EQ(Words(mark.WithCode(c.event)[0]), (std::vector<uint32_t>{0x8007000E, 28}));
        }
        ASSERT_EQ(mark.WithCode(502).size(), 1u);
        EXPECT_EQ(Words(mark.WithCode(502)[0]), std::vector<uint32_t>{c.createdWord});
        EXPECT_EQ(mark.WithCode(306).size(), c.setUp ? 0u : 1u);
        EXPECT_EQ(mark.WithCode(307).size(), c.setUp ? 1u : 0u);
        EXPECT_EQ(IsActive(chain), c.setUp);
        EXPECT_EQ(errorBlobReferences, 0) << "the serialiser's error blob is released";
        EXPECT_EQ(DescWidth(chain), c.setUp ? 960u : 1280u);
        ID3D12Resource* buffer = nullptr;
        ASSERT_EQ(chain->GetBuffer(0, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&buffer)), S_OK);
        EXPECT_EQ(buffer->GetDesc().Width, c.setUp ? 960u : 1280u);
        EXPECT_EQ(IsPublishedTexture(buffer), c.setUp) << "nothing half made is published";
        buffer->Release();
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(chain->Present(0, 0), S_OK);
        ASSERT_NE(game.Backend(), nullptr);
        EXPECT_EQ(DrawnFrames(chain), c.setUp ? 3 : 0);
        if (c.event == 507) {
            EXPECT_EQ(Words(mark.WithCode(514).at(0)), std::vector<uint32_t>{0}) << "no sharpen pass";
        }
        game.WaitIdle();
        chain->Release();
    }
}

TEST(D3D12Faults, UnsupportedBufferCountsAndFormatsAreRefused) {
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    D3D12Backend* backend = game.Backend();
    ChainRecord* record = RecordOf(chain);
    ASSERT_NE(record, nullptr);
    const auto request = [](DXGI_FORMAT format, uint32_t buffers) {
        return SetupRequest{{960, 540}, {1280, 720}, format, 0, buffers};
    };
    const EventMark mark;
    EXPECT_FALSE(backend->Setup(*record, chain, request(DXGI_FORMAT_R8G8B8A8_UNORM, 0)));
    EXPECT_FALSE(backend->Setup(*record, chain, request(DXGI_FORMAT_R8G8B8A8_UNORM, 17)));
    EXPECT_FALSE(backend->Setup(*record, chain, request(DXGI_FORMAT_R32G32B32A32_FLOAT, 2)));
    ASSERT_EQ(mark.WithCode(503).size(), 2u);
    EXPECT_EQ(Words(mark.WithCode(503)[0]), std::vector<uint32_t>{0});
    EXPECT_EQ(Words(mark.WithCode(503)[1]), std::vector<uint32_t>{17});
    ASSERT_EQ(mark.WithCode(504).size(), 1u);
    EXPECT_EQ(Words(mark.WithCode(504)[0]), std::vector<uint32_t>{DXGI_FORMAT_R32G32B32A32_FLOAT});
    EXPECT_EQ(D3D12TargetsOf(*record)->textureCount, 0u);
    EXPECT_FALSE(AnyPublishedTexture());
    EXPECT_TRUE(backend->Setup(*record, chain, request(DXGI_FORMAT_R8G8B8A8_UNORM, 16)));
    EXPECT_EQ(D3D12TargetsOf(*record)->textureCount, 16u);
    backend->ReleaseResources(*record);
    chain->Release();
}

namespace {

// A game with a swap chain whose per-frame steps can be made to fail.
struct FaultyGame {
    // The swap chain is made before anything is wrapped, so creation cannot meet a fault. When it
    // fails, faultTarget is not set, so tests must check chain before they use faultTarget.
    FaultyGame() {
        chain = game.CreateSwapChain(window);
        if (!chain) return;
        WrapForFaults(game, chain);
        faultTarget = game.Backend();
    }
    // Also runs when an ASSERT leaves a test early with a fault still armed, so faults are
    // disarmed before WaitIdle uses the queue. faultTarget is cleared before the release, since
    // the last release of the chain takes the back-end with it.
    ~FaultyGame() {
        DisarmAll();
        faultTarget = nullptr;
        game.WaitIdle();
        if (chain) chain->Release();
    }
    // Members are initialised in this order before the constructor's body, so the device and the
    // window exist when the chain is made. They go in reverse order after the destructor's body,
    // which has released the chain by then.
    D3D12Game game;
    TestWindow window{1280, 720};
    IDXGISwapChain3* chain = nullptr;
};

struct FrameCase {
    const char* label;
    Fault fault;
    uint16_t event;
    std::vector<uint32_t> words; // of the first event
};

} // namespace

TEST(D3D12Faults, EachPerFrameFailurePresentsTheFrameAndIsLoggedFiveTimes) {
    runtimeSettings = RuntimeSettings{};
    const FrameCase cases[] = {
        {"no IDXGISwapChain3", kFaultNoSwapChain3, 508, {}},
        {"back-buffer index out of range", kFaultBackBufferIndex, 509, {7}},
        {"frame slot wait", kFaultFenceWait, 510, {}},
        {"real back buffer", kFaultRealGetBuffer, 511, {0}},
        {"fence signal", kFaultSignal, 513, {}},
        {"allocator reset", kFaultAllocatorReset, 528, {0x8007000E}},
        {"list close", kFaultListClose, 529, {0x80070057}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.label);
        FaultyGame faulty;
        IDXGISwapChain3* chain = faulty.chain;
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(IsActive(chain));
        // Six good frames first, so that every frame slot has a fence value to wait for.
        for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(chain->Present(0, 0), S_OK);
        faulty.game.WaitIdle();
        const int64_t drawn = DrawnFrames(chain);
        const EventMark mark;
        backEndFenceWaits = 0;
        Arm(c.fault);
        for (int frame = 0; frame < 7; ++frame) EXPECT_EQ(chain->Present(0, 0), S_OK);
        DisarmAll();
        if (c.event == 510) {
            EXPECT_EQ(backEndFenceWaits, 7) << "each frame tried to wait for its slot";
        } else {
            EXPECT_TRUE(mark.WithCode(510).empty()) << "no frame waited for a slot in vain";
            EXPECT_EQ(backEndFenceWaits, 0) << "the slots were free: no frame waited";
        }
        const auto logged = mark.WithCode(c.event);
        ASSERT_EQ(logged.size(), 5u) << "only the first five failures are logged";
        EXPECT_EQ(Words(logged[0]), c.words);
        // Only the fence signal failing: the first frame's list reached the queue; the next ones wait
        // for a signal that covers it (without stalling on a fence that cannot move).
        EXPECT_EQ(DrawnFrames(chain), drawn + (c.event == 513 ? 1 : 0));
        EXPECT_EQ(DescWidth(chain), 960u) << "the game still sees its render size";
        EXPECT_EQ(chain->Present(0, 0), S_OK);
        EXPECT_EQ(DrawnFrames(chain), drawn + (c.event == 513 ? 2 : 1)) << "filtering resumes";
        EXPECT_EQ(mark.WithCode(c.event).size(), 5u);
    }
}

TEST(D3D12Faults, FailuresOfDifferentKindsShareTheFiveEvents) {
    runtimeSettings = RuntimeSettings{};
    FaultyGame faulty;
    IDXGISwapChain3* chain = faulty.chain;
    ASSERT_NE(chain, nullptr);
    const EventMark mark;
    for (Fault fault : {kFaultNoSwapChain3, kFaultBackBufferIndex, kFaultRealGetBuffer, kFaultAllocatorReset, kFaultListClose, kFaultNoSwapChain3,
                        kFaultBackBufferIndex, kFaultRealGetBuffer}) {
        Arm(fault, 1, 1);
        EXPECT_EQ(chain->Present(0, 0), S_OK);
    }
    DisarmAll();
    size_t logged = 0;
    for (uint16_t code : {508, 509, 511, 528, 529}) logged += mark.WithCode(code).size();
    EXPECT_EQ(logged, 5u);
    EXPECT_EQ(FailedFrames(chain), 8);
}

TEST(D3D12Faults, BackBuffersResizedBehindTheProxysBackAreNotDrawnInto) {
    runtimeSettings = RuntimeSettings{};
    D3D12Game game;
    TestWindow window(1280, 720);
    IDXGISwapChain3* chain = game.CreateSwapChain(window);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    game.WaitIdle();
    // Another program's hook resizes the real buffers without going through the proxy.
    using ResizeFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
    ASSERT_EQ(RealMethod<ResizeFn>(chain, slots::kSwapChainResizeBuffers)(chain, 0, 1024, 576, DXGI_FORMAT_UNKNOWN, 0),
              S_OK);
    const int64_t drawn = DrawnFrames(chain);
    const EventMark mark;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(chain->Present(0, 0), S_OK);
    ASSERT_EQ(mark.WithCode(512).size(), 3u);
    EXPECT_EQ(Words(mark.WithCode(512)[0]), (std::vector<uint32_t>{1024, 576, 28, 1280, 720, 28}));
    EXPECT_EQ(DrawnFrames(chain), drawn);
    // The game's own resize sets everything up again.
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    EXPECT_EQ(DrawnFrames(chain), drawn + 1);
    game.WaitIdle();
    chain->Release();
}

// Follows timingCount from present to present. A sample needs two filtered frames in a row, so a
// gap costs one sample, not the timing as a whole.
TEST(D3D12Timing, OnlyConsecutiveFilteredFramesGiveAFrameInterval) {
    runtimeSettings = RuntimeSettings{};
    FaultyGame faulty;
    IDXGISwapChain3* chain = faulty.chain;
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(faultTarget->timingReady);
    // Reset after the swap chain is made, so that only the presents below feed the controller.
    controllerState = ControllerState{};
    // Each frame finishes before the next present, which reads its timestamps.
    auto present = [&](Fault fault) {
        // Fails one call of this present only. The disarming comes before WaitIdle, so the test's
        // own waiting is never the call that fails.
        if (fault != kFaultNone) Arm(fault, 1, 1);
        EXPECT_EQ(chain->Present(0, 0), S_OK);
        DisarmAll();
        faulty.game.WaitIdle();
        return controllerState.timingCount;
    };
    // Each present reads the frames before it; an interval needs the frame before that one too.
    present(kFaultNone);                       // A; the controller's first tick starts its window
    const int32_t first = present(kFaultNone); // B reads A: nothing before A
    EXPECT_EQ(present(kFaultNone), first + 1) << "C reads B, which followed A";
    EXPECT_EQ(present(kFaultNone), first + 2) << "D reads C";
    // D's timestamps stay unread here, which is why the next filtered frame, E, can still count
    // them.
    EXPECT_EQ(present(kFaultNoSwapChain3), first + 2) << "an unfiltered frame reads nothing";
    EXPECT_EQ(present(kFaultNone), first + 3) << "E reads D, which followed C";
    EXPECT_EQ(present(kFaultNone), first + 3) << "F reads E, which followed the unfiltered frame";
    EXPECT_EQ(present(kFaultNone), first + 4) << "G reads F";
    EXPECT_GT(controllerState.filterSum, 0.0);
    EXPECT_GT(controllerState.gpuFrameSum, controllerState.filterSum) << "a frame interval holds its filter passes";
}

TEST(D3D12Pacing, AGameWithTwoFramesInFlightNeverMakesTheBackEndWait) {
    runtimeSettings = RuntimeSettings{};
    FaultyGame faulty;
    IDXGISwapChain3* chain = faulty.chain;
    ASSERT_NE(chain, nullptr);
    D3D12Game& game = faulty.game;
    // As a game paces itself: before drawing a frame it waits for the frame two before it.
    constexpr int kFrames = 30;
    UINT64 inFlight[2] = {};
    backEndFenceWaits = 0;
    const int64_t drawn = DrawnFrames(chain);
    for (int frame = 0; frame < kFrames; ++frame) {
        UINT64& slot = inFlight[frame % 2];
        if (slot && game.fence->GetCompletedValue() < slot) {
            game.fence->SetEventOnCompletion(slot, game.event);
            WaitForSingleObject(game.event, 10000);
        }
        ASSERT_EQ(chain->Present(0, 0), S_OK);
        ASSERT_EQ(game.queue->Signal(game.fence, ++game.fenceValue), S_OK);
        slot = game.fenceValue;
    }
    EXPECT_EQ(DrawnFrames(chain), drawn + kFrames);
    // The frames went round all six slots, each with a fence value of its own.
    std::vector<uint64_t> values(faultTarget->fenceValues, faultTarget->fenceValues + kD3D12FrameSlots);
    std::sort(values.begin(), values.end());
    EXPECT_NE(values.front(), 0u);
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end()), values.end());
    EXPECT_EQ(backEndFenceWaits, 0) << "each frame slot came round long after the fence had passed it";
}

namespace {

struct PlainCase {
    const char* label;
    Fault fault;      // kFaultNone: the back buffer is resized behind the proxy's back instead
    uint16_t event;
    bool shown;       // the plain copy shows the frame (else the buffer is presented as it is)
};

} // namespace

// A frame whose filter step fails shows what the game drew, plainly copied to the whole back
// buffer on a list of its own, never the buffer's old content; where that cannot be drawn
// either, it is presented as it is and event 316 says so.
TEST(D3D12Faults, AFailedStepShowsTheGamesFramePlainlyCopied) {
    runtimeSettings = RuntimeSettings{};
    const PlainCase cases[] = {
        {"back buffer resized behind the proxy", kFaultNone, 512, true},
        {"list close", kFaultListClose, 529, true},
        {"frame slot wait", kFaultFenceWait, 510, true},
        {"allocator reset (the plain copy's allocator fails too)", kFaultAllocatorReset, 528, false},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.label);
        FaultyGame faulty;
        IDXGISwapChain3* chain = faulty.chain;
        ASSERT_NE(chain, nullptr);
        D3D12Game& game = faulty.game;
        // Every frame slot used once, with another picture.
        const imaging::Image before = filter::testimages::MakeTestImage(filter::testimages::Kind::Flat, 960, 540);
        ID3D12Resource* held[2] = {};
        for (UINT i = 0; i < 2; ++i)
            ASSERT_EQ(chain->GetBuffer(i, __uuidof(ID3D12Resource), reinterpret_cast<void**>(&held[i])), S_OK);
        for (int frame = 0; frame < 6; ++frame) {
            UploadD3D12Texture(game, held[chain->GetCurrentBackBufferIndex()], before);
            ASSERT_EQ(chain->Present(0, 0), S_OK);
        }
        game.WaitIdle();
        uint32_t width = 1280, height = 720;
        if (c.fault == kFaultNone) {
            using ResizeFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
            ASSERT_EQ(RealMethod<ResizeFn>(chain, slots::kSwapChainResizeBuffers)(chain, 0, 1024, 576,
                                                                                  DXGI_FORMAT_UNKNOWN, 0),
                      S_OK);
            width = 1024;
            height = 576;
        }
        const imaging::Image drawn = filter::testimages::MakeTestImage(filter::testimages::Kind::Plasma, 960, 540);
        UploadD3D12Texture(game, held[chain->GetCurrentBackBufferIndex()], drawn);
        const int64_t filtered = DrawnFrames(chain);
        const EventMark mark;
        imaging::Image shown;
        {
            PresentSpy spy(chain, [&](IDXGISwapChain*) { shown = RealD3D12BackBuffer(game, chain); });
            if (c.fault != kFaultNone) Arm(c.fault);
            EXPECT_EQ(chain->Present(0, 0), S_OK);
            DisarmAll();
        }
        ASSERT_EQ(mark.WithCode(c.event).size(), 1u);
        EXPECT_EQ(DrawnFrames(chain), filtered) << "the filter itself drew nothing";
        const auto outcome = mark.WithCode(c.shown ? 315 : 316);
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(Words(outcome[0]), std::vector<uint32_t>{c.event});
        EXPECT_TRUE(mark.WithCode(c.shown ? 316 : 315).empty());
        if (c.shown) {
            ASSERT_EQ(shown.width, width);
            EXPECT_LE(MaxChannelDifference(shown, PlainCopyReference(drawn, width, height)), 2)
                << "the window shows the game's frame, plainly upscaled";
        }
        game.WaitIdle();
        for (ID3D12Resource* texture : held) texture->Release();
    }
}
