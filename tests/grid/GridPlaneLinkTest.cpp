// The rotated view's link to the user's dataset, on a grid without a window: closing the
// dataset under the card clears the bookmarks and drops default columns (explicit ones
// stay), reopening it builds default columns from the fields again with one card row each,
// and nothing happens while a rotation is under way.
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

using Strings = std::vector<std::string>;

struct GridPlaneLink : TUiFixture {
    std::unique_ptr<TCoolGrid> grid;
    std::unique_ptr<TStaticSet> ds;
    std::unique_ptr<TDataSource> src;

    // A set of four records (N, Name, Sum) under a grid with the given columns (none: the
    // grid makes default columns).
    void Make(const Strings& Columns) {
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
        for (const std::string& f : Columns) grid->Columns()->Add()->SetFieldName(f);
        grid->SetDataSource(src.get());
        ds->First();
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
    // The field names of the user's columns, in order.
    Strings ColumnFields() {
        Strings v;
        TCoolGridColumns* cols = grid->GetActiveColumns();
        for (Integer i = 0; i < cols->GetCount(); ++i) v.push_back(cols->GetColumn(i)->FieldName());
        return v;
    }
    // The field names of the user's columns the card's rows stand for, in the card's order.
    Strings CardFields() {
        Strings v;
        TStaticSet* set = grid->CardSet();
        for (set->First(); !set->Eof(); set->Next()) {
            TGridColumn* c = grid->PlaneColumn(set->FieldByName("Value")->AsInteger());
            v.push_back(c ? c->FieldName() : "?");
        }
        return v;
    }
    // Every user column is bound to the open set's field of its name.
    void ExpectBound() {
        TCoolGridColumns* cols = grid->GetActiveColumns();
        for (Integer i = 0; i < cols->GetCount(); ++i) {
            TGridColumn* c = cols->GetColumn(i);
            SCOPED_TRACE(c->FieldName());
            EXPECT_EQ(c->Field(), ds->FindField(c->FieldName()));
            EXPECT_NE(c->Field(), nullptr);
        }
    }
    void NumberRecord(Integer N, Integer Number) {
        ASSERT_TRUE(ds->Locate("N", Variant(N), {}));
        grid->PlaceBookmarkIndex(grid->CurrentBookmark(), Number);
        ASSERT_TRUE(grid->FindBookmarkIndex(Number));
    }
};

TEST_F(GridPlaneLink, ClosingAndReopeningUnderTheCard) {
    struct Case {
        const char* Name;
        Strings Columns;  // explicit columns; none: default columns
        Strings AfterClose, AfterOpen;
    };
    const Case cases[] = {
        {"default columns", {}, {}, {"N", "Name", "Sum", "Note"}},
        {"explicit columns", {"Sum", "N"}, {"Sum", "N"}, {"Sum", "N"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Make(c.Columns);
        const bool defaults = c.Columns.empty();
        EXPECT_EQ(grid->DefaultColumns(), defaults);
        NumberRecord(2, 1);
        // Making the card's own columns leaves the user's columns as they were.
        grid->Rotate(true);
        EXPECT_EQ(grid->DefaultColumns(), defaults);
        const Strings before = ColumnFields();
        EXPECT_EQ(CardFields(), before);

        ds->Close();
        grid->PlaneLinkActive(false);
        EXPECT_TRUE(grid->PlaneView());
        EXPECT_EQ(grid->DefaultColumns(), defaults);
        EXPECT_EQ(ColumnFields(), c.AfterClose);
        EXPECT_EQ(CardFields(), c.AfterClose);
        EXPECT_FALSE(grid->FindBookmarkIndex(1));

        // The set comes back with a field more.
        Field<TStringField>("Note")->SetSize(10);
        ds->Open();
        grid->PlaneLinkActive(true);
        EXPECT_TRUE(grid->PlaneView());
        EXPECT_EQ(grid->DefaultColumns(), defaults);
        EXPECT_EQ(ColumnFields(), c.AfterOpen);
        EXPECT_EQ(CardFields(), c.AfterOpen);
        ExpectBound();

        // Back in the normal view the grid shows those columns.
        grid->Rotate(false);
        EXPECT_EQ(ColumnFields(), c.AfterOpen);
        EXPECT_EQ(grid->DefaultColumns(), defaults);
        grid.reset();
        src.reset();
        ds.reset();
    }
}

TEST_F(GridPlaneLink, NothingHappensWhileTheViewTurns) {
    Make({});
    NumberRecord(3, 2);
    grid->Rotate(true);
    grid->Rotate(false);
    ASSERT_TRUE(grid->DefaultColumns());
    // The card set scrolls while the view turns again: the link hears of it then.
    bool heard = false;
    grid->CardSet()->AfterScroll = [&](TDataSet*) {
        if (grid->RotationLock() == 0) return;
        heard = true;
        grid->PlaneLinkActive(false);
    };
    grid->Rotate(true);
    grid->CardSet()->AfterScroll = nullptr;
    ASSERT_TRUE(heard);
    EXPECT_TRUE(grid->PlaneView());
    EXPECT_EQ(ColumnFields(), (Strings{"N", "Name", "Sum"}));
    EXPECT_EQ(CardFields(), (Strings{"N", "Name", "Sum"}));
    EXPECT_TRUE(grid->FindBookmarkIndex(2));
    grid->Rotate(false);
}

}  // namespace
