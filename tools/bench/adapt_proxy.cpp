// adapt-proxy IN OUT: copies a proxy library for the Wine test bench, rewriting its export
// forwarders that name "\\.\GLOBALROOT\SystemRoot\System32\", which Wine cannot resolve, into
// "C:\windows\system32\" ones; the shipped file is never changed. What it does follows from the
// file's export table alone, whatever its name: the dxgi and d3d9 proxies forward the exports they
// do not handle, so their forwarders are rewritten in place; vulkan-1.dll forwards nothing (each
// of its exports is a stub of its own), so it is copied unchanged, and says so.
// Exit code 0 when OUT was written, 1 when IN is no PE file or a file cannot be read or written
// (nothing is written then), 2 on a bad command line.
#include "tests/common/pe_exports.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr char kUsage[] = "usage: adapt-proxy IN OUT   (IN: a proxy library; OUT: its copy for the Wine test bench)\n";
constexpr char kShippedPrefix[] = "\\\\.\\GLOBALROOT\\SystemRoot\\System32\\";
constexpr char kBenchPrefix[] = "C:\\windows\\system32\\";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "adapt-proxy: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (argc != 3) {
        std::fprintf(stderr, "adapt-proxy: expected IN and OUT, got %d arguments\n%s", argc - 1, kUsage);
        return 2;
    }
    const char* inPath = argv[1];
    const char* outPath = argv[2];
    std::error_code ignored;
    if (std::filesystem::equivalent(inPath, outPath, ignored)) {
        std::fprintf(stderr, "adapt-proxy: OUT is IN (%s): the shipped file is never changed\n", outPath);
        return 2;
    }
    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "adapt-proxy: cannot read %s\n", inPath);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const tarvex::test::PeExports exports = tarvex::test::ReadPeExports(bytes);
    if (!exports.peFile) {
        std::fprintf(stderr, "adapt-proxy: %s is not a PE file (no MZ and PE headers): not a proxy library\n", inPath);
        return 1;
    }
    // The forwarder string keeps its place and length: the shorter text is followed by NULs.
    const size_t prefixLength = std::strlen(kShippedPrefix), benchLength = std::strlen(kBenchPrefix);
    size_t forwarders = 0, rewritten = 0;
    for (const tarvex::test::ExportEntry& entry : exports.entries) {
        if (entry.forwarder.empty()) continue;
        ++forwarders;
        if (entry.forwarder.compare(0, prefixLength, kShippedPrefix) != 0) continue;
        const std::string replacement = kBenchPrefix + entry.forwarder.substr(prefixLength);
        std::memcpy(&bytes[entry.forwarderOffset], replacement.data(), replacement.size());
        std::memset(&bytes[entry.forwarderOffset + replacement.size()], 0, prefixLength - benchLength);
        ++rewritten;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "adapt-proxy: cannot write %s\n", outPath);
        std::filesystem::remove(outPath, ignored);
        return 1;
    }
    if (forwarders == 0) {
        std::printf("adapt-proxy: %s has no export forwarders (its exports are its own code, as vulkan-1.dll's "
                    "are): copied unchanged\n",
                    inPath);
    } else if (rewritten == 0) {
        std::printf("adapt-proxy: none of the %zu export forwarders of %s names %s: copied unchanged\n", forwarders,
                    inPath, kShippedPrefix);
    } else {
        std::printf("adapt-proxy: %zu of %zu export forwarders rewritten from %s to %s\n", rewritten, forwarders,
                    kShippedPrefix, kBenchPrefix);
    }
    return 0;
}
