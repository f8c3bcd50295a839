// The grid's hints (cells, titles, record images), the keyboard hint, tooltips, the control
// put over the indicator column, the record image lists and the incremental search line.
// Hints are polled: each test puts the cursor on a point of the grid and polls once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ToolTipManager.h"
#include "grid/GridFixture.h"
#include "grid/GridHints.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImageList.h"

namespace {

// The grid of these tests leaves the pointer's hit test, cursor and moves to the default
// window handling: hints are polled, not driven by them.
class THintTestGrid : public TCoolGrid {
public:
    explicit THintTestGrid(TComponent* AOwner) : TCoolGrid(AOwner) {}

protected:
    bool HandleMessage(TMessage& Message) override {
        switch (Message.Msg) {
            case WM_NCHITTEST:
            case WM_SETCURSOR:
            case WM_MOUSEMOVE:
                DefaultHandler(Message);
                return true;
            default:
                return TCoolGrid::HandleMessage(Message);
        }
    }
};

// The fixture's grid over 20 records: rows 16 high from y 21; columns N 34..79, Name
// 80..167, Sum 168..227 (drawn rects).
struct GridHints : TGridFixture {
    void SetUp() override {
        TGridFixture::SetUp();
        delete grid;
        grid = new THintTestGrid(form);
        grid->SetName("Grid");
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 240);
        Pump();
        Open(20);
        Attach();
        ASSERT_EQ(grid->DefaultRowHeight(), 16);
    }
    TGridColumn* Col(Integer I) { return grid->Columns()->GetColumn(I); }
    // Puts the cursor on the grid's client point (X, Y) and polls the hint once.
    void PollAt(Integer X, Integer Y) {
        const TPoint s = grid->ClientToScreen(TPoint{X, Y});
        SetCursorPos(s.X, s.Y);
        Pump();
        grid->CheckCellHint();
    }
    bool HintShown() { return grid->HintWindow()->Shown(); }
    std::string HintText() { return HintShown() ? grid->HintWindow()->Caption() : ""; }
    // The hint window's top left in grid client coordinates.
    TPoint HintOrigin() {
        RECT r;
        GetWindowRect(grid->HintWindow()->Handle(), &r);
        return grid->ScreenToClient(TPoint{r.Left, r.Top});
    }
};

