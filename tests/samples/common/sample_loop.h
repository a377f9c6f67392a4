// The frame loop shared by the sample games. Each game supplies its graphics API as a
// SampleRenderer; RunSample parses the command line, opens the windows, answers WM_SIZE through
// the renderer, presents the frames and writes what was asked for.
// Exit codes: 0 success, 1 a failure (device, swap chain, present, files), 2 a bad command line,
// 3 a pipeline state that present changed (--check-state).
#pragma once

#include "sample_options.h"
#include "sample_report.h"
#include "tools/imaging/image_io.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::samples {

struct BufferSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

enum class FrameResult { Presented, Failed, StateChanged };

// What one frame asks of the renderer.
struct FrameRequest {
    imaging::Image* dump = nullptr; // when set: the first window's frame as drawn, before present
    uint32_t heavy = 0;             // ALU loop iterations per pixel
    bool checkState = false;
};

// One graphics API's part of a sample game.
class SampleRenderer {
public:
    virtual ~SampleRenderer() = default;
    // Creates the device and one swap chain per window, sized as the windows' client areas.
    virtual bool Start(const SampleOptions& options, const std::vector<HWND>& windows, std::string& error) = 0;
    // Answers a WM_SIZE of window `index` whose client area is now width x height.
    virtual bool Resize(size_t index, uint32_t width, uint32_t height, std::string& error) = 0;
    // Draws the test picture and the scene in every window and presents.
    virtual FrameResult DrawFrame(const FrameRequest& request, std::string& error) = 0;
    // The first window's buffer size as the API reports it (never the window's own size).
    virtual BufferSize CurrentBufferSize() const = 0;
    // How many swap chains (windows) the sample can drive.
    virtual uint32_t MaxSwapChains() const { return 1; }
    // Whether --buffers and --format choose this API's swap chain.
    virtual bool ChoosesSwapChain() const { return false; }
    // Whether --ex makes a Direct3D 9Ex device.
    virtual bool OffersEx() const { return false; }
    // Whether --check-state verifies anything for this API.
    virtual bool ChecksState() const { return false; }
    // API-specific lines for the report (formats, swap effect, ...).
    virtual void AddReportLines(SampleReport& report) const {}
};

// Runs a sample game; returns the process exit code.
int RunSample(int argc, char** argv, const char* api, SampleRenderer& renderer);

// "WxH"
std::string SizeText(BufferSize size);

} // namespace tarvex::samples
