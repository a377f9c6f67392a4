// tarvex-status PID API: prints a game process's status block, header and event log, each event
// with its meaning. PID as Windows' tools print it (decimal), as hex with 0x, or as Wine's tools
// print it (eight hex digits, as winedbg's "info process" lists them).
// tarvex-status --codes: prints the table of event codes (code, meaning, payload words).
// tarvex-status --help: the usage, with how to find a game's process id on Windows and under Wine.
#include "event_meanings.h"
#include "status_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* ModeName(uint32_t mode) {
    switch (mode) {
    case 0:
        return "None";
    case 1:
        return "Upscaling";
    case 2:
        return "ExclusiveFullscreen";
    default:
        return "unknown";
    }
}

bool HexDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// False, with the reason, for anything but a process id of one of the three forms.
bool ParseProcessId(const std::string& text, unsigned long& pid, std::string& why) {
    if (!text.empty() && text[0] == '-') {
        why = "a process id is never negative";
        return false;
    }
    const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // Wine pads to eight digits; no Windows tool prints a decimal id with a leading zero.
    const bool hex = prefixed || (text.size() == 8 && text[0] == '0' && HexDigits(text));
    const std::string digits = prefixed ? text.substr(2) : text;
    const bool valid = hex ? HexDigits(digits)
                           : !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (!valid) {
        why = "not a process id (decimal, 0x hex or Wine's eight hex digits)";
        return false;
    }
    const unsigned long long value = digits.size() > 10 ? ~0ull : std::stoull(digits, nullptr, hex ? 16 : 10);
    if (value > 0xFFFFFFFFull) {
        why = "larger than any process id";
        return false;
    }
    pid = static_cast<unsigned long>(value);
    return true;
}

// "  # meaning [payload words]" after an event's numbers.
std::string MeaningSuffix(uint16_t code) {
    const tarvex::EventMeaning* entry = tarvex::FindEventMeaning(code);
    if (!entry) return "  # unknown event code";
    std::string text = std::string("  # ") + entry->meaning;
    if (*entry->words) text += std::string(" [") + entry->words + "]";
    return text;
}

void PrintCodeTable() {
    unsigned count = 0;
    const tarvex::EventMeaning* entries = tarvex::AllEventMeanings(count);
    std::printf("| Code | Meaning | Payload words |\n|---|---|---|\n");
    for (unsigned i = 0; i < count; ++i)
        std::printf("| %u | %s | %s |\n", entries[i].code, entries[i].meaning, *entries[i].words ? entries[i].words : "-");
}

constexpr char kUsage[] =
    "usage: tarvex-status PID dxgi|d3d9|vulkan   (a game's status block: its header and event log)\n"
    "       tarvex-status --codes                (the table of event codes)\n"
    "  PID: the game's process id. On Windows: Task Manager, Details, column PID, or tasklist. Under\n"
    "  Wine: winedbg --command \"info process\" lists each process with its id as eight hex digits,\n"
    "  which tarvex-status takes as they are (decimal and 0x hex are taken too).\n"
    "  API: dxgi for a Direct3D 10, 11 or 12 game, d3d9 for Direct3D 9, vulkan for Vulkan.\n";

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "tarvex-status: %s\n", why);
    std::fputs(kUsage, stderr);
    return 2;
}

bool IsApiWord(const char* word) {
    return !std::strcmp(word, "dxgi") || !std::strcmp(word, "d3d9") || !std::strcmp(word, "vulkan");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--codes")) {
        PrintCodeTable();
        return 0;
    }
    if (argc != 3) return Usage(argc == 1 ? nullptr : "expected PID and API");
    if (!IsApiWord(argv[2])) {
        std::fprintf(stderr, "tarvex-status: unknown API '%s' (dxgi, d3d9 or vulkan)\n", argv[2]);
        return Usage(nullptr);
    }
    unsigned long pid = 0;
    std::string why;
    if (!ParseProcessId(argv[1], pid, why)) {
        std::fprintf(stderr, "tarvex-status: %s: %s\n", argv[1], why.c_str());
        return 2;
    }
    const tarvex::StatusSnapshot snapshot = tarvex::ReadStatusSnapshot(pid, argv[2]);
    if (!snapshot.found) {
        std::printf("no status block for process %lu (%s): no game with a Tarvex %s proxy runs with that id (the\n"
                    "process ended, the id is another process's, or the game uses another API); --help says how to\n"
                    "find a game's id\n",
                    pid, argv[2], argv[2]);
        return 1;
    }
    if (!snapshot.valid) {
        std::printf("status block not ready: magic 0x%08X size %u\n", snapshot.magic, snapshot.size);
        return 1;
    }
    std::printf("magic 0x%08X size %u mode %u %s events %u\n", snapshot.magic, snapshot.size, snapshot.mode,
                ModeName(snapshot.mode), snapshot.eventCount);
    for (const tarvex::StatusEvent& event : snapshot.events)
        std::printf("%s%s\n", tarvex::FormatStatusEvent(event).c_str(), MeaningSuffix(event.code).c_str());
    return 0;
}
