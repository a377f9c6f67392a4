#include "app/library/status_readback.h"

#include "proxy-d3d9/d3d9_event_codes.h"
#include "proxy-dxgi/dxgi_event_codes.h"
#include "proxy-vulkan/vulkan_event_codes.h"
#include "runtime/event_codes.h"
#include "runtime/status_ring_reader.h"

#include <windows.h>

#include <cwchar>

namespace tarvex {
namespace {

constexpr size_t kNameChars = 64;
constexpr const char* kApiWords[] = {"dxgi", "d3d9", "vulkan"};

// Where each event that tells the scale carries it (the scale is also checked to be a percentage).
struct ScaleWord {
    uint16_t code;
    uint16_t word;
};
constexpr ScaleWord kScaleWords[] = {
    {events::kPerformanceReport, 0},         {events::kScaleChanged, 1},
    {dxgi::events::kUpscalerSetUp, 2},       {d3d9::events::kActivated, 2},
    {vulkan::events::kSwapchainUpscaled, 2},
};
constexpr uint16_t kFpsWord = 5; // of the performance report

// The events of a block that checked out, when it has its full size (a proxy's block always has).
void ReadEvents(HANDLE mapping, uint32_t size, StatusReading& reading) {
    if (size < kStatusBlockSize)
        return;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kStatusBlockSize);
    if (!view)
        return;
    std::vector<StatusEvent> events;
    CopyStatusEvents(static_cast<const StatusBlock*>(view), events);
    UnmapViewOfFile(view);
    ScaleAndFrameRate(events, reading);
}

StatusReading ReadBlock(uint32_t processId, const char* apiWord) {
    StatusReading reading;
    wchar_t name[kNameChars];
    _snwprintf(name, kNameChars, kStatusNameFormat, static_cast<unsigned long>(processId), apiWord);
    name[kNameChars - 1] = 0;
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (!mapping)
        return reading;
    uint32_t size = 0;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kStatusHeaderSize)) {
        // The writer stores magic last, after size and a fence: read it first, then the rest.
        const volatile uint32_t* header = static_cast<const volatile uint32_t*>(view);
        const uint32_t magic = header[0];
        size = header[1];
        const uint32_t value = header[2];
        if (magic == kStatusMagic && size >= kStatusHeaderSize)
            reading.mode = value;
        UnmapViewOfFile(view);
    }
    if (reading.mode != 0)
        ReadEvents(mapping, size, reading);
    CloseHandle(mapping);
    return reading;
}

} // namespace

void ScaleAndFrameRate(const std::vector<StatusEvent>& events, StatusReading& reading) {
    reading.renderScale = 0;
    reading.fpsHundredths = 0;
    bool changedSince = false; // a scale change newer than the event at hand
    for (auto event = events.rbegin(); event != events.rend(); ++event) {
        const uint32_t count = event->wordCount < kEventMaxWords ? event->wordCount : kEventMaxWords;
        for (const ScaleWord& place : kScaleWords) {
            if (reading.renderScale || event->code != place.code || count <= place.word)
                continue;
            const uint32_t scale = event->words[place.word];
            if (scale >= 1 && scale <= 100)
                reading.renderScale = static_cast<int32_t>(scale);
        }
        // A report older than the newest scale change measured another scale. More than 1000 fps
        // is no frame rate a report gives.
        if (event->code == events::kPerformanceReport && !changedSince && !reading.fpsHundredths &&
            count > kFpsWord && event->words[kFpsWord] <= 100000) {
            reading.fpsHundredths = static_cast<int32_t>(event->words[kFpsWord]);
        }
        if (event->code == events::kScaleChanged)
            changedSince = true;
        if (reading.renderScale && (reading.fpsHundredths || changedSince))
            break;
    }
}

StatusReading ReadStatus(uint32_t processId) {
    for (const char* apiWord : kApiWords) {
        const StatusReading reading = ReadBlock(processId, apiWord);
        if (reading.mode != 0)
            return reading;
    }
    return {};
}

uint32_t ReadStatusMode(uint32_t processId) {
    return ReadStatus(processId).mode;
}

void ApplyStatusMode(AppEntry& entry, uint32_t mode, uint32_t processId) {
    if (mode == static_cast<uint32_t>(BlockMode::ExclusiveFullscreen)) {
        entry.switchMode = true;
        return;
    }
    if (mode == 0) return;
    HWND foreground = GetForegroundWindow();
    DWORD owner = 0;
    if (foreground) GetWindowThreadProcessId(foreground, &owner);
    if (foreground && owner == processId) entry.switchMode = false;
}

} // namespace tarvex
