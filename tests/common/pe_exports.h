// A small reader of a PE file's export table, for checking what the built libraries export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex::test {

struct ExportEntry {
    uint32_t ordinal = 0;
    std::string name;      // empty for an export by ordinal only
    uint32_t rva = 0;      // address of the code, or of the forwarder string
    std::string forwarder; // non-empty when the entry forwards to another library
    size_t forwarderOffset = 0; // where the forwarder string starts in the file
    std::string section;   // name of the section holding rva
};

struct PeExports {
    bool peFile = false; // the file has the headers of a PE file
    bool valid = false;  // and an export table that could be read
    bool is64 = false;
    std::vector<ExportEntry> entries; // in ordinal order
};

PeExports ReadPeExports(const std::string& file);

// Names of the DLLs the file imports (static imports only), as written in the file.
std::vector<std::string> ReadPeImportNames(const std::string& file);

} // namespace tarvex::test
