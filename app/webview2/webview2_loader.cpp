#include "app/webview2/webview2_loader.h"

#include <objbase.h>

#include <cwchar>

namespace tarvex {
namespace {

// The Evergreen WebView2 Runtime's client id under EdgeUpdate.
constexpr const wchar_t* kClientsKey = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kClientStateKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

#if defined(_M_ARM64) || defined(__aarch64__)
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#elif defined(_WIN64)
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#else
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\x86\\EmbeddedBrowserWebView.dll";
#endif

constexpr const char* kEntryPoint = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int kInstalledRuntime = 0;

using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

struct RegistryPlace {
    HKEY root;
    REGSAM view;
};

// The order the runtime is looked for in: per machine (both views), then per user.
const RegistryPlace kPlaces[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
    {HKEY_CURRENT_USER, 0},
};

std::wstring ReadString(const RegistryPlace& place, const wchar_t* subkey, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(place.root, subkey, 0, KEY_QUERY_VALUE | place.view, &key) != ERROR_SUCCESS) return {};
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD type = 0, size = sizeof(buffer) - sizeof(wchar_t);
    std::wstring result;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        buffer[size / sizeof(wchar_t)] = L'\0';
        result = buffer;
    }
    RegCloseKey(key);
    while (!result.empty() && (result.back() == L'\\' || result.back() == L'/')) result.pop_back();
    return result;
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A location may name the versioned folder itself or the folder that holds the versioned
// folders; the client library decides which.
bool RuntimeAt(const std::wstring& location, const std::wstring& version, WebViewRuntime& runtime) {
    if (location.empty()) return false;
    for (const std::wstring& folder : {location, location + L"\\" + version}) {
        if (IsFile(folder + kClientLibrary)) {
            runtime = {version, folder, folder + kClientLibrary};
            return true;
        }
    }
    return false;
}

HRESULT NotSupportedFolder(PCWSTR browserExecutableFolder) {
    return browserExecutableFolder && *browserExecutableFolder ? HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) : S_OK;
}

} // namespace

bool FindWebViewRuntime(WebViewRuntime& runtime) {
    for (const RegistryPlace& place : kPlaces) {
        const std::wstring version = ReadString(place, kClientsKey, L"pv");
        if (version.empty() || version == L"0.0.0.0") continue;
        if (RuntimeAt(ReadString(place, kClientStateKey, L"EBWebView"), version, runtime)) return true;
        if (RuntimeAt(ReadString(place, kClientsKey, L"location"), version, runtime)) return true;
    }
    return false;
}

} // namespace tarvex

HRESULT GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
    if (!versionInfo) return E_POINTER;
    *versionInfo = nullptr;
    if (const HRESULT refused = tarvex::NotSupportedFolder(browserExecutableFolder); FAILED(refused)) return refused;
    tarvex::WebViewRuntime runtime;
    if (!tarvex::FindWebViewRuntime(runtime)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const size_t bytes = (runtime.version.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    wmemcpy(copy, runtime.version.c_str(), runtime.version.size() + 1);
    *versionInfo = copy;
    return S_OK;
}

HRESULT CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    if (!environmentCreatedHandler) return E_POINTER;
    if (const HRESULT refused = tarvex::NotSupportedFolder(browserExecutableFolder); FAILED(refused)) return refused;
    tarvex::WebViewRuntime runtime;
    if (!tarvex::FindWebViewRuntime(runtime)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // Stays loaded: the environment and everything made from it live in this library.
    const HMODULE client =
        LoadLibraryExW(runtime.clientLibrary.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!client) return HRESULT_FROM_WIN32(GetLastError());
    const auto create = reinterpret_cast<tarvex::CreateEnvironmentInternal>(GetProcAddress(client, tarvex::kEntryPoint));
    if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    // The options object is handed over as the IUnknown it derives from.
    return create(true, tarvex::kInstalledRuntime, userDataFolder,
                  reinterpret_cast<IUnknown*>(environmentOptions), environmentCreatedHandler);
}
