// The command line every sample game accepts (README.md in tests/samples describes it for users):
//   --width W --height H   client-area size of the window (default 1280x720)
//   --frames N             present N frames, then exit (default 60)
//   --seconds S            instead of a frame count: run for S seconds
//   --heavy K              pixel-heavy scene: K loop iterations of ALU work per pixel
//   --heavy-at K@S         from S seconds after the first frame on, K iterations (repeatable): a
//                          load that changes while the game runs
//   --frame-limit F        at most F frames a second, as a game's frame limiter paces them
//   --dump-input FILE      write the last frame as drawn, read back before present
//   --capture FILE         write what the window's client area shows on screen after the last present
//   --report FILE          write a key=value report at exit
//   --status-out FILE      write this process's status blocks at exit
//   --resize WxH@F         at frame F, resize the window's client area to WxH (repeatable)
//   --swapchains N         number of windows with a swap chain each (2 only where the API sample allows)
//   --check-state          bind a distinctive pipeline state before present and verify it after
//   --ex                   a Direct3D 9Ex device: CreateDeviceEx, PresentEx, ResetEx (Direct3D 9 only)
//   --buffers N            swap-chain buffer count (Direct3D 12 only; default 2)
//   --format NAME          swap-chain format: rgba8, bgra8, rgb10a2, rgba8-srgb, bgra8-srgb (Direct3D 12 only)
//   --dump-wide FILE.ppm   with --dump-input and a 10-bit format (Direct3D 12 only): the same frame
//                          losslessly, 10 bits per channel (PPM, maximum value 1023)
// Image files are binary PPM or PNG, chosen by the extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::samples {

struct ResizeStep {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frame = 0;
};

struct HeavyStep {
    uint32_t heavy = 0;
    double seconds = 0;
};

struct SampleOptions {
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t frames = 60;
    double seconds = 0;      // > 0: run for this long and ignore frames
    uint32_t heavy = 0;
    std::vector<HeavyStep> heavySteps; // the step with the latest time that has come applies
    uint32_t frameLimit = 0;           // frames per second at most; 0: as fast as the frames go
    std::wstring dumpInput;            // Windows paths; empty when not asked for
    std::wstring capture;
    std::wstring report;
    std::wstring statusOut;
    std::vector<ResizeStep> resizes;
    uint32_t swapChains = 1;
    bool checkState = false;
    bool ex = false;
    uint32_t buffers = 0; // 0: the sample's own choice
    std::string format;   // empty: the sample's own choice
    std::wstring dumpWide; // empty when not asked for
};

// Fills options from argv; false with the reason in error on an unknown switch or a bad value,
// and false with an empty error for --help.
bool ParseSampleOptions(int argc, char** argv, SampleOptions& options, std::string& error);

// The heavy rounds of a frame drawn `seconds` after the first one.
uint32_t HeavyAt(const SampleOptions& options, double seconds);
// Every heavy round count the run may draw with (--heavy first), each once: what a sample whose
// shaders carry the count must compile at the start.
std::vector<uint32_t> HeavyLevels(const SampleOptions& options);

extern const char* const kSampleUsage;

} // namespace tarvex::samples
