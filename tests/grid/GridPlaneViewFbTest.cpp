// The rotated one-record view over a static set pumped from a real embedded Firebird
// database whose posted changes are written at once: one record edited in the card, and
// three selected records given one value together, each time with the table read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "grid/CoolGrid.h"
#include "grid/GridEditor.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Forms.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

namespace {

using namespace UiInput;

struct GridPlaneViewFb : TUiFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TForm* form = nullptr;
    TCoolGrid* grid = nullptr;

    void SetUp() override {
        TUiFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("gridplane.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(20), N integer)");
        const char* rows[] = {
            "insert into T values (1, 'first', 10)", "insert into T values (2, 'second', 20)",
            "insert into T values (3, 'third', 30)", "insert into T values (4, 'fourth', 30)"};
        for (const char* r : rows) fb->Db.ExecuteImmediate(r);
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText(
            "[PumpData]{select ID, NAME, N from T order by ID}"
            "[ModifyData]{update T set NAME = ~NAME, N = ~N where ID ~EQ_ID}");
        TStaticDataOptions o = ss->Options();
        o << sdoForceUpdates;
        ss->SetOptions(o);
        ss->Open();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        form = new TForm(Application);
        form->SetBorderStyle(bsNone);
        form->SetBounds(50, 50, 400, 240);
        grid = new TCoolGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 240);
        form->Show();
        grid->SetDataSource(src.get());
        Pump();
        grid->SetFocus();
        Pump();
        ASSERT_EQ(grid->Columns()->GetCount(), 3);
    }
    void TearDown() override {
        grid->SetDataSource(nullptr);
        delete form;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TUiFixture::TearDown();
    }
    static void Pump() { Application->ProcessMessages(); }
    TGridColumn* Col(const char* Field) { return grid->ColumnByFieldName(Field); }
    // "ID=NAME/N;..." of the table.
    std::string Table() {
        TFbTransaction tr(fb->Db, true);
        TFbStatement st(fb->Db);
        st.Prepare(tr, "select ID, NAME, N from T order by ID");
        st.Execute(tr);
        std::string out;
        std::vector<Variant> row;
        while (st.Fetch(row))
            out += (out.empty() ? "" : ";") + std::string(VarToStr(row[0])) + "=" +
                   std::string(VarToStr(row[1])) + "/" + std::string(VarToStr(row[2]));
        tr.Commit();
        return out;
    }
    // Opens the card's editor on the row of Column and types Text over its value.
    void TypeInto(TGridColumn* Column, const char* Text) {
        grid->SetSelectedColumn(Column);
        ASSERT_EQ(grid->GetSelectedColumn(), Column);
        Press(VK_F2);
        ASSERT_TRUE(grid->EditorMode());
        Press('A', {VK_CONTROL});
        Type(Text);
    }
};

TEST_F(GridPlaneViewFb, AnEditInTheCardReachesTheTable) {
    grid->SetOptions(grid->GetOptions() << goPostOnEnter);
    ASSERT_TRUE(ss->Locate("ID", Variant(2), {}));
    grid->SetPlaneView(true);
    Pump();
    TypeInto(Col("NAME"), "renamed");
    EXPECT_EQ(Table(), "1=first/10;2=second/20;3=third/30;4=fourth/30");  // nothing yet
    Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(Table(), "1=first/10;2=renamed/20;3=third/30;4=fourth/30");
    grid->SetPlaneView(false);
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(grid->CurrentRow(), 1);
}

TEST_F(GridPlaneViewFb, SelectedRecordsTakeOneValueTogether) {
    for (const char* f : {"NAME", "N"}) Col(f)->SetOptions(Col(f)->Options() << coMultiAssign);
    for (Integer id : {1, 3, 4}) {
        ASSERT_TRUE(ss->Locate("ID", Variant(id), {}));
        grid->SwitchSelectedBookmark(grid->CurrentBookmark());
    }
    grid->SetPlaneView(true);
    Pump();
    ASSERT_TRUE(grid->GetMultiAssignMode());
    // N: 10, 30 and 30 differ, so the card shows nothing for it.
    grid->SetSelectedColumn(Col("N"));
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "");
    TypeInto(Col("NAME"), "together");
    Press(VK_RETURN);
    EXPECT_EQ(Table(), "1=together/10;2=second/20;3=together/30;4=together/30");
    TypeInto(Col("N"), "5");
    Press(VK_RETURN);
    EXPECT_EQ(Table(), "1=together/5;2=second/20;3=together/5;4=together/5");
    // The card shows the common value now; the current record is the one it started on.
    EXPECT_EQ(grid->Columns()->GetColumn(1)->ViewText(), "5");
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 4);
    grid->SetPlaneView(false);
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(ss->State(), dsBrowse);
}

}  // namespace
