// Image menus, the hint window of parts and drag menus: menu trees, owner-drawn items
// measured and drawn through a scripted menu (checked in the drawing log), hint parts laid
// out with the real font metrics, and items reordered by a scripted drag.
#include <string>
#include <vector>

#include "DrawTestUtil.h"
#include "controls/ExtMenu.h"
#include "controls/zvGraph.h"
#include "platform/gui/Themes.h"
#include "platform_gui/GuiFixture.h"

namespace {

// The unit runs from the package's start (the test main), as in a program.
struct TExtMenuFixture : TControlsFixture {
    // Scripts and the menu information switch are global. They are reset here as well as in the
    // tests, because a failed ASSERT leaves a test early and a script that refers to its locals
    // would otherwise outlive them.
    void TearDown() override {
        SetMenuScript(nullptr);
        SetDragScript(nullptr);
        SetMenuInfoAvailable(true);
        TControlsFixture::TearDown();
    }
};

// The item gets no owner and is reached only through its parent. It is returned so that calls can
// be nested to build deeper levels.
TMenuItem* AddItem(TMenuItem* parent, const char* caption, bool image = true) {
    TMenuItem* i = image ? new TImageMenuItem(nullptr) : new TMenuItem(nullptr);
    i->SetCaption(caption);
    parent->Add(i);
    return i;
}

// Root: A (A1, A2, A3), B (B1, B2 (B21)), C.
struct TTree {
    TMenuItem root{nullptr};
    TTree() {
        TMenuItem* a = AddItem(&root, "A");
        for (const char* c : {"A1", "A2", "A3"}) AddItem(a, c);
        TMenuItem* b = AddItem(&root, "B");
        AddItem(b, "B1");
        // The inner call creates "&B2" below B and returns it, which makes it the parent of B21.
        AddItem(AddItem(b, "&B2"), "B21");
        AddItem(&root, "C");
    }
};

}  // namespace

TEST(ExtMenuTree, FindByLevelsAndByCaption) {
    TTree t;
    struct {
        // One byte for each level, the lowest byte first, counting from 1. 0x0301 is item 1 (A)
        // and then its child 3, A3; 0x010202 is B, then B2, then B21. 0x0302 asks for a third
        // child of B, which has two, and a zero in the lowest byte finds nothing even when a
        // higher byte is set, as in 0x0100.
        Cardinal path;
        const char* found;  // nullptr: none
    } levels[] = {
        {0x01, "A"},       {0x03, "C"},       {0x0302, nullptr},   {0x0301, "A3"},
        {0x0102, "B1"},    {0x010202, "B21"}, {0x04, nullptr},     {0x00, nullptr},
        {0x0100, nullptr}, {0x0401, nullptr}, {0x020202, nullptr},
    };
    for (const auto& c : levels) {
        TMenuItem* m = FindMenuByLevels(&t.root, c.path);
        // A missing item is compared as the text "nil", so one string comparison covers both
        // outcomes and a failure prints readable values.
        EXPECT_EQ(m ? std::string(m->Caption()) : std::string("nil"), c.found ? c.found : "nil")
            << c.path;
    }
    EXPECT_EQ(FindMenuByLevels(nullptr, 1), nullptr);
    struct {
        // Captions joined by backslashes. Case is ignored, as in "a\\a2", the ampersand of the
        // stored caption does not count, so "B2" finds "&B2", and a backslash at the end changes
        // nothing. One unknown part makes the whole search fail.
        const char* path;
        const char* found;
    } captions[] = {
        {"A", "A"},        {"a\\a2", "A2"},    {"B\\B2\\B21", "B21"}, {"B\\B2\\", "&B2"},
        {"B\\X", nullptr}, {"X\\A1", nullptr}, {"C\\", "C"},
    };
    for (const auto& c : captions) {
        TMenuItem* m = FindMenuByCaption(&t.root, c.path);
        EXPECT_EQ(m ? std::string(m->Caption()) : std::string("nil"), c.found ? c.found : "nil")
            << c.path;
    }
}

TEST(ExtMenuTree, AssignCopiesTheTreeAndReplacesTheChildren) {
    TTree t;
    // The second child of A gets a value other than the default in each property that the copy is
    // checked for.
    TMenuItem* a2 = t.root.Items(0)->Items(1);
    a2->SetChecked(true);
    a2->SetShortCut(ShortCut(VK_F5, false, true, false));
    a2->SetTag(7);
    a2->SetImageIndex(3);
    a2->SetEnabled(false);
    a2->SetHint("hint");
    int clicks = 0;
    a2->OnClick = [&](TObject*) { ++clicks; };
    TCustomImageList images(nullptr, 16, 14);
    TImageMenuItem dest(nullptr);
    dest.SetCaption("keep");
    // An earlier child of the destination. It must be gone afterwards, or the count below would be
    // 4.
    AddItem(&dest, "old");
    AssignMenuItems(&t.root, &dest, &images);
    // The root has no caption: the destination keeps its own.
    EXPECT_EQ(dest.Caption(), "keep");
    EXPECT_EQ(dest.ImagesHandle(), images.Handle());
    ASSERT_EQ(dest.Count(), 3);
    EXPECT_EQ(dest.Items(0)->Caption(), "A");
    ASSERT_EQ(dest.Items(1)->Items(1)->Count(), 1);
    EXPECT_EQ(dest.Items(1)->Items(1)->Items(0)->Caption(), "B21");
    // The copies are image items, since only these can carry the image list handed to
    // AssignMenuItems.
    auto* c2 = dynamic_cast<TImageMenuItem*>(dest.Items(0)->Items(1));
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->Owner(), nullptr);
    EXPECT_TRUE(c2->Checked());
    EXPECT_FALSE(c2->Enabled());
    EXPECT_EQ(c2->ShortCut(), a2->ShortCut());
    EXPECT_EQ(c2->Tag(), 7);
    EXPECT_EQ(c2->ImageIndex(), 3);
    EXPECT_EQ(c2->Hint(), "hint");
    EXPECT_EQ(c2->ImagesHandle(), images.Handle());
    ASSERT_TRUE(bool(c2->OnClick));
    // The copied handler is the same closure, so calling it on the copy raises the counter that
    // was set up for the source item.
    c2->OnClick(c2);
    EXPECT_EQ(clicks, 1);
}

