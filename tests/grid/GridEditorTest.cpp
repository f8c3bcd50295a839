// In-place editing over a static set pumped from a real embedded Firebird database, whose
// posted changes are written at once: an edit posted, one cancelled, one the field's
// validation refuses (the editor stays open with the typed text), each with the table read
// back; the modify checks that keep the editor shut; defaults and a mask left untouched.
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

struct GridEditing : TUiFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TForm* form = nullptr;
    TCoolGrid* grid = nullptr;
    std::vector<std::string> errors;

    void SetUp() override {
        TUiFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("gridedit.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(20), N integer)");
        fb->Db.ExecuteImmediate("insert into T values (1, 'first', 10)");
        fb->Db.ExecuteImmediate("insert into T values (2, 'second', 20)");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText(
            "[PumpData]{select ID, NAME, N from T order by ID}"
            "[ModifyData]{update T set NAME = ~NAME, N = ~N where ID ~EQ_ID}");
        TStaticDataOptions o = ss->Options();
        o << sdoForceUpdates << sdoValidateFields;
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
        Application->OnException = [this](TObject*, const Exception& E) {
            errors.push_back(std::string(E.Message()));
        };
        Pump();
        grid->SetFocus();
        Pump();
    }
    void TearDown() override {
        Application->OnException = nullptr;
        grid->SetDataSource(nullptr);
        delete form;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TUiFixture::TearDown();
    }
    static void Pump() { Application->ProcessMessages(); }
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
    // Opens the editor on column Col of the current record and types Text over it.
    void TypeInto(Integer Col, const char* Text) {
        grid->MoveColRow(Col, grid->CurrentRow(), false);
        UiInput::Press(VK_F2);
        ASSERT_TRUE(grid->EditorMode());
        UiInput::Type(Text);
    }
};

TEST_F(GridEditing, PostedEditReachesTheTable) {
    grid->SetOptions(grid->GetOptions() << goPostOnEnter);
    TypeInto(1, "renamed");
    EXPECT_EQ(grid->Editor()->Text(), "renamed");
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_EQ(Table(), "1=first/10;2=second/20");  // nothing written while typing
    UiInput::Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "renamed");
    EXPECT_EQ(Table(), "1=renamed/10;2=second/20");
}

TEST_F(GridEditing, EnterStoresAndMovingAwayPosts) {
    TypeInto(2, "77");
    UiInput::Press(VK_RETURN);  // stored in the record, not posted
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_EQ(ss->FieldByName("N")->AsInteger(), 77);
    EXPECT_EQ(Table(), "1=first/10;2=second/20");
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(Table(), "1=first/77;2=second/20");
}

TEST_F(GridEditing, CancelledEditLeavesTheTable) {
    TypeInto(1, "dropped");
    UiInput::Press(VK_ESCAPE);  // closes the editor without storing
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "first");
    UiInput::Press(VK_ESCAPE);  // cancels the record
    EXPECT_EQ(ss->State(), dsBrowse);
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(Table(), "1=first/10;2=second/20");
}

TEST_F(GridEditing, RefusedValueKeepsTheEditorOpenWithTheText) {
    bool refuse = true;
    ss->FieldByName("NAME")->OnValidate = [&](TField*) {
        if (refuse) throw Exception("Значение не допускается");
    };
    TypeInto(1, "bad");
    UiInput::Press(VK_RETURN);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Значение не допускается");
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_TRUE(grid->Editor()->Visible());
    EXPECT_EQ(grid->Editor()->Text(), "bad");
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "first");
    // Corrected, the value goes through.
    refuse = false;
    grid->Editor()->SelectAll();
    UiInput::Type("good");
    UiInput::Press(VK_RETURN);
    EXPECT_FALSE(grid->EditorMode());
    UiInput::Press(VK_DOWN);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Table(), "1=good/10;2=second/20");
    ss->FieldByName("NAME")->OnValidate = nullptr;
}

TEST_F(GridEditing, LettersAreRefusedByAnIntegerField) {
    TypeInto(2, "4x2");
    EXPECT_EQ(grid->Editor()->Text(), "42");
}

TEST_F(GridEditing, ModifyChecksKeepTheEditorShut) {
    // A read-only column, a view-mode grid and a host that refuses: no editor.
    struct Case {
        const char* Name;
        std::function<void()> Set, Reset;
    };
    const Case cases[] = {
        {"read-only column", [&] { grid->Columns()->GetColumn(1)->SetReadOnly(true); },
         [&] { grid->Columns()->GetColumn(1)->SetReadOnly(false); }},
        {"ViewMode", [&] { grid->SetViewMode(true); }, [&] { grid->SetViewMode(false); }},
        {"OnModifyQuery",
         [&] { grid->OnModifyQuery = [](TObject*, TModifyFlag, bool& Can) { Can = false; }; },
         [&] { grid->OnModifyQuery = nullptr; }},
        {"column not editing",
         [&] {
             TGridColumn* c = grid->Columns()->GetColumn(1);
             c->SetOptions(c->Options() >> coEditing);
         },
         [&] {
             TGridColumn* c = grid->Columns()->GetColumn(1);
             c->SetOptions(c->Options() << coEditing);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set();
        grid->MoveColRow(1, grid->CurrentRow(), false);
        EXPECT_FALSE(grid->ShowEditor(true));
        EXPECT_FALSE(grid->EditorMode());
        c.Reset();
        EXPECT_TRUE(grid->ShowEditor(true));
        grid->HideEditor(false);
    }
}

TEST_F(GridEditing, EmptyDatasetWithInsertLockedOpensNoEditor) {
    fb->Db.ExecuteImmediate("delete from T");
    ss->Close();
    ss->Open();
    Pump();
    ASSERT_TRUE(ss->IsEmpty());
    grid->SetModifyLock({mfInsert});
    EXPECT_FALSE(grid->ShowEditor(true));
    grid->SetModifyLock({});
    EXPECT_TRUE(grid->ShowEditor(true));
}

TEST_F(GridEditing, DefaultTextFillsOnlyAnEmptyFieldOfANewRecord) {
    grid->SetOptions(grid->GetOptions() << goUseDefaultValues);
    TGridColumn* name = grid->Columns()->GetColumn(1);
    name->SetDefaultTextValue("новая");
    bool validated = false;
    ss->FieldByName("NAME")->OnValidate = [&](TField*) { validated = true; };
    ss->Append();
    Pump();
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "новая");
    EXPECT_FALSE(validated);  // defaults go in with the validation detached
    EXPECT_FALSE(ss->Modified());
    ss->Cancel();
    ss->FieldByName("NAME")->OnValidate = nullptr;
    EXPECT_EQ(Table(), "1=first/10;2=second/20");
}

TEST_F(GridEditing, AnUntouchedMaskStoresEmpty) {
    ss->FieldByName("NAME")->SetEditMask("999-99;1;_");
    grid->MoveColRow(1, grid->CurrentRow(), false);
    ASSERT_TRUE(grid->ShowEditor(true));
    grid->Editor()->SetText("");
    EXPECT_EQ(grid->Editor()->ResultText(), "");
    grid->Editor()->SetText("123-45");
    EXPECT_EQ(grid->Editor()->ResultText(), "123-45");
    grid->HideEditor(false);
}

}  // namespace
