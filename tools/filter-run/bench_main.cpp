// filter-bench [--rounds R] [--draws N] [--no-header] [--tag TEXT] API...: the GPU cost of the filter
// (upscale + sharpen, 1440x810 -> 1920x1080, sharpness 0.25) beside a plain bilinear copy to the same output
// size, on each named runtime (vulkan, d3d11, d3d12, d3d9), measured two ways: GPU timestamps
// around N draws in one submission, and the wall time of N draws ended by a full wait for the GPU.
// Each way runs R rounds, the filter and the copy alternating, and prints the per-draw minimum,
// median and maximum and the ratio filter / copy. Software renderers make single figures unsteady;
// the spread shows how far to trust them. --tag adds TEXT to each row's runtime name (which driver
// it ran on, say). Prints figures; it is not a test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/filter-run/filter_runner.h"

namespace {

using namespace tarvex;

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

imaging::Image BenchInput() {
    imaging::Image input = imaging::MakeImage(1440, 810);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = input.Pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 255 / input.width);
            p[1] = static_cast<uint8_t>(((x / 16 + y / 16) % 2) * 200);
            p[2] = static_cast<uint8_t>(seed >> 24);
            p[3] = 255;
        }
    }
    return input;
}

// One way of measuring: per-draw milliseconds of the filter and of the copy, one value per round.
struct Figures {
    std::vector<double> filter, copy, ratio;
};

void Print(const char* api, const char* way, const Figures& f) {
    const Spread filter = Summarise(f.filter), copy = Summarise(f.copy), ratio = Summarise(f.ratio);
    std::printf(
        "%-20s %-10s filter %7.3f %7.3f %7.3f ms   copy %7.3f %7.3f %7.3f ms   ratio %6.2f %6.2f %6.2f\n",
        api, way, filter.min, filter.median, filter.max, copy.min, copy.median, copy.max, ratio.min,
        ratio.median, ratio.max);
}

bool Bench(filterrun::Api api, int rounds, int draws, const std::string& tag) {
    const std::string label = std::string(filterrun::ApiName(api)) + (tag.empty() ? "" : " " + tag);
    const char* name = label.c_str();
    std::string error;
    auto runner = filterrun::CreateFilterRunner(api, &error);
    if (!runner || !runner->PrepareBench(BenchInput(), 1920, 1080, 0.25f, &error) ||
        // Warm-up: pipelines and caches settle before anything is measured.
        !runner->DrawAndWait(filterrun::Workload::Filter, 1, &error) ||
        !runner->DrawAndWait(filterrun::Workload::BilinearCopy, 1, &error)) {
        std::printf("%-20s no figures: %s\n", name, error.c_str());
        return false;
    }
    Figures stamps, wall;
    bool haveStamps = true;
    std::string stampError;
    for (int round = 0; round < rounds; ++round) {
        double ms[2][2] = {}; // [way][workload]
        for (int work = 0; work < 2; ++work) {
            const auto workload = work ? filterrun::Workload::BilinearCopy : filterrun::Workload::Filter;
            if (haveStamps)
                haveStamps = runner->TimestampDraws(workload, draws, ms[0][work], &stampError);
            const double start = NowMs();
            if (!runner->DrawAndWait(workload, draws, &error)) {
                std::printf("%-20s no figures: %s\n", name, error.c_str());
                return false;
            }
            ms[1][work] = NowMs() - start;
        }
        for (int way = 0; way < 2; ++way) {
            Figures& f = way ? wall : stamps;
            f.filter.push_back(ms[way][0] / draws);
            f.copy.push_back(ms[way][1] / draws);
            f.ratio.push_back(ms[way][1] > 0 ? ms[way][0] / ms[way][1] : 0.0);
        }
    }
    if (haveStamps)
        Print(name, "timestamps", stamps);
    else
        std::printf("%-20s timestamps none: %s\n", name, stampError.c_str());
    Print(name, "wall+wait", wall);
    return haveStamps;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 7, draws = 10;
    bool header = true;
    std::string tag;
    std::vector<filterrun::Api> apis;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        filterrun::Api api{};
        if ((arg == "--rounds" || arg == "--draws") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            if (value < 1 || value > 1000) {
                std::fprintf(stderr, "filter-bench: %s '%s' is not a count from 1 to 1000\n", arg.c_str(),
                             argv[i]);
                return 2;
            }
            (arg == "--rounds" ? rounds : draws) = value;
        } else if (arg == "--tag" && i + 1 < argc) {
            tag = argv[++i];
        } else if (arg == "--no-header") {
            header = false;
        } else if (filterrun::ParseApi(arg, api)) {
            apis.push_back(api);
        } else {
            std::fprintf(stderr,
                         "filter-bench: unknown argument '%s'\n"
                         "usage: filter-bench [--rounds R] [--draws N] [--no-header] [--tag TEXT] "
                         "vulkan|d3d11|d3d12|d3d9...\n",
                         argv[i]);
            return 2;
        }
    }
    if (apis.empty())
        apis = {filterrun::Api::Vulkan, filterrun::Api::D3D11, filterrun::Api::D3D12, filterrun::Api::D3D9};
    if (header) {
        std::printf(
            "filter-bench: per-draw GPU cost of upscale+sharpen 1440x810->1920x1080 (sharpness 0.25) and of "
            "a "
            "bilinear copy to 1920x1080; timestamps = GPU timestamps around %d draws in one submission, "
            "wall+wait = wall time of %d draws ended by a full GPU wait; min median max over %d rounds; "
            "ratio = filter / copy per round\n",
            draws, draws, rounds);
    }
    bool ok = true;
    for (filterrun::Api api : apis)
        ok = Bench(api, rounds, draws, tag) && ok;
    return ok ? 0 : 1;
}
