#include "sample_loop.h"

#include "load_phases.h"
#include "sample_window.h"
#include "screen_capture.h"
#include "test_picture.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tarvex::samples {
namespace {

// After the last present, the frame needs a moment to reach the screen (the X server under Wine).
constexpr DWORD kSettleMilliseconds = 250;
constexpr int kWindowGap = 8;

struct RunState {
    SampleReport report;
    std::string failure;
    int exitCode = 0;
    uint32_t frames = 0;
    uint32_t resizes = 0;
    uint32_t lastHeavy = 0;
    std::vector<LoadPhase> phases;
    double seconds = 0;
    BufferSize first, last;
    bool stateChanged = false;
    imaging::Image dump;
    bool haveDump = false;
};

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits for the next frame's turn at `limit` frames a second, as a game's frame limiter does; a frame
// that came late starts the count anew instead of rushing the next ones.
void PaceFrame(uint32_t limit, double& due) {
    due += 1.0 / limit;
    const double now = Now();
    if (due < now) {
        due = now;
        return;
    }
    while (Now() < due) Sleep(1);
}

void Fail(RunState& run, int exitCode, const std::string& why) {
    if (run.exitCode == 0) {
        run.exitCode = exitCode;
        run.failure = why;
    }
}

bool OpenWindows(const char* api, const SampleOptions& options, std::vector<SampleWindow>& windows) {
    // Side by side, far enough apart that the first window never covers the next when it grows.
    uint32_t widest = options.width;
    for (const ResizeStep& step : options.resizes) widest = std::max(widest, step.width);
    for (size_t i = 0; i < windows.size(); ++i) {
        std::wstring title = L"Tarvex sample ";
        for (const char* c = api; *c; ++c) title += static_cast<wchar_t>(*c);
        if (i) title += L" " + std::to_wstring(i + 1);
        const int left = static_cast<int>(i) * (OuterWidth(widest) + kWindowGap);
        if (!OpenSampleWindow(windows[i], title.c_str(), options.width, options.height, left, 0)) return false;
    }
    return true;
}

// Gives every WM_SIZE that arrived since the last frame to the renderer, as a game's loop does.
bool AnswerSizeMessages(std::vector<SampleWindow>& windows, std::vector<uint32_t>& answered,
                        SampleRenderer& renderer, RunState& run) {
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].sizeMessages == answered[i]) continue;
        answered[i] = windows[i].sizeMessages;
        std::string error;
        if (!renderer.Resize(i, windows[i].clientWidth, windows[i].clientHeight, error)) {
            Fail(run, 1, "resize: " + error);
            return false;
        }
        ++run.resizes;
    }
    return true;
}

void RunFrames(const SampleOptions& options, std::vector<SampleWindow>& windows, SampleRenderer& renderer,
               RunState& run) {
    std::vector<uint32_t> answered;
    for (const SampleWindow& window : windows) answered.push_back(window.sizeMessages);
    const double start = Now();
    double paced = start;
    for (uint32_t frame = 0;; ++frame) {
        for (const ResizeStep& step : options.resizes)
            if (step.frame == frame) ResizeClientArea(windows[0], step.width, step.height);
        PumpMessages();
        if (windows[0].closed) return Fail(run, 1, "the window was closed");
        if (!AnswerSizeMessages(windows, answered, renderer, run)) return;

        const bool lastFrame = options.seconds > 0 ? Now() - start >= options.seconds : frame + 1 >= options.frames;
        const BufferSize size = renderer.CurrentBufferSize();
        if (frame == 0) run.first = size;
        run.last = size;

        // The test bench's display is shared: a window another program opens must not hide the
        // frame the capture reads.
        if (lastFrame && !options.capture.empty()) RaiseAboveAll(windows[0]);

        FrameRequest request;
        request.heavy = run.lastHeavy = HeavyAt(options, Now() - start);
        request.checkState = options.checkState && renderer.ChecksState();
        if (lastFrame && !options.dumpInput.empty()) request.dump = &run.dump;
        std::string error;
        const FrameResult result = renderer.DrawFrame(request, error);
        if (result == FrameResult::Failed) return Fail(run, 1, "frame " + std::to_string(frame) + ": " + error);
        if (result == FrameResult::StateChanged) {
            run.stateChanged = true;
            return Fail(run, 3, "frame " + std::to_string(frame) + ": present changed the pipeline state: " + error);
        }
        run.frames = frame + 1;
        run.seconds = Now() - start;
        CountPhaseFrame(run.phases, request.heavy, run.seconds);
        if (lastFrame) {
            run.haveDump = request.dump != nullptr;
            return;
        }
        if (options.frameLimit) PaceFrame(options.frameLimit, paced);
    }
}

