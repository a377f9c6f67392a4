#include "status_reader.h"

#include <windows.h>

#include "runtime/status_ring_reader.h"

#include <cstdio>

namespace tarvex {

StatusSnapshot ReadStatusSnapshot(unsigned long processId, const char* apiWord) {
    StatusSnapshot snapshot;
    wchar_t name[64];
    _snwprintf(name, 64, kStatusNameFormat, processId, apiWord);
    name[63] = L'\0';
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (!mapping) return snapshot;
    snapshot.found = true;
    const auto* header = static_cast<const StatusBlock*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    if (!header) {
        CloseHandle(mapping);
        return snapshot;
    }
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(header, &info, sizeof(info));
    snapshot.magic = header->magic;
    snapshot.size = header->size;
    // A block is trusted only after its creator wrote the magic, and only as far as the view reaches.
    snapshot.valid = snapshot.magic == kStatusMagic && snapshot.size >= kStatusHeaderSize;
    if (snapshot.valid) {
        snapshot.mode = header->mode;
        if (snapshot.size >= kStatusBlockSize && info.RegionSize >= kStatusBlockSize)
            snapshot.eventCount = CopyStatusEvents(header, snapshot.events);
    }
    UnmapViewOfFile(header);
    CloseHandle(mapping);
    return snapshot;
}

std::string FormatStatusEvent(const StatusEvent& event) {
    const uint32_t t = event.timeOfDayMs;
    char line[256];
    int length = std::snprintf(line, sizeof(line), "%u %02u:%02u:%02u.%03u", event.code, t / 3600000u,
                               t / 60000u % 60u, t / 1000u % 60u, t % 1000u);
    const uint32_t count = event.wordCount > kEventMaxWords ? kEventMaxWords : event.wordCount;
    for (uint32_t i = 0; i < count && length > 0 && length < static_cast<int>(sizeof(line)); ++i)
        length += std::snprintf(line + length, sizeof(line) - length, " %u", event.words[i]);
    return line;
}

} // namespace tarvex
