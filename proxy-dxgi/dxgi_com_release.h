// Releasing a COM reference the proxy holds and forgetting the pointer.
#pragma once

namespace tarvex::dxgi {

template <typename T> void Drop(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

} // namespace tarvex::dxgi
