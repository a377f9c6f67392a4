// The built libraries export exactly the specified names, ordinals and forwarders.
#include "tests/common/pe_exports.h"
#include "tests/common/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace tarvex::test;

namespace {

std::string dxgiPath, d3d9Path, vulkanPath, vulkanNamesPath;

std::string Load(const std::string& argument) { return ReadFile(WindowsPathFromArgument(argument.c_str())); }

struct Expected {
    uint32_t ordinal;
    const char* name; // null for an ordinal-only export
    bool own;         // the proxy's own function, else a forwarder
};

const char kDxgiForward[] = "\\\\.\\GLOBALROOT\\SystemRoot\\System32\\dxgi.";
const char kD3d9Forward[] = "\\\\.\\GLOBALROOT\\SystemRoot\\System32\\d3d9.";

const Expected kDxgi[] = {
    {1, "ApplyCompatResolutionQuirking", false}, {2, "CompatString", false}, {3, "CompatValue", false},
    {4, "DXGIDumpJournal", false}, {5, "PIXBeginCapture", false}, {6, "PIXEndCapture", false},
    {7, "PIXGetCaptureState", false}, {8, "SetAppCompatStringPointer", false}, {9, "UpdateHMDEmulationStatus", false},
    {10, "CreateDXGIFactory", true}, {11, "CreateDXGIFactory1", true}, {12, "CreateDXGIFactory2", true},
    {13, "DXGID3D10CreateDevice", false}, {14, "DXGID3D10CreateLayeredDevice", false},
    {15, "DXGID3D10GetLayeredDeviceSize", false}, {16, "DXGID3D10RegisterLayers", false},
    {17, "DXGIDeclareAdapterRemovalSupport", false}, {18, "DXGIDisableVBlankVirtualization", false},
    {19, "DXGIGetDebugInterface1", false}, {20, "DXGIReportAdapterConfiguration", false},
};

const Expected kD3d9[] = {
    {16, nullptr, false}, {17, nullptr, false}, {18, nullptr, false}, {19, nullptr, false},
    {20, "Direct3DCreate9On12", true}, {21, "Direct3DCreate9On12Ex", true},
    {22, nullptr, false}, {23, nullptr, false},
    {24, "Direct3DShaderValidatorCreate9", false}, {25, "PSGPError", false}, {26, "PSGPSampleTexture", false},
    {27, "D3DPERF_BeginEvent", false}, {28, "D3DPERF_EndEvent", false}, {29, "D3DPERF_GetStatus", false},
    {30, "D3DPERF_QueryRepeatFrame", false}, {31, "D3DPERF_SetMarker", false}, {32, "D3DPERF_SetOptions", false},
    {33, "D3DPERF_SetRegion", false}, {34, "DebugSetLevel", false}, {35, "DebugSetMute", false},
    {36, "Direct3D9EnableMaximizedWindowedModeShim", false}, {37, "Direct3DCreate9", true},
    {38, "Direct3DCreate9Ex", true},
};

template <size_t N>
void ExpectExactly(const PeExports& exports, const Expected (&expected)[N], const char* forwardPrefix) {
    ASSERT_TRUE(exports.valid);
    ASSERT_EQ(exports.entries.size(), N);
    for (size_t i = 0; i < N; ++i) {
        const ExportEntry& entry = exports.entries[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.ordinal);
        EXPECT_EQ(entry.ordinal, want.ordinal);
        EXPECT_EQ(entry.name, want.name ? want.name : "");
        if (want.own) {
            EXPECT_TRUE(entry.forwarder.empty()) << entry.forwarder;
            EXPECT_EQ(entry.section, ".text");
        } else {
            std::string forwarder = forwardPrefix;
            forwarder += want.name ? want.name : std::string(1, '#').append(std::to_string(want.ordinal));
            EXPECT_EQ(entry.forwarder, forwarder);
        }
    }
}

} // namespace

TEST(Exports, DxgiHasItsTwentyExports) { ExpectExactly(ReadPeExports(Load(dxgiPath)), kDxgi, kDxgiForward); }

TEST(Exports, D3d9HasItsTwentyThreeExports) { ExpectExactly(ReadPeExports(Load(d3d9Path)), kD3d9, kD3d9Forward); }

TEST(Exports, VulkanExportsEveryLoaderNameAsAForwardingSlot) {
    const PeExports exports = ReadPeExports(Load(vulkanPath));
    ASSERT_TRUE(exports.valid);
    std::istringstream list(Load(vulkanNamesPath));
    std::vector<std::string> expected;
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) expected.push_back(line);
    ASSERT_EQ(expected.size(), 265u);

    std::vector<std::string> names;
    std::set<uint32_t> slots;
    for (const ExportEntry& entry : exports.entries) {
        names.push_back(entry.name);
        EXPECT_TRUE(entry.forwarder.empty()) << entry.name;
        EXPECT_EQ(entry.section, ".vkfwd") << entry.name;
        slots.insert(entry.rva);
    }
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Every export owns a 16-byte slot of its own.
    EXPECT_EQ(slots.size(), 265u);
    EXPECT_EQ(*slots.rbegin() - *slots.begin(), 264u * 16u);
    for (uint32_t rva : slots) EXPECT_EQ((rva - *slots.begin()) % 16, 0u);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 5) {
        fprintf(stderr, "usage: exports_test DXGI D3D9 VULKAN VULKAN_NAMES\n");
        return 2;
    }
    dxgiPath = argv[1];
    d3d9Path = argv[2];
    vulkanPath = argv[3];
    vulkanNamesPath = argv[4];
    return RUN_ALL_TESTS();
}
