// The drawing helpers: colour arithmetic as tables, gradients, button faces in each state
// (classic and themed) checked at pixels and in the drawing log, the small glyphs, the sort
// mark and the pixel maps.
#include <gtest/gtest.h>

#include <vector>

#include "DrawTestUtil.h"
#include "controls/Maps.h"
#include "controls/zvGraph.h"
#include "platform/gui/Themes.h"
#include "platform/os/Messages.h"

namespace {

// Checks the drawing helpers by painting into small off-screen boxes, then reading back pixels and
// a log of the drawing calls. Tests built on tables loop over their cases and add the case name to
// each failure. The log and the themes switch are shared by all tests, so exact entry counts rely
// on an empty log when a new box starts, and classic looks are checked before themes go on. System
// colours are looked up at run time instead of being written out as numbers.
COLORREF Sys(int index) {
    return GetSysColor(index);
}

// Themes on for one scope.
struct TThemesOn {
    TThemesOn() { ThemeServices().SetThemesEnabled(true); }
    // Switches themes off instead of restoring an earlier state, so the scope expects them to be
    // off beforehand. As a destructor it also runs when a failed ASSERT leaves the test early.
    ~TThemesOn() { ThemeServices().SetThemesEnabled(false); }
};

TEST(ColourMaths, MixColor) {
    struct Case {
        const char* name;
        TColor a, b;
        // The weight of a; b gets the rest.
        double part;
        COLORREF want;
    };
    // Each channel is a * part + b * (1 - part). Black over white at 0.35 gives 255 * 0.65 =
    // 165.75, so 166. In the halves row the channels are 0.5, 1.5 and 2.5, which round to 0, 2 and
    // 2.
    const Case cases[] = {
        {"black over white", clBlack, clWhite, 0.35, RGB(166, 166, 166)},
        {"white over black", clWhite, clBlack, 0.35, RGB(89, 89, 89)},
        {"all of the first", TColor(RGB(10, 20, 30)), clWhite, 1.0, RGB(10, 20, 30)},
        {"all of the second", TColor(RGB(10, 20, 30)), clWhite, 0.0, RGB(255, 255, 255)},
        {"halves to even", clBlack, TColor(RGB(1, 3, 5)), 0.5, RGB(0, 2, 2)},
        {"system colours resolved", clBtnFace, clBtnFace, 0.3, Sys(COLOR_BTNFACE)},
    };
    for (const Case& c : cases) EXPECT_EQ(COLORREF(MixColor(c.a, c.b, c.part)), c.want) << c.name;
    // Ties the read-only colour to its recipe, 35 percent button shadow over the window colour, so
    // neither can change alone.
    EXPECT_EQ(clReadOnly, MixColor(clBtnShadow, clWindow, 0.35));
}

TEST(ColourMaths, ChangeBrightness) {
    const TColor c = TColor(RGB(100, 50, 0));
    struct Case {
        const char* name;
        TColor in;
        Integer percent;
        COLORREF want;
    };
    // A positive percentage moves each channel that share of the way to 255, a negative one
    // towards 0. Red 100 at 50 becomes 100 + 155 * 0.5 = 177.5, so 178; at -50 it becomes 50.
    const Case cases[] = {
        {"to white", c, 100, RGB(255, 255, 255)},
        {"clamped above 100", c, 150, RGB(255, 255, 255)},
        {"to black", c, -100, RGB(0, 0, 0)},
        {"clamped below -100", c, -150, RGB(0, 0, 0)},
        {"half lighter", c, 50, RGB(178, 152, 128)},  // 77.5, 102.5, 127.5 rounded to even
        {"half darker", c, -50, RGB(50, 25, 0)},
        {"zero resolves", clBtnShadow, 0, Sys(COLOR_BTNSHADOW)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(COLORREF(ChangeBrightness(k.in, k.percent)), k.want) << k.name;
}

TEST(ColourMaths, GradientColourAndItsCache) {
    const TColor a = TColor(RGB(0, 0, 0)), b = TColor(RGB(200, 100, 0));
    EXPECT_EQ(GetGradientColor(a, b, 0), a);
    EXPECT_EQ(GetGradientColor(a, b, 150), b);
    EXPECT_EQ(GetGradientColor(a, b, 100), b);
    // Positions outside the gradient give the end colour on both sides: -1 yields b, not a.
    EXPECT_EQ(GetGradientColor(a, b, -1), b);
    const COLORREF mid = COLORREF(GetGradientColor(a, b, 50));
    // The middle colour is taken from a drawn gradient, so it may be a step away from the exact
    // half.
    EXPECT_NEAR(GetRValue(mid), 100, 2);
    EXPECT_NEAR(GetGValue(mid), 50, 2);
    // Another pair redraws the cache; the first pair again gives the same values.
    const TColor other = GetGradientColor(clWhite, clBlack, 50);
    EXPECT_NE(COLORREF(other), mid);
    EXPECT_EQ(COLORREF(GetGradientColor(a, b, 50)), mid);
    // The hot light colour lies 15 percent of the way from the window colour to the highlight
    // colour.
    EXPECT_EQ(GetHotLightColor(), GetGradientColor(clWindow, clHighlight, 15));
    EXPECT_EQ(CrossGradient(gdHorizontal), gdVertical);
    EXPECT_EQ(CrossGradient(gdVertical), gdHorizontal);
    // The triangle kind has no opposite of its own and shares the answer of the horizontal one, so
    // crossing it twice does not lead back to it.
    EXPECT_EQ(CrossGradient(gdTriangle), gdVertical);
}

TEST(ColourMaths, IsThemed) {
    struct Case {
        const char* name;
        TRichStyles styles, mask;
        bool on;  // the answer with themes on (always false with them off)
    };
    // With themes on, a style that is also in the mask asks for the classic look, unless rsThemed
    // is among the styles and overrides it.
    const Case cases[] = {
        {"shared member", {rsHotTrackColor}, {rsHotTrackColor}, false},
        {"shared but themed", {rsHotTrackColor, rsThemed}, {rsHotTrackColor}, true},
        {"nothing shared", {rsTransparent}, {rsHotTrackColor}, true},
        {"empty", {}, {}, true},
    };
    // Has to run before the themes object below is built, since that one stays in force to the end
    // of the test.
    for (const Case& c : cases) EXPECT_FALSE(IsThemed(c.styles, c.mask)) << c.name;
    TThemesOn on;
    for (const Case& c : cases) EXPECT_EQ(IsThemed(c.styles, c.mask), c.on) << c.name;
}

TEST(Gradients, RectangleFills) {
    TPaintBox box(20, 10);
    EXPECT_TRUE(GradientRect(box.dc, clBlack, clWhite, RECT{0, 0, 20, 10}, gdHorizontal));
    auto g = DrawLogOf(TDrawKind::Gradient);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].Flags, GRADIENT_FILL_RECT_H);
    EXPECT_EQ(box.Px(0, 5), RGB(0, 0, 0));
    // A gradient that reaches white at the right edge, x = 20, has about 255 * 19 / 20 = 242 in
    // column 19, hence a lower bound instead of pure white.
    EXPECT_GT(GetRValue(box.Px(19, 0)), 230);
    EXPECT_EQ(box.Px(10, 0), box.Px(10, 9));  // horizontal: columns are uniform
    // The same box is used again, so the first fill must be cleared by hand for the count of one
    // to hold.
    ClearDrawLog();
    EXPECT_TRUE(GradientRect(box.dc, clBtnFace, clBlack, RECT{0, 0, 20, 10}, gdVertical));
    g = DrawLogOf(TDrawKind::Gradient);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].Flags, GRADIENT_FILL_RECT_V);
    // A system colour is an index, not an RGB value, and has to be resolved before its channels go
    // into a gradient vertex.
    EXPECT_EQ(box.Px(3, 0), Sys(COLOR_BTNFACE));
    EXPECT_EQ(box.Px(0, 4), box.Px(19, 4));  // vertical: rows are uniform
    // The triangle kind reads only the two vertices it is given.
    EXPECT_TRUE(GradientRect(box.dc, clRed, clBlue, RECT{0, 0, 20, 10}, gdTriangle));
}

