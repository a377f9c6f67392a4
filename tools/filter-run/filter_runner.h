// Runs the compiled filter passes on one graphics runtime, offscreen: the input image as the
// render-size texture, an output of the requested size, 8-bit RGBA UNORM textures throughout
// (input, intermediate, output), the way the back-ends drive the passes at each present.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/imaging/image_io.h"

namespace tarvex::filterrun {

enum class Api { Vulkan, D3D11, D3D12, D3D9 };

// What a benchmark draws.
enum class Workload {
    Filter,       // upscale pass, plus sharpen pass when it runs
    BilinearCopy, // a plain bilinear copy of the input to the same output size
};

// One device and its fixed objects; Run may be called many times with any sizes.
class FilterRunner {
public:
    virtual ~FilterRunner() = default;
    // A negative sharpness skips the sharpen pass: the upscale pass writes the output.
    virtual bool Run(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight, float sharpness,
                     imaging::Image& output, std::string* error) = 0;
    // Benchmarks: PrepareBench makes one frame's resources (replacing the previous ones), then
    // TimestampDraws records `count` draws of `work` in one submission between two GPU
    // timestamps, waits, and gives the GPU time between them; DrawAndWait records and submits
    // the same draws and returns only once the GPU has finished them all (fence, event query or
    // queue idle), for the caller's wall clock.
    virtual bool PrepareBench(const imaging::Image& input, uint32_t outputWidth, uint32_t outputHeight,
                              float sharpness, std::string* error) = 0;
    virtual bool TimestampDraws(Workload work, int count, double& gpuMs, std::string* error) = 0;
    virtual bool DrawAndWait(Workload work, int count, std::string* error) = 0;
    // Why the passes cannot draw on this machine when that is a known fault of the runtime
    // itself, not of the runner; empty when no such fault is recognised.
    virtual std::string KnownLimitation() { return {}; }
};

bool ParseApi(const std::string& name, Api& api);
const char* ApiName(Api api);

// Null (with a reason) when the runtime or a device cannot be had, or when the runner fails its
// self-check: a small flat image must come out in its own colour, so that a runtime that draws
// nothing (or reads no texture) is caught before any result is written. *runtimeLimited tells
// whether the failure is a recognised fault of the runtime (KnownLimitation).
std::unique_ptr<FilterRunner> CreateFilterRunner(Api api, std::string* error, bool* runtimeLimited = nullptr);

// Output checks shared by the runners' callers. Every pass writes alpha 1.0, so alpha other
// than 255 means a pixel was never drawn.
bool CheckAlphaWritten(const imaging::Image& output, std::string* error);
// Each pixel within 2/255 of (r, g, b) and alpha 255: what the filter makes of a flat image.
bool CheckFlatResult(const imaging::Image& output, uint8_t r, uint8_t g, uint8_t b, std::string* error);

std::unique_ptr<FilterRunner> CreateVulkanRunner(std::string* error);
std::unique_ptr<FilterRunner> CreateD3D11Runner(std::string* error);
std::unique_ptr<FilterRunner> CreateD3D12Runner(std::string* error);
std::unique_ptr<FilterRunner> CreateD3D9Runner(std::string* error);

// Shared by the runners: fills *error (when given) and returns false.
bool Fail(std::string* error, const std::string& what, long code = 0);

} // namespace tarvex::filterrun
