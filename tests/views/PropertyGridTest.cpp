// The property grid in a window: row height and size snapping, geometry, scroll clamps, keys
// and mouse as state before and after, reordering rows by dragging, painting.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/UiFixture.h"
#include "core/zvLog.h"
#include "platform/gui/EditCtrls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WindowDC.h"
#include "platform/rtl/Exceptions.h"
#include "views/Design.h"

namespace {

struct InspectorGrid : TUiFixture {
    TForm* form = nullptr;
    TObjectInspector* grid = nullptr;

    void Make(int Rows, int W = 200, int H = 300, TObjInspOptions Options = {}) {
        form = NewForm(10, 10, 500, 500, true);
        grid = AddControl<TObjectInspector>(form, "Grid", 0, 0, W, H);
        grid->SetOptions(Options);
        for (int i = 0; i < Rows; ++i) grid->AddProp("r" + IntToStr(i), IntToStr(i));
        grid->HandleNeeded();
        grid->UpdateLayOut();
        grid->UpdateScrollBar();
    }
    TProperties* P() const { return grid->Properties(); }
    std::string Names() const {
        std::string s;
        for (Integer i = 0; i < P()->Count(); ++i) s += P()->Items(i)->Name() + " ";
        return s;
    }
    int TextHeight() {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, grid->Font()->Handle());
        SIZE size{};
        GetTextExtentPoint32(dc, "X", 1, &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return size.cy;
    }
};

TEST_F(InspectorGrid, RowHeightFollowsTheFont) {
    Make(3);
    const int text = TextHeight();
    ASSERT_GT(text, 0);
    EXPECT_EQ(grid->PropHeight(), text + 3);
    EXPECT_EQ(grid->TextOffset(), 0);
    grid->SetPropHeight(text + 3 + 14);
    EXPECT_EQ(grid->PropHeight(), text + 17);
    EXPECT_EQ(grid->TextOffset(), 14);  // the text sits 14 pixels lower
    grid->SetPropHeight(2);
    EXPECT_EQ(grid->PropHeight(), text + 3);  // never below the font
}

TEST_F(InspectorGrid, FontOfTextHeight13GivesRows16) {
    Make(1);
    // Find a font height whose "X" is 13 pixels tall.
    for (int h = 8; h < 30 && TextHeight() != 13; ++h) grid->Font()->SetHeight(-h);
    ASSERT_EQ(TextHeight(), 13) << "no font of text height 13 on this display";
    grid->SetPropHeight(0);
    EXPECT_EQ(grid->PropHeight(), 16);
}

TEST_F(InspectorGrid, SizeSnapsToWholeRows) {
    Make(10, 200, 300, {ioSizingCheck});
    grid->SetPropHeight(16);
    ASSERT_EQ(grid->PropHeight(), 16);
    const int frame = grid->Height() - grid->ClientHeight();
    ASSERT_EQ(frame, 4);
    struct TCase {
        int request, expected;
    } cases[] = {
        {100, 100},              // 96 = six rows
        {90, 84},                // cut to five rows
        {16 + 4, 20}, {19, 20},  // below frame + one row: refused, the size stays
        {500, 500},              // above ten rows: no cut
    };
    for (const TCase& c : cases) {
        grid->SetHeight(c.request);
        RECT r{};
        GetWindowRect(grid->Handle(), &r);
        EXPECT_EQ(r.Bottom - r.Top, c.expected) << c.request;
    }
    // Too narrow a width is refused; the split line keeps a row left and four right.
    grid->SetWidth(5 * 16 - 1);
    RECT r{};
    GetWindowRect(grid->Handle(), &r);
    EXPECT_EQ(r.Right - r.Left, 200);
    grid->SetSplitSize(1);
    EXPECT_EQ(grid->SplitSize(), 16);
    grid->SetSplitSize(1000);
    EXPECT_EQ(grid->SplitSize(), grid->Width() - 64);
}

TEST_F(InspectorGrid, Geometry) {
    Make(5);
    grid->SetPropHeight(20);
    P()->Items(1)->SetVisible(false);
    EXPECT_EQ(grid->GetDrawIndex(3), 2);
    EXPECT_EQ(grid->VisibleProps(), 4);
    const TRect b = grid->GetPropBounds(3);
    EXPECT_EQ(b.Top, 41);
    EXPECT_EQ(b.Bottom, 59);
    EXPECT_EQ(grid->GetPropIndexAt(5, 0), 0);
    EXPECT_EQ(grid->GetPropIndexAt(5, 20), 2);
    EXPECT_EQ(grid->GetPropIndexAt(5, 79), 4);
    EXPECT_EQ(grid->GetPropIndexAt(5, 80), -1);
    EXPECT_EQ(grid->FirstVisible(), 0);
    P()->Items(0)->SetDisabled(true);
    EXPECT_EQ(grid->FirstVisible(), 2);
    EXPECT_EQ(grid->LastVisible(), 4);
}

TEST_F(InspectorGrid, ScrollClamps) {
    Make(30, 200, 204);
    grid->SetPropHeight(20);
    const int client = grid->ClientHeight();
    const int total = 30 * 20;
    struct TCase {
        int code, pos, expected;
    } cases[] = {
        {SB_BOTTOM, 0, total - client},
        {SB_TOP, 0, 0},
        {SB_LINEUP, 0, 0},
        {SB_LINEDOWN, 0, 20},
        {SB_PAGEDOWN, 0, 20 + client},
        {SB_THUMBTRACK, 57, 40},
        {SB_THUMBPOSITION, 9999, total - client},
        {SB_ENDSCROLL, 0, total - client},
    };
    for (const TCase& c : cases) {
        SendMessage(grid->Handle(), WM_VSCROLL, MAKEWPARAM(c.code, c.pos), 0);
        EXPECT_EQ(grid->ScrollPos(), c.expected) << c.code;
    }
    grid->SetScrollPosition(-5);
    EXPECT_EQ(grid->ScrollPos(), 0);
    // A row selected below the view scrolls to the bottom; above, to the top.
    grid->SetPropIndex(29);
    EXPECT_EQ(grid->ScrollPos(), total - client);
    grid->SetPropIndex(0);
    EXPECT_EQ(grid->ScrollPos(), 0);
}

TEST_F(InspectorGrid, KeysMoveTheSelection) {
    struct TCase {
        const char* name;
        Integer from;
        Word key;
        TShiftState shift;
        Integer to;
    } cases[] = {
        {"down", 0, VK_DOWN, {}, 1},
        {"up at top", 0, VK_UP, {}, 0},
        {"up skips hidden", 3, VK_UP, {}, 1},
        {"down at end", 9, VK_DOWN, {}, 9},
        {"ctrl+end", 3, VK_END, {ssCtrl}, 9},
        {"ctrl+home", 7, VK_HOME, {ssCtrl}, 0},
        {"page down", 0, VK_NEXT, {}, 6},  // five rows fit: five steps over a hidden one
        {"page up", 9, VK_PRIOR, {}, 4},
        {"tab", 4, VK_TAB, {}, 5},
        {"shift+tab", 4, VK_TAB, {ssShift}, 3},
    };
    for (const TCase& c : cases) {
        Make(10, 200, 5 * 20 + 4);
        grid->SetPropHeight(20);
        P()->Items(2)->SetVisible(false);
        grid->SetPropIndex(c.from);
        ASSERT_EQ(grid->PropIndex(), c.from) << c.name;
        Word key = c.key;
        grid->KeyDown(key, c.shift);
        EXPECT_EQ(key, 0) << c.name;
        EXPECT_EQ(grid->PropIndex(), c.to) << c.name;
        delete form;
    }
}

TEST_F(InspectorGrid, ShiftArrowsCollapseAndExpand) {
    Make(0);
    grid->AddProp("a", "", 0);
    grid->AddProp("b", "", 1);
    grid->AddProp("c", "", 0);
    grid->SetPropIndex(0);
    Word key = VK_UP;
    grid->KeyDown(key, {ssShift});
    EXPECT_TRUE(P()->Items(0)->Collapsed());
    EXPECT_FALSE(P()->Items(1)->Visible());
    key = VK_DOWN;
    grid->KeyDown(key, {ssShift});
    EXPECT_FALSE(P()->Items(0)->Collapsed());
    EXPECT_TRUE(P()->Items(1)->Visible());
}

TEST_F(InspectorGrid, MouseClicks) {
    struct TCase {
        const char* name;
        int x, y;
        TMouseButton button;
        TShiftState shift;
        Integer index;           // PropIndex afterwards
        TMultiCheckState check;  // row 1's check state afterwards
        bool marked;             // row 2's mark
        bool collapsed;          // row 3's Collapsed
        int setProperty;         // OnSetProperty calls
    } cases[] = {
        {"select", 150, 25, mbLeft, {}, 1, mcsUnchecked, false, false, 0},
        {"check", 105, 25, mbLeft, {}, 0, mcsChecked, false, false, 1},
        {"check backwards", 105, 25, mbLeft, {ssShift}, 0, mcsBullet, false, false, 1},
        {"right click resets", 105, 25, mbRight, {}, 0, mcsUnchecked, false, false, 0},
        {"mark", 5, 45, mbLeft, {}, 0, mcsUnchecked, true, false, 0},
        {"branch", 5, 65, mbLeft, {}, 0, mcsUnchecked, false, true, 0},
        {"name of a branch", 60, 65, mbLeft, {}, 3, mcsUnchecked, false, false, 0},
    };
    for (const TCase& c : cases) {
        Make(0, 200, 300, {ioSetPropOnCheck});
        grid->AddProp("r0", "");
        TProperty* check = grid->AddProp("r1", "");
        check->SetEditStyle({ebsCheck});
        check->SetMultiCheckSet({mcsUnchecked, mcsChecked, mcsBullet});
        if (c.button == mbRight) check->SetCheckState(mcsChecked);
        grid->AddProp("r2", "")->SetOptions({poMarkable});
        grid->AddProp("r3", "", 0);
        grid->AddProp("r4", "", 1);
        grid->SetPropHeight(20);
        grid->SetSplitSize(100);
        grid->SetPropIndex(0);
        int raised = 0;
        grid->OnSetProperty = [&](TObject*, TProperty*) { ++raised; };
        grid->MouseDown(c.button, c.shift, c.x, c.y);
        grid->MouseUp(c.button, c.shift, c.x, c.y);
        EXPECT_EQ(grid->PropIndex(), c.index) << c.name;
        EXPECT_EQ(check->CheckState(), c.check) << c.name;
        EXPECT_EQ(P()->Items(2)->Marked(), c.marked) << c.name;
        EXPECT_EQ(P()->Items(3)->Collapsed(), c.collapsed) << c.name;
        EXPECT_EQ(raised, c.setProperty) << c.name;
        delete form;
    }
}

// Rows: a(0) a1(1) a2(1) b(0) b1(1) c(0)
struct InspectorDrag : InspectorGrid {
    void MakeTree() {
        Make(0, 200, 300, {ioDragProperties});
        grid->AddProp("a", "", 0);
        grid->AddProp("a1", "", 1);
        grid->AddProp("a2", "", 1);
        grid->AddProp("b", "", 0);
        grid->AddProp("b1", "", 1);
        grid->AddProp("c", "", 0);
    }
    void CtrlArrow(Integer index, Word key) {
        grid->SetPropIndex(index);
        grid->KeyDown(key, {ssCtrl});
    }
};

TEST_F(InspectorDrag, BlocksKeepTheirOrder) {
    struct TCase {
        const char* name;
        Integer row;
        Word key;
        const char* after;
        Integer current;
    } cases[] = {
        {"first block down", 0, VK_DOWN, "b b1 a a1 a2 c ", 2},
        {"last block up", 5, VK_UP, "a a1 a2 c b b1 ", 3},
        {"middle block up to the top", 3, VK_UP, "b b1 a a1 a2 c ", 0},
        {"first block up: nothing", 0, VK_UP, "a a1 a2 b b1 c ", 0},
        {"last block down: nothing", 5, VK_DOWN, "a a1 a2 b b1 c ", 5},
        {"child down within its parent", 1, VK_DOWN, "a a2 a1 b b1 c ", 2},
        {"child across parents: nothing", 2, VK_DOWN, "a a1 a2 b b1 c ", 2},
    };
    for (const TCase& c : cases) {
        MakeTree();
        CtrlArrow(c.row, c.key);
        EXPECT_EQ(Names(), c.after) << c.name;
        EXPECT_EQ(grid->PropIndex(), c.current) << c.name;
        EXPECT_EQ(grid->DrawState(), TObjInspDrawState::dsNormal) << c.name;
        EXPECT_EQ(grid->DragList(), nullptr) << c.name;
        delete form;
    }
}

TEST_F(InspectorDrag, MouseDragToTheEnd) {
    MakeTree();
    grid->SetPropHeight(20);
    grid->MouseDown(mbLeft, {ssCtrl}, 50, 5);  // a with its children
    ASSERT_EQ(grid->DrawState(), TObjInspDrawState::dsDragging);
    ASSERT_EQ(grid->DragList()->Count(), 3);
    grid->MouseMove({ssLeft}, 50, 5 * 20 + 5);  // over c
    EXPECT_EQ(Names(), "b b1 c a a1 a2 ");
    grid->MouseUp(mbLeft, {}, 50, 105);
    EXPECT_EQ(grid->DragList(), nullptr);
}

// Keeps the text of every message logged while it is attached.
struct TCaptureLog : TCustomLog {
    std::string text;
    bool LogRec(TLogMessage* Msg) override {
        text.append(Msg->Text, size_t(Msg->TextLen));
        text += "\n";
        return true;
    }
};

TEST_F(InspectorDrag, ReselectErrorIsLogged) {
    MakeTree();
    ASSERT_NE(AppLog, nullptr) << "the process log is not running";
    grid->SetPropIndex(0);
    bool fail = false;
    P()->Items(0)->OnGetValue = [&](TProperty*, AnsiString&) {
        if (fail) throw Exception("value unreadable");
    };
    auto* capture = new TCaptureLog();
    capture->AddRef();
    AppLog->AddILog(capture);
    fail = true;
    Word key = VK_DOWN;
    EXPECT_NO_THROW(grid->KeyDown(key, {ssCtrl}));
    fail = false;
    AppLog->RemoveILog(capture);
    EXPECT_EQ(Names(), "b b1 a a1 a2 c ");  // the rows stay moved
    EXPECT_NE(capture->text.find("value unreadable"), std::string::npos) << capture->text;
    capture->Release();
}

TEST_F(InspectorGrid, EmptyGridPaintsBackgroundAndSplitLine) {
    Make(0);
    grid->Repaint();
    EXPECT_FALSE(grid->HasVisibleProps());
    EXPECT_GE(UiDrawLog::FillsOf(ColorToRGB(grid->Color()), grid->Handle()).size(), 1u);
}

}  // namespace

