#include "tests/shell/standin_client.h"

#include <gtest/gtest.h>

namespace tarvex::test {
namespace {

template <class Function>
Function Control(const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(StandInModule(), name));
}

} // namespace

std::wstring standInLibrary;

HMODULE StandInModule() {
    static HMODULE module = LoadLibraryW(standInLibrary.c_str());
    return module;
}

void ResetStandIn() { Control<void (*)()>("StandInReset")(); }
void OfferEnvironment10(bool offer) { Control<void (*)(BOOL)>("StandInOfferEnvironment10")(offer); }

StandInLive Live() {
    StandInLive live{};
    Control<void (*)(StandInLive*)>("StandInGetLive")(&live);
    return live;
}

StandInRecord Record() {
    auto record = std::make_unique<StandInRecord>();
    Control<void (*)(StandInRecord*)>("StandInGetRecord")(record.get());
    return *record;
}

void SetCompletion(int environment, int controller) {
    Control<void (*)(int, int)>("StandInSetCompletion")(environment, controller);
}

bool CompleteHeld(HRESULT result) { return Control<BOOL (*)(HRESULT)>("StandInCompleteHeld")(result) != FALSE; }

std::unique_ptr<StandInResponse> Request(const std::wstring& uri) {
    auto response = std::make_unique<StandInResponse>();
    Control<void (*)(const wchar_t*, StandInResponse*)>("StandInRequest")(uri.c_str(), response.get());
    return response;
}

void SendMessageFromPage(const std::wstring& text, bool isString) {
    Control<void (*)(const wchar_t*, BOOL)>("StandInSendMessage")(text.c_str(), isString);
}

void SendMessageFrom(const std::wstring& source, const std::wstring& text) {
    Control<void (*)(const wchar_t*, BOOL, const wchar_t*)>("StandInSendMessageFrom")(text.c_str(), TRUE, source.c_str());
}

bool NavigateFromPage(const std::wstring& uri) {
    return Control<BOOL (*)(const wchar_t*)>("StandInNavigateFromPage")(uri.c_str()) != FALSE;
}

bool RequestNewWindow(const std::wstring& uri) {
    return Control<BOOL (*)(const wchar_t*)>("StandInRequestNewWindow")(uri.c_str()) != FALSE;
}

std::vector<std::wstring> Posted() {
    std::vector<std::wstring> posted;
    std::vector<wchar_t> buffer(1 << 16);
    auto get = Control<int (*)(int, wchar_t*, int)>("StandInPosted");
    for (int i = 0; get(i, buffer.data(), static_cast<int>(buffer.size())) >= 0; ++i) posted.push_back(buffer.data());
    return posted;
}

void ExpectNothingLive(const char* when) {
    const StandInLive live = Live();
    EXPECT_EQ(live.environments, 0) << when;
    EXPECT_EQ(live.controllerOptions, 0) << when;
    EXPECT_EQ(live.controllers, 0) << when;
    EXPECT_EQ(live.webViews, 0) << when;
    EXPECT_EQ(live.settings, 0) << when;
    EXPECT_EQ(live.requests, 0) << when;
    EXPECT_EQ(live.requestArgs, 0) << when;
    EXPECT_EQ(live.responses, 0) << when;
    EXPECT_EQ(live.messageArgs, 0) << when;
    EXPECT_EQ(live.programObjects, 0) << when;
}

void PumpBriefly(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    PumpUntil([&] { return GetTickCount64() > end; });
}

} // namespace tarvex::test
