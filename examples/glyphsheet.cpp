// A sheet of the controls' looks for a person to check: the button faces in every state,
// classic and themed; the check glyphs of every state; the ellipsis, up-down, drop-down and
// sort glyphs; frames, gradients, the row marks and plus/minus boxes; the named colours with
// their texts. The check and glyph rows are repeated twice as large at the bottom.
#include "glyphsheet.h"

#include "controls/BtnEdit.h"
#include "controls/Maps.h"
#include "controls/zvGraph.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImageList.h"
#include "platform/gui/Themes.h"
#include "platform/rtl/CodePage.h"

namespace {

// Paints a check sheet into an offscreen bitmap and saves it as a PNG. WriteGlyphSheet keeps a
// running y: each row helper draws from the y it is given and answers the y for the next, so a row
// can grow without moving the others by hand. Classic and themed looks come from one shared switch
// in ThemeServices, which has to be set before a glyph is drawn and is turned off again after each
// themed part. A second, small bitmap takes the check and small glyphs and is stretched onto the
// bottom of the sheet.
constexpr int kWidth = 760;

// The font lives only for this call, so the DC gets its former font back before TFont is
// destroyed. The text colour and the transparent background mode stay set on the DC afterwards.
void Label(HDC dc, int x, int y, const AnsiString& text, bool bold = false) {
    TFont font;
    font.SetName("Tahoma");
    if (bold) font.SetStyle({fsBold});
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SetTextColor(dc, ColorToRGB(clBlack));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, x, y, text.data(), static_cast<int>(text.size()));
    SelectObject(dc, old);
}

// One column of a face row: the text printed under the face, then the flags and styles handed to
// BtnDraw.
struct TFace {
    const char* name;
    TBtnFlags flags;
    TRichStyles styles;
};

const TFace kFaces[] = {
    {"normal", {}, {}},
    {"hot", {btfHot}, {}},
    {"pressed", {btfPress, btfHot}, {}},
    {"down", {btfDown}, {}},
    {"down hot", {btfDown, btfHot}, {}},
    {"disabled", {btfDisable}, {}},
    {"3D", {btf3D}, {}},
    {"3D hot", {btf3D, btfHot}, {}},
    {"3D pressed", {btf3D, btfPress}, {}},
    {"3D off", {btf3D, btfDisable}, {}},
    {"track hot", {btfHot}, {rsHotTrackColor}},
    {"track down", {btfDown, btfHot}, {rsHotTrackColor}},
    {"separator", {btfSeparator}, {}},
};