namespace {

THintWindow* HintOf(TObjectInspector* Grid) {
    for (Integer i = 0; i < Grid->ComponentCount(); ++i)
        if (auto* h = As<THintWindow>(Grid->Components(i))) return h;
    return nullptr;
}

TEST_F(InspectorGrid, HintsOnTheTimer) {
    struct TCase {
        const char* name;
        int x, row;       // pointer over row at x
        bool changeText;  // OnHint gives another text
        bool shown;
    } cases[] = {
        {"name too wide", 10, 1, false, true},
        {"name fits", 10, 2, false, false},
        {"name fits, host changes the text", 10, 2, true, true},
        {"value of the current row", 150, 0, false, false},
        {"value too wide", 150, 1, false, true},
    };
    for (const TCase& c : cases) {
        Make(0);
        grid->AddProp("current", std::string(300, 'v'));
        grid->AddProp(std::string(80, 'n'), std::string(300, 'w'));
        grid->AddProp("a", "b");
        grid->SetPropHeight(20);
        grid->SetSplitSize(100);
        grid->SetPropIndex(0);
        if (c.changeText)
            grid->OnHint = [](TProperty*, AnsiString& text) { text = "other " + text; };
        SetActiveWindow(form->Handle());
        UiInput::MoveTo(grid->ClientToScreen(TPoint{c.x, c.row * 20 + 10}));
        AdvanceTestClock(100);
        Application->ProcessMessages();
        THintWindow* hint = HintOf(grid);
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->Shown(), c.shown) << c.name;
        delete form;
    }
}

