#include "sample_options.h"

#include "tests/common/test_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvex::samples {
namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kMaxHeavy = 1000000;

bool ParseNumber(const char* text, uint32_t low, uint32_t high, uint32_t& value) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end || parsed < low || parsed > high) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseResize(const char* text, ResizeStep& step) {
    unsigned width = 0, height = 0, frame = 0;
    char tail = 0;
    if (std::sscanf(text, "%ux%u@%u%c", &width, &height, &frame, &tail) != 3) return false;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    step = {width, height, frame};
    return true;
}

bool IsFormatName(const std::string& name) {
    return name == "rgba8" || name == "bgra8" || name == "rgb10a2" || name == "rgba8-srgb" || name == "bgra8-srgb";
}

bool IsImagePath(const char* text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t n = lower.size();
    return n > 4 && (lower.compare(n - 4, 4, ".png") == 0 || lower.compare(n - 4, 4, ".ppm") == 0);
}

bool IsPpmPath(const char* text) {
    const size_t n = std::strlen(text);
    return IsImagePath(text) && std::tolower(static_cast<unsigned char>(text[n - 2])) == 'p';
}

} // namespace

const char* const kSampleUsage =
    "options: --width W --height H --frames N | --seconds S --heavy K --dump-input FILE --capture FILE\n"
    "         --report FILE --status-out FILE --resize WxH@F (repeatable) --swapchains N --check-state\n"
    "         --buffers N --format rgba8|bgra8|rgb10a2|rgba8-srgb|bgra8-srgb --dump-wide FILE.ppm --ex\n";

bool ParseSampleOptions(int argc, char** argv, SampleOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help") {
            error.clear();
            return false;
        }
        if (name == "--check-state" || name == "--ex") {
            (name == "--ex" ? options.ex : options.checkState) = true;
            continue;
        }
        if (name.rfind("--", 0) != 0 || i + 1 >= argc) {
            error = i + 1 >= argc ? "missing value after " + name : "unknown argument " + name;
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--width") ok = ParseNumber(value, 1, kMaxSide, options.width);
        else if (name == "--height") ok = ParseNumber(value, 1, kMaxSide, options.height);
        else if (name == "--frames") ok = ParseNumber(value, 1, 0xFFFFFFFFu, options.frames);
        else if (name == "--heavy") ok = ParseNumber(value, 0, kMaxHeavy, options.heavy);
        else if (name == "--swapchains") ok = ParseNumber(value, 1, 2, options.swapChains);
        else if (name == "--buffers") ok = ParseNumber(value, 1, 16, options.buffers);
        else if (name == "--format") ok = IsFormatName(options.format = value);
        else if (name == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(value, &end);
            ok = end != value && !*end && options.seconds > 0 && options.seconds < 1e6;
        } else if (name == "--resize") {
            ResizeStep step;
            ok = ParseResize(value, step);
            if (ok) options.resizes.push_back(step);
        } else if (name == "--dump-input" || name == "--capture") {
            ok = IsImagePath(value);
            (name == "--capture" ? options.capture : options.dumpInput) = test::WindowsPathFromArgument(value);
        }
        else if (name == "--dump-wide") {
            ok = IsPpmPath(value);
            options.dumpWide = test::WindowsPathFromArgument(value);
        } else if (name == "--report") options.report = test::WindowsPathFromArgument(value);
        else if (name == "--status-out") options.statusOut = test::WindowsPathFromArgument(value);
        else {
            error = "unknown argument " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

} // namespace tarvex::samples