// ---- button faces ----

struct Face {
    const char* name;
    TBtnFlags flags;
    TRichStyles styles;
    COLORREF corner;   // pixel (0, 0)
    COLORREF inside;   // pixel (2, 2), inside the shrunk face
    COLORREF inside2;  // pixel (3, 2): the checkered pattern alternates
};

TEST(ButtonFaces, ClassicStates) {
    const COLORREF face = Sys(COLOR_BTNFACE), hi = Sys(COLOR_BTNHIGHLIGHT),
                   shadow = Sys(COLOR_BTNSHADOW);
    const COLORREF light = Sys(COLOR_3DLIGHT);
    // The rows also fix which flag wins: pressed beats hot, disabled cancels hot, and a 3D face
    // keeps its light corner when hot. With hot tracking, a button that is down but not hot keeps
    // the checkered inside and changes just its border.
    const Face faces[] = {
        {"normal", {}, {}, face, face, face},
        {"hot", {btfHot}, {}, hi, face, face},
        {"pressed", {btfPress, btfHot}, {}, shadow, face, face},
        {"down", {btfDown}, {}, shadow, hi, face},  // checkered inside
        {"disabled", {btfDisable}, {}, face, face, face},
        {"disabled hot", {btfDisable, btfHot}, {}, face, face, face},
        {"3D", {btf3D}, {}, light, face, face},
        {"3D hot", {btf3D, btfHot}, {}, light, face, face},
        {"3D pressed", {btf3D, btfPress}, {}, shadow, face, face},
        {"transparent", {}, {rsTransparent}, kBackdrop, kBackdrop, kBackdrop},
        {"hot-track hot",
         {btfHot},
         {rsHotTrackColor},
         Sys(COLOR_BACKGROUND),
         RGB(198, 211, 239),
         RGB(198, 211, 239)},
        {"hot-track down",
         {btfHot, btfDown},
         {rsHotTrackColor},
         Sys(COLOR_BACKGROUND),
         RGB(166, 202, 240),
         RGB(166, 202, 240)},
        {"hot-track down not hot", {btfDown}, {rsHotTrackColor}, Sys(COLOR_BACKGROUND), hi, face},
    };
    for (const Face& f : faces) {
        // A fresh box per case, so the transparent row can show that the backdrop was left alone.
        TPaintBox box(24, 20);
        TBtnData data;
        // No caption and no image list are given, which is why the text and image logs must stay
        // empty below.
        data.Styles = f.styles;
        RECT r{0, 0, 24, 20};
        BtnDraw(nullptr, box.dc, r, f.flags, &data);
        EXPECT_EQ(box.Px(0, 0), f.corner) << f.name;
        EXPECT_EQ(box.Px(2, 2), f.inside) << f.name;
        EXPECT_EQ(box.Px(3, 2), f.inside2) << f.name;
        // BtnDraw shrinks the rectangle it is given to the content area, one pixel in from each
        // side: 0..24 by 0..20 becomes 1..23 by 1..19. Callers that need the outer bounds must
        // keep a copy.
        EXPECT_EQ(r.Left, 1) << f.name;
        EXPECT_EQ(r.Bottom, 19) << f.name;
        EXPECT_TRUE(DrawLogOf(TDrawKind::Text).empty()) << f.name;
        EXPECT_TRUE(DrawLogOf(TDrawKind::Image).empty()) << f.name;
    }
}

