// Bevelled columns (the rotated view's column base) drawn in a grid: the button-face
// background, the edges of the current row and the others, the check box and edit bounds.
#include <gtest/gtest.h>

#include "grid/BevelColumn.h"
#include "grid/GridFixture.h"
#include "platform/gui/GdiLog.h"

namespace {

struct BevelColumns : TGridFixture {
    TBevelColumn* first = nullptr;
    TBevelColumn* second = nullptr;
    void SetUp() override {
        TGridFixture::SetUp();
        grid->SetDefaultColumns(false);
        first =
            static_cast<TBevelColumn*>(grid->Columns()->AddElement(TBevelColumn::StaticClass()));
        first->SetFieldName("Name");
        second =
            static_cast<TBevelColumn*>(grid->Columns()->AddElement(TBevelColumn::StaticClass()));
        second->SetFieldName("N");
        Open(3);
        Attach();
    }
    std::vector<TDrawRecord> Edges(Integer Top) {
        std::vector<TDrawRecord> out;
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Edge, grid->Handle()))
            if (r.Rect.Top == Top && r.Rect.Left >= first->DrawnRect.Left) out.push_back(r);
        return out;
    }
};

TEST_F(BevelColumns, CellsHaveTheButtonFaceAndBevelledEdges) {
    EXPECT_EQ(first->Color(), clBtnFace);
    ClearDrawLog();
    PaintNow();
    const auto texts = UiDrawLog::Of(TDrawKind::Text, grid->Handle());
    const TDrawRecord* current = UiDrawLog::FindText(texts, "Row 1");
    const TDrawRecord* other = UiDrawLog::FindText(texts, "Row 2");
    ASSERT_TRUE(current && other);
    EXPECT_EQ(current->Color2, ColorToRGB(clBtnFace));
    // The current row, first column: text offsets (1, 1) past a sunken inner left edge.
    EXPECT_EQ(current->Points[0].X, first->DrawnRect.Left + 1 + 1);
    EXPECT_EQ(current->Points[0].Y, 21 + 1 + 1);
    // Other rows: offsets (2, 2).
    EXPECT_EQ(other->Points[0].X, first->DrawnRect.Left + 2);
    EXPECT_EQ(other->Points[0].Y, 37 + 2);
    struct Case {
        Integer Top;
        UINT Edge, Flags;
        bool Present;
    };
    const Case cases[] = {
        {21, BDR_SUNKENINNER, BF_LEFT, true},
        {21, BDR_SUNKENINNER, BF_TOP, true},
        {21, BDR_SUNKENOUTER, BF_BOTTOM | BF_RIGHT, true},
        {37, BDR_SUNKENOUTER, BF_RIGHT, true},  // the first column of another row
        {37, BDR_SUNKENINNER, BF_TOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Top);
        bool found = false;
        for (const TDrawRecord& r : Edges(c.Top))
            // (after the left edge the current row's cell starts one pixel in)
            if (r.Flags == ((c.Edge << 16) | c.Flags) && r.Rect.Left >= first->DrawnRect.Left &&
                r.Rect.Left <= first->DrawnRect.Left + 1)
                found = true;
        EXPECT_EQ(found, c.Present);
    }
    // The last column of a row that is not current has no right edge.
    bool lastRight = false;
    for (const TDrawRecord& r : Edges(37))
        if (r.Rect.Left == second->DrawnRect.Left && (r.Flags & BF_RIGHT)) lastRight = true;
    EXPECT_FALSE(lastRight);
}

TEST_F(BevelColumns, CheckBoxEndsThirteenHighAndEditBoundsDropByOne) {
    first->SetEditStyle(TEditorButtonStyles{ebsCheck});
    first->OnGetCheckState = [](TGridColumn*) { return mcsChecked; };
    for (Integer h : {16, 17}) {
        SCOPED_TRACE(h);
        grid->SetRowHeight(h);
        ClearDrawLog();
        PaintNow();
        const Integer rowTop = 21 + h;  // the second row
        bool found = false;
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Edge, grid->Handle()))
            if (r.Rect.Left == first->DrawnRect.Left + 2 && r.Rect.Top > rowTop &&
                r.Rect.Top < rowTop + 5 && (r.Flags >> 16) == EDGE_SUNKEN) {
                found = true;
                EXPECT_EQ(r.Rect.Bottom - r.Rect.Top, 13);
            }
        EXPECT_TRUE(found);
    }
    TRect r(0, 10, 50, 30);
    first->CheckEditBounds(r);
    EXPECT_EQ(r, TRect(0, 11, 50, 30));
}

}  // namespace
