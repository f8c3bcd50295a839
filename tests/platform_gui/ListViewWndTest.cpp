// The list-view window class through its messages: items and their states (one focus, a
// single selection), the change notices the parent hears, keys and clicks at both ends of
// the list, callback texts, columns, scrolling limits and the incremental search text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/ListViewWnd.h"
#include "platform_gui/GuiFixture.h"

namespace {

// Drives a list view by messages alone and checks both its answers and the notices it sends to its
// parent. Each test calls Make first, which puts a recording parent window on the fixture's form,
// the list inside it and the items inside the list. A message sent to the list may come back to
// the parent as WM_NOTIFY before SendMessage returns, so changes and codes can be checked straight
// after a call. Both vectors keep growing through a test, and a test clears them before a step
// whose notices it counts.
struct TListViewWndTest : TControlsFixture {
    HWND parent = nullptr, lv = nullptr;
    std::vector<NMLISTVIEW> changes;
    std::vector<UINT> codes;

    // Style is added to the child and visible bits, and a Height smaller than the items need makes
    // the list scroll. The ASSERT inside leaves only this function, not the test that called it.
    void Make(DWORD Style, int Items, int Height = 200) {
        InitListViewClass();
        WNDCLASS wc;
        // A window class stays registered for the whole process, so a later test finds it and
        // skips the registration.
        if (!GetClassInfo(nullptr, "LVTestParent", &wc)) {
            WNDCLASS n;
            n.lpfnWndProc = &DefWindowProc;
            n.lpszClassName = "LVTestParent";
            RegisterClass(n);
        }
        // The handler captures this, so the parent window must not outlive the fixture.
        parent = CreateWindowWithHandler(
            0, "LVTestParent", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 300, form->Handle(), nullptr,
            [this](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
                if (msg != WM_NOTIFY) return DefWindowProc(w, msg, wp, lp);
                auto* h = reinterpret_cast<NMHDR*>(lp);
                codes.push_back(h->code);
                // The notice is copied because lp points at a structure owned by the sender, good
                // only during the call.
                if (h->code == LVN_ITEMCHANGED)
                    changes.push_back(*reinterpret_cast<NMLISTVIEW*>(h));
                // The text and the image are made from the indexes, so a wrong item or column
                // shows in the answer: item 2, column 0 gives "item2.0" and image 102.
                if (h->code == LVN_GETDISPINFO) {
                    auto* d = reinterpret_cast<NMLVDISPINFO*>(h);
                    std::string t = "item" + std::to_string(d->item.iItem) + "." +
                                    std::to_string(d->item.iSubItem);
                    // snprintf cuts the text to cchTextMax, the closing zero included, so a short
                    // buffer is not overrun.
                    if (d->item.mask & LVIF_TEXT)
                        snprintf(d->item.pszText, size_t(d->item.cchTextMax), "%s", t.c_str());
                    if (d->item.mask & LVIF_IMAGE) d->item.iImage = d->item.iItem + 100;
                }
                return 0;
            },
            nullptr);
        lv = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | Style, 0, 0, 200, Height,
                            parent, nullptr, nullptr, nullptr);
        ASSERT_TRUE(lv);
        LVCOLUMN c;
        c.mask = LVCF_WIDTH | LVCF_TEXT;
        c.cx = 100;
        c.pszText = const_cast<char*>("A");
        SendMessage(lv, LVM_INSERTCOLUMN, 0, LPARAM(&c));
        // Items store no text or image of their own; the list has to ask the parent for both
        // through LVN_GETDISPINFO.
        for (int i = 0; i < Items; ++i) {
            LVITEM it;
            it.mask = LVIF_TEXT | LVIF_IMAGE;
            it.iItem = i;
            it.pszText = LPSTR_TEXTCALLBACK;
            it.iImage = I_IMAGECALLBACK;
            SendMessage(lv, LVM_INSERTITEM, 0, LPARAM(&it));
        }
    }
    void TearDown() override {
        // The parent goes first, taking the list with it, while the form and the vectors its
        // handler writes to still exist.
        if (parent) DestroyWindow(parent);
        TControlsFixture::TearDown();
    }
    UINT State(int i) const { return UINT(SendMessage(lv, LVM_GETITEMSTATE, WPARAM(i), 0xFFFF)); }
    // Only the bits in mask change, so a state of 0 with a mask bit clears that bit. An index of
    // -1 addresses every item at once.
    void Set(int i, UINT state, UINT mask) {
        LVITEM it;
        it.state = state;
        it.stateMask = mask;
        SendMessage(lv, LVM_SETITEMSTATE, WPARAM(i), LPARAM(&it));
    }
    // The search starts after from, so -1 includes item 0; it answers -1 when no later item
    // matches.
    int Next(int from, UINT flags) const {
        return int(SendMessage(lv, LVM_GETNEXTITEM, WPARAM(from), LPARAM(flags)));
    }
    void Key(Word vk) {
        SetFocus(lv);
        SendMessage(lv, WM_KEYDOWN, vk, 0);
    }
};

