// The client-area remapping's rule, on the published window entries alone: which chain a
// viewport's edges start it for, once per chain, with event 312.
#include "dxgi_test_support.h"
#include "proxy-dxgi/swapchain/client_remap.h"
#include "proxy-dxgi/swapchain/published_windows.h"
#include "runtime/runtime_settings.h"

#include <d3d11.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace tarvex;
using namespace tarvex::dxgi;
using namespace tarvex::dxgi::test;

namespace {

std::vector<uint32_t> Words(const StatusEvent& e) { return {e.words, e.words + e.wordCount}; }

struct ClientRemapTest : ::testing::Test {
    void SetUp() override {
        ResetProcessState();
        runtimeSettings = RuntimeSettings{};
    }
    void TearDown() override { ResetProcessState(); }
};

HWND FakeWindow(int i) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

bool Remapped(int i) { return ChainWindowOf(FakeWindow(i)).value_or(ChainWindow{}).clientRemap; }

} // namespace

TEST(ClientRemapRule, ViewportEdgesAreTruncatedAndOnlyPositive) {
    struct Case {
        D3D11_VIEWPORT viewport;
        std::optional<Size> edges;
    } cases[] = {
        {{0, 0, 1280, 720, 0, 1}, Size{1280, 720}},
        {{320, 180, 960, 540, 0, 1}, Size{1280, 720}},
        {{0, 0, 1279.5f, 720, 0, 1}, Size{1279, 720}},
        {{-10, 0, 10, 720, 0, 1}, std::nullopt},
        {{0, 0, 1280, -1, 0, 1}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ViewportEdges(c.viewport), c.edges) << c.viewport.Width;
}

// Six chains awaiting the remapping at six real sizes (more than the hooks' lock-free copy of
// those sizes holds), two more at one size, and one whose render size is its real size.
TEST_F(ClientRemapTest, TheEdgesStartTheChainOfThatRealSizeOnceAndNoOther) {
    const Size reals[] = {{1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}, {1366, 768}, {1024, 768},
                          {1280, 720}, {1280, 720}, {800, 600}};
    int chains[9] = {};
    for (int i = 0; i < 9; ++i) {
        const Size render = i == 8 ? reals[i] : Size{reals[i].width * 3 / 4, reals[i].height * 3 / 4};
        PublishChainWindow(&chains[i], {FakeWindow(i), true, reals[i], render, false, false});
    }
    EXPECT_TRUE(ClientRemapWatch());
    struct Step {
        Size edges;
        int chain; // -1: no chain named (the D3D11 context's call)
        std::vector<int> started;
    } steps[] = {
        {{1024, 768}, 5, {5}},
        {{1024, 768}, 5, {}},          // once per chain
        {{1366, 768}, 3, {}},          // another chain's real size
        {{1280, 720}, 6, {6}},         // only the chain named, of the three of that size
        {{1280, 720}, -1, {0, 7}},     // every chain of that size that still awaits
        {{800, 600}, -1, {}},          // its render size is its real size
        {{1000, 1000}, -1, {}},
        {{2560, 1440}, -1, {3}},
    };
    std::vector<int> all;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.edges.width << "x" << s.edges.height << " chain " << s.chain);
        const EventMark mark;
        StartClientRemap(s.edges, s.chain < 0 ? nullptr : &chains[s.chain]);
        const auto logged = mark.WithCode(312);
        ASSERT_EQ(logged.size(), s.started.size());
        for (size_t k = 0; k < logged.size(); ++k) {
            const Size real = reals[s.started[k]];
            EXPECT_EQ(Words(logged[k]), (std::vector<uint32_t>{real.width, real.height, real.width * 3 / 4,
                                                               real.height * 3 / 4}));
        }
        all.insert(all.end(), s.started.begin(), s.started.end());
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(Remapped(i), std::find(all.begin(), all.end(), i) != all.end()) << "chain " << i;
    }
    // A chain set up again keeps its flag.
    PublishChainWindow(&chains[5], {FakeWindow(5), true, reals[5], {768, 576}, false, false});
    EXPECT_TRUE(Remapped(5));
    // Three still await (1600x900, 1920x1080, 1366x768): the watch stays on until they too are
    // remapped.
    for (const Size edges : {Size{1600, 900}, Size{1920, 1080}}) {
        StartClientRemap(edges);
        EXPECT_TRUE(ClientRemapWatch());
    }
    StartClientRemap({1366, 768});
    EXPECT_FALSE(ClientRemapWatch());
}
