// Check states and the button-edit helpers: cycling as a table, the check glyphs drawn
// into bitmaps, set and state conversions, check states in string lists, number stepping,
// colour texts, the unit's resources and the window helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawTestUtil.h"
#include "controls/BtnEdit.h"
#include "platform/gui/Themes.h"
#include "platform/os/MessageLoop.h"
#include "platform_gui/GuiFixture.h"

namespace {

using S = TMultiCheckSet;

// TrackMultiCheck steps from the given state to the next allowed one in the order of the
// enumeration and wraps at the ends. Forwards from mcsLeftArrow with only unchecked and checked
// allowed, it runs past mcsCancel, the last state, and arrives at mcsUnchecked.
TEST(CheckStates, Tracking) {
    struct Case {
        const char* name;
        bool backward;
        // The starting state need not belong to the allowed set; it then serves only as the place
        // to start from.
        TMultiCheckState from;
        S allowed;
        TMultiCheckState want;
    };
    const Case cases[] = {
        {"two states forwards", false, mcsChecked, {mcsUnchecked, mcsChecked}, mcsUnchecked},
        {"two states from unchecked", false, mcsUnchecked, {mcsUnchecked, mcsChecked}, mcsChecked},
        {"wraps after cancel",
         false,
         mcsCancel,
         {mcsUnchecked, mcsChecked, mcsCancel},
         mcsUnchecked},
        {"backwards wraps", true, mcsUnchecked, {mcsUnchecked, mcsCancel}, mcsCancel},
        {"backwards skips", true, mcsBullet, {mcsChecked, mcsUpArrow, mcsBullet}, mcsUpArrow},
        {"forwards skips", false, mcsUpArrow, {mcsUnchecked, mcsUpArrow, mcsBullet}, mcsBullet},
        {"only itself", false, mcsBullet, {mcsBullet}, mcsBullet},
        {"only itself backwards", true, mcsBullet, {mcsBullet}, mcsBullet},
        {"outside moves on", false, mcsLeftArrow, {mcsUnchecked, mcsChecked}, mcsUnchecked},
        {"outside backwards", true, mcsLeftArrow, {mcsUnchecked, mcsCancel}, mcsUnchecked},
        {"outside, one other", false, mcsRequired, {mcsChecked}, mcsChecked},
        // An empty set must still end: the state stays.
        {"empty set", false, mcsChecked, {}, mcsChecked},
        {"empty set backwards", true, mcsCancel, {}, mcsCancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackMultiCheck(c.backward, c.from, c.allowed), c.want) << c.name;
}

// An empty set falls back to plain checked and unchecked. In the other sets tried here the checked
// state is the later member and the unchecked one the earlier: up arrow and bullet give bullet for
// checked and up arrow for unchecked.
TEST(CheckStates, CheckedAndUncheckedOfASet) {
    EXPECT_EQ(GetCheckedState({}), mcsChecked);
    EXPECT_EQ(GetUncheckedState({}), mcsUnchecked);
    EXPECT_EQ(GetCheckedState({mcsUpArrow, mcsBullet}), mcsBullet);
    EXPECT_EQ(GetUncheckedState({mcsUpArrow, mcsBullet}), mcsUpArrow);
    EXPECT_EQ(GetCheckedState({mcsUnchecked, mcsCancel}), mcsCancel);
    EXPECT_EQ(GetUncheckedState(DefaultMultiCheckSet), mcsUnchecked);
}

TEST(CheckStates, IntegerForms) {
    // The states are numbered 0 to 10 without gaps, and the round trip must give each number back.
    for (Integer n = 0; n <= 10; ++n) {
        EXPECT_EQ(MultiCheckToInt(IntToMultiCheck(n)), n);
    }
    EXPECT_EQ(MultiCheckToInt(mcsCancel), 10);
    // A number outside 0 to 10 becomes mcsUnchecked and is never passed on as an invalid
    // enumeration value.
    for (Integer bad : {-1, 11, 255, INT32_MIN})
        EXPECT_EQ(IntToMultiCheck(bad), mcsUnchecked) << bad;
    struct Case {
        const char* name;
        TEditorButtonStyles styles;
        Integer bits;
    };
    // Each style is one bit: ebsCheck is bit 0, ebsEllipsis bit 2, ebsCalendar bit 7 and
    // ebsNameList bit 12, so ellipsis with calendar is 4 + 128 = 132.
    const Case cases[] = {
        {"empty", {}, 0},
        {"check", {ebsCheck}, 1},
        {"ellipsis and calendar", {ebsEllipsis, ebsCalendar}, 4 | 128},
        {"last", {ebsNameList}, 1 << 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditStyleToInt(c.styles), c.bits) << c.name;
        EXPECT_EQ(IntToEditStyle(c.bits), c.styles) << c.name;
    }
    EXPECT_EQ(IntToEditStyle(-1), IntToEditStyle(0x1FFF));  // bits above 12 dropped
    // 0x7FFFE000 has only bits 13 to 30 set, none of which is a style, so the set comes out empty.
    EXPECT_EQ(EditStyleToInt(IntToEditStyle(0x7FFFE000)), 0);
}

// A row's check state is kept in the object slot of the string list, so the rows need no storage
// of their own but cannot carry real objects at the same time.
TEST(CheckStates, InStringLists) {
    TStringList list;
    for (const char* s : {"a=1", "b=2", "c=3", "d"}) list.Add(s);
    SetObjCheckState(&list, 2, mcsBullet);
    EXPECT_EQ(GetObjCheckState(&list, 2), mcsBullet);
    EXPECT_EQ(GetObjCheckState(&list, 0), mcsUnchecked);
    // The list has four rows, so index 4 is just past the end; reading there, at -1 or from a null
    // list gives mcsUnchecked and raises nothing.
    EXPECT_EQ(GetObjCheckState(&list, 4), mcsUnchecked);
    EXPECT_EQ(GetObjCheckState(&list, -1), mcsUnchecked);
    EXPECT_EQ(GetObjCheckState(nullptr, 0), mcsUnchecked);
    SetObjCheckState(&list, 9, mcsChecked);  // ignored
    SetObjCheckState(nullptr, 0, mcsChecked);
    // 77 lies above the highest state, 10, so GetObjCheckState reads it as unchecked, while
    // GetListCheckNames looks only for a nonzero object and still lists the row.
    list.SetObjects(1, reinterpret_cast<TObject*>(intptr_t(77)));  // not a state
    EXPECT_EQ(GetObjCheckState(&list, 1), mcsUnchecked);
    EXPECT_EQ(GetListCheckNames(&list, true), "b,c");  // any object but 0 counts
    // The flag chooses what is listed: true gives the part before the equals sign, false the whole
    // line.
    EXPECT_EQ(GetListCheckNames(&list, false), "b=2,c=3");

    // The call replaces the whole selection: rows a and c become checked, and row b loses its 77.
    SetListCheckNames(&list, "c,a", true);
    EXPECT_EQ(GetListCheckNames(&list, true), "a,c");  // list order, not the argument's
    EXPECT_EQ(GetObjCheckState(&list, 0), mcsChecked);
    EXPECT_EQ(GetObjCheckState(&list, 1), mcsUnchecked);
    // With false each part is compared with the whole line, so "b=2" and "d" match while "a" does
    // not, the line being "a=1". Unknown and empty parts are skipped.
    SetListCheckNames(&list, "d,b=2,x,,a", false);
    EXPECT_EQ(GetListCheckNames(&list, false), "b=2,d");
    SetListCheckNames(&list, " d", false);  // parts are not trimmed
    EXPECT_EQ(GetListCheckNames(&list, false), "");
    SetListCheckNames(&list, "", true);
    EXPECT_EQ(GetListCheckNames(&list, true), "");
    EXPECT_EQ(GetListCheckNames(nullptr, true), "");
    SetListCheckNames(nullptr, "a", true);
}

// ---- glyphs ----

TEST(CheckGlyphs, EachStateInABox) {
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    for (Integer n = 0; n <= 10; ++n) {
        const TMultiCheckState st = IntToMultiCheck(n);
        // The bitmap is 14 wide while the box is drawn only 13 wide, which leaves column 13 in the
        // backdrop colour to prove that nothing spills over.
        TPaintBox box(14, 13);
        DrawMultiCheck(box.dc, TRect{0, 0, 14, 13}, st, clDefault);
        // A sunken edge in the box one pixel narrower; the inside in the window colour.
        auto edges = DrawLogOf(TDrawKind::Edge);
        ASSERT_EQ(edges.size(), 1u) << n;
        EXPECT_EQ(edges[0].Rect, (TRect{0, 0, 13, 13})) << n;
        // The draw log packs the edge style into the high word and the border flags into the low
        // word.
        EXPECT_EQ(edges[0].Flags, (EDGE_SUNKEN << 16) | BF_RECT) << n;
        EXPECT_EQ(box.Px(0, 0), GetSysColor(COLOR_BTNSHADOW)) << n;
        EXPECT_EQ(box.Px(13, 5), kBackdrop) << n;  // the last column is left alone
        auto images = DrawLogOf(TDrawKind::Image);
        // Unchecked has no image of its own: the box stays empty and the whole inside must be in
        // the window colour.
        if (st == mcsUnchecked) {
            EXPECT_TRUE(images.empty());
            EXPECT_TRUE(box.All(TRect{2, 2, 11, 11}, white));
            continue;
        }
        ASSERT_EQ(images.size(), 1u) << n;
        // Because unchecked has no image, state n uses image n - 1; mcsCancel, number 10, uses
        // image 9, the last of the ten.
        EXPECT_EQ(images[0].Index, n - 1) << n;
        // The edge takes two pixels on each side, so the inside of the 13 pixel box starts at 2
        // and is 9 wide. A 7 pixel glyph is centred with 1 pixel to spare on each side and lands
        // at (3, 3).
        EXPECT_EQ(images[0].Points[0], (TPoint{2 + (9 - 7) / 2, 2 + (9 - 7) / 2})) << n;
        // The glyph puts some dark pixels into the box and leaves its corners white.
        int inked = 0;
        // The loops cover exactly the 7 by 7 square of the glyph, from 3 to 9 both ways.
        for (int y = 3; y < 10; ++y)
            for (int x = 3; x < 10; ++x)
                if (box.Px(x, y) != white) ++inked;
        EXPECT_GT(inked, 0) << n;
        EXPECT_EQ(box.Px(2, 2), white) << n;
    }
}

TEST(CheckGlyphs, SmallBoxesAndColours) {
    {
        // 10 x 10: the inside is 5 x 6, too small for a glyph.
        TPaintBox box(10, 10);
        DrawMultiCheck(box.dc, TRect{0, 0, 10, 10}, mcsChecked, clDefault);
        // Only the glyph is left out when the room is too small; the edge is still drawn and the
        // inside still filled.
        EXPECT_TRUE(DrawLogOf(TDrawKind::Image).empty());
        EXPECT_EQ(DrawLogOf(TDrawKind::Edge).size(), 1u);
        EXPECT_TRUE(box.All(TRect{2, 2, 7, 8}, GetSysColor(COLOR_WINDOW)));
    }
    {
        TPaintBox box(14, 13);
        // A colour other than clDefault replaces the window colour inside the box. The second call
        // draws over the first in the same bitmap, so the fill has to cover what was there, and
        // clBtnFace has to be resolved to the system's colour.
        DrawMultiCheck(box.dc, TRect{0, 0, 14, 13}, mcsUnchecked, clYellow);
        EXPECT_TRUE(box.All(TRect{2, 2, 11, 11}, RGB(255, 255, 0)));
        DrawMultiCheck(box.dc, TRect{0, 0, 14, 13}, mcsUnchecked, clBtnFace);
        EXPECT_TRUE(box.All(TRect{2, 2, 11, 11}, GetSysColor(COLOR_BTNFACE)));
    }
    {
        // Themed: the theme's box; clDefault fills nothing, another colour fills the inside.
        ThemeServices().SetThemesEnabled(true);
        TPaintBox box(14, 13);
        DrawMultiCheck(box.dc, TRect{0, 0, 14, 13}, mcsCancel, clDefault);
        auto el = DrawLogOf(TDrawKind::Element);
        ASSERT_EQ(el.size(), 1u);
        // The theme supplies only an unchecked box, even for mcsCancel; the mark itself still
        // comes from the image list, as the single logged image shows.
        const TThemedElementDetails d =
            ThemeServices().GetElementDetails(tbCheckBoxUncheckedNormal);
        EXPECT_EQ(el[0].Index, d.State);
        EXPECT_TRUE(DrawLogOf(TDrawKind::Fill).empty());  // the themed box shows through
        EXPECT_EQ(DrawLogOf(TDrawKind::Image).size(), 1u);
        ClearDrawLog();
        DrawMultiCheck(box.dc, TRect{0, 0, 14, 13}, mcsUnchecked, clRed);
        EXPECT_EQ(box.Px(2, 2), RGB(255, 0, 0));
        // The theme switch is global, and the tests that expect a classic edge need it off again.
        ThemeServices().SetThemesEnabled(false);
    }
}

// ---- text ----

TEST(IncText, Steps) {
    // The text in def stands in when text is not a number. With keep the result has as many digits
    // as the number it started from; without it leading zeros are dropped.
    struct Case {
        const char* name;
        const char *text, *def;
        Integer delta;
        bool keep;
        const char* want;
    };
    // With keep, passing the top gives all zeros and not a remainder: "5" plus 100 is "0", though
    // 105 ends in 5. Going below zero gives all nines, so the fallback "000" minus 1 is "999".
    // When neither text is a number, the first comes back unchanged. The long cases have more
    // digits than a 64-bit integer can hold, so the sum must not depend on an integer type.
    const Case cases[] = {
        {"keeps width up", "09", "", 1, true, "10"},
        {"wraps to zeros", "99", "", 1, true, "00"},
        {"wraps to nines", "00", "", -1, true, "99"},
        {"pads", "007", "", 2, true, "009"},
        {"big step wraps", "5", "", 100, true, "0"},
        {"plain sum", "09", "", 1, false, "10"},
        {"plain negative", "3", "", -5, false, "-2"},
        {"fallback text", "abc", "5", 2, false, "7"},
        {"fallback width", "", "000", -1, true, "999"},
        {"neither is a number", "abc", "x", 2, false, "abc"},
        {"neither, keeping width", "", "", 1, true, ""},
        {"past the integer range", "2147483647", "", 1, false, "2147483648"},
        {"long width", "00000000000000000000001", "", -2, true, "99999999999999999999999"},
        {"long width up", "00000000000000000000001", "", 5, true, "00000000000000000000006"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncText(c.text, c.def, c.delta, c.keep), c.want) << c.name;
}

TEST(ColourTexts, NamesAndNumbers) {
    ASSERT_NE(ColorList, nullptr);
    ASSERT_EQ(ColorList->Count(), 9);
    EXPECT_EQ(ColorList->Strings(0), "Красный"_a);
    EXPECT_EQ(ColorList->Colors(6), clOlive);
    EXPECT_EQ(ColorList->Strings(8), "Пурпурный"_a);
    struct ToText {
        const char* name;
        TColor color;
        const char* want;  // UTF-8
    };
    // A listed colour gives its name; another gives red, green and blue as three digits each,
    // padded with zeros. System colours are resolved to real values first.
    const ToText toText[] = {
        {"a name", clRed, "Красный"},
        {"numbers", TColor(RGB(1, 2, 3)), "001:002:003"},
        {"system colour resolved", clBtnFace, "212:208:200"},  // the classic face
        {"white", clWhite, "Белый"},
        {"not listed", TColor(RGB(255, 128, 0)), "255:128:000"},
    };
    // The expected names are UTF-8 in the source while the functions work with ANSI strings, so
    // they are converted before comparing.
    for (const ToText& c : toText)
        EXPECT_EQ(ColorToRGBText(c.color), AnsiFromUtf8(c.want)) << c.name;
    struct FromText {
        const char* name;
        const char* text;  // UTF-8
        COLORREF want;
    };
    // Each part is clamped to 0 to 255, so 300 becomes 255 and -5 becomes 0. A part that is
    // missing or not a number counts as 255, which is why "7" gives (7, 255, 255).
    const FromText fromText[] = {
        {"name without case", "серый", RGB(192, 192, 192)},
        {"numbers", "1:2:3", RGB(1, 2, 3)},
        {"clamped and not numbers", "300:-5:abc", RGB(255, 0, 255)},
        {"blanks trimmed", " 10 : 20 :30 ", RGB(10, 20, 30)},
        {"missing parts", "7", RGB(7, 255, 255)},
        {"empty", "", RGB(255, 255, 255)},
        {"extra parts ignored", "1:2:3:4", RGB(1, 2, 3)},
        {"huge number", "99999999999:0:0", RGB(255, 0, 0)},
    };
    for (const FromText& c : fromText)
        EXPECT_EQ(COLORREF(RGBTextToColor(AnsiFromUtf8(c.text))), c.want) << c.name;
}

// ---- resources ----

TEST(BtnEditResources, ListsPensAndFonts) {
    int cx = 0, cy = 0;
    ASSERT_NE(CheckImagesHandle(), nullptr);
    // Ten images serve the eleven check states, since unchecked has none; DrawMultiCheck relies on
    // this when it draws image n - 1.
    EXPECT_EQ(ImageList_GetImageCount(CheckImagesHandle()), 10);
    ImageList_GetIconSize(CheckImagesHandle(), &cx, &cy);
    EXPECT_EQ(cx, 7);
    EXPECT_EQ(cy, 7);
    ImageList_GetIconSize(MonthImagesHandle(), &cx, &cy);
    EXPECT_EQ(cx, 9);
    EXPECT_EQ(ImageList_GetImageCount(MonthImagesHandle()), 13);
    ImageList_GetIconSize(ButtonImagesHandle(), &cx, &cy);
    EXPECT_EQ(cx, 8);
    EXPECT_GE(ImageList_GetImageCount(ButtonImagesHandle()), 1);
    // The edge colours hold values already resolved from the system, not symbolic colour numbers,
    // so they compare directly with GetSysColor.
    EXPECT_EQ(COLORREF(EdgeBasisColor), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(COLORREF(EdgeMajorColor), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(COLORREF(EdgeMinorColor), GetSysColor(COLOR_BTNSHADOW));
    LOGPEN lp{};
    // GetObject returns the number of bytes it filled in, so the assertion makes sure the
    // structure is complete before its colour is read.
    ASSERT_EQ(GetObject(EdgeMinorPen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnColor, GetSysColor(COLOR_BTNSHADOW));
    // A negative height means the height of the characters in pixels. At 96 dots per inch 8 points
    // are 8 * 96 / 72, rounded to 11, and 12 points are 16.
    for (auto [font, height] : {std::pair{BoldFont8(), -11}, std::pair{BoldFont12(), -16}}) {
        LOGFONT lf{};
        ASSERT_EQ(GetObject(font, sizeof lf, &lf), int(sizeof lf));
        EXPECT_EQ(lf.lfHeight, height);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_EQ(lf.lfCharSet, RUSSIAN_CHARSET);
        EXPECT_STREQ(lf.lfFaceName, TFont().Name().c_str());
    }
    EXPECT_EQ(DefaultDropDownRows, 7);
    // The masks are the olive pixels: a glyph drawn on white leaves no olive behind.
    TPaintBox box(7, 7, RGB(255, 255, 255));
    ImageList_Draw(CheckImagesHandle(), 0, box.dc, 0, 0, ILD_TRANSPARENT);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_NE(box.Px(x, y), RGB(128, 128, 0)) << x << "," << y;
}

TEST(BtnEditResources, ImageListDrawWithTheListsOwnStyle) {
    TImageList list(nullptr, 7, 7);
    // The list works on a duplicate, so the colours set in the loop and the list's own handling of
    // its handle do not touch the shared check images.
    list.SetHandle(ImageList_Duplicate(CheckImagesHandle()));
    struct Case {
        const char* name;
        TDrawingStyle style;
        TImageType type;
        TColor bk, blend;
        UINT flags;
        COLORREF bkWant, fgWant;
    };
    // The drawing style and the image type combine into the flags. clNone becomes CLR_NONE,
    // clDefault becomes CLR_DEFAULT, and other colours reach the draw call as resolved RGB values.
    const Case cases[] = {
        {"normal", dsNormal, itImage, clNone, clNone, ILD_NORMAL, CLR_NONE, CLR_NONE},
        {"transparent", dsTransparent, itImage, clWhite, clDefault, ILD_TRANSPARENT,
         RGB(255, 255, 255), CLR_DEFAULT},
        {"selected mask", dsSelected, itMask, clDefault, clRed, ILD_SELECTED | ILD_MASK,
         CLR_DEFAULT, RGB(255, 0, 0)},
        {"focus", dsFocus, itImage, clNone, clHighlight, ILD_FOCUS, CLR_NONE,
         GetSysColor(COLOR_HIGHLIGHT)},
    };
    for (const Case& c : cases) {
        list.SetDrawingStyle(c.style);
        list.SetImageType(c.type);
        list.SetBkColor(c.bk);
        list.SetBlendColor(c.blend);
        TPaintBox box(20, 20);
        Exec_ImageList_DrawEx(&list, 3, box.dc, TRect{2, 3, 6, 20});
        auto img = DrawLogOf(TDrawKind::Image);
        ASSERT_EQ(img.size(), 1u) << c.name;
        EXPECT_EQ(img[0].Index, 3) << c.name;
        EXPECT_EQ(img[0].Points[0], (TPoint{2, 3})) << c.name;
        EXPECT_EQ(img[0].Flags, c.flags) << c.name;
        // In the log Color2 is the blend colour and Color the background colour.
        EXPECT_EQ(img[0].Color2, c.fgWant) << c.name;
        EXPECT_EQ(img[0].Color, c.bkWant) << c.name;
        // No larger than R: four columns wide.
        if (c.style == dsNormal) {
            // The glyph is 7 wide and starts at 2, so undipped it would reach column 8; the
            // rectangle ends at 6, and everything from there on must still be backdrop.
            EXPECT_TRUE(box.All(TRect{6, 3, 20, 20}, kBackdrop)) << c.name;
        }
    }
}

// ---- window helpers ----

struct WindowHelpers : TControlsFixture {};

TEST_F(WindowHelpers, NeedFocusAndKillMessage) {
    auto* a = Add<TWinControl>(form, "A", 10, 10, 50, 20);
    auto* hidden = Add<TWinControl>(form, "B", 10, 40, 50, 20);
    auto* disabled = Add<TWinControl>(form, "C", 10, 70, 50, 20);
    hidden->SetVisible(false);
    disabled->SetEnabled(false);
    // Asking for Handle creates the window, so the refusals below come from the control being
    // hidden or disabled and not from a window that does not exist yet.
    a->Handle();
    hidden->Handle();
    disabled->Handle();
    EXPECT_FALSE(NeedFocus(nullptr));
    EXPECT_FALSE(NeedFocus(hidden));
    EXPECT_FALSE(NeedFocus(disabled));
    // The return value alone is not enough: GetFocus confirms that Windows really moved the focus.
    EXPECT_TRUE(NeedFocus(a));
    EXPECT_EQ(GetFocus(), a->Handle());

    HWND w = a->Handle();
    PostMessage(w, WM_CHAR, 'x', 0);
    PostMessage(w, WM_CHAR, 'y', 0);
    // KillMessage takes out one matching message, the oldest. Of the two characters 'x' goes and
    // 'y' stays, and after 'y' is read the queue holds no more.
    KillMessage(w, WM_CHAR);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, w, WM_CHAR, WM_CHAR, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM('y'));
    EXPECT_FALSE(PeekMessage(&m, w, WM_CHAR, WM_CHAR, PM_NOREMOVE));
    // A quit taken by the filter is put back.
    PostQuitMessage(3);
    KillMessage(nullptr, WM_QUIT);
    // The exit code 3 has to survive the round trip. Reading with PM_REMOVE also takes the quit
    // out of the queue, so it cannot end a message loop of a later test.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(m.wParam, WPARAM(3));
}

TEST(WindowHelpersPlain, DoubleClicks) {
    const Cardinal t = GetDoubleClickTime();
    // The first click, at time 1000 and point (5, 7), against which the cases are measured.
    const TClickState click{1000, {5, 7}};
    struct Case {
        const char* name;
        Cardinal time;
        TSmallPoint pos;
        bool want;
    };
    // A second click counts only when less than the double-click time has passed and the point is
    // exactly the same; one pixel of movement is enough to refuse it. For time 999 the unsigned
    // difference is 0xFFFFFFFF, far above the limit.
    const Case cases[] = {
        {"at once", 1000, {5, 7}, true},
        {"just inside", 1000 + t - 1, {5, 7}, true},
        {"at the limit", 1000 + t, {5, 7}, false},
        {"moved", 1001, {6, 7}, false},
        {"earlier (unsigned difference)", 999, {5, 7}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDoubleClick(click, c.time, c.pos), c.want) << c.name;
    // From 0xFFFFFFF0 to 0x10 the unsigned difference is 0x20, or 32 milliseconds, so a click
    // across the wrap of the tick counter still counts.
    const TClickState wrap{0xFFFFFFF0u, {1, 1}};
    EXPECT_TRUE(IsDoubleClick(wrap, 0x10, {1, 1}));  // the clock wrapped
}

}  // namespace
