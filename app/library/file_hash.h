// SHA-256 digests of files, with the system's provider.
#pragma once

#include <windows.h>

#include <string>

namespace tarvex {

// The digest of the file's contents as 64 lowercase hex digits; empty when the file cannot be
// read to its end or the provider fails.
std::wstring FileSha256Hex(const std::wstring& path);
// The same for an open file (read access), hashed from its first byte.
std::wstring OpenFileSha256Hex(HANDLE file);

} // namespace tarvex
