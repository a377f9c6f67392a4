#include "pe_exports.h"

#include <cstring>

namespace tarvex::test {
namespace {

struct Section {
    std::string name;
    uint32_t virtualAddress, virtualSize, rawPointer, rawSize;
};

template <typename T> bool Read(const std::string& file, size_t offset, T& value) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

const Section* SectionOf(const std::vector<Section>& sections, uint32_t rva) {
    for (const Section& s : sections) {
        const uint32_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva < s.virtualAddress + extent) return &s;
    }
    return nullptr;
}

bool Offset(const std::vector<Section>& sections, uint32_t rva, size_t& offset) {
    const Section* s = SectionOf(sections, rva);
    if (!s) return false;
    offset = s->rawPointer + (rva - s->virtualAddress);
    return true;
}

std::string CString(const std::string& file, size_t offset) {
    if (offset >= file.size()) return {};
    const size_t end = file.find('\0', offset);
    return file.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}

struct Headers {
    bool is64 = false;
    size_t directories = 0; // file offset of the data directory array
    std::vector<Section> sections;
};

bool ReadHeaders(const std::string& file, Headers& headers) {
    uint32_t e = 0;
    if (file.size() < 64 || file.compare(0, 2, "MZ") != 0 || !Read(file, 60, e)) return false;
    // Any file may be handed in (adapt-proxy): the header offset is checked before it is used.
    if (e > file.size() - 4 || file.compare(e, 4, std::string("PE\0\0", 4)) != 0) return false;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!Read(file, e + 6, sectionCount) || !Read(file, e + 20, optionalSize) || !Read(file, e + 24, magic))
        return false;
    if (magic != 0x10B && magic != 0x20B) return false;
    headers.is64 = magic == 0x20B;
    headers.directories = e + 24 + (headers.is64 ? 112 : 96);
    const size_t table = e + 24 + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const size_t at = table + i * 40u;
        if (at + 40 > file.size()) return false;
        Section s;
        s.name = CString(file.substr(at, 8) + std::string(1, '\0'), 0);
        Read(file, at + 8, s.virtualSize);
        Read(file, at + 12, s.virtualAddress);
        Read(file, at + 16, s.rawSize);
        Read(file, at + 20, s.rawPointer);
        headers.sections.push_back(s);
    }
    return true;
}

} // namespace

std::vector<std::string> ReadPeImportNames(const std::string& file) {
    std::vector<std::string> names;
    Headers headers;
    uint32_t importRva = 0;
    size_t at = 0;
    if (!ReadHeaders(file, headers) || !Read(file, headers.directories + 8, importRva) || !importRva ||
        !Offset(headers.sections, importRva, at))
        return names;
    for (;; at += 20) {
        uint32_t nameRva = 0;
        size_t nameAt = 0;
        if (!Read(file, at + 12, nameRva) || !nameRva || !Offset(headers.sections, nameRva, nameAt)) break;
        names.push_back(CString(file, nameAt));
    }
    return names;
}

PeExports ReadPeExports(const std::string& file) {
    PeExports result;
    Headers headers;
    if (!ReadHeaders(file, headers)) return result;
    result.peFile = true;
    result.is64 = headers.is64;
    uint32_t exportRva = 0, exportSize = 0;
    if (!Read(file, headers.directories, exportRva) || !Read(file, headers.directories + 4, exportSize)) return result;
    const std::vector<Section>& sections = headers.sections;
    size_t dir = 0;
    if (!exportRva || !Offset(sections, exportRva, dir)) return result;
    uint32_t base = 0, functionCount = 0, nameCount = 0, functionsRva = 0, namesRva = 0, ordinalsRva = 0;
    Read(file, dir + 16, base);
    Read(file, dir + 20, functionCount);
    Read(file, dir + 24, nameCount);
    Read(file, dir + 28, functionsRva);
    Read(file, dir + 32, namesRva);
    Read(file, dir + 36, ordinalsRva);
    size_t functions = 0, names = 0, ordinals = 0;
    if (!Offset(sections, functionsRva, functions)) return result;
    if (nameCount && (!Offset(sections, namesRva, names) || !Offset(sections, ordinalsRva, ordinals))) return result;

    for (uint32_t i = 0; i < functionCount; ++i) {
        ExportEntry entry;
        if (!Read(file, functions + i * 4u, entry.rva)) return result;
        if (!entry.rva) continue; // unused ordinal
        entry.ordinal = base + i;
        if (const Section* s = SectionOf(sections, entry.rva)) entry.section = s->name;
        if (entry.rva >= exportRva && entry.rva < exportRva + exportSize) {
            size_t at = 0;
            if (Offset(sections, entry.rva, at)) {
                entry.forwarder = CString(file, at);
                entry.forwarderOffset = at;
            }
        }
        for (uint32_t n = 0; n < nameCount; ++n) {
            uint16_t index = 0;
            uint32_t nameRva = 0;
            size_t nameAt = 0;
            if (Read(file, ordinals + n * 2u, index) && index == i && Read(file, names + n * 4u, nameRva) &&
                Offset(sections, nameRva, nameAt)) {
                entry.name = CString(file, nameAt);
            }
        }
        result.entries.push_back(entry);
    }
    result.valid = true;
    return result;
}

} // namespace tarvex::test
