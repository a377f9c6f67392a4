// The Run value: its exact data, and on/off as the registry holds it.
#include "app/shell/autostart.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tarvex {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The value as the registry holds it: type, data bytes; false when absent.
bool ReadRunValue(DWORD& type, std::wstring& data, DWORD& bytes) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t buffer[1024] = {};
    bytes = sizeof(buffer);
    const bool found = RegQueryValueExW(key, L"tarvex", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    data.assign(buffer, bytes / sizeof(wchar_t));
    return found;
}

void WriteRunValue(const std::wstring& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"tarvex", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override { SetAutostart(false); }
    void TearDown() override { SetAutostart(false); }
};

TEST_F(AutostartTest, OnWritesTheQuotedProgramPathWithTray) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring expected = L"\"" + std::wstring(path) + L"\" --tray";

    EXPECT_FALSE(IsAutostartEnabled());
    SetAutostart(true);
    EXPECT_TRUE(IsAutostartEnabled());
    DWORD type = 0, bytes = 0;
    std::wstring data;
    ASSERT_TRUE(ReadRunValue(type, data, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, (expected.size() + 1) * sizeof(wchar_t)) << "written with its terminating NUL";
    EXPECT_EQ(data, expected + L'\0');

    SetAutostart(false);
    EXPECT_FALSE(IsAutostartEnabled());
    EXPECT_FALSE(ReadRunValue(type, data, bytes));
    // Off again when nothing is there changes nothing and fails nothing.
    SetAutostart(false);
    EXPECT_FALSE(IsAutostartEnabled());
}

TEST_F(AutostartTest, AValuePointingElsewhereReadsOnAndIsReplacedWhenSet) {
    for (const std::wstring& other : {std::wstring(L"\"C:\\Old\\tarvex.exe\" --tray"), std::wstring(L"")}) {
        WriteRunValue(other);
        EXPECT_TRUE(IsAutostartEnabled()) << "content is not examined";
        SetAutostart(true);
        DWORD type = 0, bytes = 0;
        std::wstring data;
        ASSERT_TRUE(ReadRunValue(type, data, bytes));
        EXPECT_EQ(data, AutostartCommand() + L'\0');
        SetAutostart(false);
        EXPECT_FALSE(IsAutostartEnabled());
    }
}

} // namespace
} // namespace tarvex
