// The status block this proxy publishes and its event log.
#pragma once

#include "status_block_format.h"

namespace tarvex {

// Creates the block for this process and API word ("dxgi", "d3d9", "vulkan").
// Leaves the process without a block when the name is taken or creation fails.
void CreateStatusBlock(const char* apiWord);

// Appends one event; words beyond twelve are dropped. Does nothing without a block.
void LogEvent(uint16_t code, const uint32_t* words = nullptr, uint32_t wordCount = 0);

// Atomically replaces the mode word and returns the previous one (0 without a block).
uint32_t SetMode(BlockMode value);

// The view of this process's block, or null when there is none.
StatusBlock* GetStatusBlock();

// How many times a repeated failure is logged per swap chain or device state; later ones are not.
constexpr int32_t kRepeatedFailureEvents = 5;

// Convenience for the common case of a few literal words.
template <typename... Words> inline void LogEventWords(uint16_t code, Words... words) {
    const uint32_t list[] = {static_cast<uint32_t>(words)...};
    LogEvent(code, list, sizeof...(Words));
}

// Formats the block name for a process id and API word into a buffer of at least 64 characters.
void FormatStatusBlockName(wchar_t* buffer, size_t capacity, unsigned long processId, const char* apiWord);

// Converts a measured value to the payload convention for "x 100" words:
// multiplied by 100 and rounded to the nearest integer, halves away from zero.
uint32_t Hundredths(double value);

} // namespace tarvex