TEST_F(InspectorGrid, ButtonHeldBelowSelectsTheLastRowOnTimer2) {
    Make(10, 200, 5 * 20 + 4);
    grid->SetPropHeight(20);
    grid->SetPropIndex(0);
    grid->SetMouseCapture(true);
    grid->MouseMove({ssLeft}, 50, 200);
    EXPECT_EQ(grid->PropIndex(), 0);
    AdvanceTestClock(10);
    Application->ProcessMessages();
    EXPECT_EQ(grid->PropIndex(), 9);
    grid->SetMouseCapture(false);
}

}  // namespace

namespace {

TEST_F(InspectorGrid, PaintsNamesAndValuesOfViewableRows) {
    Make(0);
    grid->AddProp("first", "v1");
    grid->AddProp("secret", "abc")->SetPasswordChar('*');
    grid->AddProp("hidden", "vh")->SetVisible(false);
    grid->AddProp("parent", "vp", 0);
    grid->AddProp("child", "vc", 1);
    grid->SetPropIndex(0);
    ClearDrawLog();
    grid->Repaint();
    const std::vector<std::string> texts = UiDrawLog::Texts(grid->Handle());
    auto has = [&](const char* t) {
        return std::find(texts.begin(), texts.end(), std::string(t)) != texts.end();
    };
    EXPECT_TRUE(has("first"));
    EXPECT_FALSE(has("v1"));  // the current row's value is the editor's
    EXPECT_TRUE(has("***"));
    EXPECT_FALSE(has("abc"));
    EXPECT_FALSE(has("hidden"));
    EXPECT_TRUE(has("child"));
    EXPECT_TRUE(has("vc"));
}

}  // namespace

