/*
 * Shows the game a client area of render size while the window keeps its real one, by pointing
 * import entries of the executable at the Remapped functions. These call the real functions
 * through Real() and convert sizes or coordinates for windows that have a published ChainWindow.
 * On the swap-chain path the fake size comes from that entry. On the Unreal path
 * RemappedGetClientRect computes it and leaves it in process.lastFakedClient, which
 * GetRemapGeometry and, through LookupRealSize, RemappedSetWindowPos read later. Where no
 * remapping applies, the call goes through unchanged.
 */
#include "swapchain/window_remap.h"

#include "dxgi_event_codes.h"
#include "runtime/render_scale_controller.h"
#include "runtime/render_size.h"
#include "runtime/status_block.h"
#include "swapchain/published_windows.h"
#include "swapchain/real_user32.h"
#include "swapchain/swap_chain_state.h"

#include <atomic>
#include <cstring>

namespace tarvex::dxgi {
namespace {

bool SameName(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// Swap-chain path: the entry of a chain whose game is shown the render size as the client area
// of this window, while the client size is still the real size the proxy recorded (nothing was
// resized in between).
std::optional<ChainWindow> ClientRemapOf(const std::optional<ChainWindow>& entry) {
    if (!entry || !entry->clientRemap || entry->fakeSize.Empty()) return std::nullopt;
    const std::optional<Size> client = ClientSize(entry->window);
    // The sizes must be equal: once the window has another client size, the published pair no
    // longer describes it and the callers fall back to unconverted values or to the Unreal path's
    // test.
    if (!client || !(*client == entry->realSize)) return std::nullopt;
    return entry;
}

Point ToPoint(const POINT& p) { return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)}; }

} // namespace

// Walks the import table of the process's executable and overwrites the address slot of the first
// entry with this name. Imports of other modules and addresses obtained through GetProcAddress are
// not touched.
bool RedirectImport(const char* functionName, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr));
    if (!base) return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return false;
    for (auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         descriptor->Name; ++descriptor) {
        if (!SameName(reinterpret_cast<const char*>(base + descriptor->Name), "user32.dll")) continue;
        // The loader overwrites the FirstThunk array with addresses, so the function names can be
        // read only from the OriginalFirstThunk array. A descriptor without one cannot be
        // searched.
        if (!descriptor->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        // The two arrays run in parallel: the name at index i belongs to the address at index i,
        // so both pointers must advance together, also past skipped entries.
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            // An import by ordinal holds a number where the others hold the offset of a name, and
            // following it as an offset would read unrelated memory.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) != 0) continue;
            DWORD previous = 0;
            // The page with the address slots may be read-only, so it is made writable for the
            // exchange and then given its previous protection again.
            if (!VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &previous)) return false;
            // Other threads may be calling through this slot, so the pointer is replaced in one
            // atomic step and they see either the old or the new address.
            InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&addresses->u1.Function), replacement);
            VirtualProtect(&addresses->u1.Function, sizeof(void*), previous, &previous);
            return true;
        }
    }
    return false;
}

bool InstallUnrealRedirections() {
    // This one goes first because RemappedGetClientRect reports the scaled size and fills
    // lastFakedClient, which GetRemapGeometry needs on this path. If it fails, no other import is
    // changed.
    if (!RedirectImport("GetClientRect", reinterpret_cast<void*>(&RemappedGetClientRect))) return false;
    RedirectImport("GetCursorPos", reinterpret_cast<void*>(&RemappedGetCursorPos));
    RedirectImport("SetCursorPos", reinterpret_cast<void*>(&RemappedSetCursorPos));
    RedirectImport("ClipCursor", reinterpret_cast<void*>(&RemappedClipCursor));
    RedirectImport("SetWindowPos", reinterpret_cast<void*>(&RemappedSetWindowPos));
    RedirectImport("ClientToScreen", reinterpret_cast<void*>(&RemappedClientToScreen));
    return true;
}

void InstallSwapChainRedirections() {
    RedirectImport("GetClientRect", reinterpret_cast<void*>(&RemappedGetClientRect));
    RedirectImport("GetCursorPos", reinterpret_cast<void*>(&RemappedGetCursorPos));
    RedirectImport("SetCursorPos", reinterpret_cast<void*>(&RemappedSetCursorPos));
    RedirectImport("DispatchMessageA", reinterpret_cast<void*>(&RemappedDispatchMessageA));
    RedirectImport("DispatchMessageW", reinterpret_cast<void*>(&RemappedDispatchMessageW));
}

