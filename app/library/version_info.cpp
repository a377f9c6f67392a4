// The version resource is read from the file's own bytes (its PE resource directory) rather than
// through GetFileVersionInfoW, which takes a path: a file judged by handle must be read by handle.
#include "app/library/version_info.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

namespace tarvex {
namespace {

constexpr WORD kVersionResourceType = 16; // RT_VERSION
constexpr DWORD kHeaderBytes = 4096;
constexpr DWORD kMaximumVersionBytes = 65536;
constexpr int kResourceDepth = 3; // type, name, language

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, DWORD size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(file, buffer, size, &got, &at) && got == size;
}

struct Section {
    uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// The file offset of a relative virtual address, or 0 when no section holds it.
uint64_t OffsetOf(const std::vector<Section>& sections, uint32_t rva, uint32_t size) {
    for (const Section& section : sections) {
        const uint32_t span = section.virtualSize > section.rawSize ? section.virtualSize : section.rawSize;
        if (rva >= section.virtualAddress && rva - section.virtualAddress < span &&
            uint64_t(rva - section.virtualAddress) + size <= section.rawSize)
            return uint64_t(section.rawOffset) + (rva - section.virtualAddress);
    }
    return 0;
}

// The first entry of a resource directory whose id is `id` (any entry when id is 0), as the
// offset field of IMAGE_RESOURCE_DIRECTORY_ENTRY; false when there is none.
bool FindEntry(HANDLE file, uint64_t directory, WORD id, uint32_t& offsetField) {
    IMAGE_RESOURCE_DIRECTORY header{};
    if (!ReadAt(file, directory, &header, sizeof(header))) return false;
    const uint32_t count = uint32_t(header.NumberOfNamedEntries) + header.NumberOfIdEntries;
    if (count > 4096) return false;
    std::vector<IMAGE_RESOURCE_DIRECTORY_ENTRY> entries(count);
    if (count && !ReadAt(file, directory + sizeof(header), entries.data(),
                         static_cast<DWORD>(count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY))))
        return false;
    for (const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry : entries) {
        const bool named = (entry.Name & 0x80000000u) != 0;
        if (id == 0 || (!named && (entry.Name & 0xFFFF) == id)) {
            offsetField = entry.OffsetToData;
            return true;
        }
    }
    return false;
}

// The raw VS_VERSIONINFO block of the image, empty when it has none.
std::vector<unsigned char> VersionBlock(HANDLE file) {
    std::vector<unsigned char> head(kHeaderBytes);
    DWORD got = 0;
    OVERLAPPED start{};
    if (!ReadFile(file, head.data(), kHeaderBytes, &got, &start) || got < sizeof(IMAGE_DOS_HEADER)) return {};
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, head.data(), sizeof(dos));
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return {};
    const uint32_t nt = static_cast<uint32_t>(dos.e_lfanew);
    if (uint64_t(nt) + 4 + sizeof(IMAGE_FILE_HEADER) + sizeof(WORD) > got) return {};
    if (std::memcmp(head.data() + nt, "PE\0\0", 4) != 0) return {};
    IMAGE_FILE_HEADER fileHeader;
    std::memcpy(&fileHeader, head.data() + nt + 4, sizeof(fileHeader));
    const uint32_t optional = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    WORD magic = 0;
    std::memcpy(&magic, head.data() + optional, sizeof(magic));
    IMAGE_DATA_DIRECTORY resources{};
    if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC && optional + sizeof(IMAGE_OPTIONAL_HEADER64) <= got) {
        IMAGE_OPTIONAL_HEADER64 header;
        std::memcpy(&header, head.data() + optional, sizeof(header));
        if (header.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE) return {};
        resources = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC && optional + sizeof(IMAGE_OPTIONAL_HEADER32) <= got) {
        IMAGE_OPTIONAL_HEADER32 header;
        std::memcpy(&header, head.data() + optional, sizeof(header));
        if (header.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE) return {};
        resources = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    } else {
        return {};
    }
    if (resources.VirtualAddress == 0) return {};

    std::vector<Section> sections;
    const uint64_t table = uint64_t(optional) + fileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < fileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        if (table + (i + 1) * sizeof(section) > got) return {};
        std::memcpy(&section, head.data() + table + i * sizeof(section), sizeof(section));
        sections.push_back({section.VirtualAddress, section.Misc.VirtualSize, section.PointerToRawData,
                            section.SizeOfRawData});
    }
    const uint64_t base = OffsetOf(sections, resources.VirtualAddress, sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (base == 0) return {};

    uint64_t directory = base;
    uint32_t field = 0;
    for (int depth = 0; depth < kResourceDepth; ++depth) {
        if (!FindEntry(file, directory, depth == 0 ? kVersionResourceType : 0, field)) return {};
        const bool isDirectory = (field & 0x80000000u) != 0;
        if (isDirectory != (depth < kResourceDepth - 1)) return {};
        if (field & 0x80000000u) directory = base + (field & 0x7FFFFFFFu);
    }
    IMAGE_RESOURCE_DATA_ENTRY data{};
    if (!ReadAt(file, base + field, &data, sizeof(data))) return {};
    if (data.Size == 0 || data.Size > kMaximumVersionBytes) return {};
    const uint64_t offset = OffsetOf(sections, data.OffsetToData, data.Size);
    if (offset == 0) return {};
    // Twice the size, as GetFileVersionInfoW leaves room behind the block for the version calls.
    std::vector<unsigned char> block(size_t(data.Size) * 2, 0);
    if (!ReadAt(file, offset, block.data(), data.Size)) return {};
    return block;
}

std::wstring StringFromBlock(std::vector<unsigned char>& block, const wchar_t* key) {
    if (block.empty()) return {};
    void* translation = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &translationBytes) ||
        !translation || translationBytes < 4)
        return {};
    const WORD* pair = static_cast<const WORD*>(translation);

    wchar_t query[128];
    _snwprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", pair[0], pair[1], key);
    query[127] = 0;
    void* value = nullptr;
    UINT valueChars = 0;
    if (!VerQueryValueW(block.data(), query, &value, &valueChars) || !value || valueChars == 0) return {};
    // The count may or may not include the terminating zero; stop at the first zero either way.
    const wchar_t* text = static_cast<const wchar_t*>(value);
    size_t length = 0;
    while (length < valueChars && text[length]) ++length;
    return std::wstring(text, length);
}

HANDLE OpenForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::wstring ReadVersionString(const std::wstring& path, const wchar_t* key) {
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<unsigned char> block = VersionBlock(file);
    CloseHandle(file);
    return StringFromBlock(block, key);
}

bool IsOurOpenFile(HANDLE file) {
    std::vector<unsigned char> block = VersionBlock(file);
    return StringFromBlock(block, L"CompanyName") == L"Tarvex" && StringFromBlock(block, L"InternalName") == L"tarvex";
}

bool IsOurFile(const std::wstring& path) {
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ours = IsOurOpenFile(file);
    CloseHandle(file);
    return ours;
}

} // namespace tarvex
