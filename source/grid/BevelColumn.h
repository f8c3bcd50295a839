// TBevelColumn: the column base of the rotated one-record view. Its cells are drawn on the
// view's own background (Color2) with bevelled edges, an optional space, check box or
// collapse box and an image before the text.
#pragma once

#include "grid/GridColumns.h"

class TBevelColumn : public TGridColumn {
public:
    ZV_COMPONENT(TBevelColumn, TGridColumn)
    explicit TBevelColumn(TComponent* AOwner);

    // Each draws its part at the left of Rect and answers the width it used.
    virtual Integer DrawCollapsed(TCanvas* Canvas, HDC DC, PCellDrawInfo Info, const TRect& Rect);
    virtual Integer DrawSpace(TCanvas* Canvas, HDC DC, PCellDrawInfo Info, const TRect& Rect);
    virtual Integer DrawTitleImage(TCanvas* Canvas, HDC DC, PCellDrawInfo Info, const TRect& Rect);

    void Draw(TCanvas* Canvas, HDC DC, Integer State, const TRect& Rect) override;
    Integer DrawCheckBox(TCanvas* Canvas, HDC DC, const TRect& Rect, PCellDrawInfo Info) override;
    void CheckEditBounds(TRect& Rect) override;
    void CheckDrawInfo(PCellDrawInfo Info) override;
};