TEST(ExtMenuTree, ImageItemsOwnTheListMadeAroundTheirHandle) {
    HIMAGELIST h = ImageList_LoadImage(nullptr, "MENU", 16, 4, RGB(0, 128, 128), IMAGE_BITMAP, 0);
    ASSERT_NE(h, nullptr);
    {
        TImageMenuItem item(nullptr);
        int w = 0, hh = 0;
        item.GetSize(w, hh);
        // Width and height are packed into one number, so 1616 means 16 by 16 and 1614 below means
        // 16 by 14.
        EXPECT_EQ(w * 100 + hh, 1616);  // no handle: 16 x 16
        item.SetImagesHandle(h);
        item.GetSize(w, hh);
        EXPECT_EQ(w * 100 + hh, 1614);
        // Setting a handle only stores it. The list object is made when GetImages is first called,
        // and from then on the item owns that object.
        EXPECT_FALSE(item.OwnsImages());
        TCustomImageList* l = item.GetImages();
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(item.OwnsImages());
        EXPECT_EQ(l->Handle(), h);  // shared, not copied
        // A second call returns the list made by the first one instead of wrapping the handle
        // again.
        EXPECT_EQ(item.GetImages(), l);
        // A list of the caller's replaces the owned one; its end clears the item's.
        auto* mine = new TCustomImageList(nullptr, 16, 16);
        item.SetImages(mine);
        EXPECT_FALSE(item.OwnsImages());
        EXPECT_EQ(item.ImagesHandle(), mine->Handle());
        // The item has to be told when a list it does not own is destroyed; otherwise Images would
        // be left pointing at freed memory.
        delete mine;
        EXPECT_EQ(item.Images(), nullptr);
        EXPECT_EQ(item.ImagesHandle(), nullptr);
        // Sets the handle again and lets the item make its list, so that the item is destroyed at
        // the end of the block while it owns a list around h.
        item.SetImagesHandle(h);
        item.GetImages();
    }
    // The owned list shared the handle: it is still a list.
    EXPECT_EQ(ImageList_GetImageCount(h), 16);
    ImageList_Destroy(h);
}

// ---- owner draw through a scripted menu ----

namespace {

struct TOwnerDrawn : TExtMenuFixture {
    HWND owner = nullptr;
    // Never assigned in these tests, so measuring and drawing get null here and depend on the
    // handle that each item carries.
    TCustomImageList* shared = nullptr;
    HIMAGELIST menuImages = nullptr;
    TPopupMenu* menu = nullptr;
    // Collects a copy of each structure after MeasureItem has filled it in, in the order the
    // messages arrive.
    std::vector<MEASUREITEMSTRUCT> measured;
    void SetUp() override {
        TExtMenuFixture::SetUp();
        menuImages = ImageList_LoadImage(nullptr, "MENU", 16, 4, RGB(0, 128, 128), IMAGE_BITMAP, 0);
        // A window without size that exists only to receive the owner-draw messages of the menu.
        // It passes them to MeasureItem and DrawItem, as a program's window would, and returns 1
        // to say that they were handled.
        owner = CreateWindowWithHandler(
            0, "TMenuOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
            [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                if (msg == WM_MEASUREITEM) {
                    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
                    MeasureItem(mis, shared);
                    measured.push_back(*mis);
                    return 1;
                }
                if (msg == WM_DRAWITEM) {
                    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lp), shared);
                    return 1;
                }
                return DefWindowProc(w, msg, wp, lp);
            },
            nullptr);
        menu = new TPopupMenu(form);
    }
    // The window and the image list are created here by hand, so they are released before the
    // inherited part takes down the form and the global state.
    void TearDown() override {
        DestroyWindow(owner);
        ImageList_Destroy(menuImages);
        TExtMenuFixture::TearDown();
    }
    // Each item gets the handle directly instead of a list object. An image index of -1 is used
    // for separators, which show no image.
    TImageMenuItem* Item(const char* caption, int image) {
        auto* i = new TImageMenuItem(menu);
        i->SetCaption(caption);
        i->SetImagesHandle(menuImages);
        i->SetImageIndex(image);
        menu->Items()->Add(i);
        return i;
    }
    // Works out the expected text size with the same font the menu uses. DT_CALCRECT only measures
    // and draws nothing. The ampersand takes no width, because DT_NOPREFIX is not given. The
    // previous font is selected back before the device context is released.
    static int TextWidth(const AnsiString& s, bool bold, int* height = nullptr) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, ExtMenuFont(bold));
        RECT r{0, 0, 0, 0};
        DrawText(dc, s.c_str(), int(s.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        if (height) *height = r.Bottom - r.Top;
        return r.Right - r.Left;
    }
    // The system's size for menu check marks, which is the lower limit for bar and row. If the
    // query fails, the ASSERT leaves just this helper and the caller's values stay as they were.
    static void CheckSize(int& w, int& h) {
        NONCLIENTMETRICS m;
        ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
        w = m.iMenuWidth;
        h = m.iMenuHeight;
    }
    // The menu items are brought up to date first, then the script is installed, and
    // TrackPopupMenu runs it before returning. The script is removed at once because it usually
    // refers to locals of the test.
    void Track(TMenuScript script) {
        UpdateMenuItem(menu->Items(), nullptr);
        SetMenuScript(std::move(script));
        TrackPopupMenu(menu->Items()->Handle(), TPM_RIGHTBUTTON, 10, 10, 0, owner, nullptr);
        SetMenuScript(nullptr);
    }
};

}  // namespace