// One row of faces; answers the y below it.
int FaceRow(HDC dc, int y, bool themed, HIMAGELIST images) {
    ThemeServices().SetThemesEnabled(themed);
    Label(dc, 8, y, themed ? "Button faces, themed" : "Button faces, classic", true);
    y += 18;
    int x = 8;
    // A face is 52 wide with a gap of 5. The thirteenth starts at 8 + 12 * 57 = 692 and ends at
    // 744, inside the width of 760; one more would run over the edge.
    for (const TFace& f : kFaces) {
        TBtnData data;
        data.Caption = "Ок"_a;
        data.Images = images;
        data.ImageIndex = 2;
        data.ImageWidth = 16;
        data.ImageHeight = 14;
        data.Styles = f.styles;
        RECT r{x, y, x + 52, y + 24};
        BtnDraw(nullptr, dc, r, f.flags, &data);
        x += 57;
    }
    x = 8;
    // The names take a second pass with the same x steps, so each stands under its face. Their
    // boxes run from x - 2 to x + 55, 57 wide, and so touch without overlapping.
    for (const TFace& f : kFaces) {
        TFont small;
        small.SetName("Tahoma");
        // A negative height sets the height of the characters themselves, not of the whole text
        // cell.
        small.SetHeight(-9);
        HGDIOBJ old = SelectObject(dc, small.Handle());
        SetBkMode(dc, TRANSPARENT);
        RECT t{x - 2, y + 26, x + 55, y + 40};
        DrawText(dc, f.name, -1, &t, DT_CENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        x += 57;
    }
    ThemeServices().SetThemesEnabled(false);
    return y + 48;
}

// The check glyphs, classic and themed; answers the y below them.
int CheckRows(HDC dc, int y) {
    static const char* const kNames[] = {"unchecked",  "checked",  "left",  "up",
                                         "horizontal", "vertical", "right", "down",
                                         "bullet",     "required", "cancel"};
    Label(dc, 8, y, "Check states (classic, themed)", true);
    y += 18;
    for (int row = 0; row < 2; ++row) {
        ThemeServices().SetThemesEnabled(row == 1);
        // The eleven values match the entries of kNames, so a new state needs both changed. The
        // glyph box is 14 wide and starts 24 into its column; its middle, 24 + 7 = 31, is the
        // middle of the 62 wide name box below.
        for (Integer n = 0; n <= 10; ++n)
            DrawMultiCheck(dc,
                           TRect{8 + n * 66 + 24, y + row * 18, 8 + n * 66 + 38, y + row * 18 + 13},
                           IntToMultiCheck(n), clDefault);
    }
    ThemeServices().SetThemesEnabled(false);
    for (Integer n = 0; n <= 10; ++n) {
        // The names serve both rows: the second row ends at y + 18 + 13 = y + 31, above their top
        // at y + 36.
        RECT t{8 + n * 66, y + 36, 8 + n * 66 + 62, y + 50};
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, kNames[n], -1, &t, DT_CENTER | DT_SINGLELINE);
    }
    return y + 58;
}

// The small glyphs (under a title when one is given); answers the y below them.
int GlyphRow(HDC dc, int y, const char* title) {
    // Without a title y stays as given, and the glyphs start right there; the enlarged copy uses
    // this.
    if (title) {
        Label(dc, 8, y, title, true);
        y += 18;
    }
    EllipsisDraw(nullptr, dc, RECT{8, y, 24, y + 17}, {});
    EllipsisDraw(nullptr, dc, RECT{28, y, 44, y + 17}, {btfPress, btfHot});
    UpDownDraw(dc, RECT{52, y, 68, y + 20}, 0);
    UpDownDraw(dc, RECT{72, y, 88, y + 20}, 1);
    UpDownDraw(dc, RECT{92, y, 108, y + 20}, 2);
    DropDownDraw(dc, RECT{116, y, 132, y + 17}, {});
    DropDownDraw(dc, RECT{136, y, 152, y + 17}, {btfPress});
    DropDownDraw(dc, RECT{156, y, 172, y + 17}, {btfDisable});
    DrawSort(dc, 180, y + 2, 6, true);
    DrawSort(dc, 198, y + 2, 6, false);
    FrameDraw(dc, RECT{218, y, 238, y + 20}, clBtnShadow, clBtnHighlight);
    FrameDraw(dc, RECT{242, y, 262, y + 20}, clBtnHighlight, clBtnShadow);
    DrawMark(dc, 272, y + 8, true, clNone);
    DrawMark(dc, 280, y + 8, false, clNone);
    DrawMark(dc, 288, y + 8, true, clRed);
    DrawMark(dc, 296, y + 8, true, clGreen);
    // The filled squares start one pixel left of and above the boxes drawn at 307 and 321.
    RECT b1{306, y + 5, 315, y + 14}, b2{320, y + 5, 329, y + 14};
    FillRect(dc, &b1, GetSysColorBrush(COLOR_BTNSHADOW));
    FillRect(dc, &b2, GetSysColorBrush(COLOR_BTNSHADOW));
    DrawCollapsed(dc, 307, y + 6, true);
    DrawCollapsed(dc, 321, y + 6, false);
    // The gradients start at x 340, just past the right edge of the 340 wide zoom bitmap, so they
    // are clipped away in the enlarged copy.
    GradientRect(dc, clNavy, clSkyBlue, RECT{340, y, 540, y + 9}, gdHorizontal);
    GradientRect(dc, clWindow, clHighlight, RECT{340, y + 11, 540, y + 20}, gdHorizontal);
    GradientRect(dc, clWhite, clBtnFace, RECT{548, y, 568, y + 20}, gdVertical);
    return y + 28;
}

