// The JSON messages the program posts to its page, built by concatenation with JsonString.
#pragma once

#include "app/library/apps_store.h"

#include <string>
#include <vector>

namespace tarvex {

// {"type":"apps",...}: one entry object per game in the list's order; "update" appears only
// when an update is ready and no boosted game is running.
std::wstring AppsMessage(const std::vector<AppEntry>& apps, bool autostart, bool updateReady);
// {"type":"result","exe":...,"ok":...,"message":...}
std::wstring ResultMessage(const std::wstring& exe, bool ok, const std::wstring& message);
// {"type":"check","message":...}
std::wstring CheckMessage(const std::wstring& message);

} // namespace tarvex
