// One HTTP GET over WinHTTP with a size limit.
#pragma once

#include <cstddef>
#include <string>

namespace tarvex {

// The body of a 200 answer, at most `limit` bytes; empty on any failure, another status or a
// longer body.
std::string HttpGet(const std::wstring& url, size_t limit);

} // namespace tarvex
