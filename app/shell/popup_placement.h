// The arithmetic of where the popup goes and when a tray click may open it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarvex {

inline constexpr int kPopupWidthDips = 340;
inline constexpr int kPopupMarginDips = 12;
// A click released this soon after a hide is the click that caused the hide.
inline constexpr uint64_t kReopenDelayMs = 400;

struct PopupRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The centre of the tray icon's rectangle, each half truncated toward zero.
inline POINT IconCentre(const RECT& icon) {
    return {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
}

// The work-area corner nearest to the anchor, 12 DIPs from both edges, sized for the dpi.
PopupRect PopupPlacementFor(POINT anchor, const RECT& workArea, UINT dpi, int32_t heightDips);

// A tray click at `now` may open the popup last hidden at `lastHide`.
inline bool ClickMayOpen(uint64_t now, uint64_t lastHide) {
    return now - lastHide > kReopenDelayMs;
}

} // namespace tarvex
