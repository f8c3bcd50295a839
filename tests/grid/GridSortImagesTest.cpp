// A sorted title whose sort direction the host draws with record images of its own: which
// images land where, how far the caption moves, the count cut to the title's room (one less
// beside the title's own image), and the plain sort glyph when the host places none.
#include <gtest/gtest.h>

#include <vector>

#include "grid/GridFixture.h"
#include "platform/gui/GdiLog.h"
#include "platform/gui/ImageList.h"

namespace {

// The fixture's grid: Name's title cell is 80..167 x 1..19, its content 82..165 x 3..17.
struct GridSortImages : TGridFixture {
    TCustomImageList images{nullptr, 8, 8};
    std::vector<Integer> up, down;  // what the host maps for each direction
    std::vector<Integer> kinds;     // the kinds it was asked for

    void SetUp() override {
        TGridFixture::SetUp();
        Open(3);
        Attach();
        for (Integer i = 0; i < 8; ++i) {
            TBitmap b;
            b.SetSize(8, 8);
            images.Add(&b, nullptr);
        }
        grid->SetRecordImages(&images);
        grid->OnGetTitleImageIndex = [this](TObject*, Integer Kind, TIndexMappingProc Proc) {
            kinds.push_back(Kind);
            Proc(Kind == 1 ? up : down, "");
        };
        TColumnTitle* t = Name()->Title();
        t->SetOptions(t->Options() << toSortable);
        t->SetSortDirect(sdSortUp);
    }
    void TearDown() override {
        grid->OnGetTitleImageIndex = nullptr;
        grid->SetRecordImages(nullptr);
        TGridFixture::TearDown();
    }
    TGridColumn* Name() { return grid->Columns()->GetColumn(1); }
    struct TPainted {
        std::vector<TPoint> At;  // record images in the title band, left to right
        std::vector<Integer> Index;
        Integer CaptionLeft = -1;
    };
    TPainted Paint() {
        ClearDrawLog();
        PaintNow();
        TPainted p;
        for (const TDrawRecord& r : UiDrawLog::Of(TDrawKind::Image, grid->Handle()))
            if (r.Points[0].Y < 19 && r.Points[0].X >= 80 && r.Points[0].X < 167) {
                p.At.push_back(TPoint{r.Points[0].X, r.Points[0].Y});
                p.Index.push_back(r.Index);
            }
        const auto texts = UiDrawLog::Of(TDrawKind::Text, grid->Handle());
        if (const TDrawRecord* t = UiDrawLog::FindText(texts, "Name")) p.CaptionLeft = t->Rect.Left;
        return p;
    }
};

TEST_F(GridSortImages, TheHostsImagesStandForTheSortGlyph) {
    struct Case {
        const char* Name;
        TSortDirect Direct;
        std::vector<Integer> Map;
        Integer OwnImage;
        std::vector<Integer> Drawn;  // indexes in the title, left to right
        Integer FirstX;              // the first image's left
        Integer CaptionLeft;         // -1: no room left for the caption
        Integer Kind;
    };
    const std::vector<Integer> twelve{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4};
    const Case cases[] = {
        // Images a pixel in from the content's left, 8 apart; the caption moves 9 a piece.
        {"two up", sdSortUp, {3, 4}, -1, {3, 4}, 83, 100, 1},
        {"one down", sdSortDown, {5}, -1, {5}, 83, 91, 2},
        // Nothing placed: the plain glyph, 12 wide.
        {"none placed", sdSortUp, {}, -1, {}, -1, 94, 1},
        // Ten fit in 83 pixels; the caption gets no room.
        {"too many", sdSortUp, twelve, -1, {0, 1, 2, 3, 4, 5, 6, 0, 1, 2}, 83, -1, 1},
        // Beside the title's own image one less fits; that image follows them.
        {"own image", sdSortUp, twelve, 7, {0, 1, 2, 3, 4, 5, 6, 0, 1, 7}, 83, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        up = down = c.Map;
        kinds.clear();
        Name()->Title()->SetSortDirect(c.Direct);
        Name()->Title()->SetImageIndex(c.OwnImage);
        const TPainted p = Paint();
        EXPECT_EQ(p.Index, c.Drawn);
        if (!p.At.empty()) {
            EXPECT_EQ(p.At[0].X, c.FirstX);
            EXPECT_EQ(p.At[0].Y, 3);
        }
        if (c.CaptionLeft >= 0) {
            EXPECT_EQ(p.CaptionLeft, c.CaptionLeft);
        }
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds.back(), c.Kind);
        // The grid's own count of record images is back as it was.
        EXPECT_EQ(grid->DrawInfo().RecordImageCount, (33 - 18) / 8);
    }
}

TEST_F(GridSortImages, AnUnsortedTitleDoesNotAskTheHost) {
    up = {3};
    Name()->Title()->SetSortDirect(sdNotSorted);
    const TPainted p = Paint();
    EXPECT_TRUE(p.Index.empty());
    EXPECT_EQ(p.CaptionLeft, 82);
    EXPECT_TRUE(kinds.empty());
}

}  // namespace