TEST_F(TListViewWndTest, StatesAndTheirNotices) {
    Make(LVS_REPORT | LVS_SINGLESEL, 5);
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 5);
    Set(1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    // Focus and selection set in one call arrive as one notice, and filling the list has recorded
    // no change before it.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].iItem, 1);
    EXPECT_EQ(changes[0].uOldState, 0u);
    EXPECT_EQ(changes[0].uNewState, LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(changes[0].uChanged, LVIF_STATE);
    // A single selection and one focus: the other item loses both, with its own notice.
    changes.clear();
    Set(3, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    // The count is fixed at three although only two items change, so merging or splitting these
    // notices fails here.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(State(1), 0u);
    EXPECT_EQ(State(3), LVIS_FOCUSED | LVIS_SELECTED);
    EXPECT_EQ(Next(-1, LVNI_FOCUSED), 3);
    EXPECT_EQ(Next(3, LVNI_SELECTED), -1);
    EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // Setting what is already set tells nothing; items outside are ignored.
    changes.clear();
    Set(3, LVIS_SELECTED, LVIS_SELECTED);
    Set(5, LVIS_SELECTED, LVIS_SELECTED);
    // -2 is used because -1 would mean every item.
    Set(-2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(SendMessage(lv, LVM_GETITEMSTATE, 5, 0xFFFF), 0);
    EXPECT_EQ(SendMessage(lv, LVM_DELETEITEM, 5, 0), 0);
    // For deletion -1 is just an index outside the list and is refused.
    EXPECT_EQ(SendMessage(lv, LVM_DELETEITEM, WPARAM(-1), 0), 0);
}

TEST_F(TListViewWndTest, AMultiSelectionTakesEveryItem) {
    Make(LVS_REPORT, 4);
    Set(-1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 4);
    // The list reports each item by itself, not one notice for the whole call.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(Next(-1, LVNI_SELECTED), 0);
    EXPECT_EQ(Next(3, LVNI_SELECTED), -1);
    // Deleting the first item moves the others up with their states.
    Set(2, 0, LVIS_SELECTED);
    // Item 2 was just deselected; after the deletion it answers as item 1, and the still selected
    // item 1 as item 0.
    SendMessage(lv, LVM_DELETEITEM, 0, 0);
    EXPECT_EQ(State(1), 0u);
    EXPECT_EQ(State(0), UINT(LVIS_SELECTED));
}

TEST_F(TListViewWndTest, KeysStopAtBothEnds) {
    struct Case {
        Word key;
        int focus;
    };
    // The keys run in this order on one list, each starting where the last one left the focus. The
    // first Down finds no focus and lands on item 0.
    const Case cases[] = {{VK_DOWN, 0},       {VK_UP, 0},   {VK_END, 19}, {VK_DOWN, 19},
                          {VK_PRIOR, 19 - 1}, {VK_HOME, 0}, {VK_NEXT, 0}};
    Make(LVS_REPORT | LVS_SINGLESEL, 20, 100);
    int rh = 0;
    {
        RECT r{};
        SendMessage(lv, LVM_GETITEMRECT, 0, LPARAM(&r));
        rh = r.Bottom - r.Top;
    }
    int page = int(SendMessage(lv, LVM_GETCOUNTPERPAGE, 0, 0));
    // With a page of one item or of the whole list, the paging keys could not be told from single
    // steps or from Home and End.
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 20);
    // Page Up starts from item 19 and Page Down from item 0, each moving by one full page: with a
    // page of 5 they reach 14 and 5.
    int expectPrior = 19 - page, expectNext = page;
    for (const Case& c : cases) {
        Key(c.key);
        int want = c.key == VK_PRIOR ? expectPrior : c.key == VK_NEXT ? expectNext : c.focus;
        EXPECT_EQ(Next(-1, LVNI_FOCUSED), want) << c.key;
        EXPECT_EQ(Next(-1, LVNI_SELECTED), want) << c.key;
        // The focused item is on the page.
        int top = int(SendMessage(lv, LVM_GETTOPINDEX, 0, 0));
        EXPECT_LE(top, want) << c.key;
        EXPECT_LT(want, top + page) << c.key;
    }
    // Scrolling stops at the first and the last page.
    SendMessage(lv, LVM_SCROLL, 0, -1000 * rh);
    EXPECT_EQ(SendMessage(lv, LVM_GETTOPINDEX, 0, 0), 0);
    SendMessage(lv, LVM_SCROLL, 0, 1000 * rh);
    // The last page is full, so the top index ends at 20 less the page, and one row back gives 19
    // less the page.
    EXPECT_EQ(SendMessage(lv, LVM_GETTOPINDEX, 0, 0), 20 - page);
    SendMessage(lv, LVM_SCROLL, 0, -rh);
    EXPECT_EQ(SendMessage(lv, LVM_GETTOPINDEX, 0, 0), 19 - page);
}

TEST_F(TListViewWndTest, ClicksAndCallbackTexts) {
    Make(LVS_REPORT, 5);
    char buf[32] = {};
    LVITEM it;
    it.iSubItem = 0;
    it.pszText = buf;
    // Six characters hold five letters and the closing zero, so "item2.0" comes back as "item2".
    it.cchTextMax = 6;  // cut to the buffer
    SendMessage(lv, LVM_GETITEMTEXT, 2, LPARAM(&it));
    EXPECT_STREQ(buf, "item2");
    it.mask = LVIF_IMAGE;
    // LVM_GETITEM reads the index from the structure, while LVM_GETITEMTEXT above took it from the
    // message.
    it.iItem = 4;
    SendMessage(lv, LVM_GETITEM, 0, LPARAM(&it));
    EXPECT_EQ(it.iImage, 104);
    // The last item, then Ctrl adds the first, Shift takes the range from the focus.
    auto click = [&](int i, Word mod) {
        RECT r{};
        SendMessage(lv, LVM_GETITEMRECT, WPARAM(i), LPARAM(&r));
        POINT p{r.Left + 3, (r.Top + r.Bottom) / 2};
        SendMessage(lv, WM_LBUTTONDOWN,
                    mod == VK_CONTROL ? MK_CONTROL
                    : mod == VK_SHIFT ? MK_SHIFT
                                      : 0,
                    MAKELPARAM(p.X, p.Y));
    };
    click(4, 0);
    EXPECT_EQ(State(4), LVIS_FOCUSED | LVIS_SELECTED);
    click(0, VK_CONTROL);
    EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 2);
    EXPECT_EQ(Next(-1, LVNI_FOCUSED), 0);
    click(2, VK_SHIFT);
    // The range from 0 to 2 replaces the earlier selection: item 4 drops out, leaving three.
    EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    EXPECT_EQ(State(3), 0u);
    EXPECT_EQ(Next(-1, LVNI_FOCUSED), 2);
    // A header click names the column.
    codes.clear();
    // The point lies in the header strip above the rows, within the first column's 100 pixels.
    SendMessage(lv, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 3));
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], LVN_COLUMNCLICK);
}