TEST_F(TOwnerDrawn, ItemsAreMeasuredWithTheImageBarAndTheMenuFont) {
    Item("&Open", 0)->SetShortCut(ShortCut('O', false, true, false));
    Item("-", -1);
    Item("Save all", 1)->SetDefault(true);
    Item("No bar", 2)->SetTag(-2);
    std::vector<MEASUREITEMSTRUCT> seen;
    Track([&](TMenuTracker& t) {
        // Measuring is finished before the script starts, so the list is complete here and the
        // menu can be cancelled without drawing.
        seen = measured;
        t.Cancel();
    });
    ASSERT_EQ(seen.size(), 4u);
    int cw = 0, ch = 0;
    CheckSize(cw, ch);
    // The image bar is as wide as the check mark or the 16 pixel image plus 2, whichever is more.
    // With a check width of 13 that makes 18.
    const int bar = std::max(cw, 16 + 2);
    int th = 0;
    // Caption and shortcut are measured as one string without a gap, and 17 pixels are added for
    // the space around them. With a bar of 18 and a text of 70 the item is 105 wide.
    EXPECT_EQ(int(seen[0].itemWidth), bar + TextWidth("&OpenCtrl+O", false, &th) + 17);
    // The tallest of three decides: the check mark height, the image height of 14 plus 2, and the
    // text height.
    EXPECT_EQ(int(seen[0].itemHeight), std::max({ch, 14 + 2, th}));
    // The native item carries the pointer to its menu item, which is how MeasureItem knows what it
    // is measuring.
    EXPECT_EQ(seen[0].itemData, reinterpret_cast<uintptr_t>(menu->Items()->Items(0)));
    // Packed as width * 100 + height: a separator is 6 by 6, without bar or text.
    EXPECT_EQ(seen[1].itemWidth * 100 + seen[1].itemHeight, 606u);
    // The default item is drawn in bold, so it has to be measured in bold too, or its text would
    // not fit.
    EXPECT_EQ(int(seen[2].itemWidth), bar + TextWidth("Save all", true) + 17);
    // Makes sure that the two fonts really differ in width; with equal widths the check above
    // would prove nothing.
    EXPECT_NE(TextWidth("Save all", true), TextWidth("Save all", false));
    // The fonts are the system's menu font with the Cyrillic character set.
    NONCLIENTMETRICS m;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    for (bool bold : {false, true}) {
        LOGFONT lf{};
        ASSERT_EQ(GetObject(ExtMenuFont(bold), sizeof lf, &lf), int(sizeof lf));
        EXPECT_EQ(lf.lfCharSet, 204);
        EXPECT_EQ(lf.lfWeight, bold ? 700 : 400);
        EXPECT_STREQ(lf.lfFaceName, m.lfMenuFont.lfFaceName);
        EXPECT_EQ(lf.lfHeight, m.lfMenuFont.lfHeight);
    }
    // This item has the tag -2 and is measured without the bar: just the text plus 17.
    EXPECT_EQ(int(seen[3].itemWidth), TextWidth("No bar", false) + 17);
    // No item object: the default size.
    MEASUREITEMSTRUCT none;
    MeasureItem(&none, nullptr);
    // Packed in the same way: 100 wide and 20 high.
    EXPECT_EQ(none.itemWidth * 100 + none.itemHeight, 10020u);
}

TEST_F(TOwnerDrawn, NativeItemsCarryTheItemAndTheirType) {
    Item("A", 0);
    Item("-", -1);
    Item("B", 1)->SetBreak(mbBarBreak);
    Item("hidden", 1)->SetVisible(false);
    Item("C", 1);
    // An ordinary TMenuItem among the image items. It is not owner-drawn and keeps the native
    // radio mark.
    auto* plain = new TMenuItem(menu);
    plain->SetCaption("Plain");
    plain->SetRadioItem(true);
    menu->Items()->Add(plain);
    UpdateMenuItem(menu->Items(), nullptr);
    HMENU h = menu->Items()->Handle();
    struct {
        int pos;
        UINT type;
        // The item expected in the native data, or null where the data is not checked.
        TMenuItem* data;
    } rows[] = {
        {0, MFT_OWNERDRAW, menu->Items()->Items(0)},
        {1, MFT_OWNERDRAW | MFT_SEPARATOR, menu->Items()->Items(1)},
        {2, MFT_OWNERDRAW | MFT_MENUBARBREAK, menu->Items()->Items(2)},
        {3, MFT_OWNERDRAW, menu->Items()->Items(4)},  // positions count visible items only
        {4, MFT_RADIOCHECK, nullptr},
    };
    for (const auto& r : rows) {
        MENUITEMINFO info;
        // Only the fields named in this mask are filled in by GetMenuItemInfo, so both the type
        // and the data have to be asked for.
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        ASSERT_TRUE(GetMenuItemInfo(h, UINT(r.pos), true, &info));
        // Other type bits are masked out, so that only the four bits this test is about are
        // compared.
        EXPECT_EQ(info.fType & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_MENUBARBREAK | MFT_RADIOCHECK),
                  r.type)
            << r.pos;
        if (r.data) {
            EXPECT_EQ(info.dwItemData, reinterpret_cast<uintptr_t>(r.data)) << r.pos;
        }
    }
}

