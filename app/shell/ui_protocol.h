// The messages between the program and its page. UI thread only.
#pragma once

#include <windows.h>

#include <string>

namespace tarvex {

// The one JSON string encoder: a quoted, escaped string literal of UTF-16 units.
std::wstring JsonString(const std::wstring& text);

// One string message from the page.
void HandleWebMessage(const std::wstring& text);
// Sends the apps message; unless forced, only when it differs from the last one sent.
void SendApps(bool force);
// Window-procedure handlers of the posted results: each takes what its queue holds (nothing when
// the message came from elsewhere).
void HandleBoostResults();
void HandleCheckResults();

} // namespace tarvex
