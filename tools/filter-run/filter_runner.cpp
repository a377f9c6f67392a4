#include "tools/filter-run/filter_runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvex::filterrun {

bool ParseApi(const std::string& name, Api& api) {
    if (name == "vulkan") api = Api::Vulkan;
    else if (name == "d3d11") api = Api::D3D11;
    else if (name == "d3d12") api = Api::D3D12;
    else if (name == "d3d9") api = Api::D3D9;
    else return false;
    return true;
}

const char* ApiName(Api api) {
    switch (api) {
    case Api::Vulkan: return "vulkan";
    case Api::D3D11: return "d3d11";
    case Api::D3D12: return "d3d12";
    case Api::D3D9: return "d3d9";
    }
    return "?";
}

namespace {

std::unique_ptr<FilterRunner> CreateRunner(Api api, std::string* error) {
    switch (api) {
    case Api::Vulkan: return CreateVulkanRunner(error);
    case Api::D3D11: return CreateD3D11Runner(error);
    case Api::D3D12: return CreateD3D12Runner(error);
    case Api::D3D9: return CreateD3D9Runner(error);
    }
    return nullptr;
}

std::string PixelText(const imaging::Image& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.Pixel(x, y);
    char text[64];
    std::snprintf(text, sizeof(text), "(%u, %u, %u, %u) at %u,%u", p[0], p[1], p[2], p[3], x, y);
    return text;
}

} // namespace

std::unique_ptr<FilterRunner> CreateFilterRunner(Api api, std::string* error, bool* runtimeLimited) {
    if (runtimeLimited) *runtimeLimited = false;
    std::unique_ptr<FilterRunner> runner = CreateRunner(api, error);
    if (!runner) return nullptr;
    // Both passes, a size change, and an alpha the filter must not pass through.
    constexpr uint8_t kColour[4] = {200, 100, 50, 128};
    imaging::Image flat = imaging::MakeImage(4, 4);
    for (uint32_t y = 0; y < flat.height; ++y) {
        for (uint32_t x = 0; x < flat.width; ++x) std::memcpy(flat.Pixel(x, y), kColour, 4);
    }
    imaging::Image result;
    std::string why;
    if (!runner->Run(flat, 6, 5, 0.25f, result, &why)) {
        Fail(error, "self-check: " + why);
        return nullptr;
    }
    if (!CheckFlatResult(result, kColour[0], kColour[1], kColour[2], &why)) {
        std::string text = std::string("self-check: the ") + ApiName(api) +
                           " runtime ran the passes, but not on the input: a flat (200, 100, 50) image came out as " +
                           why;
        const std::string limitation = runner->KnownLimitation();
        if (!limitation.empty()) {
            text += "; known limitation of this runtime: " + limitation;
            if (runtimeLimited) *runtimeLimited = true;
        }
        Fail(error, text);
        return nullptr;
    }
    return runner;
}

bool CheckAlphaWritten(const imaging::Image& output, std::string* error) {
    for (uint32_t y = 0; y < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x) {
            if (output.Pixel(x, y)[3] != 255) {
                return Fail(error, "the passes left a pixel undrawn (alpha is not 1.0): " + PixelText(output, x, y));
            }
        }
    }
    return true;
}

bool CheckFlatResult(const imaging::Image& output, uint8_t r, uint8_t g, uint8_t b, std::string* error) {
    const uint8_t want[3] = {r, g, b};
    for (uint32_t y = 0; y < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x) {
            const uint8_t* p = output.Pixel(x, y);
            bool matches = p[3] == 255;
            for (int c = 0; c < 3; ++c) matches = matches && std::abs(int{p[c]} - int{want[c]}) <= 2;
            if (!matches) return Fail(error, PixelText(output, x, y));
        }
    }
    return true;
}

bool Fail(std::string* error, const std::string& what, long code) {
    if (error) {
        *error = what;
        if (code != 0) {
            char hex[16];
            std::snprintf(hex, sizeof(hex), " (0x%08lx)", static_cast<unsigned long>(code));
            *error += hex;
        }
    }
    return false;
}

} // namespace tarvex::filterrun
