#include "app/shell/ui_protocol.h"

#include "app/library/apps_store.h"
#include "app/library/boost_installer.h"
#include "app/shell/autostart.h"
#include "app/shell/explorer.h"
#include "app/shell/popup_state.h"
#include "app/shell/ui_messages.h"
#include "app/shell/updater.h"
#include "app/shell/web_host.h"
#include "app/window_messages.h"

#include <thread>

namespace tarvex {
namespace {

constexpr int32_t kMinimumPopupHeight = 41;
constexpr int32_t kMaximumPopupHeight = 1999;

// The outcome of one install or uninstall, posted with MSG_BOOST_RESULT.
struct BoostResult {
    std::wstring exe;
    std::wstring message;
    bool ok = false;
};

// The text of the last apps message posted; it outlives the web view.
std::wstring lastAppsMessage;

// The argument's leading decimal integer, 0 when there is none. Saturates instead of
// overflowing, so an overlong number is simply out of range.
int32_t LeadingInteger(const std::wstring& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

void RunBoostWork(bool install, AppEntry entry, HWND window) {
    std::wstring message = install ? TurnBoostOn(entry, window) : TurnBoostOff(entry, window);
    PostQueued<MSG_BOOST_RESULT>(window, BoostResult{entry.exe, message, message.empty()});
}

void StartBoostWork(bool install, const std::wstring& exe) {
    AppEntry copy;
    {
        std::lock_guard<std::mutex> lock(appsMutex);
        const AppEntry* entry = FindAppByPath(exe);
        if (!entry) return; // not a known game: no answer
        copy = *entry;
    }
    Popup().pendingOperations += 1;
    std::thread(RunBoostWork, install, std::move(copy), Popup().window).detach();
}

void RunCheckWork(HWND window) { PostStringMessage<MSG_CHECK_RESULT>(window, CheckForUpdate()); }

void SetHeight(const std::wstring& argument) {
    const int32_t height = LeadingInteger(argument);
    if (height < kMinimumPopupHeight || height > kMaximumPopupHeight) return;
    if (height == Popup().popupHeight) return;
    Popup().popupHeight = height;
    if (Popup().window && IsWindowVisible(Popup().window)) PlacePopup();
}

void OpenGameFolder(const std::wstring& exe) {
    AppEntry entry;
    if (CopyAppByPath(exe, entry)) ShowInExplorer(entry.exe);
}

} // namespace

void HandleWebMessage(const std::wstring& text) {
    const size_t tab = text.find(L'\t');
    const std::wstring verb = text.substr(0, tab);
    const std::wstring argument = tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);

    if (verb == L"ready" || verb == L"refresh") {
        Popup().pageReady = true;
        SendApps(true);
    } else if (verb == L"shown") {
        ShowPopup();
    } else if (verb == L"install" || verb == L"uninstall") {
        StartBoostWork(verb == L"install", argument);
    } else if (verb == L"folder") {
        OpenGameFolder(argument);
    } else if (verb == L"autostart") {
        SetAutostart(argument == L"1");
        SendApps(false);
    } else if (verb == L"check") {
        std::thread(RunCheckWork, Popup().window).detach();
    } else if (verb == L"update") {
        if (InstallUpdate()) {
            PostMessageW(Popup().window, MSG_QUIT, 0, 0);
        } else {
            SendApps(true);
        }
    } else if (verb == L"close") {
        HidePopup();
    } else if (verb == L"height") {
        SetHeight(argument);
    }
}

void SendApps(bool force) {
    if (!Popup().pageReady) return;
    const std::wstring text = AppsMessage(SnapshotApps(), IsAutostartEnabled(), UpdateReady());
    if (text == lastAppsMessage && !force) return;
    lastAppsMessage = text;
    PostJsonToPage(text.c_str());
}

void HandleBoostResults() {
    for (const BoostResult& result : TakeQueued<MSG_BOOST_RESULT, BoostResult>()) {
        if (Popup().pageReady) PostJsonToPage(ResultMessage(result.exe, result.ok, result.message).c_str());
        if (Popup().pendingOperations > 0) Popup().pendingOperations -= 1;
        if (Popup().popupWanted || Popup().pendingOperations > 0) {
            SendApps(true);
        } else {
            // The popup closed while the work ran and this was the last one.
            TearDownWebView();
        }
    }
}

void HandleCheckResults() {
    for (const std::wstring& result : TakeStringMessages<MSG_CHECK_RESULT>()) {
        if (!Popup().pageReady) continue;
        // The apps message first: the page reads "ready" differently when an update is offered.
        SendApps(true);
        PostJsonToPage(CheckMessage(result).c_str());
    }
}

} // namespace tarvex
