#include "app/shell/popup_placement.h"

namespace tarvex {

PopupRect PopupPlacementFor(POINT anchor, const RECT& workArea, UINT dpi, int32_t heightDips) {
    const int scale = static_cast<int>(dpi);
    PopupRect rect;
    rect.width = MulDiv(kPopupWidthDips, scale, 96);
    rect.height = MulDiv(heightDips, scale, 96);
    const int margin = MulDiv(kPopupMarginDips, scale, 96);
    rect.x = anchor.x < (workArea.left + workArea.right) / 2 ? workArea.left + margin
                                                              : workArea.right - margin - rect.width;
    rect.y = anchor.y < (workArea.top + workArea.bottom) / 2 ? workArea.top + margin
                                                              : workArea.bottom - margin - rect.height;
    return rect;
}

} // namespace tarvex