// Both pointers may be null: the face then falls back to the button colour, and the rectangle is
// still shrunk.
TEST(ButtonFaces, PlainFaceWithoutObjectOrData) {
    TPaintBox box(16, 16);
    RECT r{0, 0, 16, 16};
    BtnDraw(nullptr, box.dc, r, {}, nullptr);
    EXPECT_TRUE(box.All(RECT{0, 0, 16, 16}, Sys(COLOR_BTNFACE)));
    EXPECT_EQ(r.Left, 1);
    EXPECT_EQ(r.Right, 15);
    EXPECT_TRUE(DrawLogOf(TDrawKind::Text).empty());
    EXPECT_TRUE(DrawLogOf(TDrawKind::Image).empty());
}

TEST(ButtonFaces, SeparatorHasNoContent) {
    HIMAGELIST images =
        ImageList_LoadImage(nullptr, "CHECKED", 7, 1, RGB(128, 128, 0), IMAGE_BITMAP, 0);
    TBtnData data;
    // A caption and a valid image are supplied on purpose, so the empty logs show that the
    // separator flag suppresses them.
    data.Caption = "Cut";
    data.Images = images;
    data.ImageIndex = 0;
    data.ImageWidth = data.ImageHeight = 7;
    for (bool themed : {false, true}) {
        ThemeServices().SetThemesEnabled(themed);
        TPaintBox box(20, 20);
        RECT r{0, 0, 20, 20};
        BtnDraw(nullptr, box.dc, r, {btfSeparator}, &data);
        EXPECT_TRUE(DrawLogOf(TDrawKind::Text).empty()) << themed;
        EXPECT_TRUE(DrawLogOf(TDrawKind::Image).empty()) << themed;
        if (!themed) {
            // The rectangle comes back starting at the line, in the middle of the 20 pixels, and
            // inset by one at the top and bottom.
            EXPECT_EQ(r.Left, 10);
            EXPECT_EQ(r.Top, 1);
            EXPECT_EQ(r.Bottom, 19);
            auto e = DrawLogOf(TDrawKind::Edge);
            ASSERT_EQ(e.size(), 1u);
            // The log packs the edge type into the high word and the border sides into the low
            // word.
            EXPECT_EQ(e[0].Flags, (EDGE_ETCHED << 16) | BF_LEFT);
            // An etched edge is two pixels wide, the shadow column first and the highlight column
            // next to it.
            EXPECT_EQ(box.Px(10, 5), Sys(COLOR_BTNSHADOW));
            EXPECT_EQ(box.Px(11, 5), Sys(COLOR_BTNHIGHLIGHT));
            EXPECT_EQ(box.Px(3, 5), Sys(COLOR_BTNFACE));
        }
    }
    // The loop ends with themes on, and the tests that follow expect the classic look.
    ThemeServices().SetThemesEnabled(false);
    ImageList_Destroy(images);
}

