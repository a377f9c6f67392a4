#include "app/shell/web_view_options.h"

#include "app/shell/com_object.h"

#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

namespace tarvex {
namespace {

// The runtime version whose interfaces this program declares; a runtime older than that
// refuses to create an environment rather than miss a method.
constexpr const wchar_t* kTargetCompatibleBrowserVersion = L"110.0.1587.40";

HRESULT GetString(const std::wstring& value, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = CoTaskString(value.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT PutString(std::wstring& field, LPCWSTR value) {
    field = value ? value : L"";
    return S_OK;
}

HRESULT GetBool(BOOL value, BOOL* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

class SchemeRegistration final
    : public ComObject<ICoreWebView2CustomSchemeRegistration, IID_ICoreWebView2CustomSchemeRegistration> {
public:
    explicit SchemeRegistration(const wchar_t* scheme) : scheme(scheme ? scheme : L"") {}

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* value) override { return GetString(scheme, value); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return GetBool(treatAsSecure, value); }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
        treatAsSecure = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (!count || !origins) return E_POINTER;
        *count = 0;
        *origins = nullptr;
        if (allowedOrigins.empty()) return S_OK;
        auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * allowedOrigins.size()));
        if (!list) return E_OUTOFMEMORY;
        for (size_t i = 0; i < allowedOrigins.size(); ++i) list[i] = CoTaskString(allowedOrigins[i].c_str());
        *count = static_cast<UINT32>(allowedOrigins.size());
        *origins = list;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
        if (count && !origins) return E_POINTER;
        allowedOrigins.assign(origins, origins + count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
        return GetBool(hasAuthorityComponent, value);
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
        hasAuthorityComponent = value;
        return S_OK;
    }

private:
    std::wstring scheme;
    BOOL treatAsSecure = FALSE;
    BOOL hasAuthorityComponent = FALSE;
    std::vector<std::wstring> allowedOrigins;
};

// One object answering for the option interfaces the runtime asks for.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions2,
                                 public ICoreWebView2EnvironmentOptions3,
                                 public ICoreWebView2EnvironmentOptions4,
                                 public ICoreWebView2EnvironmentOptions5 {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions2)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions2*>(this);
        } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions3)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions3*>(this);
        } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions5)) {
            *object = static_cast<ICoreWebView2EnvironmentOptions5*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return GetString(additionalBrowserArguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return PutString(additionalBrowserArguments, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return GetString(language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return PutString(language, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return GetString(targetCompatibleBrowserVersion, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return PutString(targetCompatibleBrowserVersion, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        return GetBool(allowSingleSignOn, value);
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        allowSingleSignOn = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
        return GetBool(exclusiveUserDataFolderAccess, value);
    }
    HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) override {
        exclusiveUserDataFolderAccess = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
        return GetBool(customCrashReporting, value);
    }
    HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) override {
        customCrashReporting = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                           ICoreWebView2CustomSchemeRegistration*** list) override {
        if (!count || !list) return E_POINTER;
        *count = 0;
        *list = nullptr;
        if (schemes.empty()) return S_OK;
        auto* copy = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*) * schemes.size()));
        if (!copy) return E_OUTOFMEMORY;
        for (size_t i = 0; i < schemes.size(); ++i) {
            copy[i] = schemes[i];
            copy[i]->AddRef();
        }
        *count = static_cast<UINT32>(schemes.size());
        *list = copy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32 count,
                                                           ICoreWebView2CustomSchemeRegistration** list) override {
        if (count && !list) return E_POINTER;
        ReleaseSchemes();
        for (UINT32 i = 0; i < count; ++i) {
            if (!list[i]) continue;
            list[i]->AddRef();
            schemes.push_back(list[i]);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_EnableTrackingPrevention(BOOL* value) override {
        return GetBool(trackingPrevention, value);
    }
    HRESULT STDMETHODCALLTYPE put_EnableTrackingPrevention(BOOL value) override {
        trackingPrevention = value;
        return S_OK;
    }

private:
    ~EnvironmentOptions() { ReleaseSchemes(); }
    void ReleaseSchemes() {
        for (ICoreWebView2CustomSchemeRegistration* scheme : schemes) scheme->Release();
        schemes.clear();
    }

    std::atomic<ULONG> references{1};
    std::wstring additionalBrowserArguments;
    std::wstring language;
    std::wstring targetCompatibleBrowserVersion = kTargetCompatibleBrowserVersion;
    BOOL allowSingleSignOn = FALSE;
    BOOL exclusiveUserDataFolderAccess = FALSE;
    BOOL customCrashReporting = FALSE;
    BOOL trackingPrevention = TRUE;
    std::vector<ICoreWebView2CustomSchemeRegistration*> schemes;
};

} // namespace

ICoreWebView2EnvironmentOptions* NewEnvironmentOptions() { return new EnvironmentOptions(); }

ICoreWebView2CustomSchemeRegistration* NewSchemeRegistration(const wchar_t* scheme) {
    return new SchemeRegistration(scheme);
}

} // namespace tarvex
