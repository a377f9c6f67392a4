#include "app/shell/resident.h"

#include "app/library/apps_store.h"
#include "app/library/game_scanner.h"
#include "app/library/scan_thread.h"
#include "app/shell/popup_state.h"
#include "app/shell/popup_window.h"
#include "app/shell/runtime_check.h"
#include "app/shell/updater.h"
#include "app/shell/web_host.h"
#include "app/window_messages.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <mutex>
#include <string>

namespace tarvex {
namespace {

// The first instance's popup opens; nothing is shown when it has no window yet.
void HandOver() {
    const HWND window = FindWindowW(kPopupClassName, nullptr);
    if (!window) return;
    AllowSetForegroundWindow(ASFW_ANY);
    PostMessageW(window, MSG_TRAY, 0, NIN_BALLOONUSERCLICK);
}

} // namespace

bool IsFirstRun() {
    PWSTR localAppData = nullptr;
    bool firstRun = false;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &localAppData)) && localAppData)
        firstRun = GetFileAttributesW((std::wstring(localAppData) + L"\\tarvex").c_str()) == INVALID_FILE_ATTRIBUTES;
    CoTaskMemFree(localAppData);
    return firstRun;
}

int RunResident(HINSTANCE instance, bool openPopup) {
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        HandOver();
        if (mutex) CloseHandle(mutex);
        return 0;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Popup().firstRun = IsFirstRun();
    CheckWebViewRuntime();

    int exitCode = 0;
    const HWND window = CreatePopupWindow(instance);
    if (window) {
        StartUpdaterThread(window);
        SetScanWindow(window);
        {
            std::lock_guard<std::mutex> hold(appsMutex);
            LoadApps();
        }
        StartScanThread();
        if (openPopup) OpenPopup();
        StartMaintenanceThread(window);

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } else {
        // Without its window the program can neither be reached nor ended by anyone.
        exitCode = 1;
    }

    SaveApps();
    TearDownWebView();
    CoUninitialize();
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return exitCode;
}

} // namespace tarvex
