// The unit of the property grid: its start and end.
#include "views/Design.h"

#include "platform/gui/Gdi.h"
#include "views/DesignIntf.h"

namespace {
HBRUSH dragBrush = nullptr;
}  // namespace

// ---- unit ----

void Design_Init() {
    // 8 x 8: clBtnFace where x + y is odd, $808080 where it is even.
    const TColor face = ColorToRGB(clBtnFace);
    uint32_t bits[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const TColor c = (x + y) % 2 ? face : TColor(0x808080);
            bits[y * 8 + x] =
                uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
        }
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, bits);
    dragBrush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
}

void Design_Done() {
    if (dragBrush) DeleteObject(dragBrush);
    dragBrush = nullptr;
    FreeRowInterfaces();
}

HBRUSH DragPatternBrush() {
    return dragBrush;
}