// The named colours with their texts, and a colour that has no name.
int ColourRow(HDC dc, int y) {
    Label(dc, 8, y, "Colour list", true);
    y += 18;
    int x = 8;
    const Integer n = ColorList ? ColorList->Count() : 0;
    // The loop runs one past the list: at i == n it shows RGB(1, 2, 3). With no colour list n is
    // 0, and that swatch is the only one.
    for (Integer i = 0; i <= n; ++i) {
        const TColor c = i < n ? ColorList->Colors(i) : TColor(RGB(1, 2, 3));
        RECT sw{x, y, x + 14, y + 14};
        HBRUSH b = CreateSolidBrush(ColorToRGB(c));
        FillRect(dc, &sw, b);
        // Only the brush created here is deleted; the one from GetSysColorBrush belongs to the
        // system.
        DeleteObject(b);
        FrameRect(dc, &sw, GetSysColorBrush(COLOR_BTNSHADOW));
        Label(dc, x + 18, y, ColorToRGBText(c));
        x += 100;
        // Seven swatches fit a line: they start at 8, 108 and so on to 608, and the next x, 708,
        // is over 660 and wraps.
        if (x > kWidth - 100) {
            x = 8;
            y += 18;
        }
    }
    return y + 24;
}

}  // namespace

bool WriteGlyphSheet(const AnsiString& fileName) {
    // The height does not follow the rows. The rows before the colour list take y from 8 to 262,
    // and the enlarged copy needs 18 + 128 below the list, so taller rows may need this raised.
    constexpr int kHeight = 500;
    TBitmap sheet;
    sheet.SetSize(kWidth, kHeight);
    HDC dc = sheet.Canvas()->Handle();
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The bitmap is cut into images 16 wide, with RGB(0, 128, 128) as the transparent colour. Only
    // the face rows are given the list, yet it must live until both are drawn.
    HIMAGELIST images =
        ImageList_LoadImage(nullptr, "MENU", 16, 4, RGB(0, 128, 128), IMAGE_BITMAP, 0);
    int y = 8;
    y = FaceRow(dc, y, false, images);
    y = FaceRow(dc, y, true, images);
    y = CheckRows(dc, y);
    y = GlyphRow(dc, y, "Ellipsis, up-down, drop-down, sort, frames, marks, boxes, gradients");
    y = ColourRow(dc, y);
    ImageList_Destroy(images);

    // The check glyphs and the small glyphs again, close together, twice as large.
    TBitmap zoom;
    zoom.SetSize(340, 64);
    HDC z = zoom.Canvas()->Handle();
    RECT zall{0, 0, 340, 64};
    FillRect(z, &zall, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int row = 0; row < 2; ++row) {
        ThemeServices().SetThemesEnabled(row == 1);
        for (Integer n = 0; n <= 10; ++n)
            DrawMultiCheck(z, TRect{8 + n * 16, 2 + row * 16, 8 + n * 16 + 14, 2 + row * 16 + 13},
                           IntToMultiCheck(n), clDefault);
    }
    ThemeServices().SetThemesEnabled(false);
    GlyphRow(z, 38, nullptr);
    Label(dc, 8, y, "The same, twice as large", true);
    y += 18;
    // 340 by 64 becomes 680 by 128, exactly double both ways, so the pixels grow evenly.
    StretchBlt(dc, 8, y, 680, 128, z, 0, 0, 340, 64, SRCCOPY);
    return SaveBitmapToPng(sheet.Handle(), fileName);
}