TEST_F(TOwnerDrawn, DrawingNormalHotCheckedDisabledAndSeparator) {
    TImageMenuItem* open = Item("Open", 2);
    open->SetShortCut(ShortCut('O', false, true, false));
    Item("-", -1);
    TImageMenuItem* checked = Item("Checked", 3);
    checked->SetChecked(true);
    TImageMenuItem* off = Item("Off", 4);
    off->SetEnabled(false);
    int cw = 0, ch = 0;
    CheckSize(cw, ch);
    const int bar = std::max(cw, 18);
    // A drawing surface larger than the items; its device context is handed to the scripted menu
    // in place of the screen.
    TPaintBox box(300, 40);
    const COLORREF menuRgb = ColorToRGB(clMenu);
    // A condition for the whole test: with equal menu and window colours the items would be drawn
    // in the flat style and the edges expected below would be missing.
    ASSERT_NE(menuRgb, ColorToRGB(clWindow));  // the classic colours: not flat
    struct TDrawn {
        std::vector<TDrawRecord> log;
        TSize size;
    };
    std::vector<TDrawn> drawn;
    // Draws each item in the given state and appends one entry per item. The log is cleared before
    // each item, so an entry holds only that item's records. The list itself is not cleared here;
    // a caller that wants indexes from 0 must do so between passes.
    auto drawAll = [&](UINT state) {
        Track([&](TMenuTracker& t) {
            for (int i = 0; i < t.Count(); ++i) {
                ClearDrawLog();
                TDrawn d;
                d.size = t.Draw(i, state, box.dc);
                d.log = DrawLog();
                drawn.push_back(d);
            }
            t.Cancel();
        });
    };
    // Gives the first record of a kind, and with a text only one with exactly that text, or null
    // if there is none. The pointer leads into the log passed in, so it is valid only until that
    // log is cleared.
    auto find = [](const std::vector<TDrawRecord>& log, TDrawKind kind,
                   const char* text = nullptr) {
        for (const auto& r : log)
            if (r.Kind == kind && (!text || r.Text == text)) return &r;
        return static_cast<const TDrawRecord*>(nullptr);
    };
    drawAll(0);
    ASSERT_EQ(drawn.size(), 4u);
    {
        // Normal: the gradient bar, the menu fill, the image centred in the bar, the caption
        // and the shortcut.
        const auto& log = drawn[0].log;
        const int h = drawn[0].size.cy;
        const TDrawRecord* g = find(log, TDrawKind::Gradient);
        ASSERT_NE(g, nullptr);
        // The gradient covers the bar alone and runs from the window colour to the menu colour,
        // where the fill of the rest takes over.
        EXPECT_EQ(g->Rect, (RECT{0, 0, bar, h}));
        EXPECT_EQ(g->Color, ColorToRGB(clWindow));
        EXPECT_EQ(g->Color2, menuRgb);
        const TDrawRecord* img = find(log, TDrawKind::Image);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->Index, 2);
        // Half of the free space goes to each side. With a bar of 18 and a height of 20 the image
        // starts at 1, 3.
        EXPECT_EQ(img->Points[0], (POINT{(bar - 16) / 2, (h - 14) / 2}));
        const TDrawRecord* cap = find(log, TDrawKind::Text, "Open");
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->Color, ColorToRGB(clMenuText));
        EXPECT_EQ(cap->FontWeight, 400);
        // The text starts at least 7 pixels to the right of the bar; the exact place is left open.
        EXPECT_GE(cap->Points[0].X, bar + 7);
        const TDrawRecord* sc = find(log, TDrawKind::Text, "Ctrl+O");
        ASSERT_NE(sc, nullptr);
        EXPECT_GT(sc->Points[0].X, cap->Points[0].X);
        // An edge marks a checked or a selected item, so a normal one must have none.
        EXPECT_EQ(find(log, TDrawKind::Edge), nullptr);
    }
    {
        // The separator: bar, fill and an etched line 3 pixels down, from 2 past the bar.
        const auto& log = drawn[1].log;
        EXPECT_NE(find(log, TDrawKind::Gradient), nullptr);
        const TDrawRecord* e = find(log, TDrawKind::Edge);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Rect.Left, bar + 2);
        EXPECT_EQ(e->Rect.Top, 3);
        // The log keeps the kind of edge in the upper 16 bits and the sides it is drawn on in the
        // lower 16. Here only the top side is drawn, which gives a single line.
        EXPECT_EQ(e->Flags, (EDGE_ETCHED << 16) | BF_TOP);
        EXPECT_EQ(find(log, TDrawKind::Text), nullptr);
        EXPECT_EQ(find(log, TDrawKind::Image), nullptr);
    }
    {
        // Checked: the pattern with a sunken edge in the bar, the image one pixel on.
        const auto& log = drawn[2].log;
        const int h = drawn[2].size.cy;
        const TDrawRecord* e = find(log, TDrawKind::Edge);
        ASSERT_NE(e, nullptr);
        // The frame stays inside the bar, one pixel in from each side, and does not reach the
        // caption.
        EXPECT_EQ(e->Rect, (RECT{1, 1, bar - 1, h - 1}));
        EXPECT_EQ(e->Flags, (BDR_SUNKENOUTER << 16) | BF_RECT);
        const TDrawRecord* img = find(log, TDrawKind::Image);
        ASSERT_NE(img, nullptr);
        // One pixel right and down from the normal place gives the pressed look: with a bar of 18
        // the left side moves from 1 to 2.
        EXPECT_EQ(img->Points[0], (POINT{(bar - 16) / 2 + 1, (h - 14) / 2 + 1}));
    }
    {
        // Disabled: the text in clBtnShadow, the image dimmed.
        const TDrawRecord* cap = find(drawn[3].log, TDrawKind::Text, "Off");
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->Color, ColorToRGB(clBtnShadow));
        const TDrawRecord* img = find(drawn[3].log, TDrawKind::Image);
        ASSERT_NE(img, nullptr);
        // The dimming is requested through the blend flag of the image list call, so a single set
        // bit is enough to recognise it.
        EXPECT_NE(img->Flags & ILD_BLEND50, 0u);
    }
    // Selected: a raised-inner edge for an enabled item; a disabled one is drawn as normal.
    drawn.clear();
    // The previous entries were dropped first, so index 0 is again "Open" and index 3 is "Off".
    // Pointers taken from the old entries are no longer valid.
    drawAll(ODS_SELECTED);
    ASSERT_EQ(drawn.size(), 4u);
    const TDrawRecord* hot = find(drawn[0].log, TDrawKind::Edge);
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->Flags, (BDR_RAISEDINNER << 16) | BF_RECT);
    // The highlight of a selected item takes the place of the gradient bar, so no gradient record
    // may remain.
    EXPECT_EQ(find(drawn[0].log, TDrawKind::Gradient), nullptr);
    EXPECT_NE(find(drawn[3].log, TDrawKind::Gradient), nullptr);
    EXPECT_EQ(find(drawn[3].log, TDrawKind::Text, "Off")->Color, ColorToRGB(clBtnShadow));
    // Flat (themes on): a highlight frame and the hot-light fill.
    ThemeServices().SetThemesEnabled(true);
    // The look is chosen while drawing, so the items have to be drawn again after themes are
    // switched on.
    drawn.clear();
    drawAll(ODS_SELECTED);
    // Switched off straight after drawing, before the checks: a failed ASSERT below leaves the
    // test, and the setting would carry over into the next one.
    ThemeServices().SetThemesEnabled(false);
    const TDrawRecord* frame = find(drawn[0].log, TDrawKind::Frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Color, ColorToRGB(clHighlight));
    const TDrawRecord* fill = find(drawn[0].log, TDrawKind::Fill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Color, ColorToRGB(GetHotLightColor()));
    // The fill lies one pixel inside the item on each side, so the highlight frame around it stays
    // visible.
    EXPECT_EQ(fill->Rect, (RECT{1, 1, drawn[0].size.cx - 1, drawn[0].size.cy - 1}));
}

