// A minimal reference-counted COM object for one interface, for the handlers and option
// objects the program hands to the web view runtime. The object deletes itself at the last
// Release.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>

namespace tarvex {

template <class Interface, const GUID& kInterfaceId>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kInterfaceId)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references{1};
};

// A CoTaskMemAlloc copy of the text, as COM getters return strings; null when out of memory.
LPWSTR CoTaskString(const wchar_t* text);

} // namespace tarvex
