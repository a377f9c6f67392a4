// The command-line verbs, the placement arithmetic, the click rule and the fades.
#include "app/shell/command_line.h"
#include "app/shell/popup_fade.h"
#include "app/shell/popup_placement.h"
#include "app/shell/shell_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvex {
namespace {

struct VerbCase {
    std::vector<const wchar_t*> arguments; // after the program path
    StartVerb verb;
};

TEST(Verbs, OnlyTheWholeFirstArgumentInItsExactCaseCounts) {
    const VerbCase cases[] = {
        {{L"--install", L"C:\\g\\game.exe", L"D3D11", L"64"}, StartVerb::Install},
        {{L"--uninstall"}, StartVerb::Uninstall},
        {{L"--update", L"C:\\g\\dxgi.dll"}, StartVerb::Update},
        {{L"--quit"}, StartVerb::Quit},
        {{L"--uninstall-all"}, StartVerb::UninstallAll},
        {{L"--tray"}, StartVerb::Tray},
        {{L"--tray", L"--quit"}, StartVerb::Tray},
        {{L"--help"}, StartVerb::Help},
        {{L"--version"}, StartVerb::Version},
        {{L"--version", L"--tray"}, StartVerb::Version},
        {{L"--HELP"}, StartVerb::Resident},
        {{L"-h"}, StartVerb::Resident},
        {{L"/?"}, StartVerb::Resident},
        {{L"--versions"}, StartVerb::Resident},
        {{L"--tray", L"--help"}, StartVerb::Tray},
        {{}, StartVerb::Resident},
        {{L"--TRAY"}, StartVerb::Resident},
        {{L"--Quit"}, StartVerb::Resident},
        {{L"--trayx"}, StartVerb::Resident},
        {{L"--tray "}, StartVerb::Resident},
        {{L" --tray"}, StartVerb::Resident},
        {{L"-tray"}, StartVerb::Resident},
        {{L"--uninstall-al"}, StartVerb::Resident},
        {{L"--install-all"}, StartVerb::Resident},
        {{L""}, StartVerb::Resident},
        {{L"C:\\some\\file.txt", L"--tray"}, StartVerb::Resident},
        {{L"x", L"--quit"}, StartVerb::Resident},
    };
    for (const VerbCase& c : cases) {
        std::vector<const wchar_t*> argv = {L"C:\\Program Files\\Tarvex\\tarvex.exe"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(VerbOf(static_cast<int>(argv.size()), argv.data()), c.verb)
            << "first argument: " << (c.arguments.empty() ? "(none)" : "")
            << ::testing::PrintToString(c.arguments.empty() ? std::wstring() : std::wstring(c.arguments[0]));
    }
    // A command line that could not be split is a resident start with the popup.
    EXPECT_EQ(VerbOf(0, nullptr), StartVerb::Resident);
}

// The height goes in as dips (1/96 inch), while the anchor, the work area and the expected
// rectangle are in pixels of the monitor.
struct PlacementCase {
    const char* name;
    POINT anchor;
    RECT workArea;
    UINT dpi;
    int32_t heightDips;
    PopupRect expected;
};

// In the first row the anchor (1880, 1060) lies in the right and lower halves of the work area, so
// x is 1920 - 12 - 340 = 1568 and y is 1040 - 12 - 120 = 908.
TEST(Placement, NearestWorkAreaCornerTwelveDipsFromTheEdges) {
    const RECT bottomBar = {0, 0, 1920, 1040};
    const RECT topBar = {0, 40, 1920, 1080};
    const RECT leftBar = {60, 0, 1920, 1080};
    // Scaled lengths are rounded to the nearest pixel. At 144 dpi a height of 333 becomes 499.5
    // and then 500, which puts y at 1392 - 18 - 500 = 874. In the rows with a negative work area
    // the middle of -1921 and 0 is -960, so an anchor at -961 goes left (-1921 + 12 = -1909) and
    // one at -960 goes right (0 - 12 - 340 = -352).
    const PlacementCase cases[] = {
        {"clock bottom right", {1880, 1060}, bottomBar, 96, 120, {1568, 908, 340, 120}},
        {"icon bottom left", {30, 1060}, bottomBar, 96, 120, {12, 908, 340, 120}},
        {"taskbar on top, right", {1880, 20}, topBar, 96, 120, {1568, 52, 340, 120}},
        {"taskbar on top, left", {30, 20}, topBar, 96, 120, {12, 52, 340, 120}},
        {"taskbar on the left, bottom", {30, 1050}, leftBar, 96, 120, {72, 948, 340, 120}},
        {"taskbar on the left, top", {30, 10}, leftBar, 96, 120, {72, 12, 340, 120}},
        // 150 %: 510 wide, 18 px from the edges, the height scaled the same way.
        {"150 % monitor", {2500, 1420}, {0, 0, 2560, 1392}, 144, 120, {2032, 1194, 510, 180}},
        {"150 % monitor, tall page", {2500, 1420}, {0, 0, 2560, 1392}, 144, 333, {2032, 874, 510, 500}},
        {"125 % monitor", {10, 10}, {0, 0, 1536, 824}, 120, 200, {15, 15, 425, 250}},
        // The middle of the work area counts as the far half.
        {"anchor exactly in the middle", {960, 520}, bottomBar, 96, 120, {1568, 908, 340, 120}},
        {"anchor one short of the middle", {959, 519}, bottomBar, 96, 120, {12, 12, 340, 120}},
        // A monitor left of the primary one: the middle is truncated toward zero, not floored.
        {"negative, truncated middle", {-961, 500}, {-1921, 0, 0, 1040}, 96, 120, {-1909, 12, 340, 120}},
        {"negative, at the middle", {-960, 500}, {-1921, 0, 0, 1040}, 96, 120, {-352, 12, 340, 120}},
        {"secondary monitor below", {3000, 2100}, {1920, 1080, 3840, 2120}, 96, 41, {3488, 2067, 340, 41}},
    };
    for (const PlacementCase& c : cases) {
        const PopupRect rect = PopupPlacementFor(c.anchor, c.workArea, c.dpi, c.heightDips);
        EXPECT_EQ(rect.x, c.expected.x) << c.name;
        EXPECT_EQ(rect.y, c.expected.y) << c.name;
        EXPECT_EQ(rect.width, c.expected.width) << c.name;
        EXPECT_EQ(rect.height, c.expected.height) << c.name;
    }
}

// Each coordinate is the sum of two edges divided by 2 as integers. 1881 + 1898 = 3779 gives 1889,
// and -1921 - 1904 = -3825 gives -1912. Rounding down would give -1913 there.
TEST(Placement, TheAnchorIsTheIconsCentreTruncatedTowardZero) {
    const struct {
        RECT icon;
        POINT centre;
    } cases[] = {
        {{1880, 1050, 1900, 1070}, {1890, 1060}},
        {{1881, 1050, 1898, 1067}, {1889, 1058}},
        // Left of and above the primary monitor: -8.5 becomes -8, not -9.
        {{-17, -17, 0, 0}, {-8, -8}},
        {{-1921, -40, -1904, -23}, {-1912, -31}},
    };
    for (const auto& c : cases) {
        const POINT centre = IconCentre(c.icon);
        EXPECT_EQ(centre.x, c.centre.x) << c.icon.left << "," << c.icon.top;
        EXPECT_EQ(centre.y, c.centre.y) << c.icon.left << "," << c.icon.top;
    }
}

// The limit itself still belongs to the ignored span: 400 ms after the hide does not open, 401 ms
// does.
TEST(ClickRule, AReleaseWithin400MsOfTheHideIsIgnored) {
    const struct {
        uint64_t sinceHide;
        bool opens;
    } cases[] = {{0, false}, {1, false}, {399, false}, {400, false}, {401, true}, {5000, true}};
    const uint64_t hide = 1000000;
    for (const auto& c : cases)
        EXPECT_EQ(ClickMayOpen(hide + c.sinceHide, hide), c.opens) << c.sinceHide;
    // Nothing hidden yet in this run: the first click opens.
    EXPECT_TRUE(ClickMayOpen(5000, 0));
}

// Fading in moves from the start value towards 255, fading out towards 0, and the fraction is
// dropped. From 100 at half progress the alpha is 100 + 155 * 0.5 = 177.5, kept as 177. Out from
// 200 at a quarter it is 200 - 50 = 150.
TEST(Fade, AlphaIsInterpolatedAndTruncated) {
    const struct {
        uint8_t from;
        bool fadeIn;
        float progress;
        uint8_t alpha;
    } cases[] = {
        {0, true, 0.0f, 0},       {0, true, 0.5f, 127},    {0, true, 1.0f, 255},    {100, true, 0.5f, 177},
        {254, true, 0.5f, 254},   {255, false, 0.0f, 255}, {255, false, 0.5f, 127}, {255, false, 1.0f, 0},
        {200, false, 0.25f, 150}, {1, false, 0.5f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FadeAlpha(c.from, c.fadeIn, c.progress), c.alpha)
            << int(c.from) << (c.fadeIn ? " in " : " out ") << c.progress;
}

// A clock that moves 16 ms at every composition, and the alpha the window had at each.
uint64_t simulatedNs = 0;
std::vector<int> alphas;
HWND fadeWindow = nullptr;

uint64_t SimulatedNs() {
    return simulatedNs;
}
// Stands in for the wait for a composition. It reads the alpha before it moves the clock, so the
// first entry belongs to time 0 and entry i to i * 16 ms.
void SimulatedFrame() {
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(fadeWindow, nullptr, &alpha, &flags);
    alphas.push_back(alpha);
    simulatedNs += 16000000;
}

// The clock moves only inside SimulatedFrame, so the number of frames is exact: 120 / 16 = 7.5,
// which makes eight frames before the end and a ninth after it.
TEST(Fade, RunsFor120MsOfTheClockOneAlphaPerComposition) {
    // A real layered window is needed because the frames read the alpha back from the system. It
    // is never made visible.
    fadeWindow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"STATIC", L"fade", WS_POPUP, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(fadeWindow, nullptr);
    // Platform() hands out the live table, so the code under test sees the two replacements until
    // the copy is put back.
    ShellPlatform saved = Platform();
    Platform().nowNs = SimulatedNs;
    Platform().waitFrame = SimulatedFrame;

    for (const bool fadeIn : {true, false}) {
        alphas.clear();
        // The clock starts each round at the same value well above zero, so a fade that took the
        // absolute time for its progress would fail.
        simulatedNs = 5000000000ull;
        // Both fades begin part of the way, at 40 and 230, so one that jumped to 0 or 255 first
        // would fail the check of the front value.
        const uint8_t from = fadeIn ? 40 : 230;
        FadeWindow(fadeWindow, from, fadeIn);
        // Frames at 0, 16, ... 112 ms and the last at 128 ms, where the progress is held at 1.
        ASSERT_EQ(alphas.size(), 9u) << (fadeIn ? "in" : "out");
        EXPECT_EQ(alphas.front(), from);
        EXPECT_EQ(alphas.back(), fadeIn ? 255 : 0);
        // Strict comparison works because even the shortest step, the 8 ms from 112 to 120,
        // changes the alpha by about 14 (215 * 8 / 120) or 15 (230 * 8 / 120).
        for (size_t i = 1; i < alphas.size(); ++i) {
            if (fadeIn)
                EXPECT_GT(alphas[i], alphas[i - 1]) << i;
            else
                EXPECT_LT(alphas[i], alphas[i - 1]) << i;
        }
        // Halfway through the time (64 ms of 120) the alpha is just past halfway.
        const double expected = fadeIn ? from + (255 - from) * 64.0 / 120.0 : from - from * 64.0 / 120.0;
        // Entry 4 is the frame at 64 ms. Fading in gives 40 + 215 * 64 / 120 = 154.67 and fading
        // out 107.33. The tolerance of 1 covers the dropped fraction.
        EXPECT_NEAR(alphas[4], expected, 1.0);
    }
    Platform() = saved;
    DestroyWindow(fadeWindow);
}

} // namespace
} // namespace tarvex