// ---- the hint window ----

namespace {

// A negative height asks for the height of the characters, without the internal leading that a
// positive value would include.
TFont* FontOf(int height, bool bold = false) {
    auto* f = new TFont;
    f->SetHeight(height);
    if (bold) f->SetStyle(TFontStyles{fsBold});
    return f;
}

// Measures text the way the hint is expected to: wrapped at width, with ampersands taken as plain
// characters. DT_CALCRECT replaces the starting height of 20 and sets the right side to the width
// in use. The old font goes back before the device context is deleted.
TRect Measure(TFont* f, const AnsiString& text, int width) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f->Handle());
    RECT r{0, 0, width, 20};
    DrawText(dc, text.c_str(), int(text.size()), &r,
             DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    return TRect{r.Left, r.Top, r.Right, r.Bottom};
}

}  // namespace

TEST_F(TExtMenuFixture, HintPartsAreLaidOutInTheirFonts) {
    auto* hint = new TCustomHintWindow(form);
    EXPECT_EQ(hint->Color(), clInfoBk);
    EXPECT_EQ(hint->Font()->Color(), clInfoText);
    // The first part starts a line even without NewLine.
    hint->AddHint("Small ", FontOf(-16), false);
    // Passing false continues the current line, so this part stands beside the first one.
    hint->AddHint("Large", FontOf(-24, true), false);
    // Without a font of its own a part uses the font of the hint window, which is why second is
    // measured with hint->Font() below. True starts a new line.
    hint->AddHint("second line", nullptr, true);
    ASSERT_EQ(hint->Lines().size(), 2u);
    ASSERT_EQ(hint->Lines()[0].size(), 2u);
    hint->ActivateHintAtPoint(200, 150);
    EXPECT_TRUE(hint->PartsMode());
    EXPECT_TRUE(hint->Shown());
    // Three quarters of the screen width. The division comes first and drops the remainder: 1366 /
    // 4 * 3 is 1023.
    const int limit = GetSystemMetrics(SM_CXSCREEN) / 4 * 3;
    TRect small = Measure(hint->Lines()[0][0].Font, "Small ", limit);
    // A later part on the same line has only the width that the parts before it have left.
    TRect large = Measure(hint->Lines()[0][1].Font, "Large", limit - small.Width());
    TRect second = Measure(hint->Font(), "second line", limit);
    // The centring check needs parts of different height; with equal heights the offset would be 0
    // in any case.
    ASSERT_GT(large.Height(), small.Height());
    const TRect& p0 = hint->Lines()[0][0].Rect;
    const TRect& p1 = hint->Lines()[0][1].Rect;
    const TRect& p2 = hint->Lines()[1][0].Rect;
    // The shorter part is centred on the line.
    EXPECT_EQ(p0, (TRect{0, (large.Height() - small.Height()) / 2, small.Width(),
                         (large.Height() - small.Height()) / 2 + small.Height()}));
    // The tallest part sets the height of the line and therefore starts at its top. It begins
    // where the first part ends.
    EXPECT_EQ(p1, (TRect{small.Width(), 0, small.Width() + large.Width(), large.Height()}));
    // The next line starts below the tallest part of the line before it, and again at the left
    // side.
    EXPECT_EQ(p2, (TRect{0, large.Height(), second.Width(), large.Height() + second.Height()}));
    // The widest line decides the width of the window; the bounds below add 8 pixels to it and 3
    // to the total height.
    const int wide = std::max(small.Width() + large.Width(), second.Width());
    EXPECT_EQ(hint->BoundsRect(),
              (TRect{200, 150, 200 + wide + 8, 150 + large.Height() + second.Height() + 3}));
    // Painted: every part in its font at its place.
    ClearDrawLog();
    hint->Repaint();
    std::vector<std::string> texts;
    // The log holds the drawing of other windows too, so only records of the hint's own window
    // count.
    for (const auto& r : DrawLogOf(TDrawKind::Text))
        if (r.Window == hint->Handle())
            texts.push_back(std::string(r.Text) + "@" + std::to_string(r.FontHeight));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Small @-16", "Large@-24",
                                        "second line@" + std::to_string(hint->Font()->Height())}));
    hint->Clear();
    EXPECT_TRUE(hint->Lines().empty());
}

