// The Unreal path's command-list arithmetic: scissor rectangles scaled from the size the engine
// believes in to the render size, and texture copies clipped to the real textures.
#include "proxy-dxgi/d3d12/d3d12_list_math.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvex::dxgi;

namespace {

// The Windows rectangle is a plain C structure without a comparison of its own.
bool operator==(const D3D12_RECT& a, const D3D12_RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// `expected` holds one entry for each of `rects`. `scaled` is the answer for the whole call, true
// as soon as one rectangle was changed.
struct ScissorCase {
    const char* label;
    std::vector<D3D12_RECT> rects;
    std::vector<D3D12_VIEWPORT> viewports;
    std::vector<D3D12_RECT> expected;
    bool scaled;
};

// Both axes shrink by the same factor: 1440 / 1920 = 810 / 1080 = 0.75.
const Size kRender{1440, 810}, kReference{1920, 1080};

// A rectangle equal to its viewport already has render size and must not shrink twice. Against a
// 720 x 405 viewport the same 1440 x 810 rectangle is scaled: 1440 x 0.75 = 1080, and 607.5 is
// rounded up to 608.
TEST(D3D12ScissorScaling, RectanglesOtherThanTheirViewportAreScaledOutwards) {
    const D3D12_VIEWPORT fullRender{0, 0, 1440, 810, 0, 1};
    // In the last case it is the viewport's edge that is truncated, not its width: 0.5 + 100.7 =
    // 101.2 gives 101 and 0.5 + 50.2 = 50.7 gives 50, so the rectangle counts as equal and is
    // kept.
    const ScissorCase cases[] = {
        {"equal to its viewport: kept", {{0, 0, 1440, 810}}, {fullRender}, {{0, 0, 1440, 810}}, false},
        {"the full reference size", {{0, 0, 1920, 1080}}, {fullRender}, {{0, 0, 1440, 810}}, true},
        // 1440 x 100 / 1920 = 75; 810 x 50 / 1080 = 37.5 -> 37; 249.75 -> 250; 150.75 -> 151.
        {"left and top truncated, right and bottom rounded up", {{100, 50, 333, 201}}, {fullRender},
         {{75, 37, 250, 151}}, true},
        {"no viewport: every rectangle is scaled", {{0, 0, 1920, 1080}, {4, 4, 8, 8}}, {},
         {{0, 0, 1440, 810}, {3, 3, 6, 6}}, true},
        {"past the viewport count, viewport 0 is the one compared", {{0, 0, 1440, 810}, {0, 0, 1440, 810}},
         {fullRender}, {{0, 0, 1440, 810}, {0, 0, 1440, 810}}, false},
        {"each rectangle against its own viewport", {{0, 0, 1440, 810}, {0, 0, 1440, 810}},
         {fullRender, {0, 0, 720, 405, 0, 1}}, {{0, 0, 1440, 810}, {0, 0, 1080, 608}}, true},
        {"viewports compared as truncated integers", {{0, 0, 101, 50}}, {{0.5f, 0.5f, 100.7f, 50.2f, 0, 1}},
         {{0, 0, 101, 50}}, false},
    };
    for (const ScissorCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<D3D12_RECT> out(c.rects.size());
        // Without viewports data() may be null, so a count of 0 has to keep the function from
        // reading it.
        const bool scaled = ScaleScissorRects(c.rects.data(), static_cast<uint32_t>(c.rects.size()), c.viewports.data(),
                                              static_cast<uint32_t>(c.viewports.size()), kRender, kReference, out.data());
        EXPECT_EQ(scaled, c.scaled);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(out[i] == c.expected[i]) << "rectangle " << i << ": " << out[i].left << "," << out[i].top << ","
                                                 << out[i].right << "," << out[i].bottom;
        }
    }
}

// `requested` is the size before clipping and `clipped` the size after it. A copy is empty when
// one side is 0, even if the other is not, as in {0, 100}.
struct ClipCase {
    const char* label;
    Size destination;
    uint32_t x, y;
    Size source;
    bool hasBox;
    D3D12_BOX box;
    bool changed, empty;
    Size requested, clipped;
};

TEST(D3D12CopyClipping, CopiesAreClippedToTheSourceThenToTheDestination) {
    const Size render{1440, 810}, full{1920, 1080};
    // At 1400,800 in a 1440 x 810 destination only 40 x 10 texels are left. At x = 1500 the width
    // becomes 0 while the height of 100 still fits. A box from 1500 to 1600 loses its whole width
    // to the 1440 wide source and keeps its height of 10.
    const ClipCase cases[] = {
        {"whole render texture into a larger texture: untouched", full, 0, 0, render, false, {}, false, false,
         {1440, 810}, {1440, 810}},
        {"a box of the size the engine believes in", full, 0, 0, render, true, {0, 0, 0, 1920, 1080, 1}, true, false,
         {1920, 1080}, {1440, 810}},
        {"whole larger source into the render texture", render, 0, 0, full, false, {}, true, false, {1920, 1080},
         {1440, 810}},
        {"placed near the destination's corner", render, 1400, 800, render, true, {0, 0, 0, 100, 100, 1}, true, false,
         {100, 100}, {40, 10}},
        {"placed past the destination", render, 1500, 0, render, true, {0, 0, 0, 100, 100, 1}, true, true, {100, 100},
         {0, 100}},
        {"a box entirely past the source", full, 0, 0, render, true, {1500, 0, 0, 1600, 10, 1}, true, true, {100, 10},
         {0, 10}},
        {"a box inside both", full, 10, 10, render, true, {5, 5, 0, 105, 55, 1}, false, false, {100, 50}, {100, 50}},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A null box stands for the whole source, as in CopyTextureRegion.
        const CopyClip clip = ClipCopyBox(c.destination, c.x, c.y, c.source, c.hasBox ? &c.box : nullptr);
        EXPECT_EQ(clip.changed, c.changed);
        EXPECT_EQ(clip.empty, c.empty);
        EXPECT_EQ(clip.requested, c.requested);
        EXPECT_EQ(clip.clipped, c.clipped);
        if (!c.changed && c.hasBox) {
            EXPECT_EQ(clip.box.right, c.box.right);
            EXPECT_EQ(clip.box.bottom, c.box.bottom);
        }
        // Clipping leaves the depth range alone. Without a box it is 0 to 1, the single slice of a
        // 2D texture.
        EXPECT_EQ(clip.box.front, c.hasBox ? c.box.front : 0u);
        EXPECT_EQ(clip.box.back, c.hasBox ? c.box.back : 1u);
    }
}

TEST(D3D12CopyClipping, ExtentsAreThoseOfTheSubresourcesMipAndBlockFormatsAreLeftAlone) {
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = 1440;
    desc.Height = 810;
    desc.DepthOrArraySize = 2;
    desc.MipLevels = 3;
    // Sizes halve with each mip and round down: 810 / 4 = 202.5 gives 202. With three mips per
    // slice, subresource 4 is 4 - 3 = 1, so mip 1 of the second slice.
    EXPECT_EQ(MipExtent(desc, 0), (Size{1440, 810}));
    EXPECT_EQ(MipExtent(desc, 1), (Size{720, 405}));
    EXPECT_EQ(MipExtent(desc, 2), (Size{360, 202}));
    EXPECT_EQ(MipExtent(desc, 4), (Size{720, 405})) << "array slice 1, mip 1";
    desc.Width = 3;
    desc.Height = 1;
    // 3 / 4 and 1 / 4 both round down to 0 and are raised to 1.
    EXPECT_EQ(MipExtent(desc, 2), (Size{1, 1})) << "never below one texel";
    // The values probe both ends of the two accepted ranges, 70 to 84 and 94 to 99, and their
    // neighbours 69, 85, 93 and 100.
    for (int format : {70, 71, 77, 84, 94, 97, 99}) EXPECT_TRUE(IsBlockCompressed(static_cast<DXGI_FORMAT>(format))) << format;
    for (int format : {0, 28, 69, 85, 87, 93, 100}) EXPECT_FALSE(IsBlockCompressed(static_cast<DXGI_FORMAT>(format))) << format;
}

TEST(D3D12CopyClipping, RepeatedClipsAreLoggedOnPowersOfTwo) {
    std::vector<uint64_t> logged;
    // Starts at 0 because a bare n & (n - 1) test would take 0 for a power of two; it must not be
    // logged.
    for (uint64_t n = 0; n <= 20; ++n)
        if (IsLoggedOccurrence(n)) logged.push_back(n);
    EXPECT_EQ(logged, (std::vector<uint64_t>{1, 2, 4, 8, 16}));
}

} // namespace
