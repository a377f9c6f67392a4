// The sample games' shared parts that need no graphics API: the command line and the test picture.
#include "load_phases.h"
#include "sample_options.h"
#include "test_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvex::samples {
namespace {

bool Parse(std::vector<const char*> arguments, SampleOptions& options, std::string& error) {
    arguments.insert(arguments.begin(), "sample.exe");
    return ParseSampleOptions(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()), options,
                              error);
}

TEST(SampleOptions, Defaults) {
    SampleOptions options;
    std::string error;
    ASSERT_TRUE(Parse({}, options, error));
    EXPECT_EQ(options.width, 1280u);
    EXPECT_EQ(options.height, 720u);
    EXPECT_EQ(options.frames, 60u);
    EXPECT_EQ(options.swapChains, 1u);
    EXPECT_FALSE(options.checkState);
    EXPECT_FALSE(options.ex);
}

TEST(SampleOptions, ReadsEverySwitch) {
    SampleOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--width", "640", "--height", "360", "--frames", "5", "--seconds", "2.5", "--heavy", "12",
                       "--dump-input", "/tmp/d.png", "--capture", "C:\\c.PPM", "--report", "/tmp/r.txt",
                       "--status-out", "s.txt", "--resize", "800x450@3", "--resize", "320x200@0", "--swapchains",
                       "2", "--check-state", "--buffers", "3", "--format", "rgb10a2", "--dump-wide", "/tmp/w.PPM",
                       "--ex", "--heavy-at", "3@40", "--heavy-at", "0@2.5", "--frame-limit", "90"},
                      options, error))
        << error;
    EXPECT_EQ(options.width, 640u);
    EXPECT_EQ(options.height, 360u);
    EXPECT_EQ(options.frames, 5u);
    EXPECT_EQ(options.buffers, 3u);
    EXPECT_EQ(options.format, "rgb10a2");
    EXPECT_DOUBLE_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.heavy, 12u);
    EXPECT_EQ(options.dumpInput, L"Z:\\tmp\\d.png");
    EXPECT_EQ(options.capture, L"C:\\c.PPM");
    EXPECT_EQ(options.dumpWide, L"Z:\\tmp\\w.PPM");
    EXPECT_EQ(options.statusOut, L"s.txt");
    ASSERT_EQ(options.resizes.size(), 2u);
    EXPECT_EQ(options.resizes[0].width, 800u);
    EXPECT_EQ(options.resizes[0].height, 450u);
    EXPECT_EQ(options.resizes[0].frame, 3u);
    EXPECT_EQ(options.resizes[1].frame, 0u);
    EXPECT_EQ(options.swapChains, 2u);
    EXPECT_TRUE(options.checkState);
    EXPECT_TRUE(options.ex);
    ASSERT_EQ(options.heavySteps.size(), 2u);
    EXPECT_EQ(options.heavySteps[0].heavy, 3u);
    EXPECT_DOUBLE_EQ(options.heavySteps[0].seconds, 40);
    EXPECT_DOUBLE_EQ(options.heavySteps[1].seconds, 2.5);
    EXPECT_EQ(options.frameLimit, 90u);
}

// The load of each moment: --heavy until the first step's time, then the step latest in time.
TEST(SampleOptions, HeavyStepsChangeTheLoadAtTheirTime) {
    SampleOptions options;
    std::string error;
    ASSERT_TRUE(
        Parse({"--heavy", "900", "--heavy-at", "100@60", "--heavy-at", "300@20", "--heavy-at", "900@60"},
              options, error))
        << error;
    const struct {
        double seconds;
        uint32_t heavy;
    } cases[] = {{0, 900}, {19.99, 900}, {20, 300}, {59.9, 300}, {60, 900}, {1000, 900}};
    for (const auto& c : cases)
        EXPECT_EQ(HeavyAt(options, c.seconds), c.heavy) << c.seconds;
    EXPECT_EQ(HeavyLevels(options), (std::vector<uint32_t>{900, 100, 300}));
}

