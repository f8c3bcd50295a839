// Golden pictures of a small ledger grid in a few states: titles over two levels with
// footers holding sums, fixed rows with a check column and the focus on the current row,
// the group region, and the title band of a grid without titles.
#include <gtest/gtest.h>

#include "common/UiFixture.h"
#include "grid/CoolGrid.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/Forms.h"
#include "platform/os/MessageLoop.h"
#include "relation/Statics.h"

namespace {

// The set and the source are members, so they outlive TearDown, and the source, declared last, is
// destroyed before the set it points to. The form is created with Application as its owner.
struct GridGolden : TUiFixture {
    TForm* form = nullptr;
    TCoolGrid* grid = nullptr;
    TStaticSet ds{nullptr};
    TDataSource src{nullptr};

    void SetUp() override {
        TUiFixture::SetUp();
        // The form covers 40..400 by 40..210, so the pointer is parked outside it and cannot
        // affect the picture.
        SetCursorPos(1000, 760);
        form = new TForm(Application);
        form->SetName("Ledger");
        form->SetBorderStyle(bsNone);
        form->SetBounds(40, 40, 360, 170);
        grid = new TCoolGrid(form);
        grid->SetName("Grid");
        grid->SetParent(form);
        grid->SetBounds(0, 0, 360, 170);
        form->Show();
        src.SetDataSet(&ds);
        // Returns the field so that the string fields can be given their size in the same
        // statement. All of this must come before the set is opened.
        auto field = [this](TField* f, const char* Name, Integer Width) {
            f->SetFieldName(Name);
            f->SetDisplayWidth(Width);
            f->SetDataSet(&ds);
            return f;
        };
        field(new TStringField(&ds), "Account", 6)->SetSize(10);
        field(new TStringField(&ds), "Name", 10)->SetSize(20);
        field(new TFloatField(&ds), "Debit", 7);
        field(new TFloatField(&ds), "Credit", 7);
        field(new TBooleanField(&ds), "Done", 3);
        ds.Open();
        // Debit sums to 120 + 80 = 200 and Credit to 45 + 60 + 12.5 = 117.5, the figures seen in
        // the footers. Changing a row changes the pictures.
        const struct {
            const char* Account;
            const char* Name;
            double Debit, Credit;
            bool Done;
        } rows[] = {{"101", "Cash", 120, 0, true},
                    {"204", "Rent", 0, 45, false},
                    {"310", "Salaries", 0, 60, true},
                    {"101", "Grant", 80, 0, false},
                    {"415", "Supplies", 0, 12.5, true}};
        for (const auto& r : rows)
            ds.AppendRecord({Variant(r.Account), Variant(r.Name), Variant(r.Debit),
                             Variant(r.Credit), Variant(r.Done)});
        // Appending leaves the set on the last record, so each test starts by going back to the
        // first.
        ds.First();
    }
    void TearDown() override {
        // The grid must let go of the source while the source and its set still exist.
        grid->SetDataSource(nullptr);
        TUiFixture::TearDown();
    }
    TGridColumn* AddColumn(const char* FieldName, const char* Caption, Integer Width) {
        TGridColumn* c = grid->Columns()->Add();
        // An empty name leaves the column without a field, as for "Amounts", which serves only as
        // a parent title.
        if (*FieldName) c->SetFieldName(FieldName);
        c->Title()->SetCaption(Caption);
        c->SetWidth(Width);
        return c;
    }
    // Account, Name, and Debit and Credit under "Amounts".
    void LedgerColumns() {
        grid->SetDefaultColumns(false);
        AddColumn("Account", "Account", 56);
        AddColumn("Name", "Name", 80);
        // Added between Name and Debit, it takes index 2, which puts Debit at 3 and Credit at 4.
        // The footers are addressed by these indexes.
        TGridColumn* amounts = AddColumn("", "Amounts", 60);
        TGridColumn* debit = AddColumn("Debit", "Debit", 60);
        TGridColumn* credit = AddColumn("Credit", "Credit", 60);
        grid->SetDataSource(&src);
        // Level 1 places both columns under the nearest level 0 column before them, "Amounts".
        // Once that one is expanded, its title spans the two and its own column is not drawn.
        debit->Title()->SetLevel(1);
        credit->Title()->SetLevel(1);
        amounts->Title()->SetCollapsed(false);
        for (TGridColumn* c : {debit, credit}) c->SetAlignment(taRightJustify);
    }
    ::testing::AssertionResult Matches(const char* Name) {
        // Handles the messages still waiting, paint requests among them, so that the window is
        // compared in its final state.
        Application->ProcessMessages();
        return WindowMatchesGolden(grid->Handle(), std::string("grid/") + Name + ".png");
    }
};

TEST_F(GridGolden, TitlesOverTwoLevelsWithFooterSums) {
    LedgerColumns();
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goBottomTitles);
    grid->SetBottomTitleSize(18);
    grid->CheckTitleSize(false);
    double debit = 0, credit = 0;
    // Summing walks the set itself and ends past the last record, hence the return to the first
    // one before the picture is taken.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        debit += ds.FieldByName("Debit")->AsFloat();
        credit += ds.FieldByName("Credit")->AsFloat();
    }
    ds.First();
    // Index 2 is the parent title and gets no footer.
    grid->Columns()->GetColumn(1)->BottomTitle()->SetCaption("Total");
    grid->Columns()->GetColumn(3)->BottomTitle()->SetCaption(FloatToStr(debit));
    grid->Columns()->GetColumn(4)->BottomTitle()->SetCaption(FloatToStr(credit));
    for (Integer i : {3, 4})
        grid->Columns()->GetColumn(i)->BottomTitle()->SetHorzAlignment(alHorzRight);
    EXPECT_EQ(grid->TitleLevels(), 2);
    EXPECT_TRUE(Matches("titles-footers"));
}