TEST(ButtonFaces, ImageAndCaptionPlacement) {
    HIMAGELIST images =
        ImageList_LoadImage(nullptr, "CHECKED", 7, 1, RGB(128, 128, 0), IMAGE_BITMAP, 0);
    TBtnData data;
    data.Images = images;
    data.ImageIndex = 0;
    data.ImageWidth = data.ImageHeight = 7;
    {
        // Image alone: centred, one further right when down.
        for (bool down : {false, true}) {
            TPaintBox box(23, 21);
            RECT r{0, 0, 23, 21};
            BtnDraw(nullptr, box.dc, r, down ? TBtnFlags{btfDown} : TBtnFlags{}, &data);
            auto img = DrawLogOf(TDrawKind::Image);
            ASSERT_EQ(img.size(), 1u) << down;
            // The face of 23 by 21 leaves 21 by 19 inside. The image goes to x = 1 + 7 = 8, or 9
            // when down, and to y = 1 + 6 = 7 in both states.
            EXPECT_EQ(img[0].Points[0].X, 1 + (21 - 7) / 2 + (down ? 1 : 0)) << down;
            EXPECT_EQ(img[0].Points[0].Y, 1 + (19 - 7) / 2) << down;
            // The content edge is counted from the left side of the face, 1 + 7 + 2 = 10, even
            // though the image itself was centred further right.
            EXPECT_EQ(r.Left, 1 + 7 + 2) << down;
        }
    }
    {
        // Image with a caption: 2 pixels in; the caption centred in what is left.
        data.Caption = "Ok";
        TPaintBox box(60, 20);
        RECT r{0, 0, 60, 20};
        BtnDraw(nullptr, box.dc, r, {}, &data);
        auto img = DrawLogOf(TDrawKind::Image);
        ASSERT_EQ(img.size(), 1u);
        EXPECT_EQ(img[0].Points[0].X, 3);
        EXPECT_EQ(img[0].Flags & ILD_BLEND50, 0u);
        auto text = DrawLogOf(TDrawKind::Text);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].Text, "Ok");
        EXPECT_EQ(text[0].Color, ColorToRGB(clWindowText));  // the default font's colour
        EXPECT_EQ(text[0].BkMode, TRANSPARENT);
        // The caption is measured with the default font, the one BtnDraw uses when no object
        // supplies another, so the expected position does not depend on fixed text sizes.
        SIZE ext{};
        HGDIOBJ old = SelectObject(box.dc, TFont().Handle());
        GetTextExtentPoint32(box.dc, "Ok", 2, &ext);
        SelectObject(box.dc, old);
        // The image leaves the span from 10 to 59 for the caption, and the text is centred in it.
        EXPECT_EQ(text[0].Points[0].X, 10 + (59 - 10 - ext.cx) / 2);
        EXPECT_EQ(text[0].Points[0].Y, 1 + (18 - ext.cy) / 2);
    }
    {
        // Disabled: the image dimmed and the caption embossed; with btfMultImg the image
        // keeps its colours while the caption is still embossed.
        for (bool multi : {false, true}) {
            TPaintBox box(60, 20);
            RECT r{0, 0, 60, 20};
            TBtnFlags flags{btfDisable};
            if (multi) flags << btfMultImg;
            BtnDraw(nullptr, box.dc, r, flags, &data);
            auto img = DrawLogOf(TDrawKind::Image);
            ASSERT_EQ(img.size(), 1u);
            EXPECT_EQ((img[0].Flags & ILD_BLEND50) != 0, !multi) << multi;
            auto text = DrawLogOf(TDrawKind::Text);
            // Embossing draws the caption twice: the highlight copy first, one pixel right and
            // down, then the shadow copy over it. In the reverse order the highlight would cover
            // the shadow where they overlap.
            ASSERT_EQ(text.size(), 2u);
            EXPECT_EQ(text[0].Color, Sys(COLOR_BTNHIGHLIGHT));
            EXPECT_EQ(text[1].Color, Sys(COLOR_BTNSHADOW));
            EXPECT_EQ(text[0].Points[0].X, text[1].Points[0].X + 1);
            EXPECT_EQ(text[0].Points[0].Y, text[1].Points[0].Y + 1);
        }
    }
    {
        // No image index: nothing drawn and the content keeps its left edge.
        data.ImageIndex = -1;
        // The data still holds the caption of the blocks above, and it has to go for a face with
        // no content at all.
        data.Caption.clear();
        TPaintBox box(20, 20);
        RECT r{0, 0, 20, 20};
        BtnDraw(nullptr, box.dc, r, {}, &data);
        EXPECT_TRUE(DrawLogOf(TDrawKind::Image).empty());
        EXPECT_EQ(r.Left, 1);
    }
    ImageList_Destroy(images);
}

// An object with its own tools.
class TOwnTools : public TObject, public IGetGraph {
public:
    // Refuses every interface, yet BtnDraw gets the tools in the test below, so it does not depend
    // on this call succeeding.
    HRESULT QueryInterface(const TIID&, void**) override { return E_NOINTERFACE; }
    // The counts are constant because the object lives on the stack: its scope ends its life, not
    // a release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    TPen* Get_PenObj() override { return &pen; }
    TBrush* Get_BrushObj() override { return &brush; }
    TFont* Get_FontObj() override { return &font; }
    TColor Get_Color() override { return clYellow; }
    TPen pen;
    TBrush brush;
    TFont font;
};

