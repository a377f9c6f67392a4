// adapt-proxy [--allow-none] IN OUT: copies a proxy library for the Wine test bench, rewriting its
// "\\.\GLOBALROOT\SystemRoot\System32\" export forwarders, which Wine cannot resolve, into
// "C:\windows\system32\" ones. The shipped file is never changed. A library without such
// forwarders is refused (exit 1, no file written): a dxgi or d3d9 proxy that has none is not the
// proxy that ships. --allow-none copies it unchanged, for vulkan-1, whose exports are its own.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    const bool allowNone = argc == 4 && std::strcmp(argv[1], "--allow-none") == 0;
    if (argc != 3 && !allowNone) {
        std::fprintf(stderr, "usage: adapt-proxy [--allow-none] IN OUT\n");
        return 2;
    }
    const char* inPath = argv[argc - 2];
    const char* outPath = argv[argc - 1];
    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "adapt-proxy: cannot read %s\n", inPath);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "\\\\.\\GLOBALROOT\\SystemRoot\\System32\\";
    const std::string to = "C:\\windows\\system32\\";
    size_t count = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
        // The forwarder string keeps its place and length: the shorter text is followed by NULs.
        const size_t end = bytes.find('\0', at);
        if (end == std::string::npos) break;
        const std::string tail = bytes.substr(at + from.size(), end - at - from.size());
        const std::string replacement = to + tail;
        std::memcpy(&bytes[at], replacement.data(), replacement.size());
        std::memset(&bytes[at + replacement.size()], 0, end - at - replacement.size());
        ++count;
    }
    if (count == 0 && !allowNone) {
        std::fprintf(stderr, "adapt-proxy: %s has no %s forwarders to rewrite\n", inPath, from.c_str());
        return 1;
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "adapt-proxy: cannot write %s\n", outPath);
        return 1;
    }
    std::printf("adapt-proxy: %zu forwarders rewritten\n", count);
    return 0;
}
