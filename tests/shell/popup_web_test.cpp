// The popup window, the web host and the program's own loader together, with the stand-in
// runtime registered where the loader looks: one creation however often the popup is opened,
// a teardown at every hide, and a web view kept alive while an install runs.
#include "app/library/apps_store.h"
#include "app/library/boost_messages.h"
#include "app/shell/popup_state.h"
#include "app/shell/popup_window.h"
#include "app/shell/web_host.h"
#include "tests/app/library_test_support.h"
#include "tests/shell/standin_client.h"

#include <gtest/gtest.h>
#include <objbase.h>

namespace tarvex {
namespace {

using namespace test;

constexpr const wchar_t* kClients = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kStandInVersion = L"120.0.2210.91";

std::wstring runtimeFolder; // the stand-in's versioned folder

// Registers the stand-in per user, the last place the loader reads; removed on destruction.
struct RegisteredRuntime {
    RegisteredRuntime() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kClients, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        Set(key, L"pv", kStandInVersion);
        Set(key, L"location", runtimeFolder);
        RegCloseKey(key);
    }
    ~RegisteredRuntime() { RegDeleteKeyW(HKEY_CURRENT_USER, kClients); }
    static void Set(HKEY key, const wchar_t* name, const std::wstring& value) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
};

class PopupWebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runtime = new RegisteredRuntime();
        CreatePopupWindow(GetModuleHandleW(nullptr));
    }
    static void TearDownTestSuite() {
        delete runtime;
        runtime = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(Popup().window, nullptr);
        ASSERT_NE(StandInModule(), nullptr);
        ResetStandIn();
        data = std::make_unique<ScopedDataFolder>();
    }
    void TearDown() override {
        HidePopup();
        PumpUntil([] { return Popup().pendingOperations == 0; });
        TearDownWebView();
        while (CompleteHeld(E_ABORT)) {
        }
        PumpBriefly();
        data.reset();
    }
    // Opens the popup and lets the page report that it is ready.
    void OpenReadyPage() {
        OpenPopup();
        ASSERT_TRUE(PumpUntil([] { return HasWebViewController(); }));
        SendMessageFromPage(L"ready", true);
        ASSERT_TRUE(Popup().pageReady);
    }
    static RegisteredRuntime* runtime;
    std::unique_ptr<ScopedDataFolder> data;
};
RegisteredRuntime* PopupWebTest::runtime = nullptr;

TEST_F(PopupWebTest, OpeningTwiceQuicklyStartsOneCreation) {
    SetCompletion(kStandInHeld, kStandInHeld);
    OpenPopup();
    OpenPopup();
    EXPECT_EQ(Record().environmentCreations, 1);
    ASSERT_TRUE(CompleteHeld(S_OK));
    OpenPopup();
    EXPECT_EQ(Record().environmentCreations, 1);
    EXPECT_EQ(Record().controllerCreationsWithOptions, 1);
    ASSERT_TRUE(CompleteHeld(S_OK));
    ASSERT_TRUE(HasWebViewController());
    EXPECT_EQ(Record().parentWindow, Popup().window);
    SendMessageFromPage(L"ready", true);
    // With the page loaded, opening only refreshes it.
    const size_t posted = Posted().size();
    OpenPopup();
    EXPECT_EQ(Record().environmentCreations, 1);
    EXPECT_EQ(Posted().size(), posted + 1);
}

TEST_F(PopupWebTest, EveryHideTearsTheWebViewDown) {
    for (int opening = 1; opening <= 3; ++opening) {
        OpenReadyPage();
        SendMessageFromPage(L"shown", true);
        EXPECT_TRUE(IsWindowVisible(Popup().window));
        // The popup's client area is the web view's.
        RECT client{};
        GetClientRect(Popup().window, &client);
        const StandInRecord r = Record();
        EXPECT_TRUE(EqualRect(&r.bounds, &client));
        EXPECT_GE(r.focusMoves, 1) << "the page gets the focus when shown";
        SendMessageFromPage(L"close", true);
        EXPECT_FALSE(IsWindowVisible(Popup().window));
        EXPECT_FALSE(HasWebViewController());
        ExpectNothingLive("after the hide");
        EXPECT_EQ(Record().environmentCreations, opening);
    }
}

TEST_F(PopupWebTest, AnInstallKeepsTheWebViewUntilItsResult) {
    const std::wstring exe = data->folder.Join(L"Game\\game.exe");
    WriteFile(exe, "MZ");
    {
        std::lock_guard<std::mutex> lock(appsMutex);
        AppEntry entry;
        entry.exe = exe;
        entry.api = L"D3D11";
        AppsList().push_back(entry);
    }
    OpenReadyPage();
    SendMessageFromPage(L"install\t" + exe, true);
    EXPECT_EQ(Popup().pendingOperations, 1);
    HidePopup();
    EXPECT_TRUE(HasWebViewController()) << "kept while the install runs";
    ASSERT_TRUE(PumpUntil([] { return Popup().pendingOperations == 0; }, 60000));
    PumpBriefly();
    // The test program has no "bin" folder beside it, so the installer reports missing files.
    bool resultSeen = false;
    for (const std::wstring& message : Posted()) {
        if (message.rfind(L"{\"type\":\"result\"", 0) != 0) continue;
        resultSeen = true;
        EXPECT_NE(message.find(L"\"ok\":false"), std::wstring::npos) << Narrow(message);
        EXPECT_NE(message.find(kMessageMissingFiles), std::wstring::npos) << Narrow(message);
    }
    EXPECT_TRUE(resultSeen) << "the result reached the page before the teardown";
    EXPECT_FALSE(HasWebViewController()) << "torn down with the last result";
    ExpectNothingLive("after the last result");
}

} // namespace
} // namespace tarvex

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: popup-web-test <stand-in dll>\n");
        return 2;
    }
    tarvex::test::standInLibrary = tarvex::test::WindowsPathFromArgument(argv[1]);
    // The library sits at <versioned folder>\EBWebView\x64\EmbeddedBrowserWebView.dll.
    std::wstring folder = tarvex::test::standInLibrary;
    for (int i = 0; i < 3; ++i) folder = folder.substr(0, folder.find_last_of(L'\\'));
    tarvex::runtimeFolder = folder;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