TEST(ButtonFaces, ToolsOfTheObject) {
    TOwnTools tools;
    tools.font.SetColor(clRed);
    TBtnData data;
    data.Caption = "A";
    TPaintBox box(20, 20);
    RECT r{0, 0, 20, 20};
    BtnDraw(&tools, box.dc, r, {}, &data);
    EXPECT_EQ(box.Px(0, 0), RGB(255, 255, 0));
    // Painting leaves the face colour in the object's own brush, a side effect that a caller
    // sharing the brush has to expect.
    EXPECT_EQ(tools.brush.Color(), clYellow);
    auto text = DrawLogOf(TDrawKind::Text);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].Color, RGB(255, 0, 0));
}

// A parent that records the background requests of its children.
class TRecordingParent : public TWinControl {
public:
    using TWinControl::TWinControl;
    // The two vectors grow together, so the same index in both belongs to one request.
    std::vector<UINT> Messages;
    std::vector<POINT> Origins;
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_ERASEBKGND || Message.Msg == WM_PAINT) {
            Messages.push_back(Message.Msg);
            POINT org{};
            // The DC travels in WParam. Its origin is recorded during the call because the sender
            // puts it back afterwards.
            GetWindowOrgEx(reinterpret_cast<HDC>(Message.WParam), &org);
            Origins.push_back(org);
            // Not passed on to the base class, so the parent paints nothing and the log holds just
            // what the button face drew.
            return;
        }
        TWinControl::WndProc(Message);
    }
};

TEST(ButtonFaces, ThemedFacesAskTheParentForTheBackground) {
    TRecordingParent parent(nullptr);
    auto* button = new TControl(&parent);
    button->SetParent(&parent);
    // The two offsets differ from each other and from zero, so a swapped or skipped origin shift
    // would show.
    button->SetBounds(30, 40, 24, 22);
    button->SetColor(clRed);
    struct Case {
        const char* name;
        TBtnFlags flags;
        TThemedToolBar tool;
        int push;  // a push-button state instead (-1: none)
    };
    // Disabled wins over hot, while down and hot together have a state of their own. A 3D face is
    // drawn as a push button, except when it is down, where the toolbar's checked state stays.
    const Case cases[] = {
        {"normal", {}, ttbButtonNormal, -1},
        {"hot", {btfHot}, ttbButtonHot, -1},
        {"pressed", {btfPress}, ttbButtonPressed, -1},
        {"down", {btfDown}, ttbButtonChecked, -1},
        {"down hot", {btfDown, btfHot}, ttbButtonCheckedHot, -1},
        {"disabled", {btfDisable, btfHot}, ttbButtonDisabled, -1},
        {"separator", {btfSeparator}, ttbSeparatorNormal, -1},
        {"3D hot", {btf3D, btfHot}, ttbButtonNormal, int(tbPushButtonHot)},
        {"3D down keeps the toolbar", {btf3D, btfDown}, ttbButtonChecked, -1},
    };
    TThemesOn on;
    for (const Case& c : cases) {
        // The parent outlives the cases, so both lists are emptied for the check of exactly one
        // request.
        parent.Messages.clear();
        parent.Origins.clear();
        TPaintBox box(30, 30);
        RECT r{0, 0, 24, 22};
        BtnDraw(button, box.dc, r, c.flags, nullptr);
        ASSERT_EQ(parent.Messages, std::vector<UINT>{WM_ERASEBKGND}) << c.name;
        // With the window origin at the button's position, the parent can paint in its own
        // coordinates and the part behind the button lands at (0, 0) of the box.
        EXPECT_EQ(parent.Origins[0].X, 30) << c.name;
        EXPECT_EQ(parent.Origins[0].Y, 40) << c.name;
        POINT org{};
        GetWindowOrgEx(box.dc, &org);
        EXPECT_EQ(org.X, 0) << c.name;  // restored
        auto el = DrawLogOf(TDrawKind::Element);
        ASSERT_EQ(el.size(), 1u) << c.name;
        const TThemedElementDetails want =
            c.push >= 0 ? ThemeServices().GetElementDetails(TThemedButton(c.push))
                        : ThemeServices().GetElementDetails(c.tool);
        // State numbers repeat between elements and parts, so the state checked next identifies a
        // face only together with these two.
        EXPECT_EQ(el[0].Flags, (DWORD(want.Element) << 16) | DWORD(want.Part)) << c.name;
        EXPECT_EQ(el[0].Index, want.State) << c.name;
        // Under themes the content area comes from the theme instead of the fixed one pixel inset
        // of the classic face.
        const RECT content = ThemeServices().ContentRect(box.dc, want, RECT{0, 0, 24, 22});
        EXPECT_EQ(r.Left, content.Left) << c.name;
    }
    // btfSelfBg fills with the control's colour instead of asking the parent.
    parent.Messages.clear();
    TPaintBox box(30, 30);
    RECT r{0, 0, 24, 22};
    BtnDraw(button, box.dc, r, {btfSelfBg}, nullptr);
    EXPECT_TRUE(parent.Messages.empty());
    auto fills = DrawLogOf(TDrawKind::Fill);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].Color, RGB(255, 0, 0));
    // ClassicMask brings the classic face back while themes are on.
    ClearDrawLog();
    TBtnData data;
    data.Styles = {rsHotTrackColor};
    // The mask shares a member with the styles, and that is what makes IsThemed answer false here.
    data.ClassicMask = {rsHotTrackColor};
    RECT r2{0, 0, 24, 22};
    BtnDraw(button, box.dc, r2, {btfHot}, &data);
    EXPECT_TRUE(DrawLogOf(TDrawKind::Element).empty());
    // The same colour as the inside of the "hot-track hot" row in the classic table.
    EXPECT_EQ(box.Px(5, 5), RGB(198, 211, 239));
    PerformPaintBackground(button, box.dc);
    // This helper asks with WM_PAINT, where the themed faces above ask with WM_ERASEBKGND.
    EXPECT_EQ(parent.Messages.back(), UINT(WM_PAINT));
    PerformEraseBackground(&parent, box.dc);  // no parent of its own: nothing
}