TEST_F(GridGolden, FixedRowsACheckColumnAndTheFocusedRow) {
    grid->SetDefaultColumns(false);
    TGridColumn* done = AddColumn("Done", "", 22);
    done->SetEditStyle(TEditorButtonStyles{ebsCheck});
    // An empty text keeps the field's boolean value from being written beside the check box.
    done->OnGetText = [](TGridColumn*) { return AnsiString(); };
    // The state is worked out from Done at each request and not kept in the column, so it depends
    // on the record that is active when the grid asks.
    done->OnGetCheckState = [this](TGridColumn*) {
        return ds.FieldByName("Done")->AsBoolean() ? mcsChecked : mcsUnchecked;
    };
    AddColumn("Account", "Account", 56);
    AddColumn("Name", "Name", 90);
    TGridColumn* debit = AddColumn("Debit", "Debit", 70);
    debit->SetAlignment(taRightJustify);
    // Index 2 is Name here, after the check column and Account. This fixed row keeps the default
    // position, while the one for Debit is moved to the bottom.
    TColumnFixedRow* filter = grid->Columns()->GetColumn(2)->FixedRows()->Add();
    filter->SetText("all names");
    TColumnFixedRow* total = debit->FixedRows()->Add();
    total->SetPosition(rpBottom);
    // A literal equal to the Debit sum, 120 + 80. It does not follow the data.
    total->SetText("200");
    total->SetHorzAlignment(alHorzRight);
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goFixedRows);
    grid->SetDataSource(&src);
    // Goes from the first record to the third, "Salaries". The grid is already attached, so its
    // current row follows the set and can be passed on to MoveColRow.
    ds.MoveBy(2);
    grid->MoveColRow(2, grid->CurrentRow(), false);
    grid->SetTabStop(true);
    grid->SetFocus();
    EXPECT_TRUE(Matches("fixed-rows-check"));
}

TEST_F(GridGolden, TheGroupRegionWithAGroupedColumn) {
    // The handler does nothing, so the records keep their order and the picture shows the region
    // and its grouped column alone.
    grid->OnGroupByColumns = [](TObject*, const AnsiString&, const AnsiString&) {};
    TCoolGridOptions o = grid->GetOptions();
    grid->SetOptions(o << goGroupRegion);
    grid->SetDataSource(&src);
    // No columns were added by hand: they come from the set's fields, so column 0, Account, exists
    // only once the source is attached.
    TGridColumn* account = grid->Columns()->GetColumn(0);
    grid->AddGroupColumn(account, 0);
    grid->Repaint();
    // Checked apart from the picture, so a region that is not shown can be told from one drawn
    // differently.
    EXPECT_TRUE(grid->DrawInfo().GroupRegion.Visible);
    EXPECT_TRUE(Matches("group-region"));
}

TEST_F(GridGolden, TheTitleBandWithoutTitles) {
    grid->SetDataSource(&src);
    TCoolGridOptions o = grid->GetOptions();
    // Without column titles the band remains, 24 high, and shows the text returned by
    // OnGetTitleText.
    grid->SetOptions(o >> goTitles);
    grid->SetTitleSize(24);
    grid->OnGetTitleText = [](TObject*) { return AnsiString("General ledger"); };
    grid->Invalidate();  // a new handler repaints nothing by itself
    EXPECT_TRUE(Matches("no-titles"));
}

}  // namespace
