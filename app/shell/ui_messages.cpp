#include "app/shell/ui_messages.h"

#include "app/library/boost_installer.h"
#include "app/library/icon_cache.h"
#include "app/library/path_util.h"
#include "app/shell/program_version.h"
#include "app/shell/ui_protocol.h"
#include "app/shell/updater.h"
#include "runtime/game_identity.h"
#include "runtime/status_block_format.h"

#include <cwchar>

namespace tarvex {
namespace {

const wchar_t* Bool(bool value) { return value ? L"true" : L"false"; }

const wchar_t* StateWord(int32_t state) {
    if (state == kSupportInstalled) return L"installed";
    if (state == kSupportBlocked) return L"blocked";
    return L"available";
}

std::wstring EntryObject(const AppEntry& entry, const SupportStatus& support) {
    const bool installed = support.state == kSupportInstalled;
    std::wstring mode;
    if (installed && IsUnrealLayout(entry.exe.c_str())) mode = entry.switchMode ? L"switch" : L"hint";
    std::wstring text = L"{\"exe\":" + JsonString(entry.exe);
    text += L",\"name\":" + JsonString(FileNameOf(entry.exe));
    text += L",\"title\":" + JsonString(entry.title);
    text += L",\"state\":" + JsonString(StateWord(support.state));
    text += L",\"reason\":" + JsonString(support.category);
    text += L",\"detail\":" + JsonString(support.text);
    text += L",\"restart\":";
    text += Bool(installed && entry.running && !entry.boostActive);
    text += L",\"mode\":" + JsonString(mode);
    text += L",\"running\":";
    text += Bool(entry.running);
    text += L",\"lastSeen\":" + std::to_wstring(entry.lastSeen);
    // IconKey is empty exactly when the executable's attributes cannot be read.
    text += L",\"icon\":" + JsonString(IconKey(entry.exe));
    // A boost at work: our proxy is in the folder and the running game's block says it upscales;
    // the scale and the frame rate (whole frames a second) come from the block's events, 0 unknown.
    const bool working = installed && entry.running && entry.boostActive &&
                         entry.statusMode == static_cast<uint32_t>(BlockMode::Upscaling);
    text += L",\"working\":";
    text += Bool(working);
    text += L",\"scale\":" + std::to_wstring(working ? entry.renderScale : 0);
    text += L",\"fps\":" + std::to_wstring(working ? (entry.fpsHundredths + 50) / 100 : 0);
    text += L"}";
    return text;
}

} // namespace

std::wstring JsonString(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    out += L'"';
    const auto escape = [&out](wchar_t unit) {
        wchar_t escaped[8];
        swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(unit));
        out += escaped;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        switch (unit) {
        case L'\t': out += L"\\t"; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': break;
        case L'"': out += L"\\\""; break;
        case L'\\': out += L"\\\\"; break;
        default:
            if (unit < 0x20) {
                escape(unit);
            } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                       text[i + 1] <= 0xDFFF) {
                // A whole surrogate pair: one character, passed on as it is.
                out += unit;
                out += text[++i];
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                // Half a pair (window titles come from other programs) is no text: the escape keeps
                // the message valid JSON and valid UTF-16.
                escape(unit);
            } else {
                out += unit;
            }
        }
    }
    out += L'"';
    return out;
}

std::wstring AppsMessage(const std::vector<AppEntry>& apps, bool autostart, bool updateReady) {
    std::wstring list;
    bool boostedGameRunning = false;
    for (const AppEntry& entry : apps) {
        const SupportStatus support = EvaluateSupport(entry);
        if (support.state == kSupportInstalled && entry.running) boostedGameRunning = true;
        if (!list.empty()) list += L',';
        list += EntryObject(entry, support);
    }
    std::wstring text = L"{\"type\":\"apps\",\"autostart\":";
    text += Bool(autostart);
    text += L",\"apps\":[" + list + L"],\"build\":" + std::to_wstring(ProgramBuild());
    // An update replaces the proxies' source files; it waits while a boosted game runs.
    if (updateReady && !boostedGameRunning) text += L",\"update\":true";
    text += L"}";
    return text;
}

std::wstring ResultMessage(const std::wstring& exe, bool ok, const std::wstring& message) {
    return L"{\"type\":\"result\",\"exe\":" + JsonString(exe) + L",\"ok\":" + Bool(ok) +
           L",\"message\":" + JsonString(message) + L"}";
}

std::wstring CheckMessage(const std::wstring& message) {
    return L"{\"type\":\"check\",\"message\":" + JsonString(message) + L"}";
}

} // namespace tarvex