TEST_F(GridHints, CellHintShowsOnlyWhatDoesNotFitUnlessTheColumnAsksOtherwise) {
    struct Case {
        const char* Name;
        Integer Width;  // of the Name column
        bool WordWrap;
        bool Below;  // OnCheckHintInfo clears OverCell
        bool Empty;  // OnCheckHintInfo empties the text
        const char* Shown;
    };
    const Case cases[] = {
        {"fits", 88, false, false, false, ""},
        {"cut off", 30, false, false, false, "Row 2"},
        {"fits, shown below", 88, false, true, false, "Row 2"},
        {"cut off, word-wrapped", 30, true, false, false, ""},
        {"cut off, no text", 30, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        grid->ReleaseCellHint();
        TGridColumn* name = Col(1);
        name->SetWidth(c.Width);
        name->SetWordWrap(c.WordWrap);
        name->OnCheckHintInfo = [&c](TObject*, PCellHintInfo Info) {
            if (c.Below) Info->OverCell = false;
            if (c.Empty) Info->Text.clear();
        };
        const TRect cell = grid->GetCellBounds(1, 1);
        PollAt(cell.Left + 5, cell.Top + 4);
        EXPECT_EQ(HintText(), c.Shown);
        EXPECT_EQ(grid->HintCol(), 1);
        EXPECT_EQ(grid->HintRow(), 1);
        if (*c.Shown && c.Below) {
            EXPECT_GE(HintOrigin().Y, cell.Bottom - 1);
        }
        name->OnCheckHintInfo = nullptr;
    }
}

// A cell needs 25 pixels more than its text for the text to count as fitting.
TEST_F(GridHints, CellHintEdgeIsTheTextWidthPlusTwentyFive) {
    TGridColumn* name = Col(1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, name->Font()->Handle());
    SIZE text{0, 0};
    GetTextExtentPoint32(dc, "Row 2", 5, &text);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (const auto& [extra, shown] : {std::pair{24, true}, std::pair{25, false}}) {
        SCOPED_TRACE(extra);
        grid->ReleaseCellHint();
        name->SetWidth(60);
        name->SetWidth(60 + text.cx + extra - grid->GetCellBounds(1, 1).Width());
        ASSERT_EQ(grid->GetCellBounds(1, 1).Width(), text.cx + extra);
        const TRect cell = grid->GetCellBounds(1, 1);
        PollAt(cell.Left + 5, cell.Top + 4);
        EXPECT_EQ(HintShown(), shown);
    }
}

TEST_F(GridHints, HintInfoIsFilledOncePerCellAndForTheRecordUnderThePointer) {
    Col(1)->SetWidth(30);
    std::vector<std::string> filled;
    Col(1)->OnCheckHintInfo = [&](TObject*, PCellHintInfo Info) {
        filled.push_back(Info->Text);
        EXPECT_EQ(ds->FieldByName("Name")->AsString(), Info->Text);
    };
    const Integer activeBefore = grid->DataLink()->ActiveRecord();
    const TRect row1 = grid->GetCellBounds(1, 1), row3 = grid->GetCellBounds(1, 3);
    PollAt(row1.Left + 5, row1.Top + 4);
    PollAt(row1.Left + 9, row1.Top + 6);  // the same cell: not filled again
    grid->CheckCellHint();
    PollAt(row3.Left + 5, row3.Top + 4);
    EXPECT_EQ(filled, (std::vector<std::string>{"Row 2", "Row 4"}));
    EXPECT_EQ(HintText(), "Row 4");
    EXPECT_EQ(grid->DataLink()->ActiveRecord(), activeBefore);
}

TEST_F(GridHints, EveryPathThatCannotShowReleasesTheHint) {
    Col(1)->SetWidth(30);
    const TRect cell = grid->GetCellBounds(1, 1);
    auto showFirst = [&] {
        grid->ReleaseCellHint();
        PollAt(cell.Left + 5, cell.Top + 4);
        ASSERT_EQ(HintText(), "Row 2");
    };
    // The pointer leaves for the empty space right of the columns.
    showFirst();
    PollAt(grid->ClientWidth() - 5, cell.Top + 4);
    EXPECT_FALSE(HintShown());
    EXPECT_EQ(grid->HintCol(), -1);
    EXPECT_EQ(grid->HintRow(), -1);
    // The pointer leaves the grid's window.
    showFirst();
    SetCursorPos(1000, 760);
    grid->CheckCellHint();
    EXPECT_FALSE(HintShown());
    EXPECT_EQ(grid->HintCol(), -1);
    // The data link goes inactive.
    showFirst();
    ds->Close();
    grid->CheckCellHint();
    EXPECT_FALSE(HintShown());
    EXPECT_EQ(grid->HintRow(), -1);
}

TEST_F(GridHints, KeyboardHintShowsAtTheCurrentCellAndTheHostSeesEveryText) {
    Col(1)->SetWidth(30);
    grid->SetShowHint(false);
    std::vector<std::string> asked;
    grid->OnHint = [&](TObject*, const AnsiString& Text) { asked.push_back(Text); };
    grid->SetSelectedIndex(1);
    const TRect cell = grid->GetCellBounds(1, 4);
    PollAt(cell.Left + 5, cell.Top + 4);  // without ShowHint nothing shows
    EXPECT_FALSE(HintShown());
    grid->SetKeyboardHint(true);
    grid->CheckCellHint();  // the cursor has not moved: the current cell's hint
    EXPECT_EQ(HintText(), "Row 1");
    EXPECT_EQ(asked, (std::vector<std::string>{"Row 5", "Row 1"}));
    EXPECT_TRUE(grid->KeyboardHint());
    PollAt(cell.Left + 7, cell.Top + 4);  // the pointer moved: the keyboard hint is dropped
    EXPECT_FALSE(grid->KeyboardHint());
    grid->SetKeyboardHint(true);
    grid->ReleaseCellHint();
    EXPECT_FALSE(grid->KeyboardHint());
    EXPECT_FALSE(HintShown());
}

TEST_F(GridHints, TitleHintBelowTheTitleOrTheWholeClippedCaptionPastItsMark) {
    TColumnTitle* t = Col(1)->Title();
    t->SetHint("The name of the row");
    grid->CalcDrawInfo();
    TRect tr = t->TitleRect;
    PollAt(tr.Left + 20, tr.Top + 5);
    EXPECT_EQ(HintText(), "The name of the row");
    EXPECT_EQ(grid->HintPart(), 1);
    EXPECT_EQ(HintOrigin().Y, tr.Bottom + 1);
    EXPECT_EQ(HintOrigin().X, tr.Left);

    struct Case {
        const char* Name;
        bool Markable;
        Integer ShiftX;
    };
    for (const Case& c : {Case{"plain", false, 0}, Case{"markable", true, 12}}) {
        SCOPED_TRACE(c.Name);
        grid->ReleaseCellHint();
        t->SetHint("");
        t->SetCaption("A caption far too long for its column");
        TColumnTitleOptions o = t->Options();
        if (c.Markable)
            o << toMarkable;
        else
            o >> toMarkable;
        t->SetOptions(o);
        grid->CalcDrawInfo();
        tr = t->TitleRect;
        PollAt(tr.Left + 30, tr.Top + 5);
        EXPECT_EQ(HintText(), "A caption far too long for its column");
        EXPECT_EQ(HintOrigin().X, tr.Left + c.ShiftX);
        EXPECT_EQ(HintOrigin().Y, tr.Top);
    }
    // A caption that fits shows nothing.
    grid->ReleaseCellHint();
    t->SetCaption("Name");
    grid->CalcDrawInfo();
    PollAt(t->TitleRect.Left + 30, t->TitleRect.Top + 5);
    EXPECT_FALSE(HintShown());
}

TEST_F(GridHints, RecordImageHintNamesTheImageUnderThePointer) {
    TCustomImageList images(nullptr, 8, 8);
    grid->SetRecordImages(&images);
    grid->OnGetImageIndex = [this](TObject*, TIndexMappingProc) {
        // The grid's MapImage reaches the procedure the handler was given.
        grid->MapImage({0, 1, 2}, "first;;third");
    };
    grid->CalcDrawInfo();
    const Integer left = grid->DrawInfo().Indicator.Rect.Left;
    const Integer y = grid->GetCellBounds(1, 2).Top + 4;
    struct Case {
        Integer X;
        const char* Shown;
        Integer HintCol;
    };
    const Case cases[] = {
        {left + 1, "first", 0}, {left + 8 + 1, "", -1}, {left + 16 + 7, "third", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.X);
        PollAt(c.X, y);
        EXPECT_EQ(HintText(), c.Shown);
        EXPECT_EQ(grid->HintCol(), c.HintCol);
        EXPECT_EQ(grid->HintRow(), *c.Shown ? 2 : -1);
    }
    grid->SetRecordImages(nullptr);
}

TEST_F(GridHints, TheRotatedViewHintsTheRowUnderThePointer) {
    // The card's rows are 17 high from y 21: Number, Name, Sum; values from x 151.
    const std::string wide(20, 'W');
    ds->Edit();
    ds->FieldByName("Name")->SetAsString(wide.c_str());
    ds->Post();
    grid->SetPlaneView(true);
    Pump();
    struct Case {
        const char* Row;
        Integer Y;
        std::string Shown;
    };
    const Case cases[] = {{"Name", 45, wide}, {"Sum", 62, ""}, {"Number", 28, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        grid->ReleaseCellHint();
        PollAt(250, c.Y);
        EXPECT_EQ(HintText(), c.Shown);
    }
    grid->SetPlaneView(false);
}

TEST_F(GridHints, RecordImagesFollowTheirListAndLetItGo) {
    auto* images = new TCustomImageList(nullptr, 12, 10);
    grid->SetRecordImages(images);
    EXPECT_EQ(grid->GetRecordImagesHandle(), images->Handle());
    images->SetWidth(14);  // a change of the list takes its handle and size again
    EXPECT_EQ(grid->GetRecordImagesHandle(), images->Handle());
    grid->SetRecordImages(nullptr);
    EXPECT_EQ(grid->GetRecordImagesHandle(), nullptr);
    grid->SetRecordImages(images);
    delete images;  // a freed list is dropped
    EXPECT_EQ(grid->RecordImages(), nullptr);

    TCustomImageList buttons(nullptr, 16, 16);
    EXPECT_EQ(grid->GetButtonImagesHandle(), nullptr);
    grid->SetButtonImages(&buttons);
    EXPECT_EQ(grid->GetButtonImagesHandle(), buttons.Handle());
    grid->SetButtonImagesHandle(nullptr);  // a nil handle is refused
    EXPECT_EQ(grid->GetButtonImagesHandle(), buttons.Handle());
    grid->SetButtonImages(nullptr);
}

TEST_F(GridHints, ToolTipManagerMadeOnFirstUseHidesByItself) {
    EXPECT_EQ(grid->ToolTips(), nullptr);
    grid->ShowToolTip("Saved", 10, 10);
    TToolTipManager* m = grid->ToolTips();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Owner(), grid);
    EXPECT_EQ(m->HidePause(), 3000u);
    EXPECT_TRUE(m->AutoHide());
    EXPECT_EQ(m->TextItem()->Description(), "Saved");
    grid->ShowToolTip("Again", 20, 10);
    EXPECT_EQ(grid->ToolTips(), m);
}

TEST_F(GridHints, InplaceControlClampsTheIndicatorAndIsGivenBack) {
    auto* panel = AddControl<TPanel>(form, "Bar", 5, 6, 500, 30);
    panel->SetAlign(alBottom);
    grid->SetIndicatorAutoSize(false);
    grid->SetIndicatorSize(40);
    grid->SetInplaceControl(panel);
    EXPECT_EQ(grid->InplaceControl(), panel);
    EXPECT_EQ(panel->Parent(), grid);
    EXPECT_EQ(panel->Align(), alNone);
    EXPECT_EQ(grid->GetIndicatorSize(), grid->Dimensions()->MaxIndicatorSize());
    const TRect in = grid->InplaceControlBounds();
    EXPECT_EQ(panel->Left(), in.Left - (panel->ControlStyle().Contains(csFramed) ? 0 : 1));
    EXPECT_TRUE(panel->Visible());

    grid->SetInplaceControl(grid);  // the grid itself is refused
    EXPECT_EQ(grid->InplaceControl(), panel);

    grid->SetInplaceControl(nullptr);
    EXPECT_EQ(grid->InplaceControl(), nullptr);
    EXPECT_EQ(panel->Parent(), form);
    EXPECT_EQ(panel->Align(), alBottom);
    EXPECT_EQ(grid->GetIndicatorSize(), 40);

    // A narrow control gets at least the smallest indicator; freeing it drops it.
    auto* small = AddControl<TPanel>(form, "Small", 0, 0, 4, 20);
    grid->SetInplaceControl(small);
    EXPECT_EQ(grid->GetIndicatorSize(), grid->Dimensions()->MinIndicatorSize());
    delete small;
    EXPECT_EQ(grid->InplaceControl(), nullptr);
}

TEST_F(GridHints, IncrementalSearchFindsNextMatchesAndStartsOverOnBackspace) {
    TGridColumn* name = Col(1);
    grid->ShowSearch(name, false);
    ASSERT_TRUE(grid->IncrSearchVisible());
    TGridIncrementalSearchBox* box = grid->SearchBox();
    EXPECT_EQ(grid->GetSearchingColumn(), name);
    EXPECT_EQ(box->SearchIndex(), -1);
    auto type = [&](char C) { box->KeyPress(C); };
    auto current = [&] { return std::string(ds->FieldByName("Name")->AsString()); };
    type('1');  // "Row 1"
    EXPECT_EQ(current(), "Row 1");
    char enter = '\r';
    box->KeyPress(enter);  // the next match: "Row 10"
    EXPECT_EQ(current(), "Row 10");
    type('5');  // "15": "Row 15" follows
    EXPECT_EQ(current(), "Row 15");
    EXPECT_EQ(box->Text(), "15");
    char back = '\b';
    box->KeyPress(back);  // "1" again from the first record
    EXPECT_EQ(current(), "Row 1");
    for (int i = 0; i < 11; ++i) box->KeyPress(enter);  // 1, 10..19, then round to 1
    EXPECT_EQ(current(), "Row 1");

    grid->HideSearch();
    EXPECT_FALSE(grid->IncrSearchVisible());
    EXPECT_EQ(grid->GetSearchingColumn(), nullptr);
    EXPECT_EQ(name->SearchString, "");
}

TEST_F(GridHints, IncrementalSearchFromTheCurrentRecord) {
    ds->RecNo();
    ds->MoveBy(11);  // "Row 12"
    grid->ShowSearch(Col(1), true);
    char one = '1';
    grid->SearchBox()->KeyPress(one);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Row 12");
    grid->SearchMouseUp(nullptr, mbLeft, {}, 0, 0);  // a click on the box hides it
    EXPECT_FALSE(grid->IncrSearchVisible());
}

}  // namespace
