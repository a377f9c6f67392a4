#include "swapchain/real_user32.h"

namespace tarvex::dxgi {
namespace {

template <typename Fn> Fn Resolve(HMODULE module, const char* name, Fn fallback) {
    auto found = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return found ? found : fallback;
}

} // namespace

const User32& Real() {
    static const User32 real = [] {
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        return User32{Resolve(user32, "GetClientRect", &::GetClientRect),
                      Resolve(user32, "GetCursorPos", &::GetCursorPos),
                      Resolve(user32, "SetCursorPos", &::SetCursorPos),
                      Resolve(user32, "ClipCursor", &::ClipCursor),
                      Resolve(user32, "ClientToScreen", &::ClientToScreen),
                      Resolve(user32, "DispatchMessageA", &::DispatchMessageA),
                      Resolve(user32, "DispatchMessageW", &::DispatchMessageW),
                      Resolve(user32, "SetWindowPos", &::SetWindowPos)};
    }();
    return real;
}

} // namespace tarvex::dxgi
