// filter-run --api vulkan|d3d11|d3d12|d3d9 [--sharpness S] IN OW OH OUT
// Runs the compiled filter on the chosen runtime: IN is the render-size image, the output is
// OW x OH, at least IN's size on each side; images are PPM (P6) or PNG by extension. A negative
// sharpness skips the sharpen pass. Exit code 0 when OUT was written, 1 when the runtime or a file
// failed, 2 on a bad command line (--help prints the usage).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/filter-run/filter_runner.h"

namespace {

constexpr uint32_t kMaxOutputDimension = 16384;

constexpr char kUsage[] =
    "usage: filter-run --api vulkan|d3d11|d3d12|d3d9 [--sharpness S] IN OW OH OUT\n"
    "  IN, OUT: .ppm or .png; OW, OH: output size, at least IN's on each side (the filter upscales);\n"
    "  sharpness default 0.25 (negative: no sharpening)\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Says which argument is wrong and why, then shows the usage.
int BadArgument(const std::string& why) {
    std::fprintf(stderr, "filter-run: %s\n", why.c_str());
    return Usage();
}

// A whole number from 1 to kMaxOutputDimension, digits only.
bool ParseSize(const std::string& text, const char* what, uint32_t& value, std::string& why) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        why = std::string(what) + " '" + text + "' is not a whole number";
        return false;
    }
    const unsigned long long v = text.size() > 6 ? kMaxOutputDimension + 1ull : std::stoull(text);
    if (v == 0 || v > kMaxOutputDimension) {
        why = std::string(what) + " '" + text + "' is out of range (1 to " +
              std::to_string(kMaxOutputDimension) + ")";
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// Any finite number: large ones only sharpen less, negative ones skip the sharpen pass.
bool ParseSharpness(const char* text, float& value, std::string& why) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text, &end);
    if (end == text || *end != 0) {
        why = std::string("sharpness '") + text + "' is not a number";
        return false;
    }
    if (!std::isfinite(v) || errno == ERANGE) {
        why = std::string("sharpness '") + text + "' is not a finite number in single precision";
        return false;
    }
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tarvex;
    filterrun::Api api{};
    bool haveApi = false;
    float sharpness = 0.25f;
    std::string positional[4];
    int count = 0;
    std::string why;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((arg == "--api" || arg == "--sharpness") && i + 1 >= argc) {
            return BadArgument(arg + " needs a value");
        } else if (arg == "--api") {
            if (!filterrun::ParseApi(argv[++i], api)) {
                return BadArgument(std::string("unknown API '") + argv[i] +
                                   "' (vulkan, d3d11, d3d12 or d3d9)");
            }
            haveApi = true;
        } else if (arg == "--sharpness") {
            if (!ParseSharpness(argv[++i], sharpness, why))
                return BadArgument(why);
        } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9')) {
            return BadArgument("unknown option '" + arg + "'");
        } else if (count == 4) {
            return BadArgument("one argument too many: '" + arg + "'");
        } else {
            positional[count++] = arg;
        }
    }
    if (!haveApi)
        return BadArgument("no --api given");
    if (count != 4)
        return BadArgument("expected IN OW OH OUT, got " + std::to_string(count) + " of them");
    uint32_t outputWidth = 0, outputHeight = 0;
    if (!ParseSize(positional[1], "output width", outputWidth, why) ||
        !ParseSize(positional[2], "output height", outputHeight, why)) {
        return BadArgument(why);
    }

    imaging::Image input, output;
    std::string error;
    if (!imaging::ReadImage(positional[0], input, &error)) {
        std::fprintf(stderr, "filter-run: cannot read %s: %s\n", positional[0].c_str(), error.c_str());
        return 1;
    }
    if (outputWidth < input.width || outputHeight < input.height) {
        return BadArgument("output " + std::to_string(outputWidth) + "x" + std::to_string(outputHeight) +
                           " is smaller than the input " + std::to_string(input.width) + "x" +
                           std::to_string(input.height) + ": the filter only upscales");
    }
    std::unique_ptr<filterrun::FilterRunner> runner = filterrun::CreateFilterRunner(api, &error);
    if (!runner) {
        std::fprintf(stderr, "filter-run: %s: %s\n", filterrun::ApiName(api), error.c_str());
        return 1;
    }
    if (!runner->Run(input, outputWidth, outputHeight, sharpness, output, &error) ||
        !filterrun::CheckAlphaWritten(output, &error)) {
        std::fprintf(stderr, "filter-run: %s: %s\n", filterrun::ApiName(api), error.c_str());
        return 1;
    }
    if (!imaging::WriteImage(positional[3], output, &error)) {
        std::fprintf(stderr, "filter-run: cannot write %s: %s\n", positional[3].c_str(), error.c_str());
        return 1;
    }
    return 0;
}
