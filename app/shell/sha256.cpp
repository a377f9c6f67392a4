#include "app/shell/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

namespace tarvex {
namespace {

constexpr ULONG kDigestBytes = 32;
// BCRYPT_SHA256_ALG_HANDLE, a pseudo-handle newer than the build's system headers.
const BCRYPT_ALG_HANDLE kSha256Algorithm = reinterpret_cast<BCRYPT_ALG_HANDLE>(static_cast<ULONG_PTR>(0x41));

} // namespace

std::string Sha256Hex(const std::string& bytes) {
    UCHAR digest[kDigestBytes] = {};
    // One call over the whole buffer; BCryptHash takes a ULONG length.
    if (bytes.size() > 0xffffffffu) return {};
    const NTSTATUS status =
        BCryptHash(kSha256Algorithm, nullptr, 0,
                   reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(bytes.size()),
                   digest, kDigestBytes);
    if (status != 0) return {};
    std::string hex;
    char pair[3];
    for (UCHAR byte : digest) {
        snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    return hex;
}

} // namespace tarvex
