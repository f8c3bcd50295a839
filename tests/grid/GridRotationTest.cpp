// The rotated one-record view on a grid without a window: the card's rows (fixed columns
// first, hidden ones left out), the value column forwarding to the user's columns, and the
// way back restoring columns, widths, options, the title height and the current record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "grid/CoolGrid.h"
#include "grid/GridRotation.h"
#include "platform/db/DataLinks.h"
#include "relation/Statics.h"

namespace {

struct GridRotation : TUiFixture {
    std::unique_ptr<TCoolGrid> grid;
    std::unique_ptr<TStaticSet> ds;
    std::unique_ptr<TDataSource> src;
    TGridColumn *n = nullptr, *name = nullptr, *sum = nullptr, *hidden = nullptr;

    void SetUp() override {
        TUiFixture::SetUp();
        ds = std::make_unique<TStaticSet>(nullptr);
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ds.get());
        Field<TIntegerField>("N");
        Field<TStringField>("Name")->SetSize(20);
        Field<TFloatField>("Sum");
        ds->Open();
        for (Integer i = 1; i <= 4; ++i)
            ds->AppendRecord({Variant(i), Variant("Row " + std::to_string(i)), Variant(i * 1.5)});
        grid = std::make_unique<TCoolGrid>(nullptr);
        n = AddColumn("N", "Number", 40);
        name = AddColumn("Name", "Name", 90);
        sum = AddColumn("Sum", "Amount", 60);
        hidden = AddColumn("N", "Secret", 30);
        hidden->SetVisible(false);
        grid->SetDataSource(src.get());
        ds->First();
        ds->Next();  // the current record is the second
    }
    void TearDown() override {
        grid.reset();
        src.reset();
        ds.reset();
        TUiFixture::TearDown();
    }
    template <class F>
    F* Field(const char* Name) {
        auto* f = new F(ds.get());
        f->SetFieldName(Name);
        f->SetDataSet(ds.get());
        return f;
    }
    TGridColumn* AddColumn(const char* Field, const char* Caption, Integer Width) {
        TGridColumn* c = grid->Columns()->Add();
        c->SetFieldName(Field);
        c->Title()->SetCaption(Caption);
        c->SetWidth(Width);
        return c;
    }
    // The card's rows as "Title" texts, in the order shown.
    std::vector<std::string> CardRows() {
        std::vector<std::string> rows;
        TStaticSet* set = grid->CardSet();
        for (set->First(); !set->Eof(); set->Next())
            rows.push_back(set->FieldByName("Title")->AsString());
        return rows;
    }
};