// ---- small glyphs ----

TEST(Glyphs, EllipsisSquares) {
    struct Case {
        const char* name;
        int w, h;
        bool press;
        int side, x, y;  // the middle square
    };
    // The middle square is centred: for a width of 24, x = (24 - 2) / 2 = 11 and y = (16 - 2) / 2
    // = 7. Pressing shifts it by one both ways. A width of 8 gets squares of one pixel, with x = 7
    // / 2 = 3.
    const Case cases[] = {
        {"wide", 24, 16, false, 2, 11, 7},
        {"pressed", 24, 16, true, 2, 12, 8},
        {"narrow", 8, 16, false, 1, 3, 7},
    };
    for (const Case& c : cases) {
        TPaintBox box(c.w, c.h);
        TBtnFlags flags;
        if (c.press) flags << btfPress;
        EllipsisDraw(nullptr, box.dc, RECT{0, 0, c.w, c.h}, flags);
        // The squares repeat at twice their side, leaving gaps as wide as the squares: for "wide"
        // they start at 7, 11 and 15.
        for (int dx : {-2 * c.side, 0, 2 * c.side}) {
            EXPECT_TRUE(box.All(RECT{c.x + dx, c.y, c.x + dx + c.side, c.y + c.side}, 0))
                << c.name << dx;
            EXPECT_NE(box.Px(c.x + dx + c.side, c.y), 0u) << c.name << dx;  // gaps between
        }
        EXPECT_NE(box.Px(c.x, c.y + c.side), 0u) << c.name;
    }
}

TEST(Glyphs, UpDownArrows) {
    struct Case {
        const char* name;
        // The pressed value is a bit mask: 1 for the upper arrow, 2 for the lower, 3 for both.
        int height, pressed;
        UINT up, down;
    };
    const UINT push = DFCS_PUSHED | DFCS_FLAT;
    const Case cases[] = {
        {"none pressed", 20, 0, DFCS_SCROLLUP, DFCS_SCROLLDOWN},
        {"upper pressed", 20, 1, DFCS_SCROLLUP | push, DFCS_SCROLLDOWN},
        {"lower pressed", 21, 2, DFCS_SCROLLUP, DFCS_SCROLLDOWN | push},
        {"both", 21, 3, DFCS_SCROLLUP | push, DFCS_SCROLLDOWN | push},
    };
    for (const Case& c : cases) {
        TPaintBox box(16, c.height);
        UpDownDraw(box.dc, RECT{0, 0, 16, c.height}, c.pressed);
        auto fc = DrawLogOf(TDrawKind::FrameControl);
        ASSERT_EQ(fc.size(), 2u) << c.name;
        EXPECT_EQ(fc[0].Flags, (DFC_SCROLL << 16) | c.up) << c.name;
        EXPECT_EQ(fc[1].Flags, (DFC_SCROLL << 16) | c.down) << c.name;
        const int h = c.height / 2;
        EXPECT_EQ(fc[0].Rect.Bottom, h) << c.name;
        // The lower half is measured from the bottom. At height 21 each arrow gets 10 rows, the
        // lower one starts at 11, and row 10 belongs to neither.
        EXPECT_EQ(fc[1].Rect.Top, c.height - h) << c.name;
        if (c.height % 2) {
            EXPECT_TRUE(box.All(RECT{0, h, 16, h + 1}, kBackdrop)) << c.name;  // the middle row
        }
    }
    TThemesOn on;
    TPaintBox box(16, 20);
    UpDownDraw(box.dc, RECT{0, 0, 16, 20}, 2);
    auto el = DrawLogOf(TDrawKind::Element);
    ASSERT_EQ(el.size(), 2u);
    EXPECT_EQ(el[0].Index, ThemeServices().GetElementDetails(tsUpNormal).State);
    EXPECT_EQ(el[1].Index, ThemeServices().GetElementDetails(tsDownPressed).State);
}