void WriteOutputs(const SampleOptions& options, const SampleWindow& window, RunState& run) {
    std::string error;
    if (run.haveDump && !WriteImageFile(options.dumpInput, run.dump, error)) Fail(run, 1, "dump: " + error);
    if (!options.capture.empty() && run.exitCode == 0) {
        PumpMessagesFor(kSettleMilliseconds);
        imaging::Image screen;
        if (!CaptureClientArea(window.hwnd, screen, error)) Fail(run, 1, error);
        else if (!WriteImageFile(options.capture, screen, error)) Fail(run, 1, "capture: " + error);
    }
    if (!options.statusOut.empty() && !WriteStatusOut(options.statusOut)) Fail(run, 1, "cannot write the status file");
}

void FillReport(const char* api, const SampleOptions& options, const SampleRenderer& renderer, RunState& run) {
    SampleReport& report = run.report;
    report.Set("api", api);
    report.Set("bitness", std::to_string(sizeof(void*) * 8));
    report.Set("frames", std::to_string(run.frames));
    char number[32];
    std::snprintf(number, sizeof(number), "%.3f", run.seconds);
    report.Set("seconds", number);
    std::snprintf(number, sizeof(number), "%.2f", run.seconds > 0 ? run.frames / run.seconds : 0.0);
    report.Set("fps", number);
    report.Set("firstBuffer", SizeText(run.first));
    report.Set("lastBuffer", SizeText(run.last));
    report.Set("resizes", std::to_string(run.resizes));
    report.Set("heavy", std::to_string(options.heavy));
    report.Set("lastHeavy", std::to_string(run.lastHeavy));
    report.Set("phases", PhasesText(run.phases));
    report.Set("stateCheck", !options.checkState          ? "off"
                             : !renderer.ChecksState()    ? "unsupported"
                             : run.stateChanged           ? "failed"
                             : run.exitCode == 0          ? "passed"
                                                          : "incomplete");
    // How far the drawn frame is from the picture it was meant to show: any fault in upload,
    // sampling, the heavy rounds or read-back shows here.
    if (run.haveDump) report.Set("pictureDifference", std::to_string(PictureDifference(run.dump)));
    renderer.AddReportLines(report);
    report.Set("failure", run.failure);
    report.Set("exitCode", std::to_string(run.exitCode));
}

} // namespace

std::string SizeText(BufferSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

int RunSample(int argc, char** argv, const char* api, SampleRenderer& renderer) {
    SampleOptions options;
    std::string error;
    if (!ParseSampleOptions(argc, argv, options, error)) {
        // --help asked for the usage: it goes to stdout, and that is no failure.
        if (error.empty()) {
            std::printf("usage: sample-%s.exe [options]\n%s", api, kSampleUsage);
            return 0;
        }
        std::fprintf(stderr, "sample-%s: %s\nusage: sample-%s.exe [options]\n%s", api, error.c_str(), api,
                     kSampleUsage);
        return 2;
    }
    if (options.swapChains > renderer.MaxSwapChains()) {
        std::fprintf(stderr, "sample-%s: --swapchains %u is not supported here\n", api, options.swapChains);
        return 2;
    }
    if ((options.buffers || !options.format.empty()) && !renderer.ChoosesSwapChain()) {
        std::fprintf(stderr, "sample-%s: --buffers and --format are not supported here\n", api);
        return 2;
    }
    if (options.ex && !renderer.OffersEx()) {
        std::fprintf(stderr, "sample-%s: --ex is not supported here\n", api);
        return 2;
    }

    RunState run;
    std::vector<SampleWindow> windows(options.swapChains); // never reallocated: the windows point into it
    if (!OpenWindows(api, options, windows)) {
        Fail(run, 1, "cannot open the window");
    } else {
        std::vector<HWND> handles;
        for (const SampleWindow& window : windows) handles.push_back(window.hwnd);
        if (!renderer.Start(options, handles, error)) Fail(run, 1, "start: " + error);
        else RunFrames(options, windows, renderer, run);
        WriteOutputs(options, windows[0], run);
    }
    FillReport(api, options, renderer, run);
    if (!options.report.empty() && !WriteReport(options.report, run.report)) {
        Fail(run, 1, "cannot write the report");
    }
    if (run.exitCode) std::fprintf(stderr, "sample-%s: %s\n", api, run.failure.c_str());
    return run.exitCode;
}

} // namespace tarvex::samples