TEST_F(TListViewWndTest, ColumnsAndTheSearchText) {
    Make(LVS_REPORT, 3);
    LVCOLUMN c;
    c.mask = LVCF_WIDTH | LVCF_TEXT;
    c.cx = 40;
    c.pszText = const_cast<char*>("B");
    EXPECT_EQ(SendMessage(lv, LVM_INSERTCOLUMN, 10, LPARAM(&c)), 1);  // clamped to the end
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 40);
    // The width comes from the callback texts of the column, with some room added, so it exceeds
    // the bare text.
    SendMessage(lv, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE);
    EXPECT_GT(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0),
              SendMessage(lv, LVM_GETSTRINGWIDTH, 0, LPARAM("item0.1")));
    // Now only the short caption "B" counts, and the last column is not stretched over the free
    // width.
    SendMessage(lv, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_LT(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0),
              SendMessage(lv, LVM_GETSTRINGWIDTH, 0, LPARAM("item0.1")));
    // Columns 0 and 1 exist, so 2 is one past the end and is refused.
    EXPECT_EQ(SendMessage(lv, LVM_DELETECOLUMN, 2, 0), 0);
    EXPECT_EQ(SendMessage(lv, LVM_DELETECOLUMN, 1, 0), 1);
    EXPECT_EQ(SendMessage(lv, LVM_GETCOLUMNWIDTH, 1, 0), 0);
    // Typed characters focus the next item starting with them; the text is kept whole up to
    // its limit.
    SendMessage(lv, WM_CHAR, 'I', 0);
    SendMessage(lv, WM_CHAR, 't', 0);
    // Matching ignores case, since "It" finds "item0.0", and the second letter extends the search
    // instead of moving on to item 1.
    EXPECT_EQ(Next(-1, LVNI_FOCUSED), 0);
    for (int i = 0; i < kListViewSearchMax + 10; ++i) SendMessage(lv, WM_CHAR, 'x', 0);
    // One more than the limit leaves room for the closing zero, which the returned length does not
    // count.
    std::vector<char> out(kListViewSearchMax + 1);
    EXPECT_EQ(SendMessage(lv, LVM_GETISEARCHSTRING, 0, LPARAM(out.data())), kListViewSearchMax);
    // Characters past the limit are dropped from the end, so the text still begins with the first
    // two typed, in their own case.
    EXPECT_EQ(std::string(out.data(), 2), "It");
}

}  // namespace
