#include "tools/shader-tools/dxbc_container.h"

#include <cstring>

namespace tarvex::shadertools {
namespace {

uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// One MD5 compression step (RFC 1321) over a 64-byte block.
void Md5Block(uint32_t state[4], const uint8_t block[64]) {
    static const uint32_t k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = uint32_t{block[i * 4]} | uint32_t{block[i * 4 + 1]} << 8 | uint32_t{block[i * 4 + 2]} << 16 |
               uint32_t{block[i * 4 + 3]} << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + k[i] + m[g], shift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr size_t kHeaderSize = 32; // magic, checksum, version 1, total size, chunk count

} // namespace

std::array<uint32_t, 4> DxbcChecksum(const uint8_t* container, size_t size) {
    // MD5 over bytes 20..end, except for the final block: the bit count goes into the first
    // word of the last block (before the remaining bytes) and (bits >> 2) | 1 into the last
    // word, instead of MD5's 64-bit length at the end.
    const uint8_t* data = container + 20;
    const size_t length = size - 20;
    const uint32_t bits = static_cast<uint32_t>(length * 8);
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const size_t full = length & ~size_t{63};
    for (size_t i = 0; i < full; i += 64) Md5Block(state, data + i);
    const size_t rest = length - full;
    uint8_t block[64];
    if (rest >= 56) {
        std::memset(block, 0, sizeof(block));
        std::memcpy(block, data + full, rest);
        block[rest] = 0x80;
        Md5Block(state, block);
        std::memset(block, 0, sizeof(block));
        PutU32(block, bits);
        PutU32(block + 60, (bits >> 2) | 1);
        Md5Block(state, block);
    } else {
        std::memset(block, 0, sizeof(block));
        PutU32(block, bits);
        std::memcpy(block + 4, data + full, rest);
        block[4 + rest] = 0x80;
        PutU32(block + 60, (bits >> 2) | 1);
        Md5Block(state, block);
    }
    return {state[0], state[1], state[2], state[3]};
}

std::vector<uint8_t> BuildDxbcContainer(const std::vector<DxbcChunk>& chunks) {
    // Magic, then the checksum, filled in last.
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), "DXBC", 4);
    AppendU32(out, 1);
    AppendU32(out, 0); // total size, filled in below
    AppendU32(out, static_cast<uint32_t>(chunks.size()));
    size_t offset = kHeaderSize + 4 * chunks.size();
    for (const DxbcChunk& chunk : chunks) {
        AppendU32(out, static_cast<uint32_t>(offset));
        offset += 8 + ((chunk.data.size() + 3) & ~size_t{3});
    }
    for (const DxbcChunk& chunk : chunks) {
        out.insert(out.end(), chunk.fourCc.begin(), chunk.fourCc.end());
        AppendU32(out, static_cast<uint32_t>(chunk.data.size()));
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        while (out.size() % 4) out.push_back(0);
    }
    PutU32(out.data() + 24, static_cast<uint32_t>(out.size()));
    const std::array<uint32_t, 4> sum = DxbcChecksum(out.data(), out.size());
    for (int i = 0; i < 4; ++i) PutU32(out.data() + 4 + 4 * i, sum[i]);
    return out;
}

bool ParseDxbcContainer(const std::vector<uint8_t>& container, std::vector<DxbcChunk>& chunks, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    chunks.clear();
    if (container.size() < kHeaderSize || std::memcmp(container.data(), "DXBC", 4) != 0) return fail("no DXBC header");
    if (GetU32(container.data() + 24) != container.size()) return fail("size field differs from the blob size");
    const uint32_t count = GetU32(container.data() + 28);
    if (count > (container.size() - kHeaderSize) / 4) return fail("chunk count too large");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = GetU32(container.data() + kHeaderSize + 4 * i);
        if (offset > container.size() - 8) return fail("chunk offset out of range");
        const uint32_t size = GetU32(container.data() + offset + 4);
        if (size > container.size() - offset - 8) return fail("chunk size out of range");
        DxbcChunk chunk;
        std::memcpy(chunk.fourCc.data(), container.data() + offset, 4);
        chunk.data.assign(container.begin() + offset + 8, container.begin() + offset + 8 + size);
        chunks.push_back(std::move(chunk));
    }
    return true;
}

std::vector<uint8_t> BuildSignatureChunk(const std::vector<SignatureElement>& elements) {
    std::vector<uint8_t> out;
    AppendU32(out, static_cast<uint32_t>(elements.size()));
    AppendU32(out, 8); // elements follow the 8-byte header
    size_t nameOffset = 8 + 24 * elements.size();
    std::vector<uint8_t> names;
    for (const SignatureElement& e : elements) {
        AppendU32(out, static_cast<uint32_t>(nameOffset + names.size()));
        AppendU32(out, e.semanticIndex);
        AppendU32(out, e.systemValue);
        AppendU32(out, e.componentType);
        AppendU32(out, e.registerIndex);
        out.push_back(e.mask);
        out.push_back(e.readWriteMask);
        out.push_back(0); // stream
        out.push_back(0); // minimum precision: default
        names.insert(names.end(), e.semantic.begin(), e.semantic.end());
        names.push_back(0);
        while (names.size() % 4) names.push_back(0xAB);
    }
    out.insert(out.end(), names.begin(), names.end());
    return out;
}

} // namespace tarvex::shadertools
