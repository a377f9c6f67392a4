// What the scanner tests share: a stand-in for the popup window that collects what the scanner
// posts, and a look-up of the apps list.
#pragma once

#include "app/library/apps_store.h"
#include "app/library/game_scanner.h"
#include "app/window_messages.h"

#include <string>
#include <vector>

namespace tarvex::test {

struct Posted {
    UINT message;
    std::wstring name;
};

// A message-only window of this process standing in for the popup window.
struct Popup {
    Popup() {
        window = CreateWindowExW(0, L"STATIC", L"popup", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetScanWindow(window);
    }
    ~Popup() {
        SetScanWindow(nullptr);
        Take();
        DestroyWindow(window);
    }
    std::vector<Posted> Take() {
        std::vector<Posted> posted;
        MSG message;
        while (PeekMessageW(&message, window, WM_APP, WM_APP + 100, PM_REMOVE)) {
            if (message.message != MSG_NEW_GAME) {
                posted.push_back(Posted{message.message, {}});
                continue;
            }
            for (const std::wstring& name : TakeStringMessages<MSG_NEW_GAME>()) posted.push_back(Posted{message.message, name});
        }
        return posted;
    }
    std::vector<std::wstring> NewGames() {
        std::vector<std::wstring> names;
        for (const Posted& p : Take()) {
            if (p.message == MSG_NEW_GAME) names.push_back(p.name);
        }
        return names;
    }
    HWND window = nullptr;
};

inline bool Listed(const std::wstring& exe, AppEntry* copy = nullptr) {
    AppEntry entry;
    const bool found = CopyAppByPath(exe, entry);
    if (copy) *copy = entry;
    return found;
}

} // namespace tarvex::test
