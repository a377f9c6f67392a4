// Reading a status block's event ring from outside the process that writes it (the desktop
// program, tarvex-status), while the proxy may be writing events.
#pragma once

#include "runtime/status_block_format.h"

#include <cstdint>
#include <vector>

namespace tarvex {

// Copies the events of `block` (a view of at least kStatusBlockSize bytes whose header checked out)
// that no writer can have overwritten while they were copied, oldest first, into `events`; returns
// the event count read after the copy.
uint32_t CopyStatusEvents(const StatusBlock* block, std::vector<StatusEvent>& events);

} // namespace tarvex