TEST_F(TExtMenuFixture, HintTextModeAndTheEmptyHint) {
    struct TRefusing : TCustomHintWindow {
        using TCustomHintWindow::TCustomHintWindow;
        // Refuses one particular text, which shows that the window asks this method before it
        // appears.
        bool CheckHint(const AnsiString& h) override { return h != "no"; }
    };
    auto* hint = new TRefusing(form);
    // An empty text keeps the window hidden just as a refused one does, although CheckHint here
    // would accept it.
    hint->ActivateHintAtPoint("", 10, 10);
    EXPECT_FALSE(hint->Shown());
    hint->ActivateHintAtPoint("no", 10, 10);
    EXPECT_FALSE(hint->Shown());
    hint->ActivateHintAtPoint("A hint", 50, 60);
    EXPECT_TRUE(hint->Shown());
    // Activating with a text must not switch to the layout of parts, which is used when parts were
    // added with AddHint.
    EXPECT_FALSE(hint->PartsMode());
    TRect m = Measure(hint->Font(), "A hint", 100);
    // The same margins as for parts: 8 pixels in width and 3 in height.
    EXPECT_EQ(hint->BoundsRect(), (TRect{50, 60, 50 + m.Width() + 8, 60 + m.Height() + 3}));
    EXPECT_EQ(hint->Caption(), "A hint");
}

TEST_F(TExtMenuFixture, ControlHintStaysInsideTheForm) {
    auto* hint = new TCustomHintWindow(form);
    auto* box = Add<TCustomControl>(form, "Box", 10, 10, 100, 50);
    // The calculated rectangle is in screen coordinates, so the corners of the control and of the
    // form are converted before comparing.
    const TPoint origin = box->ClientToScreen(TPoint{0, 0});
    const TPoint fo = form->ClientToScreen(TPoint{0, 0});
    const AnsiString text = "A longer hint text";
    // The width limit is the middle of 640, 3/4 of the screen and the form's client width.
    TRect base = hint->CalcHintRect(form->ClientWidth(), text, nullptr);
    // The two numbers are an offset from the top left corner of the control's client area, not
    // from the form.
    TRect r = hint->CalcCtrlHint(box, text, 5, 20);
    EXPECT_EQ(r, (TRect{origin.X + 5, origin.Y + 20, origin.X + 5 + base.Width(),
                        origin.Y + 20 + base.Height()}));
    // Past the form's right edge: moved left by the excess.
    r = hint->CalcCtrlHint(box, text, form->ClientWidth() - 20, 0);
    // The hint would have begun 20 pixels before the form's width, counted from a box that itself
    // stands 10 pixels in, and so would run past the edge. It now ends exactly there.
    EXPECT_EQ(r.Right, fo.X + form->ClientWidth());
    // The hint is moved and not made narrower, so its text keeps the same line breaks.
    EXPECT_EQ(r.Width(), base.Width());
}

// ---- drag menus ----

