// SHA-256 over the system's CNG primitives.
#pragma once

#include <string>

namespace tarvex {

// 64 lowercase hex digits of the bytes' SHA-256; empty when hashing fails.
std::string Sha256Hex(const std::string& bytes);

} // namespace tarvex