namespace {

TEST_F(InspectorGrid, TabLeavesOnlyAtTheEnds) {
    struct TCase {
        const char* name;
        Integer from;
        TShiftState shift;
        bool leaves;
        Integer to;
    } cases[] = {
        {"tab on the last row", 2, {}, true, 2},
        {"shift+tab on the first row", 0, {ssShift}, true, 0},
        {"tab in the middle", 1, {}, false, 2},
    };
    for (const TCase& c : cases) {
        Make(3);
        TEdit* before = AddControl<TEdit>(form, "Before", 300, 0, 80, 20);
        TEdit* after = AddControl<TEdit>(form, "After", 300, 40, 80, 20);
        before->SetTabOrder(0);
        grid->SetTabOrder(1);
        after->SetTabOrder(2);
        grid->SetPropIndex(c.from);
        grid->SetFocus();
        // The grid hands the focus to its editor.
        ASSERT_TRUE(grid->Editor()->Focused()) << c.name;
        Word key = VK_TAB;
        grid->KeyDown(key, c.shift);
        EXPECT_EQ(key, 0) << c.name;
        EXPECT_EQ(!grid->Editor()->Focused(), c.leaves) << c.name;
        EXPECT_FALSE(grid->Focused()) << c.name;
        if (c.leaves) {
            EXPECT_TRUE((c.shift.Contains(ssShift) ? before : after)->Focused()) << c.name;
        }
        EXPECT_EQ(grid->PropIndex(), c.to) << c.name;
        delete form;
    }
}

}  // namespace
