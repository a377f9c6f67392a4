// What each status-block event code means, for people reading a game's event log.
#pragma once

#include <cstdint>

namespace tarvex {

struct EventMeaning {
    uint16_t code;
    const char* meaning; // what happened, in a few words
    const char* words;   // the payload words in order, "" when there are none
};

// The entry for a code, or null for a code no proxy writes.
const EventMeaning* FindEventMeaning(uint16_t code);

// Every entry, in ascending code order; `count` receives their number.
const EventMeaning* AllEventMeanings(unsigned& count);

} // namespace tarvex