TEST_F(GridRotation, RotatingShowsOneRowPerColumnAndBackRestoresTheGrid) {
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o >> goShowTitleOnRotation << goTitles << goBottomTitles);
    const Integer titleSize = grid->GetTitleSize();
    TCoolGridColumns* userColumns = grid->Columns();
    grid->SetSelectedIndex(2);
    std::vector<TGridNotifyFlag> notes;
    grid->OnNotify = [&](TCustomCoolGrid*, TGridNotifyFlag f) { notes.push_back(f); };

    grid->SetPlaneView(true);
    EXPECT_TRUE(grid->PlaneView());
    EXPECT_EQ(notes, std::vector<TGridNotifyFlag>{nfChangeView});
    EXPECT_EQ(grid->GetActiveColumns(), userColumns);
    EXPECT_EQ(grid->GetActiveDataSet(), ds.get());
    EXPECT_EQ(grid->GetActiveDataSource(), src.get());
    ASSERT_NE(grid->Columns(), userColumns);
    ASSERT_EQ(grid->Columns()->GetCount(), 2);
    EXPECT_TRUE(dynamic_cast<TTitleColumn*>(grid->Columns()->GetColumn(0)));
    auto* value = dynamic_cast<TValueColumn*>(grid->Columns()->GetColumn(1));
    ASSERT_TRUE(value);
    EXPECT_EQ(grid->GetDataSource()->DataSet(), grid->CardSet());
    EXPECT_EQ(grid->SelectedIndex(), 1);
    // The title band shrinks to the grid's least title height.
    EXPECT_EQ(grid->GetTitleSize(), grid->Dimensions()->MinTitleSize());
    EXPECT_LT(grid->GetTitleSize(), titleSize);
    EXPECT_FALSE(grid->GetOptions().Contains(goTitles));
    // The hidden column has no row; the card starts on the selected column's row.
    EXPECT_EQ(CardRows(), (std::vector<std::string>{"Number", "Name", "Amount"}));
    grid->CardSet()->Locate("Title", Variant("Amount"), {});
    EXPECT_EQ(value->GetEditColumn(), sum);
    EXPECT_EQ(value->ViewText(), ds->FieldByName("Sum")->DisplayText());
    // The row's value edits the user's current record.
    grid->CardSet()->Locate("Title", Variant("Name"), {});
    EXPECT_EQ(value->GetEditColumn(), name);
    EXPECT_EQ(value->ViewText(), "Row 2");
    value->SetViewText("Changed");
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Changed");
    EXPECT_EQ(ds->RecNo(), 2);

    grid->SetPlaneView(false);
    EXPECT_FALSE(grid->PlaneView());
    EXPECT_EQ(grid->Columns(), userColumns);
    EXPECT_EQ(grid->GetDataSource(), src.get());
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(grid->GetTitleSize(), titleSize);
    EXPECT_TRUE(grid->GetOptions().Contains(goTitles));
    EXPECT_TRUE(grid->GetOptions().Contains(goBottomTitles));
    EXPECT_EQ(ds->RecNo(), 2);
    const Integer widths[] = {40, 90, 60, 30};
    ASSERT_EQ(userColumns->GetCount(), 4);
    for (Integer i = 0; i < 4; ++i) EXPECT_EQ(userColumns->GetColumn(i)->Width(), widths[i]);
    EXPECT_EQ(notes.size(), 2u);
    // A second rotation reuses the card.
    TStaticSet* card = grid->CardSet();
    grid->Rotate(true);
    EXPECT_EQ(grid->CardSet(), card);
    grid->Rotate(false);
    grid->OnNotify = nullptr;
}

TEST_F(GridRotation, FixedColumnsComeFirstAndTheCardFollowsTheColumns) {
    grid->Rotate(true);
    sum->SetFixed(true);
    grid->CheckCardSet();
    EXPECT_EQ(CardRows(), (std::vector<std::string>{"Amount", "Number", "Name"}));
    // A column leaving the user's grid leaves the card.
    delete name;
    grid->CheckCardSet();
    EXPECT_EQ(CardRows(), (std::vector<std::string>{"Amount", "Number"}));
    // "Value" holds an id of the column, never its address.
    TStaticSet* set = grid->CardSet();
    set->First();
    EXPECT_EQ(set->FieldByName("Value")->AsInteger(), sum->ElementID());
    EXPECT_EQ(grid->PlaneColumn(sum->ElementID()), sum);
    EXPECT_EQ(grid->PlaneColumn(-5), nullptr);
    grid->Rotate(false);
}

TEST_F(GridRotation, ShowingTitlesOnRotationKeepsTheTitleHeight) {
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goShowTitleOnRotation);
    const Integer titleSize = grid->GetTitleSize();
    grid->Rotate(true);
    EXPECT_EQ(grid->GetTitleSize(), titleSize);
    grid->Rotate(false);
    EXPECT_EQ(grid->GetTitleSize(), titleSize);
}

TEST_F(GridRotation, FreeingTheViewLeavesTheRotatedViewFirst) {
    grid->Rotate(true);
    TCoolGridColumns* card = grid->Columns();
    grid->DoneViewInfo();
    EXPECT_FALSE(grid->PlaneView());
    EXPECT_NE(grid->Columns(), card);
    EXPECT_EQ(grid->CardSet(), nullptr);
    EXPECT_EQ(grid->Columns()->GetCount(), 4);
    // Destroying the grid in the rotated view frees the card as well (checked by ASan).
    grid->Rotate(true);
    grid.reset();
}

}  // namespace
