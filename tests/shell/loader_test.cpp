// The program's WebView2 loader against stand-in runtimes registered in each place it reads.
#include "shell_test_support.h"

#include "app/webview2/webview2_loader.h"
#include "tests/webview2/standin_call.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

namespace tarvex {
namespace {

constexpr const wchar_t* kClients = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kClientState =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct Place {
    const char* name;
    HKEY root;
    REGSAM view;
};
const Place kMachine64 = {"machine", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
const Place kMachine32 = {"machine, 32-bit view", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
const Place kUser = {"user", HKEY_CURRENT_USER, 0};
const Place kPlaces[] = {kMachine64, kMachine32, kUser};

void SetValue(const Place& place, const wchar_t* subkey, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(place.root, subkey, 0, nullptr, 0, KEY_SET_VALUE | place.view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void DeleteKey(const Place& place, const wchar_t* subkey) {
    RegDeleteKeyExW(place.root, subkey, place.view, 0);
}

void RemoveAll() {
    for (const Place& place : kPlaces) {
        DeleteKey(place, kClients);
        DeleteKey(place, kClientState);
    }
}

std::wstring TempFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"tarvex-loader-test\\" + name;
}

void CreateFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

// A runtime folder "<root>\<version>" with the stand-in client library in it.
std::wstring InstallFolder(const std::wstring& root, const std::wstring& version) {
    const std::wstring folder = root + L"\\" + version;
    CreateFolders(folder + L"\\EBWebView\\x64");
    const std::wstring client = folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    EXPECT_TRUE(CopyFileW(testing::CommandArgument(1).c_str(), client.c_str(), FALSE)) << "stand-in client";
    return folder;
}

std::wstring AvailableVersion(HRESULT& result) {
    LPWSTR version = nullptr;
    result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
    std::wstring text = version ? version : L"";
    CoTaskMemFree(version);
    return text;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { RemoveAll(); }
    void TearDown() override { RemoveAll(); }
};

TEST_F(LoaderTest, WithoutARuntimeThereIsNoVersion) {
    HRESULT result = S_OK;
    EXPECT_EQ(AvailableVersion(result), L"");
    EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", nullptr,
                                                       reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(1)),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(LoaderTest, FindsTheRuntimeInEveryPlaceAndLocationForm) {
    const std::wstring root = TempFolder(L"Application");
    const std::wstring version = L"120.0.2210.91";
    const std::wstring folder = InstallFolder(root, version);
    const struct {
        const Place* place;
        const wchar_t* subkey;
        const wchar_t* name;
        std::wstring location;
    } cases[] = {
        {&kMachine64, kClientState, L"EBWebView", folder},
        {&kMachine64, kClients, L"location", root},
        {&kMachine32, kClients, L"location", root},
        {&kMachine32, kClientState, L"EBWebView", folder + L"\\"},
        {&kUser, kClientState, L"EBWebView", root},
        {&kUser, kClients, L"location", folder},
    };
    for (const auto& c : cases) {
        RemoveAll();
        SetValue(*c.place, kClients, L"pv", version);
        SetValue(*c.place, c.subkey, c.name, c.location);
        WebViewRuntime runtime;
        ASSERT_TRUE(FindWebViewRuntime(runtime)) << c.place->name << " " << ::testing::PrintToString(c.location);
        EXPECT_EQ(runtime.version, version);
        EXPECT_EQ(runtime.folder, folder);
        EXPECT_EQ(runtime.clientLibrary, folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        HRESULT result = E_FAIL;
        EXPECT_EQ(AvailableVersion(result), version) << c.place->name;
        EXPECT_EQ(result, S_OK);
    }
}

TEST_F(LoaderTest, RegistrationsWithoutAUsableRuntimeAreSkipped) {
    const std::wstring root = TempFolder(L"Skipped");
    const std::wstring folder = InstallFolder(root, L"121.0.1.2");
    const struct {
        const char* name;
        std::wstring pv;
        std::wstring location;
    } unusable[] = {
        {"no version", L"", folder},
        {"placeholder version", L"0.0.0.0", folder},
        {"folder without the client library", L"121.0.1.2", TempFolder(L"Empty")},
        {"version folder absent", L"122.0.0.0", root},
    };
    for (const auto& c : unusable) {
        RemoveAll();
        CreateFolders(TempFolder(L"Empty"));
        if (!c.pv.empty()) SetValue(kMachine64, kClients, L"pv", c.pv);
        SetValue(kMachine64, kClients, L"location", c.location);
        WebViewRuntime runtime;
        EXPECT_FALSE(FindWebViewRuntime(runtime)) << c.name;
        // A usable per-user install behind it is found.
        SetValue(kUser, kClients, L"pv", L"121.0.1.2");
        SetValue(kUser, kClients, L"location", root);
        ASSERT_TRUE(FindWebViewRuntime(runtime)) << c.name;
        EXPECT_EQ(runtime.folder, folder) << c.name;
    }
}

TEST_F(LoaderTest, MachineInstallComesBeforeTheUsersOwn) {
    const std::wstring machine = InstallFolder(TempFolder(L"Machine"), L"119.0.0.1");
    const std::wstring user = InstallFolder(TempFolder(L"User"), L"125.0.0.1");
    SetValue(kUser, kClients, L"pv", L"125.0.0.1");
    SetValue(kUser, kClients, L"location", user);
    SetValue(kMachine32, kClients, L"pv", L"119.0.0.1");
    SetValue(kMachine32, kClients, L"location", machine);
    WebViewRuntime runtime;
    ASSERT_TRUE(FindWebViewRuntime(runtime));
    EXPECT_EQ(runtime.version, L"119.0.0.1");
}

TEST_F(LoaderTest, EnvironmentCreationCallsTheClientLibrarysEntryPoint) {
    const std::wstring folder = InstallFolder(TempFolder(L"Entry"), L"130.0.1.0");
    SetValue(kMachine32, kClients, L"pv", L"130.0.1.0");
    SetValue(kMachine32, kClientState, L"EBWebView", folder);

    auto* options = reinterpret_cast<ICoreWebView2EnvironmentOptions*>(0x1234);
    auto* handler = reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(0x5678);
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(L"C:\\fixed", L"C:\\data", options, handler),
              HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, L"C:\\data", options, nullptr), E_POINTER);
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(L"", L"C:\\Users\\me\\tarvex\\webview", options, handler),
              E_NOTIMPL) << "the client library's answer is returned";

    const std::wstring client = folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
    const HMODULE module = GetModuleHandleW(client.c_str());
    ASSERT_NE(module, nullptr) << "the client library stays loaded";
    const auto* call = reinterpret_cast<const StandInCall*>(GetProcAddress(module, "standInCall"));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->calls, 1);
    EXPECT_TRUE(call->checkRunningInstance);
    EXPECT_EQ(call->runtimeType, 0);
    EXPECT_STREQ(call->userDataFolder, L"C:\\Users\\me\\tarvex\\webview");
    EXPECT_EQ(call->environmentOptions, options);
    EXPECT_EQ(call->handler, handler);

    LPWSTR version = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(L"C:\\fixed", &version),
              HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(version, nullptr);
}

} // namespace
} // namespace tarvex
