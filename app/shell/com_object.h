// Minimal reference-counted COM objects for the handlers and option objects the program hands to
// the web view runtime. An object deletes itself at the last Release.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace tarvex {

// Reference counting, and QueryInterface over the interfaces a class answers for in Find.
template <class Primary>
class ComObjectBase : public Primary {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = IsEqualIID(iid, IID_IUnknown) ? static_cast<Primary*>(this) : Find(iid);
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObjectBase() = default;
    // The interface for iid, or null.
    virtual void* Find(REFIID iid) = 0;

private:
    std::atomic<ULONG> references{1};
};

// An object with one interface besides IUnknown.
template <class Interface, const GUID& kInterfaceId>
class ComObject : public ComObjectBase<Interface> {
protected:
    void* Find(REFIID iid) override { return IsEqualIID(iid, kInterfaceId) ? static_cast<Interface*>(this) : nullptr; }
};

// A CoTaskMemAlloc copy of the text, as COM getters return strings; null when out of memory.
LPWSTR CoTaskString(const wchar_t* text);

} // namespace tarvex
