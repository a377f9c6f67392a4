#include "app/shell/com_object.h"

#include <objbase.h>

#include <cwchar>

namespace tarvex {

LPWSTR CoTaskString(const wchar_t* text) {
    const size_t length = text ? wcslen(text) : 0;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    if (length) wmemcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

} // namespace tarvex
