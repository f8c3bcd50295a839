// The looks of the button faces, check glyphs and small glyphs, compared pixel by pixel with
// pictures a person has looked at (tests/data_files/controls).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "DrawTestUtil.h"
#include "controls/BtnEdit.h"
#include "controls/Maps.h"
#include "controls/zvGraph.h"
#include "platform/gui/Themes.h"

namespace {

// Draws button faces, check glyphs and small glyphs at fixed pixel positions and hands each
// finished bitmap to ExpectGolden under the name of its picture. DrawFaces holds the button table
// that the classic and the themed test share, so one change there alters two pictures. The theme
// switch is shared state: the code that turns it on also turns it off at its end, because later
// drawing would otherwise follow the wrong look. Sizes and steps belong together, so moving or
// adding an item changes the picture.
struct TFaceCase {
    TBtnFlags flags;
    TRichStyles styles;
};

// Faces with an image and a caption in rows: each state, flat and 3D, then the hot-track
// colours and a separator.
void DrawFaces(HDC dc, bool themed) {
    ThemeServices().SetThemesEnabled(themed);
    // The strip is cut into images 16 pixels wide, and pixels of RGB(0, 128, 128) become
    // transparent. Each TBtnData below only carries the handle, so the list has to outlive the
    // loops.
    HIMAGELIST images =
        ImageList_LoadImage(nullptr, "MENU", 16, 4, RGB(0, 128, 128), IMAGE_BITMAP, 0);
    // Three rows of six faces with steps of 60 and 28 pixels: the last face ends at x = 4 + 5 * 60
    // + 56 = 360 and y = 4 + 2 * 28 + 24 = 84, which leaves an 8-pixel margin in the 368 by 92
    // box. A seventh column or a fourth row needs a larger box in both tests.
    const TFaceCase rows[][6] = {
        {{{}, {}},
         {{btfHot}, {}},
         {{btfPress, btfHot}, {}},
         {{btfDown}, {}},
         {{btfDown, btfHot}, {}},
         {{btfDisable}, {}}},
        {{{btf3D}, {}},
         {{btf3D, btfHot}, {}},
         {{btf3D, btfPress}, {}},
         {{btf3D, btfDown}, {}},
         {{btf3D, btfDisable, btfMultImg}, {}},
         {{btfSeparator}, {}}},
        {{{btfHot}, {rsHotTrackColor}},
         {{btfDown, btfHot}, {rsHotTrackColor}},
         {{btfDown}, {rsHotTrackColor}},
         {{btfHot}, {rsTransparent}},
         {{}, {rsTransparent}},
         {{btfDisable}, {rsHotTrackColor}}},
    };
    int y = 4;
    for (const auto& row : rows) {
        int x = 4;
        for (const TFaceCase& f : row) {
            TBtnData data;
            data.Caption = "Ок"_a;
            data.Images = images;
            data.ImageIndex = 2;
            data.ImageWidth = 16;
            data.ImageHeight = 14;
            data.Styles = f.styles;
            RECT r{x, y, x + 56, y + 24};
            BtnDraw(nullptr, dc, r, f.flags, &data);
            x += 60;
        }
        y += 28;
    }
    ImageList_Destroy(images);
    ThemeServices().SetThemesEnabled(false);
}

TEST(GoldenFaces, ClassicButtons) {
    TPaintBox box(368, 92, RGB(255, 255, 255));
    DrawFaces(box.dc, false);
    ExpectGolden(box.bmp.Handle(), "button_faces_classic");
}

TEST(GoldenFaces, ThemedButtons) {
    TPaintBox box(368, 92, RGB(255, 255, 255));
    DrawFaces(box.dc, true);
    ExpectGolden(box.bmp.Handle(), "button_faces_themed");
}

TEST(GoldenFaces, CheckGlyphs) {
    TPaintBox box(11 * 18 + 4, 2 * 18 + 4, RGB(255, 255, 255));
    for (int row = 0; row < 2; ++row) {
        ThemeServices().SetThemesEnabled(row == 1);
        // Values 0 to 10 fill eleven columns of 18 pixels, first classic, then themed. The
        // condition groups as (row == 1 && n % 2), so just the odd glyphs of the themed row get
        // clInfoBk.
        for (Integer n = 0; n <= 10; ++n)
            DrawMultiCheck(box.dc,
                           TRect{4 + n * 18, 4 + row * 18, 4 + n * 18 + 14, 4 + row * 18 + 13},
                           IntToMultiCheck(n), row == 1 && n % 2 ? clInfoBk : clDefault);
    }
    ThemeServices().SetThemesEnabled(false);
    ExpectGolden(box.bmp.Handle(), "check_glyphs");
}

TEST(GoldenFaces, SmallGlyphs) {
    TPaintBox box(260, 60, RGB(255, 255, 255));
    HDC dc = box.dc;
    EllipsisDraw(nullptr, dc, RECT{4, 4, 20, 21}, {});
    EllipsisDraw(nullptr, dc, RECT{24, 4, 40, 21}, {btfPress});
    UpDownDraw(dc, RECT{44, 4, 60, 24}, 0);
    UpDownDraw(dc, RECT{64, 4, 80, 24}, 1);
    UpDownDraw(dc, RECT{84, 4, 100, 24}, 2);
    DropDownDraw(dc, RECT{104, 4, 120, 21}, {});
    DropDownDraw(dc, RECT{124, 4, 140, 21}, {btfPress});
    DropDownDraw(dc, RECT{144, 4, 160, 21}, {btfDisable});
    DrawSort(dc, 166, 4, 6, true);
    DrawSort(dc, 184, 4, 6, false);
    // The same frame twice with its two colours exchanged, so that a mix-up of the edges shows in
    // the picture.
    FrameDraw(dc, RECT{202, 4, 222, 24}, clBtnHighlight, clBtnShadow);
    FrameDraw(dc, RECT{226, 4, 246, 24}, clBtnShadow, clBtnHighlight);
    RECT band{4, 30, 100, 40};
    GradientRect(dc, clNavy, clSkyBlue, band, gdHorizontal);
    RECT band2{104, 28, 120, 56};
    GradientRect(dc, clWhite, clBtnFace, band2, gdVertical);
    DrawMark(dc, 130, 32, true, clNone);
    DrawMark(dc, 138, 32, false, clNone);
    DrawMark(dc, 146, 32, true, clRed);
    DrawMark(dc, 154, 32, true, clGreen);
    RECT boxes{164, 30, 173, 39};
    // The dark square gives the glyph a background to stand out from; the glyph starts one pixel
    // inside its corner.
    FillRect(dc, &boxes, GetSysColorBrush(COLOR_BTNSHADOW));
    DrawCollapsed(dc, 165, 31, true);
    RECT boxes2{178, 30, 187, 39};
    FillRect(dc, &boxes2, GetSysColorBrush(COLOR_BTNSHADOW));
    DrawCollapsed(dc, 179, 31, false);
    ExpectGolden(box.bmp.Handle(), "small_glyphs");
}

}  // namespace
