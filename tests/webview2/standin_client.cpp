// A stand-in for the WebView2 runtime's client library: it exports the environment-creation
// entry point, records each call and answers E_NOTIMPL. Enough to prove where the loader looks
// and what it passes; a real browser stand-in replaces it where a page must load.
#include "standin_call.h"

#include <windows.h>
#include <unknwn.h>

#include <cwchar>

extern "C" {
__declspec(dllexport) StandInCall standInCall = {};
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    IUnknown* handler) {
    ++standInCall.calls;
    standInCall.checkRunningInstance = checkRunningInstance;
    standInCall.runtimeType = runtimeType;
    wcsncpy(standInCall.userDataFolder, userDataFolder ? userDataFolder : L"(null)", MAX_PATH - 1);
    standInCall.environmentOptions = environmentOptions;
    standInCall.handler = handler;
    return E_NOTIMPL;
}
