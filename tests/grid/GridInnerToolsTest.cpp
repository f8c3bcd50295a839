// Tool buttons inside a shown grid: their places in the corner block as tables of sizes and
// positions, their order after insertion, removal, re-indexing and drags (onto a button,
// onto itself, left of or above the grid, past the last one), where they are painted, the
// batched repaint of gradient layouts, and the updates buttons following the dataset after
// each operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/zvUtils.h"
#include "grid/GridFixture.h"
#include "grid/GridHints.h"
#include "grid/GridShared.h"
#include "grid/GridToolButton.h"
#include "platform/gui/EditCtrls.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/Window.h"

namespace {

struct GridInnerTools : TGridFixture {
    std::vector<TGridToolButton*> buttons;

    void SetUp() override {
        TGridFixture::SetUp();
        Open(5);
        Attach();
        grid->SetIndicatorAutoSize(false);
    }
    void TearDown() override {
        for (TGridToolButton* b : buttons) delete b;
        TGridFixture::TearDown();
    }
    // Sizes the corner: an indicator Indicator wide, a title band Title high, Size squares.
    void Corner(Integer Indicator, Integer Title, Integer Size) {
        grid->SetIndicatorSize(Indicator);
        grid->SetTitleSize(Title);
        grid->SetButtonSize(Size);
        ASSERT_EQ(grid->GetIndicatorSize(), Indicator);
        ASSERT_EQ(grid->GetTitleSize(), Title);
    }
    TGridToolButton* Add(const char* Name, TGridToolKind Kind = tkCustom) {
        auto* b = new TGridToolButton(form);
        b->SetName(Name);
        b->SetToolKind(Kind);
        b->SetParent(grid);
        buttons.push_back(b);
        return b;
    }
    // The inner buttons by name, in the grid's order.
    std::vector<std::string> Order() {
        std::vector<std::string> v;
        const TList* list = grid->InnerToolButtons();
        for (Integer i = 0; i < list->Count(); ++i)
            v.push_back(static_cast<TGridToolButton*>(list->Items(i))->Name());
        return v;
    }
    // Where each listed button sits: "x,y" for a shown one, "-" for one the grid hid.
    std::vector<std::string> Places() {
        std::vector<std::string> v;
        const TList* list = grid->InnerToolButtons();
        for (Integer i = 0; i < list->Count(); ++i) {
            auto* b = static_cast<TGridToolButton*>(list->Items(i));
            v.push_back(b->Visible() ? std::to_string(b->Left()) + "," + std::to_string(b->Top())
                                     : "-");
        }
        return v;
    }
};

using Strings = std::vector<std::string>;

TEST_F(GridInnerTools, ButtonsFillTheCornerRowByRowAndTheRestAreHidden) {
    struct Case {
        const char* Name;
        Integer Indicator, Title, Size, Count;
        Integer OwnHidden;  // the button the host hid, -1 none
        Strings Places;
    };
    const Case cases[] = {
        {"the default corner holds one", 33, 20, 17, 2, -1, {"3,3", "-"}},
        {"two by two", 50, 40, 17, 5, -1, {"3,3", "20,3", "3,20", "20,20", "-"}},
        {"a hidden button takes no square", 50, 40, 17, 4, 1, {"3,3", "-", "20,3", "3,20"}},
        {"indicator just wide enough", 29, 20, 17, 1, -1, {"3,3"}},
        {"indicator one pixel short", 28, 20, 17, 1, -1, {"-"}},
        {"title band just high enough", 40, 20, 20, 1, -1, {"3,3"}},
        {"title band one pixel short", 40, 20, 21, 1, -1, {"-"}},
        {"small squares",
         40,
         30,
         7,
         9,
         -1,
         {"3,3", "10,3", "17,3", "24,3", "3,10", "10,10", "17,10", "24,10", "3,17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Corner(c.Indicator, c.Title, c.Size);
        for (Integer i = 0; i < c.Count; ++i) {
            TGridToolButton* b = Add(("B" + std::to_string(i)).c_str());
            if (i == c.OwnHidden) b->SetVisible(false);
        }
        EXPECT_EQ(Places(), c.Places);
        for (TGridToolButton* b : buttons) {
            EXPECT_EQ(b->CoolGrid(), grid);
            if (b->Visible()) {
                EXPECT_EQ(b->Width(), c.Size);
            }
        }
        for (TGridToolButton* b : buttons) delete b;
        buttons.clear();
        EXPECT_TRUE(Order().empty());
    }
}

TEST_F(GridInnerTools, ChangingTheCornerPlacesTheButtonsAgain) {
    Corner(33, 20, 17);
    Add("A");
    Add("B");
    Add("C");
    EXPECT_EQ(Places(), (Strings{"3,3", "-", "-"}));
    grid->SetIndicatorSize(50);
    EXPECT_EQ(Places(), (Strings{"3,3", "20,3", "-"}));
    grid->SetTitleSize(40);
    EXPECT_EQ(Places(), (Strings{"3,3", "20,3", "3,20"}));
    grid->SetButtonSize(20);  // (50 - 12) / 20 = 1 column, 40 / 20 = 2 rows
    EXPECT_EQ(Places(), (Strings{"3,3", "3,23", "-"}));
    grid->SetTitleSize(39);
    EXPECT_EQ(Places(), (Strings{"3,3", "-", "-"}));
    grid->SetTitleSize(60);
    EXPECT_EQ(Places(), (Strings{"3,3", "3,23", "3,43"}));
    // A button the host hides gives its square to the next; shown again it takes it back.
    buttons[1]->SetVisible(false);
    EXPECT_EQ(Places(), (Strings{"3,3", "-", "3,23"}));
    buttons[1]->SetVisible(true);
    EXPECT_EQ(Places(), (Strings{"3,3", "3,23", "3,43"}));
}

TEST_F(GridInnerTools, WithoutAnIndicatorThereIsNoRoomEvenForSmallSquares) {
    Corner(33, 20, 7);
    Add("A");
    EXPECT_EQ(Places(), (Strings{"3,3"}));
    grid->SetOptions(grid->GetOptions() >> goIndicator);
    grid->AlignToolButtons();
    EXPECT_EQ(Places(), (Strings{"-"}));
    grid->SetOptions(grid->GetOptions() << goIndicator);
    grid->AlignToolButtons();
    EXPECT_EQ(Places(), (Strings{"3,3"}));
}

TEST_F(GridInnerTools, InsertingAndRemovingKeepsTheListAndTheGridReference) {
    Corner(50, 40, 17);
    TGridToolButton* a = Add("A");
    TGridToolButton* b = Add("B");
    Add("C");
    EXPECT_EQ(Order(), (Strings{"A", "B", "C"}));
    EXPECT_EQ(b->GetIndex(), 1);
    // Leaving the grid: out of both lists, no grid, and the next one moves up.
    b->SetParent(form);
    EXPECT_EQ(Order(), (Strings{"A", "C"}));
    EXPECT_EQ(Places(), (Strings{"3,3", "20,3"}));
    EXPECT_EQ(b->CoolGrid(), nullptr);
    EXPECT_EQ(grid->LinkedToolButtons()->IndexOf(b), -1);
    EXPECT_EQ(b->GetIndex(), -1);  // the stored index of a button without a grid
    // Coming back it goes last.
    b->SetParent(grid);
    EXPECT_EQ(Order(), (Strings{"A", "C", "B"}));
    EXPECT_EQ(b->CoolGrid(), grid);
    // An inner button refuses another grid while it sits in this one.
    TCoolGrid other(form);
    a->SetGrid(&other);
    EXPECT_EQ(a->CoolGrid(), grid);
    EXPECT_EQ(Order(), (Strings{"A", "C", "B"}));
    // A button freed inside the grid leaves its lists.
    delete a;
    buttons.erase(buttons.begin());
    EXPECT_EQ(Order(), (Strings{"C", "B"}));
    EXPECT_EQ(grid->LinkedToolButtons()->IndexOf(a), -1);
}

TEST_F(GridInnerTools, ButtonsOutliveTheirGrid) {
    ASSERT_NE(GlobalGridToolButton, nullptr);
    Corner(50, 40, 17);
    TGridToolButton* inner = Add("Inner", tkUpdates);
    auto* beside = new TGridToolButton(form);
    beside->SetParent(form);
    beside->SetGrid(grid);
    buttons.push_back(beside);
    GlobalGridToolButton->SetParent(grid);
    grid->SetDataSource(nullptr);
    delete grid;
    grid = new TCoolGrid(form);  // for the fixture's tear-down
    for (TGridToolButton* b : {inner, beside, GlobalGridToolButton}) {
        EXPECT_EQ(b->CoolGrid(), nullptr);
        b->Implement();  // nothing left to ask
    }
    EXPECT_EQ(inner->Parent(), nullptr);
    EXPECT_EQ(GlobalGridToolButton->Parent(), nullptr);
    EXPECT_EQ(beside->Parent(), form);
}

TEST_F(GridInnerTools, TheSharedHiddenButtonServesTheGridWithoutASquare) {
    ASSERT_NE(GlobalGridToolButton, nullptr);
    Corner(50, 40, 17);
    Add("A");
    GlobalGridToolButton->SetParent(grid);
    EXPECT_EQ(Order(), (Strings{"A"}));
    EXPECT_EQ(GlobalGridToolButton->CoolGrid(), grid);
    EXPECT_FALSE(GlobalGridToolButton->Visible());
    GlobalGridToolButton->SetParent(nullptr);
    GlobalGridToolButton->SetGrid(nullptr);
    EXPECT_EQ(grid->LinkedToolButtons()->IndexOf(GlobalGridToolButton), -1);
}

TEST_F(GridInnerTools, DraggingAButtonReordersTheBlock) {
    Corner(50, 40, 17);  // squares at (3,3) (20,3) (3,20) (20,20)
    struct Case {
        const char* Name;
        Integer Moved;  // index of the dragged button in A, B, C, D
        Integer X, Y;   // where its top-left corner was dropped
        Strings Order;
    };
    const Case cases[] = {
        {"within its own square", 0, 6, 4, {"A", "B", "C", "D"}},
        {"onto the third", 0, 3, 20, {"B", "C", "A", "D"}},
        {"the last onto the first", 3, 3, 3, {"D", "A", "B", "C"}},
        {"onto the last pixel of the second", 0, 28, 3, {"B", "A", "C", "D"}},
        {"just past the second", 0, 29, 3, {"B", "C", "D", "A"}},
        {"left of the grid", 2, -10, 5, {"C", "A", "B", "D"}},
        {"above the grid", 3, 5, -20, {"D", "A", "B", "C"}},
        {"left of the block, inside the grid", 1, -8, 3, {"B", "A", "C", "D"}},
        {"past the last button", 1, 200, 100, {"A", "C", "D", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* n : {"A", "B", "C", "D"}) Add(n);
        TGridToolButton* moved = buttons[size_t(c.Moved)];
        moved->SetBounds(c.X, c.Y, moved->Width(), moved->Height());
        EXPECT_EQ(Order(), c.Order);
        // The block is laid out again: the buttons sit in their squares by the new order.
        EXPECT_EQ(Places(), (Strings{"3,3", "20,3", "3,20", "20,20"}));
        for (TGridToolButton* b : buttons) delete b;
        buttons.clear();
    }
}

TEST_F(GridInnerTools, OnlyPlacedButtonsHaveASquareToDropOnto) {
    Corner(50, 40, 17);
    // The first button, hidden by the host, keeps its old bounds over the first square.
    TGridToolButton* hidden = Add("H");
    hidden->SetVisible(false);
    Add("A");
    Add("B");
    TGridToolButton* c = Add("C");
    EXPECT_EQ(Places(), (Strings{"-", "3,3", "20,3", "3,20"}));
    ASSERT_EQ(hidden->BoundsRect(), (TRect{3, 3, 20, 20}));
    c->SetBounds(3, 3, c->Width(), c->Height());
    EXPECT_EQ(Order(), (Strings{"H", "C", "A", "B"}));
    EXPECT_EQ(Places(), (Strings{"-", "3,3", "20,3", "3,20"}));
}

TEST_F(GridInnerTools, IndexesMoveButtonsAndArrangingSortsByTheStoredIndex) {
    Corner(50, 40, 17);
    TGridToolButton* a = Add("A");
    Add("B");
    TGridToolButton* c = Add("C");
    struct Case {
        TGridToolButton* Button;
        Integer Index;
        Strings Order;
    };
    const Case cases[] = {
        {c, 0, {"C", "A", "B"}},   // first
        {c, -5, {"C", "A", "B"}},  // below the range: first
        {a, 99, {"C", "B", "A"}},  // above the range: last
        {a, 1, {"C", "A", "B"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Index);
        k.Button->SetIndex(k.Index);
        EXPECT_EQ(Order(), k.Order);
        EXPECT_EQ(Places(), (Strings{"3,3", "20,3", "3,20"}));
    }
    // Buttons that come with stored indexes (as from a form file) are sorted by them.
    for (TGridToolButton* b : buttons) delete b;
    buttons.clear();
    const std::vector<std::pair<const char*, Integer>> stored = {{"X", 2}, {"Y", 0}, {"Z", 1}};
    for (const auto& [name, index] : stored) {
        auto* b = new TGridToolButton(form);
        b->SetName(name);
        b->SetIndex(index);
        b->SetParent(grid);
        buttons.push_back(b);
    }
    EXPECT_EQ(Order(), (Strings{"X", "Y", "Z"}));
    grid->ArrangeToolButtons();
    EXPECT_EQ(Order(), (Strings{"Y", "Z", "X"}));
    EXPECT_EQ(Places(), (Strings{"3,3", "20,3", "3,20"}));
}

TEST_F(GridInnerTools, ButtonsPaintTheirKindsImageInTheirSquares) {
    Corner(50, 40, 17);
    Add("Columns", tkColumns);
    Add("Rotation", tkRotation);
    Add("Editing", tkEditing);
    Add("Bookmarks", tkBookmarks);
    Add("Spare", tkColumns);  // no square left
    Pump();
    TDrawLogSession log;
    PaintNow();
    for (TGridToolButton* b : buttons) {
        InvalidateRect(b->Handle(), nullptr, true);
        UpdateWindow(b->Handle());
    }
    struct Case {
        Integer Button;
        Integer Image;  // of the MENU list, -1 when nothing is painted
        TPoint Place;   // the button's top-left corner in the grid's client area
    };
    const Case cases[] = {
        {0, 1, {3, 3}}, {1, 3, {20, 3}}, {2, 6, {3, 20}}, {3, 2, {20, 20}}, {4, -1, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button);
        TGridToolButton* b = buttons[size_t(c.Button)];
        const std::vector<TDrawRecord> images = UiDrawLog::Of(TDrawKind::Image, b->Handle());
        if (c.Image < 0) {
            EXPECT_FALSE(b->Visible());
            EXPECT_TRUE(images.empty());
            continue;
        }
        ASSERT_FALSE(images.empty());
        EXPECT_EQ(images.back().Index, c.Image);
        // The window sits over the grid's corner, inside the indicator and the title band.
        RECT w;
        GetWindowRect(b->Handle(), &w);
        POINT tl{w.Left, w.Top};
        ScreenToClient(grid->Handle(), &tl);
        EXPECT_EQ(tl.X, c.Place.X);
        EXPECT_EQ(tl.Y, c.Place.Y);
        EXPECT_LE(tl.X + 17, grid->GetIndicatorSize());
        EXPECT_LE(tl.Y + 17, grid->DrawInfo().Title.BottomRight.Y);
    }
}

TEST_F(GridInnerTools, GradientLayoutRepaintsThePlacedButtonsInOneTick) {
    Corner(50, 20, 17);
    TGridToolButton* a = Add("A", tkColumns);
    TGridToolButton* b = Add("B", tkColumns);
    TGridToolButton* spare = Add("Spare", tkColumns);  // no square: never marked
    Pump();
    EXPECT_FALSE(GetCompInfo(a, 30));
    grid->SetRichStyles(TRichStyles{rsGradient});
    grid->AlignToolButtons();
    EXPECT_TRUE(GetCompInfo(a, 30));
    EXPECT_TRUE(GetCompInfo(b, 30));
    EXPECT_FALSE(GetCompInfo(spare, 30));
    {
        TDrawLogSession log;
        AdvanceTestClock(100);
        Pump();
        EXPECT_FALSE(GetCompInfo(a, 30));
        EXPECT_FALSE(GetCompInfo(b, 30));
        EXPECT_FALSE(UiDrawLog::Of(TDrawKind::Image, a->Handle()).empty());
        EXPECT_FALSE(UiDrawLog::Of(TDrawKind::Image, b->Handle()).empty());
    }
    // Without gradients only a button with an in-place control of its own is marked.
    grid->SetRichStyles(TRichStyles{});
    auto* edit = new TEdit(form);
    b->SetInplaceControl(edit);
    grid->AlignToolButtons();
    EXPECT_FALSE(GetCompInfo(a, 30));
    EXPECT_TRUE(GetCompInfo(b, 30));
    AdvanceTestClock(100);
    Pump();
    EXPECT_FALSE(GetCompInfo(b, 30));
    b->SetInplaceControl(nullptr);
    delete edit;
}

// A right click in the data asks the grid's editing button for the context menu, inside the
// grid or beside it; without one the shared hidden button comes to the grid for it.
TEST_F(GridInnerTools, RightClickInTheDataGoesToTheEditingButton) {
    ASSERT_NE(GlobalGridToolButton, nullptr);
    Corner(50, 40, 17);
    std::vector<std::string> errors;  // the editing menu may not be offered yet
    Application->OnException = [&](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    struct Case {
        const char* Name;
        TGridToolKind InnerKind;
        bool LinkedEditing;
        bool SharedComes;
    };
    const Case cases[] = {
        {"no editing button", tkColumns, false, true},
        {"an editing button inside", tkEditing, false, false},
        {"an editing button beside the grid", tkColumns, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GlobalGridToolButton->SetParent(nullptr);
        GlobalGridToolButton->SetGrid(nullptr);
        GlobalGridToolButton->SetToolKind(tkCustom);
        Add("Inner", c.InnerKind);
        if (c.LinkedEditing) {
            auto* beside = new TGridToolButton(form);
            beside->SetParent(form);
            beside->SetToolKind(tkEditing);
            beside->SetGrid(grid);
            buttons.push_back(beside);
        }
        Pump();
        const TRect& data = grid->DrawInfo().Datum.Rect;
        UiInput::ClickAt(grid, data.Left + 20, data.Top + 5, mbRight);
        EXPECT_EQ(GlobalGridToolButton->Parent() == grid, c.SharedComes);
        EXPECT_EQ(GlobalGridToolButton->CoolGrid() == grid, c.SharedComes);
        EXPECT_EQ(GlobalGridToolButton->ToolKind(), c.SharedComes ? tkEditing : tkCustom);
        EXPECT_EQ(Order(), (Strings{"Inner"}));  // the shared button takes no square
        for (TGridToolButton* b : buttons) delete b;
        buttons.clear();
    }
    Application->OnException = nullptr;
    GlobalGridToolButton->SetParent(nullptr);
    GlobalGridToolButton->SetGrid(nullptr);
}

// Updates buttons inside the grid and beside it over the fixture's set with cached updates:
// every data event of the grid refreshes them.
TEST_F(GridInnerTools, UpdatesButtonsFollowEachDatasetOperation) {
    ds->SetCachedUpdates(true);
    Corner(50, 40, 17);
    TGridToolButton* inner = Add("Inner", tkUpdates);
    TGridToolButton* columns = Add("Columns", tkColumns);
    auto* outside = new TGridToolButton(form);
    outside->SetParent(form);
    outside->SetToolKind(tkUpdates);
    outside->SetGrid(grid);
    buttons.push_back(outside);
    std::vector<std::string> changes;
    inner->OnDiamondChanged = [&](TObject*, bool Pending) {
        changes.push_back(Pending ? "on" : "off");
    };
    EXPECT_FALSE(inner->PendingMark());
    struct Case {
        const char* Name;
        std::function<void()> Run;
        bool Pending;
    };
    const Case cases[] = {
        {"edit posted",
         [&] {
             ds->First();
             ds->Edit();
             ds->FieldByName("Name")->SetAsString("Changed");
             ds->Post();
         },
         true},
        {"updates cancelled", [&] { ds->CancelUpdates(); }, false},
        {"record appended",
         [&] {
             ds->AppendRecord({Variant(9), Variant("Nine"), Variant(2.0)});
         },
         true},
        {"updates cancelled again", [&] { ds->CancelUpdates(); }, false},
        {"record deleted",
         [&] {
             ds->Last();
             ds->Delete();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run();
        EXPECT_EQ(ds->UpdatesPending(), c.Pending);
        EXPECT_EQ(inner->PendingMark(), c.Pending);
        EXPECT_EQ(outside->PendingMark(), c.Pending);
        EXPECT_FALSE(columns->PendingMark());
    }
    EXPECT_EQ(changes, (Strings{"on", "off", "on", "off", "on"}));
    ds->CancelUpdates();
}

TEST_F(GridInnerTools, OnlyTheAskedKindsAreRefreshed) {
    ds->SetCachedUpdates(true);
    Corner(50, 40, 17);
    TGridToolButton* updates = Add("Updates", tkUpdates);
    // A change the grid does not hear of (controls disabled) shows once its kind is asked.
    ds->DisableControls();
    ds->First();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Quiet");
    ds->Post();
    ASSERT_TRUE(ds->UpdatesPending());
    grid->CheckToolButtons(TGridToolKinds{tkRotation, tkColumns});
    EXPECT_FALSE(updates->PendingMark());
    grid->CheckToolButtons(TGridToolKinds{tkUpdates});
    EXPECT_TRUE(updates->PendingMark());
    ds->EnableControls();
    ds->CancelUpdates();
    EXPECT_FALSE(updates->PendingMark());
}

// The incremental search box: made on the first typed character, fed through its window,
// hidden by Esc, and freed with the grid.
TEST_F(GridInnerTools, SearchBoxIsMadeShownHiddenAndGoesWithTheGrid) {
    // A grid whose records may not be edited opens no editor: characters start the search.
    grid->SetOptions(grid->GetOptions() << goAutoSearch);
    grid->SetModifyLock({mfEdit});
    grid->SetSelectedIndex(1);  // Name
    grid->SetFocus();
    Pump();
    EXPECT_EQ(grid->SearchBox(), nullptr);
    UiInput::Type("R");
    TGridIncrementalSearchBox* box = grid->SearchBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(grid->IncrSearchVisible());
    EXPECT_EQ(box->Text(), "R");
    UiInput::Type("ow 4");
    EXPECT_EQ(box->Text(), "Row 4");
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 4);
    UiInput::Press(VK_ESCAPE);
    EXPECT_FALSE(grid->IncrSearchVisible());
    EXPECT_EQ(grid->SearchBox(), box);  // kept for the next search
    UiInput::Type("R");
    EXPECT_TRUE(grid->IncrSearchVisible());
    EXPECT_EQ(box->Text(), "R");
    const HWND window = box->Handle();
    ASSERT_TRUE(IsWindow(window));
    grid->SetDataSource(nullptr);
    delete grid;
    grid = new TCoolGrid(form);  // for the fixture's tear-down
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