namespace {

struct TDragMenus : TExtMenuFixture {
    TDragMenu* menu = nullptr;
    std::vector<std::string> log;
    void SetUp() override {
        TExtMenuFixture::SetUp();
        menu = new TDragMenu(form);
        for (const char* c : {"One", "Two", "Three", "Four"}) {
            auto* i = new TImageMenuItem(menu);
            i->SetCaption(c);
            menu->Items()->Add(i);
        }
        // The handler only writes down what it is told. The move itself is left to the menu, so
        // log and order can be checked separately.
        menu->OnDragItem = [this](TMenuItem* item, Integer to) {
            log.push_back("drag " + std::string(item->Caption()) + " to " + std::to_string(to));
        };
    }
    // The captions from top to bottom, joined by commas, for comparison with a literal.
    std::string Order() const {
        std::string s;
        for (int i = 0; i < menu->Items()->Count(); ++i)
            s += (i ? "," : "") + std::string(menu->Items()->Items(i)->Caption());
        return s;
    }
    // Pops the menu up; the first showing drags the item at from to the gap of item to; a
    // showing after it records the order the menu shows and cancels.
    void DragBy(int from, int to, DWORD gap, bool pressEscape = false) {
        // Counts the showings of this one call. The script holds it by reference, so the script
        // has to be removed before the method returns.
        int shown = 0;
        SetMenuScript([=, this, &shown](TMenuTracker& t) {
            if (shown++ > 0) {
                log.push_back("shown again " + Order());
                t.Cancel();
                return;
            }
            // Runs while the drag is under way: it first names the gap under the pointer and then
            // releases the button, which ends the drag with a drop.
            SetDragScript([=, &t] {
                t.GetObjectAt(to, gap, nullptr);
                // Escape goes down before the button is released, so it is held when the drop is
                // decided, and goes up afterwards so that no later test finds it pressed.
                if (pressEscape) keybd_event(VK_ESCAPE, 0, 0, 0);
                mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
                if (pressEscape) keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
            });
            // The button must be down before Drag starts. Without this the drag counts as
            // cancelled, as the test of refused and cancelled drags shows.
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
            // The menu closes after a drag even if the item was refused, and a new showing then
            // presents the result.
            EXPECT_EQ(t.Drag(from), MND_ENDMENU);
            EXPECT_TRUE(t.Ended());
            SetDragScript(nullptr);
        });
        menu->Popup(300, 200);
        // Handles whatever was posted during the drag while the script is still installed, so that
        // the second showing gets to it.
        Application->ProcessMessages();
        SetMenuScript(nullptr);
    }
};

}  // namespace