TEST(Glyphs, DropDownArrow) {
    struct Case {
        const char* name;
        TBtnFlags flags;
        UINT classic;
        TThemedSpin themed;
    };
    // The classic arrow has no hot look, so "hot" repeats the flags of "normal" and differs under
    // themes alone. Pressed wins over hot, and disabled wins over pressed.
    const Case cases[] = {
        {"normal", {}, DFCS_SCROLLCOMBOBOX, tsDownNormal},
        {"hot", {btfHot}, DFCS_SCROLLCOMBOBOX, tsDownHot},
        {"pressed",
         {btfPress, btfHot},
         DFCS_SCROLLCOMBOBOX | DFCS_PUSHED | DFCS_FLAT,
         tsDownPressed},
        {"disabled", {btfDisable, btfPress}, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE, tsDownDisabled},
    };
    for (const Case& c : cases) {
        TPaintBox box(16, 16);
        DropDownDraw(box.dc, RECT{0, 0, 16, 16}, c.flags);
        auto fc = DrawLogOf(TDrawKind::FrameControl);
        ASSERT_EQ(fc.size(), 1u) << c.name;
        EXPECT_EQ(fc[0].Flags, (DFC_SCROLL << 16) | c.classic) << c.name;
    }
    // The same table runs a second time with themes on, so the classic loop has to stay above this
    // line.
    TThemesOn on;
    for (const Case& c : cases) {
        TPaintBox box(16, 16);
        DropDownDraw(box.dc, RECT{0, 0, 16, 16}, c.flags);
        auto el = DrawLogOf(TDrawKind::Element);
        ASSERT_EQ(el.size(), 1u) << c.name;
        const TThemedElementDetails want = ThemeServices().GetElementDetails(c.themed);
        EXPECT_EQ(el[0].Index, want.State) << c.name;
        // The low word holds the part, which tells the down arrow from the up arrow when their
        // state numbers agree.
        EXPECT_EQ(el[0].Flags & 0xFFFF, DWORD(want.Part)) << c.name;
    }
}

TEST(Glyphs, FrameLines) {
    TPaintBox box(10, 8);
    HGDIOBJ pen = GetCurrentObject(box.dc, OBJ_PEN);
    // Right and bottom are exclusive, so the frame covers columns 1 to 8 and rows 1 to 6.
    FrameDraw(box.dc, RECT{1, 1, 9, 7}, clRed, clBlue);
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    EXPECT_EQ(box.Px(1, 6), red);  // bottom-left corner starts the first line
    EXPECT_EQ(box.Px(1, 1), red);
    // A GDI line leaves out its end point: the first pen stops at column 7 and the corner at 8
    // belongs to the second. In the same way the second stops at column 2 and leaves the
    // bottom-left corner to the first.
    EXPECT_EQ(box.Px(7, 1), red);
    EXPECT_EQ(box.Px(8, 1), blue);  // top-right corner starts the second pen
    EXPECT_EQ(box.Px(8, 6), blue);
    EXPECT_EQ(box.Px(2, 6), blue);
    EXPECT_EQ(box.Px(4, 4), kBackdrop);
    EXPECT_EQ(box.Px(0, 0), kBackdrop);
    EXPECT_EQ(box.Px(9, 7), kBackdrop);
    // The DC's own pen is back.
    EXPECT_EQ(GetCurrentObject(box.dc, OBJ_PEN), pen);
}

TEST(Glyphs, SortMarkMirrorsWithItsDirection) {
    const int size = 6, c = 4;  // Round(6 * 0.67)
    // Six plus four plus three gives 13 rows, just enough for both chevrons, so mirroring the
    // whole box mirrors the mark.
    const int height = size + c + 3;
    // Both boxes exist before either is drawn in, so the log keeps the lines of both marks.
    TPaintBox up(20, height), down(20, height);
    DrawSort(up.dc, 2, 0, size, true);
    DrawSort(down.dc, 2, 0, size, false);
    const COLORREF hl = Sys(COLOR_HIGHLIGHT);
    auto lines = DrawLogOf(TDrawKind::Line);
    // Four lines for each mark, two arms for each of its two chevrons.
    ASSERT_EQ(lines.size(), 8u);
    // The small chevron starts at x = 2 + 6 - 4 = 4 and has its point at x = 8, the column where
    // the big one has its point too.
    EXPECT_EQ(lines[0].Points[0].X, 2 + size - c);  // the small chevron first
    EXPECT_EQ(lines[0].Color, hl);
    // Ascending: the small V's point at its arm's depth, the big V below it.
    EXPECT_EQ(up.Px(2 + size, c), hl);
    EXPECT_EQ(up.Px(2 + size, c + 1), hl);
    EXPECT_EQ(up.Px(2 + size, 1 + c + size), hl);
    int painted = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 20; ++x) {
            // Row y of one mark is compared with row 12 - y of the other, so the two directions
            // must match pixel for pixel.
            EXPECT_EQ(up.Px(x, y), down.Px(x, height - 1 - y)) << x << "," << y;
            if (up.Px(x, y) == hl) ++painted;
        }
    // Two nearly empty boxes would mirror each other as well, so a fair number of pixels must
    // really be painted.
    EXPECT_GT(painted, 20);
}

