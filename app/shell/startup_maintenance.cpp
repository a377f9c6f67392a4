#include "app/library/apps_store.h"
#include "app/library/icon_cache.h"
#include "app/library/proxy_maintenance.h"
#include "app/shell/resident.h"
#include "app/window_messages.h"

#include <objbase.h>

#include <thread>

namespace tarvex {

void StartMaintenanceThread(HWND window) {
    std::thread([window] {
        // The icon cache and the version checks of the refresh use the shell and COM.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const std::vector<AppEntry> snapshot = SnapshotApps();
        CleanIconFolder(snapshot);
        RefreshInstalledProxies(snapshot);
        if (SUCCEEDED(com)) CoUninitialize();
        PostMessageW(window, MSG_APPS_CHANGED, 0, 0);
    }).detach();
}

} // namespace tarvex