TEST_F(TDragMenus, AnItemDraggedToAGapMovesAndTheMenuShowsAgain) {
    // The index heard is the place of the item after the move. A top gap passes on the position
    // itself, a bottom gap one less: Four dropped at 1 with a bottom gap goes to 0, and Two at 3
    // goes to 2. The value -4 stands for the last item and -3 for the first when it is the one
    // dragged.
    struct {
        int from, to;
        DWORD gap;
        const char* heard;
        const char* order;
    } cases[] = {
        {0, 2, MNGOF_TOPGAP, "drag One to 2", "Two,Three,One,Four"},
        {3, 1, MNGOF_BOTTOMGAP, "drag Four to 0", "Four,One,Two,Three"},
        {1, 3, MNGOF_BOTTOMGAP, "drag Two to 2", "One,Three,Two,Four"},
        // -4 drags the last item; a drop at -3 (before the first) is index 0 with a top gap.
        {-4, -3, MNGOF_BOTTOMGAP, "drag Four to 0", "Four,One,Two,Three"},
        {-3, -4, 0, "drag One to 3", "Two,Three,Four,One"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        // Back to the first order.
        const char* names[] = {"One", "Two", "Three", "Four"};
        // Goes from the first place to the last, so each step leaves the places already filled
        // alone and any order left by the previous case is undone.
        for (int i = 0; i < 4; ++i) menu->Items()->Find(names[i])->SetMenuIndex(i);
        log.clear();
        DragBy(c.from, c.to, c.gap);
        EXPECT_EQ(log, (std::vector<std::string>{c.heard, std::string("shown again ") + c.order}));
        EXPECT_EQ(Order(), c.order);
        // The place of the first showing is kept, so the menu opens again where the user had it.
        EXPECT_EQ(menu->PopupPos(), (TPoint{300, 200}));
        EXPECT_EQ(LastMenuPoint(), (TPoint{300, 200}));
        // The flag is shared by all drag menus and must be down again when the drag is over.
        EXPECT_FALSE(DragPopupList->Dragging);
    }
}

TEST_F(TDragMenus, EscapeDoesNotCancelAndTheEndHandlerReplacesTheMove) {
    int ended = 0;
    menu->OnEndItemDrag = [&](TObject* s) {
        EXPECT_EQ(s, menu);
        ++ended;
    };
    // Escape is held while the button is released, and the drop still counts: the handler hears
    // the target 3.
    DragBy(0, 3, MNGOF_TOPGAP, true);
    // There is no entry for a second showing. With an end handler set, the menu neither moves the
    // item nor opens again and leaves both to the handler.
    EXPECT_EQ(log, (std::vector<std::string>{"drag One to 3"}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Order(), "One,Two,Three,Four");
}

TEST_F(TDragMenus, RefusedAndCancelledDragsChangeNothing) {
    // A refused item is not dragged.
    menu->OnDragItemQuery = [](TMenuItem* i) { return i->Caption() != "Two"; };
    // Index 1 is "Two", the item the query refuses. OnDragItem is not called, and the menu just
    // shows again in the old order.
    DragBy(1, 3, MNGOF_TOPGAP);
    EXPECT_EQ(log, (std::vector<std::string>{"shown again One,Two,Three,Four"}));
    menu->OnDragItemQuery = nullptr;
    // The button released before the drag reached the menu: cancelled.
    log.clear();
    int shown = 0;
    // Unlike DragBy, this script sends no button press before Drag. Later showings are cancelled
    // without a log entry, so an empty log means that no drag was heard.
    SetMenuScript([&](TMenuTracker& t) {
        if (shown++) {
            t.Cancel();
            return;
        }
        EXPECT_EQ(t.Drag(2), MND_ENDMENU);
    });
    menu->Popup(0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Order(), "One,Two,Three,Four");
    // A plain choice is a click.
    int clicks = 0;
    menu->Items()->Items(2)->OnClick = [&](TObject*) { ++clicks; };
    // The script picks the item at index 2 without dragging, so the menu has to behave like an
    // ordinary one.
    SetMenuScript([](TMenuTracker& t) { t.Choose(2); });
    menu->Popup(0, 0);
    // The count is read only after the queue has been emptied, so a click that arrives as a
    // message is included.
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
}

TEST_F(TDragMenus, WithoutMenuInformationTheMenuTakesNoDrops) {
    // The switch is off only while this menu is built, since that is when the drag and drop style
    // is set. It goes back on before the checks, which need the same functions to read the style.
    SetMenuInfoAvailable(false);
    auto* plain = new TDragMenu(form);
    for (const char* c : {"A", "B", "C"}) {
        auto* i = new TMenuItem(plain);
        i->SetCaption(c);
        plain->Items()->Add(i);
    }
    SetMenuInfoAvailable(true);
    MENUINFO mi;
    mi.fMask = MIM_STYLE;
    ASSERT_TRUE(LookupGetMenuInfo()(plain->Items()->Handle(), &mi));
    EXPECT_EQ(mi.dwStyle & MNS_DRAGDROP, 0u);
    // The fixture built its own menu while the functions were available, so it serves as the
    // counterexample with the style set.
    ASSERT_TRUE(LookupGetMenuInfo()(menu->Items()->Handle(), &mi));
    EXPECT_NE(mi.dwStyle & MNS_DRAGDROP, 0u);
    int heard = 0;
    plain->OnDragItem = [&](TMenuItem*, Integer) { ++heard; };
    int shown = 0;
    SetMenuScript([&](TMenuTracker& t) {
        if (shown++) {
            t.Cancel();
            return;
        }
        // The same steps as in DragBy, written out because this menu is not the one of the fixture
        // and must not react to them.
        SetDragScript([&] {
            t.GetObjectAt(2, MNGOF_TOPGAP, nullptr);
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        });
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        t.Drag(0);
        SetDragScript(nullptr);
    });
    plain->Popup(0, 0);
    Application->ProcessMessages();
    SetMenuScript(nullptr);
    // Neither the handler nor the order may notice the drag: a menu without the style takes no
    // drop.
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(plain->Items()->Items(0)->Caption(), "A");
}

TEST_F(TExtMenuFixture, TheDropTargetLivesWhileADragMenuLives) {
    HWND wnd = DragPopupList->Window();
    TDragDropObject* probe = new TDragDropObject;
    // The test holds a reference of its own. Registering and revoking add and release one each,
    // and without this the probe could be freed in between.
    probe->AddRef();
    // Nothing registered yet: a registration of our own is taken (and revoked again).
    EXPECT_EQ(RegisterDragDrop(wnd, probe), S_OK);
    EXPECT_EQ(RevokeDragDrop(wnd), S_OK);
    // The first drag menu registers the shared drop target for this window, so a second
    // registration is turned down.
    auto* m = new TDragMenu(form);
    EXPECT_NE(DragPopupList->DropObject, nullptr);
    EXPECT_EQ(RegisterDragDrop(wnd, probe), DRAGDROP_E_ALREADYREGISTERED);
    // This was the last drag menu, so the target is withdrawn. Revoking once more therefore
    // reports that nothing is registered.
    delete m;
    EXPECT_EQ(DragPopupList->DropObject, nullptr);
    EXPECT_EQ(RevokeDragDrop(wnd), DRAGDROP_E_NOTREGISTERED);
    probe->Release();
    // The stub's answers.
    TDragDropObject o;
    // The object is a local, so the reference taken here is never given back; the count must not
    // reach zero through a release.
    o.AddRef();
    // Any value other than null will do. It is never followed and only serves to show that
    // EnumFormatEtc sets the pointer to null, even though it returns S_OK.
    IEnumFORMATETC* e = reinterpret_cast<IEnumFORMATETC*>(&o);
    EXPECT_EQ(o.EnumFormatEtc(1, &e), S_OK);
    EXPECT_EQ(e, nullptr);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    // The first argument says that Escape is pressed, yet the drag goes on as long as the button
    // is down. This is the rule behind the Escape test above.
    EXPECT_EQ(o.QueryContinueDrag(true, 0), S_OK);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    // Once the button is up the answer is to drop, whatever the Escape argument says in the call
    // before.
    EXPECT_EQ(o.QueryContinueDrag(false, 0), DRAGDROP_S_DROP);
    Application->ProcessMessages();
    EXPECT_NE(FEndDragDropMessage, 0u);
    // Registering the same text again returns the same number, so equality shows that the message
    // was registered under exactly this name.
    EXPECT_EQ(FEndDragDropMessage, RegisterWindowMessage("GridToolButtonEndDragDrop"));
}