std::optional<RemapGeometry> GetRemapGeometry(HWND window) {
    const std::optional<ChainWindow> entry = window ? ChainWindowOf(window) : SteeringChainWindow();
    if (!entry) return std::nullopt;
    // The swap-chain path is tried first and takes both sizes from the published entry. The origin
    // is the client area's top left corner in screen coordinates, asked of the real function
    // because RemappedClientToScreen itself calls this one.
    if (const std::optional<ChainWindow> remap = ClientRemapOf(entry)) {
        POINT origin{0, 0};
        if (!Real().clientToScreen(remap->window, &origin)) return std::nullopt;
        return RemapGeometry{origin.x, origin.y, remap->fakeSize.width, remap->fakeSize.height,
                             remap->realSize.width, remap->realSize.height};
    }
    const Size faked = UnpackSize(process.lastFakedClient.load());
    if (!process.unrealRemap.load() || !entry->mappedResize || !entry->windowed || faked.Empty()) return std::nullopt;
    // Here the real size is measured at each call while the faked one is the last reported. With
    // 1280 x 720 reported and a client area of 1920 x 1080, the geometry holds the origin, then
    // 1280, 720, 1920, 1080.
    std::optional<Size> client = ClientSize(entry->window);
    if (!client || !client->width || !client->height) return std::nullopt;
    POINT origin{0, 0};
    if (!Real().clientToScreen(entry->window, &origin)) return std::nullopt;
    return RemapGeometry{origin.x, origin.y, faked.width, faked.height, client->width, client->height};
}

BOOL WINAPI RemappedGetClientRect(HWND window, LPRECT rect) {
    const BOOL result = Real().getClientRect(window, rect);
    if (!result || !rect) return result;
    const std::optional<ChainWindow> entry = ChainWindowOf(window);
    if (const std::optional<ChainWindow> remap = ClientRemapOf(entry)) {
        const Size fake = remap->fakeSize;
        // A client rectangle starts at 0, 0, so replacing right and bottom changes its size
        // completely.
        rect->right = static_cast<LONG>(fake.width);
        rect->bottom = static_cast<LONG>(fake.height);
        // The exchange returns the earlier value, so the event is written by one thread, once,
        // until ResetProcessState clears the flag.
        if (!process.clientRemapAnnounced.exchange(true)) {
            const Size real = remap->realSize;
            LogEventWords(events::kClientAreaFaked, fake.width, fake.height, real.width, real.height);
        }
    } else if (process.unrealRemap.load() && entry && entry->windowed && rect->right >= 0 && rect->bottom >= 0 &&
               IsUpscaledSize(static_cast<uint32_t>(rect->right), static_cast<uint32_t>(rect->bottom))) {
        rect->right = static_cast<LONG>(ScaleDimension(static_cast<uint32_t>(rect->right)));
        rect->bottom = static_cast<LONG>(ScaleDimension(static_cast<uint32_t>(rect->bottom)));
        // The reported size is kept so that LookupRealSize recognises it when the game asks for it
        // back. If 1920 x 1080 was reported as 1280 x 720, a later request for 1280 x 720 stands
        // for the window's client size.
        process.lastFakedClient.exchange(
            PackSize({static_cast<uint32_t>(rect->right), static_cast<uint32_t>(rect->bottom)}));
    }
    return result;
}

BOOL WINAPI RemappedGetCursorPos(LPPOINT point) {
    const BOOL result = Real().getCursorPos(point);
    if (!result || !point) return result;
    if (std::optional<RemapGeometry> g = GetRemapGeometry()) {
        const Point mapped = RealToFake(ToPoint(*point), *g);
        point->x = mapped.x;
        point->y = mapped.y;
    }
    return result;
}

BOOL WINAPI RemappedSetCursorPos(int x, int y) {
    if (std::optional<RemapGeometry> g = GetRemapGeometry()) {
        // When the point has no real counterpart, x and y keep the caller's values and the cursor
        // is set there.
        if (std::optional<Point> real = FakeToReal({x, y}, *g)) {
            x = real->x;
            y = real->y;
        }
    }
    return Real().setCursorPos(x, y);
}

BOOL WINAPI RemappedClipCursor(const RECT* rect) {
    // A null rectangle releases the cursor and has nothing to convert, so it goes straight to the
    // real function.
    if (rect) {
        if (std::optional<RemapGeometry> g = GetRemapGeometry()) {
            const std::optional<Point> topLeft = FakeToReal({rect->left, rect->top}, *g);
            const std::optional<Point> bottomRight = FakeToReal({rect->right, rect->bottom}, *g);
            // Both corners must convert. A rectangle with one converted corner would mix fake and
            // real coordinates, so otherwise the caller's own rectangle is used.
            if (topLeft && bottomRight) {
                const RECT converted{topLeft->x, topLeft->y, bottomRight->x, bottomRight->y};
                return Real().clipCursor(&converted);
            }
        }
    }
    return Real().clipCursor(rect);
}

