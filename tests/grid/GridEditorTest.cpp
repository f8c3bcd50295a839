// In-place editing over a static set pumped from a real embedded Firebird database, whose
// posted changes are written at once: an edit posted, one cancelled, one the field's
// validation refuses (the editor stays open with the typed text), each with the table read
// back; the modify checks that keep the editor shut; defaults and a mask left untouched.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "grid/GridEditor.h"
#include "grid/GridFbFixture.h"

namespace {

struct GridEditing : TGridFbFixture {
    std::vector<std::string> errors;

    void SetUp() override {
        TUiFixture::SetUp();
        Application->OnException = [this](TObject*, const Exception& E) {
            errors.push_back(std::string(E.Message()));
        };
        OpenGrid(
            "gridedit.fdb",
            {"insert into T values (1, 'first', 10)", "insert into T values (2, 'second', 20)"},
            TStaticDataOptions() << sdoValidateFields);
    }
    void TearDown() override {
        Application->OnException = nullptr;
        TGridFbFixture::TearDown();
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
