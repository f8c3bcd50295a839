// The theme kit: off by default, element details with the platform's part and state numbers,
// drawing recorded as element records.
#include "platform/gui/GdiLog.h"
#include "platform/gui/Themes.h"

namespace {

// Exercises the theme services object that ThemeServices() returns: the enabled switch, the
// mapping of element constants to a class, part and state triple, and drawing into a memory bitmap
// while the draw log records it. The switch keeps its value between calls, so the first case sets
// it back to off before it ends.
TEST(Themes, OffUnlessSwitchedOn) {
    EXPECT_FALSE(ThemeServices().ThemesEnabled());
    ThemeServices().SetThemesEnabled(true);
    EXPECT_TRUE(ThemeServices().ThemesEnabled());
    ThemeServices().SetThemesEnabled(false);
}

TEST(Themes, ElementDetails) {
    TThemeServices& t = ThemeServices();
    struct {
        const char* name;
        TThemedElementDetails got, want;
    } cases[] = {
        {"push normal", t.GetElementDetails(tbPushButtonNormal), {teButton, 1, 1}},
        {"push disabled", t.GetElementDetails(tbPushButtonDisabled), {teButton, 1, 4}},
        {"check box unchecked", t.GetElementDetails(tbCheckBoxUncheckedNormal), {teButton, 3, 1}},
        {"check box checked", t.GetElementDetails(tbCheckBoxCheckedNormal), {teButton, 3, 5}},
        {"spin up pressed", t.GetElementDetails(tsUpPressed), {teSpin, 1, 3}},
        {"spin down normal", t.GetElementDetails(tsDownNormal), {teSpin, 2, 1}},
        {"spin down disabled", t.GetElementDetails(tsDownDisabled), {teSpin, 2, 4}},
        {"tool button hot", t.GetElementDetails(ttbButtonHot), {teToolBar, 1, 2}},
        {"tool button checked hot", t.GetElementDetails(ttbButtonCheckedHot), {teToolBar, 1, 6}},
        {"tool separator", t.GetElementDetails(ttbSeparatorNormal), {teToolBar, 5, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Themes, DrawAndContent) {
    TDrawLogSession drawLog;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(30, 30, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    ClearDrawLog();
    TThemeServices& t = ThemeServices();
    RECT r{2, 2, 22, 20};
    t.DrawElement(dc, t.GetElementDetails(tbPushButtonPressed), r);
    auto log = DrawLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Kind, TDrawKind::Element);
    EXPECT_EQ(log[0].Rect, r);
    // The record packs the element class into the high word of Flags and the part into the low
    // word, while the state goes to Index. A pressed push button is part 1, state 3.
    EXPECT_EQ(log[0].Flags, (static_cast<DWORD>(teButton) << 16) | 1u);
    EXPECT_EQ(log[0].Index, 3);
    EXPECT_EQ(GetPixel(dc, 10, 10), GetSysColor(COLOR_BTNFACE));
    // The content area is the rectangle shrunk on each side, by 2 for the button and by 1 for the
    // spin part.
    EXPECT_EQ(t.ContentRect(dc, t.GetElementDetails(tbPushButtonNormal), r), (RECT{4, 4, 20, 18}));
    EXPECT_EQ(t.ContentRect(dc, t.GetElementDetails(tsUpNormal), r), (RECT{3, 3, 21, 19}));
    // The old bitmap goes back first, because a bitmap that is still selected into a DC cannot be
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}

}  // namespace