BOOL WINAPI RemappedClientToScreen(HWND window, LPPOINT point) {
    const BOOL result = Real().clientToScreen(window, point);
    if (!result || !point) return result;
    const std::optional<ChainWindow> entry = ChainWindowOf(window);
    if (!entry || !entry->windowed) return result;
    if (std::optional<RemapGeometry> g = GetRemapGeometry(window)) {
        const Point mapped = RealToFake(ToPoint(*point), *g);
        point->x = mapped.x;
        point->y = mapped.y;
    }
    return result;
}

namespace {

constexpr UINT kFirstMouseMessage = 0x200; // WM_MOUSEMOVE
constexpr UINT kLastMouseMessage = 0x20D;  // WM_XBUTTONDBLCLK
constexpr UINT kWheelMessage = 0x20A;      // screen coordinates: left alone

// Rescales the client coordinates that mouse messages carry in lParam, on the swap-chain path
// only. Messages outside 0x200 to 0x20D and the wheel message are dispatched as they came.
template <typename Dispatch> LRESULT DispatchRemapped(const MSG* message, Dispatch dispatch) {
    if (!message || message->message < kFirstMouseMessage || message->message > kLastMouseMessage ||
        message->message == kWheelMessage)
        return dispatch(message);
    if (const std::optional<ChainWindow> remap = ClientRemapOf(ChainWindowOf(message->hwnd))) {
        const Size fake = remap->fakeSize;
        const Size real = remap->realSize;
        // The message is const and belongs to the caller, so the changed lParam goes into a copy
        // that lives until dispatch returns.
        MSG copy = *message;
        copy.lParam = static_cast<LPARAM>(ScaleMouseLParam(static_cast<uint32_t>(message->lParam), fake.width,
                                                           fake.height, real.width, real.height));
        return dispatch(&copy);
    }
    return dispatch(message);
}

} // namespace

LRESULT WINAPI RemappedDispatchMessageA(const MSG* message) {
    return DispatchRemapped(message, [](const MSG* m) { return Real().dispatchMessageA(m); });
}

LRESULT WINAPI RemappedDispatchMessageW(const MSG* message) {
    return DispatchRemapped(message, [](const MSG* m) { return Real().dispatchMessageW(m); });
}

BOOL WINAPI RemappedSetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // With SWP_NOSIZE the system ignores cx and cy, so there is no size to translate.
    if ((flags & SWP_NOSIZE) || !ChainWindowOf(window))
        return Real().setWindowPos(window, insertAfter, x, y, cx, cy, flags);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    // Growing an empty rectangle yields the frame alone: left -8 and right 8 give fw = 16, so a
    // requested width of 1296 means a client width of 1280.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int32_t fw = frame.right - frame.left, fh = frame.bottom - frame.top;
    std::optional<Size> real;
    // The differences are tested as signed numbers first, since a negative one would become a huge
    // unsigned size. Off the Unreal path LookupRealSize returns nothing and the call ends up
    // unchanged.
    if (cx - fw > 0 && cy - fh > 0) real = LookupRealSize({static_cast<uint32_t>(cx - fw), static_cast<uint32_t>(cy - fh)}, window);
    if (!real) {
        // The second attempt reads cx and cy as the client size itself. The frame is zeroed
        // because EnlargePlacement and the event below use the same fw and fh.
        fw = fh = 0;
        if (cx > 0 && cy > 0) real = LookupRealSize({static_cast<uint32_t>(cx), static_cast<uint32_t>(cy)}, window);
    }
    if (!real || real->width == 0) return Real().setWindowPos(window, insertAfter, x, y, cx, cy, flags);

    PlacementInput in{{x, y, cx, cy}, fw, fh, real->width, real->height, false, 0, 0};
    RECT current;
    // Recentring is considered only for a captioned window that this call really moves. WS_CAPTION
    // consists of two bits, hence the comparison with the full mask instead of a test for nonzero.
    if (!(flags & SWP_NOMOVE) && (style & WS_CAPTION) == WS_CAPTION && GetWindowRect(window, &current) &&
        (x != current.left || y != current.top)) {
        MONITORINFO monitor{};
        // GetMonitorInfoW requires cbSize to be set beforehand. If the call fails, recentre stays
        // false and the placement is computed without the work area.
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            in.recentre = true;
            in.workLeft = monitor.rcWork.left;
            in.workTop = monitor.rcWork.top;
        }
    }
    const Placement out = EnlargePlacement(in);
    if (out.width != cx || out.height != cy)
        LogEventWords(events::kPlacementEnlarged, cx - fw, cy - fh, real->width, real->height);
    return Real().setWindowPos(window, insertAfter, out.x, out.y, out.width, out.height, flags);
}

} // namespace tarvex::dxgi
