#include "sample_options.h"

#include "tests/common/test_files.h"

#include <algorithm>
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

// K@S: K heavy rounds from S seconds on.
bool ParseHeavyStep(const char* text, HeavyStep& step) {
    const char* at = std::strchr(text, '@');
    if (!at || at == text) return false;
    const std::string count(text, at);
    if (!ParseNumber(count.c_str(), 0, kMaxHeavy, step.heavy)) return false;
    char* end = nullptr;
    step.seconds = std::strtod(at + 1, &end);
    return end != at + 1 && !*end && step.seconds >= 0 && step.seconds < 1e6;
}

// Switches that take a value; any other "--" word is unknown, whatever follows it.
bool TakesValue(const std::string& name) {
    static const char* const kNames[] = {"--width",      "--height",   "--frames",      "--seconds",
                                         "--heavy",      "--heavy-at", "--frame-limit", "--dump-input",
                                         "--capture",    "--report",   "--status-out",  "--resize",
                                         "--swapchains", "--buffers",  "--format",      "--dump-wide"};
    for (const char* known : kNames)
        if (name == known) return true;
    return false;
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
    "options: --width W --height H --frames N | --seconds S --heavy K --heavy-at K@S (repeatable)\n"
    "         --frame-limit F\n"
    "         --dump-input FILE --capture FILE --report FILE --status-out FILE --resize WxH@F (repeatable)\n"
    "         --swapchains N --check-state --buffers N --format rgba8|bgra8|rgb10a2|rgba8-srgb|bgra8-srgb\n"
    "         --dump-wide FILE.ppm --ex --help (tests/samples/README.md says what each does)\n";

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
        if (!TakesValue(name)) {
            error = (name.rfind("--", 0) == 0 ? "unknown option " : "unexpected argument ") + name +
                    " (--help lists the options)";
            return false;
        }
        if (i + 1 >= argc) {
            error = "missing value after " + name;
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--width") ok = ParseNumber(value, 1, kMaxSide, options.width);
        else if (name == "--height") ok = ParseNumber(value, 1, kMaxSide, options.height);
        else if (name == "--frames") ok = ParseNumber(value, 1, 0xFFFFFFFFu, options.frames);
        else if (name == "--heavy") ok = ParseNumber(value, 0, kMaxHeavy, options.heavy);
        else if (name == "--heavy-at") {
            HeavyStep step;
            ok = ParseHeavyStep(value, step);
            if (ok) options.heavySteps.push_back(step);
        } else if (name == "--frame-limit") ok = ParseNumber(value, 1, 1000, options.frameLimit);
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
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    return true;
}

uint32_t HeavyAt(const SampleOptions& options, double seconds) {
    uint32_t heavy = options.heavy;
    double latest = -1;
    for (const HeavyStep& step : options.heavySteps) {
        if (step.seconds <= seconds && step.seconds >= latest) {
            heavy = step.heavy;
            latest = step.seconds;
        }
    }
    return heavy;
}

std::vector<uint32_t> HeavyLevels(const SampleOptions& options) {
    std::vector<uint32_t> levels{options.heavy};
    for (const HeavyStep& step : options.heavySteps)
        if (std::find(levels.begin(), levels.end(), step.heavy) == levels.end())
            levels.push_back(step.heavy);
    return levels;
}

} // namespace tarvex::samples
