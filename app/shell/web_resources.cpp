#include "app/shell/web_resources.h"

#include "app/library/icon_cache.h"
#include "app/library/path_util.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>

namespace tarvex {
namespace {

struct PageFile {
    int resourceId;
    const wchar_t* address;
    const wchar_t* headers;
};

constexpr PageFile kPageFiles[] = {
    {101, L"app://ui/index.html", L"Content-Type: text/html; charset=utf-8"},
    {102, L"app://ui/app.css", L"Content-Type: text/css; charset=utf-8"},
    {103, L"app://ui/app.js", L"Content-Type: text/javascript; charset=utf-8"},
};

constexpr const wchar_t* kIconPrefix = L"app://ui/icon/";
constexpr const wchar_t* kIconSuffix = L".png";
constexpr const wchar_t* kIconHeaders = L"Content-Type: image/png\r\nCache-Control: max-age=31536000, immutable";

ICoreWebView2WebResourceResponse* Respond(ICoreWebView2Environment* environment, IStream* content, int status,
                                          const wchar_t* reason, const wchar_t* headers) {
    ICoreWebView2WebResourceResponse* response = nullptr;
    if (FAILED(environment->CreateWebResourceResponse(content, status, reason, headers, &response))) return nullptr;
    return response;
}

// The key's icon file as a stream, or null when the icon cache has none for it.
IStream* IconStream(const std::wstring& key) {
    const std::wstring path = IconFileForKey(key);
    if (path.empty()) return nullptr;
    IStream* stream = nullptr;
    if (FAILED(SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, 0, FALSE, nullptr, &stream))) {
        return nullptr;
    }
    return stream;
}

// A copy of the embedded file in movable global memory that the stream frees; null for a
// missing or empty resource.
IStream* ResourceStream(int resourceId) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), RT_RCDATA);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, found);
    if (!bytes || size == 0) return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) return nullptr;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    memcpy(target, bytes, size);
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    return stream;
}

} // namespace

std::wstring CutQueryAndFragment(const std::wstring& uri) { return uri.substr(0, uri.find_first_of(L"?#")); }

ICoreWebView2WebResourceResponse* RespondToPageRequest(ICoreWebView2Environment* environment,
                                                       const std::wstring& requested) {
    if (!environment) return nullptr;
    const std::wstring uri = CutQueryAndFragment(requested);
    const std::wstring prefix = kIconPrefix;
    const std::wstring suffix = kIconSuffix;
    if (uri.compare(0, prefix.size(), prefix) == 0 && uri.size() > prefix.size() + suffix.size() &&
        EndsWith(uri, suffix)) {
        if (IStream* stream = IconStream(uri.substr(prefix.size(), uri.size() - prefix.size() - suffix.size()))) {
            ICoreWebView2WebResourceResponse* response = Respond(environment, stream, 200, L"OK", kIconHeaders);
            stream->Release();
            if (response) return response;
        }
    } else {
        for (const PageFile& file : kPageFiles) {
            if (uri != file.address) continue;
            if (IStream* stream = ResourceStream(file.resourceId)) {
                ICoreWebView2WebResourceResponse* response = Respond(environment, stream, 200, L"OK", file.headers);
                stream->Release();
                if (response) return response;
            }
            break;
        }
    }
    return Respond(environment, nullptr, 404, L"Not Found", L"");
}

} // namespace tarvex