TEST(Glyphs, SmallHelpers) {
    const RECT r{1, 2, 10, 20};
    // A positive amount grows both sides and a negative one shrinks them: x goes from 1..10 to
    // -1..12, y from 2..20 to 3..19.
    const RECT g = InflatedRect(r, 2, -1);
    EXPECT_EQ(g.Left, -1);
    EXPECT_EQ(g.Top, 3);
    EXPECT_EQ(g.Right, 12);
    EXPECT_EQ(g.Bottom, 19);
    const RECT o = RectOf(POINT{3, 4}, POINT{5, 6});
    EXPECT_EQ(o.Left, 3);
    EXPECT_EQ(o.Bottom, 6);
    TPaintBox box(4, 4);
    SetDCColors(box.dc, clRed, clBtnFace);
    EXPECT_EQ(GetTextColor(box.dc), RGB(255, 0, 0));
    EXPECT_EQ(GetBkColor(box.dc), Sys(COLOR_BTNFACE));
    TFont font;
    font.SetColor(clBlue);
    HGDIOBJ first = GetCurrentObject(box.dc, OBJ_FONT);
    // Returns the font that was selected before, so that the caller can put it back. The text
    // colour comes from the font, the background from the last argument.
    EXPECT_EQ(SelectDCFont(box.dc, &font, clWhite), first);
    EXPECT_EQ(GetCurrentObject(box.dc, OBJ_FONT), font.Handle());
    EXPECT_EQ(GetTextColor(box.dc), RGB(0, 0, 255));
    // With no font there is nothing to select and the result is null, but the background colour is
    // still set.
    EXPECT_EQ(SelectDCFont(box.dc, nullptr, clBlack), nullptr);
    EXPECT_EQ(GetBkColor(box.dc), RGB(0, 0, 0));
    // The local font is destroyed before the box, and a GDI font must not be deleted while a DC
    // still has it selected.
    SelectObject(box.dc, first);
    HPEN pen = CreatePen1(clGreen);
    LOGPEN lp{};
    ASSERT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(0, 128, 0));
    EXPECT_EQ(lp.lopnWidth.X, 1);
    // The pen belongs to the caller of CreatePen1, who has to delete it.
    DeleteObject(pen);
}

// ---- pixel maps ----

template <size_t N>
void ExpectMap(const TPaintBox& box, int x0, int y0, const TMapPixel (&map)[N], bool active,
               const std::function<COLORREF(TColor)>& recolour, const char* name) {
    // Marks the cells the map covers, by row and then column. Map coordinates must stay below 8,
    // or the writes would leave the array.
    bool hit[8][8] = {};
    for (const TMapPixel& p : map) {
        hit[p.Y][p.X] = true;
        EXPECT_EQ(box.Px(x0 + p.X, y0 + p.Y), recolour(active ? p.Active : p.Inactive))
            << name << p.X << "," << p.Y;
    }
    // The remaining cells of the 8 by 8 area must still show the backdrop, so a stray pixel fails
    // too. The box has to reach at least 7 pixels beyond the origin: with origin (2, 3) in a 12 by
    // 12 box the scan ends at (9, 10).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (!hit[y][x]) {
                EXPECT_EQ(box.Px(x0 + x, y0 + y), kBackdrop) << name << x << "," << y;
            }
}

TEST(PixelMaps, MarksAndBoxes) {
    auto plain = [](TColor c) { return ColorToRGB(c); };
    // Neither clNone nor clBlue changes the mark: both must give exactly the colours stored in the
    // map.
    for (bool active : {true, false})
        for (TColor c : {clNone, clBlue}) {
            TPaintBox box(12, 12);
            DrawMark(box.dc, 2, 3, active, c);
            ExpectMap(box, 2, 3, MarkMap, active, plain, active ? "active" : "inactive");
        }
    TPaintBox red(12, 12);
    DrawMark(red.dc, 2, 3, true, clRed);
    ExpectMap(
        red, 2, 3, MarkMap, true,
        [](TColor c) {
            // The map is drawn in shades of blue, and another colour replaces each shade by its
            // own: navy by a darker tone, aqua by a lighter one, blue by the colour itself. For
            // red the lighter tone has 255 * 0.75 = 191.25, so 191, in green and blue. Other map
            // colours stay as they are.
            if (c == clNavy) return ColorToRGB(ChangeBrightness(clRed, -50));
            if (c == clAqua) return ColorToRGB(ChangeBrightness(clRed, 75));
            if (c == clBlue) return ColorToRGB(clRed);
            return ColorToRGB(c);
        },
        "red");
    // One pixel checked without the map: it is cell (1, 1) from the origin (2, 3), and it must be
    // plain red.
    EXPECT_EQ(red.Px(3, 4), RGB(255, 0, 0));
    TPaintBox plus(12, 12), minus(12, 12);
    // True stands for collapsed and draws the plus, false draws the minus.
    DrawCollapsed(plus.dc, 1, 1, true);
    DrawCollapsed(minus.dc, 1, 1, false);
    ExpectMap(plus, 1, 1, PlusMap, true, plain, "plus");
    ExpectMap(minus, 1, 1, MinusMap, true, plain, "minus");
}

}  // namespace
