// What the grid's own units share: the seven image lists and the two pens made at the
// unit's start, and the small geometry helpers of layout and painting.
#pragma once

#include <algorithm>

#include "controls/ExtMenu.h"
#include "grid/GridColumns.h"
#include "platform/gui/Gdi.h"

// The image lists, in the order they are loaded.
enum TGridImageKind {
    giIndicator,
    giTitle,
    giMarker,
    giMenu,
    giNavigator,
    giSortIndex,
    giTitleMenuImages
};
extern TImageDrawInfo GridImages[7];
// The black outline pen and the pen of grid lines (EdgeMinorColor).
extern HPEN GridBlackPen;
extern HPEN GridLinePen;
// Four timers: auto-scroll up and down, the cell-hint poll, the tool-button refresh.
extern const UINT TimeOut[4];

// The median of A, B and Value: Value clamped into [A, B], whichever way round they are.
inline Integer ClampInto(Integer Value, Integer A, Integer B) {
    return std::max(std::min(A, B), std::min(std::max(A, B), Value));
}

// The shared menus of the grids (made on first use, freed at the unit's end) and their
// items: no owner, the command number in DesignInfo (0 separators, -1 copies of host items).
TImageMenuItem* GridMenuItem(const AnsiString& Caption, Integer ImageIndex, Integer Command,
                             HIMAGELIST ImageList, TShortCut ShortCut);
TPopupMenu* GridEditMenu();
TPopupMenu* GridTitleMenu();
// A title's caption, else its field's display label, else its hint.
AnsiString ColumnCaption(TGridColumn* Column);
void GridMenus_Done();
void GridPickMenu_Done();

// Draws image Index of list Kind transparently at (X, Y).
void DrawGridImage(TGridImageKind Kind, Integer Index, HDC DC, Integer X, Integer Y);

inline void InflateBy(TRect& R, Integer DX, Integer DY) {
    R.Left -= DX;
    R.Top -= DY;
    R.Right += DX;
    R.Bottom += DY;
}
inline void OffsetBy(TRect& R, Integer DX, Integer DY) {
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
}
