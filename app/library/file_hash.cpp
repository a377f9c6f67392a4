#include "app/library/file_hash.h"

#include <windows.h>
#include <bcrypt.h>

#include <cwchar>
#include <vector>

namespace tarvex {
namespace {

constexpr DWORD kReadChunk = 65536;
constexpr ULONG kDigestBytes = 32;

// Feeds the whole file to the hash; false when a read fails part-way, so that a half-read file
// never passes for a digest.
bool HashFile(HANDLE file, BCRYPT_HASH_HANDLE hash) {
    std::vector<UCHAR> buffer(kReadChunk);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), kReadChunk, &got, nullptr)) return false;
        if (got == 0) return true;
        if (!BCRYPT_SUCCESS(BCryptHashData(hash, buffer.data(), got, 0))) return false;
    }
}

std::wstring Hex(const UCHAR* bytes, size_t count) {
    std::wstring text;
    wchar_t pair[3];
    for (size_t i = 0; i < count; ++i) {
        _snwprintf(pair, 3, L"%02x", bytes[i]);
        text.append(pair, 2);
    }
    return text;
}

} // namespace

std::wstring OpenFileSha256Hex(HANDLE file) {
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return {};
    std::wstring result;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[kDigestBytes];
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
        BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) && HashFile(file, hash) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, kDigestBytes, 0)))
        result = Hex(digest, kDigestBytes);
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    return result;
}

std::wstring FileSha256Hex(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const std::wstring result = OpenFileSha256Hex(file);
    CloseHandle(file);
    return result;
}

} // namespace tarvex