// Each bad command line is named for what it is: an unknown switch is unknown wherever it stands,
// and a known one at the end lacks its value.
TEST(SampleOptions, RejectsBadCommandLines) {
    const struct {
        std::vector<const char*> arguments;
        const char* error;
    } cases[] = {
        {{"--width"}, "missing value after --width"},
        {{"--width", "0"}, "bad value for --width: 0"},
        {{"--width", "16385"}, "bad value for --width: 16385"},
        {{"--height", "12x"}, "bad value for --height: 12x"},
        {{"--frames", "0"}, "bad value for --frames: 0"},
        {{"--frames", "-3"}, "bad value for --frames: -3"},
        {{"--seconds", "0"}, "bad value for --seconds: 0"},
        {{"--seconds", "abc"}, "bad value for --seconds: abc"},
        {{"--heavy", "1000001"}, "bad value for --heavy: 1000001"},
        {{"--heavy-at", "300"}, "bad value for --heavy-at: 300"},
        {{"--heavy-at", "@20"}, "bad value for --heavy-at: @20"},
        {{"--heavy-at", "300@-1"}, "bad value for --heavy-at: 300@-1"},
        {{"--heavy-at", "x@20"}, "bad value for --heavy-at: x@20"},
        {{"--frame-limit", "0"}, "bad value for --frame-limit: 0"},
        {{"--frame-limit", "1001"}, "bad value for --frame-limit: 1001"},
        {{"--swapchains", "3"}, "bad value for --swapchains: 3"},
        {{"--resize", "800x450"}, "bad value for --resize: 800x450"},
        {{"--resize", "0x450@1"}, "bad value for --resize: 0x450@1"},
        {{"--resize", "800x450@1x"}, "bad value for --resize: 800x450@1x"},
        {{"--capture", "c.bmp"}, "bad value for --capture: c.bmp"},
        {{"--dump-input", "png"}, "bad value for --dump-input: png"},
        {{"--buffers", "0"}, "bad value for --buffers: 0"},
        {{"--buffers", "17"}, "bad value for --buffers: 17"},
        {{"--format", "rgb10"}, "bad value for --format: rgb10"},
        {{"--dump-wide", "w.png"}, "bad value for --dump-wide: w.png"},
        {{"--bogus", "1"}, "unknown option --bogus (--help lists the options)"},
        {{"--bogus"}, "unknown option --bogus (--help lists the options)"},
        {{"--frames", "5", "--Width", "640"}, "unknown option --Width (--help lists the options)"},
        {{"-width", "640"}, "unexpected argument -width (--help lists the options)"},
        {{"frames"}, "unexpected argument frames (--help lists the options)"},
    };
    for (const auto& c : cases) {
        SampleOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.arguments, options, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // --help is no error: the caller prints the usage and exits 0.
    SampleOptions options;
    std::string error = "left over";
    EXPECT_FALSE(Parse({"--width", "640", "--help"}, options, error));
    EXPECT_EQ(error, "");
}

// Each stretch of one load gets the frame rate of its frames after the first half second.
TEST(LoadPhases, EachLoadIsMeasuredOnceItSettled) {
    std::vector<LoadPhase> phases;
    // 100 fps of the light load for 4 s, then 25 fps of the heavy one for 4 s.
    for (int i = 0; i < 400; ++i) CountPhaseFrame(phases, 0, i * 0.01);
    for (int i = 0; i < 100; ++i) CountPhaseFrame(phases, 600, 4.0 + i * 0.04);
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0].frames, 350u) << "the first 0.5 s left out";
    EXPECT_EQ(phases[1].frames, 87u) << "frames at 4.52 s to 7.96 s";
    EXPECT_EQ(PhasesText(phases), "0:100.00,600:25.00");
    // A load that comes back is a stretch of its own; one too short to measure gives 0.
    CountPhaseFrame(phases, 0, 8.0);
    CountPhaseFrame(phases, 0, 8.2);
    EXPECT_EQ(PhasesText(phases), "0:100.00,600:25.00,0:0.00");
    EXPECT_EQ(PhasesText({}), "");
}

TEST(TestPicture, IsOpaqueAndDeterministicAtAnySize) {
    for (const auto& [width, height] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 3}, {7, 5}, {641, 361}}) {
        const imaging::Image a = MakeTestPicture(width, height), b = MakeTestPicture(width, height);
        ASSERT_EQ(a.width, width);
        ASSERT_EQ(a.height, height);
        EXPECT_EQ(a.rgba, b.rgba);
        for (size_t i = 3; i < a.rgba.size(); i += 4) ASSERT_EQ(a.rgba[i], 255) << width << "x" << height;
    }
}

TEST(TestPicture, HoldsPureBlackAndWhite) {
    const imaging::Image picture = MakeTestPicture(640, 360);
    bool black = false, white = false;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        const uint8_t* p = &picture.rgba[i];
        black |= p[0] == 0 && p[1] == 0 && p[2] == 0;
        white |= p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    EXPECT_TRUE(black);
    EXPECT_TRUE(white);
}

TEST(TestPicture, DifferenceSeesOnePixelOutsideTheScene) {
    imaging::Image frame = MakeTestPicture(64, 36);
    EXPECT_EQ(PictureDifference(frame), 0);
    const PixelRect scene = SceneViewport(64, 36);
    frame.Pixel(scene.x, scene.y)[0] ^= 0xFF; // inside the scene viewport: the triangle's place
    EXPECT_EQ(PictureDifference(frame), 0);
    frame.Pixel(scene.x - 1, scene.y)[1] ^= 0x10; // just left of it
    EXPECT_EQ(PictureDifference(frame), 0x10);
}

} // namespace
} // namespace tarvex::samples
