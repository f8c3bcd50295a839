// The data-aware button edit over a static dataset pumped from a real embedded Firebird
// database: the text following the record, typing that starts the edit, leaving that
// writes back, post and cancel, read-only states, a field that refuses the value, the field
// size as the length limit, and the edit without a data field.
#include <gtest/gtest.h>

#include <memory>

#include "controls/BtnEdit.h"
#include "platform/db/DataLinks.h"
#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

namespace {

// The objects build on each other: database, query manager, dataset, data source, edit. SetUp
// makes them in this order and TearDown takes them apart in reverse.
struct TDBButtonEditTest : TControlsFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    TDBButtonEdit* edit = nullptr;
    TDBButtonEdit* other = nullptr;

    void SetUp() override {
        TControlsFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("btnedit.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(20), N integer)");
        fb->Db.ExecuteImmediate("insert into T values (1, 'first', 10)");
        fb->Db.ExecuteImmediate("insert into T values (2, 'second', 20)");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        // The order by clause makes 'first' the record the dataset opens on, which the tests take
        // for granted.
        ss->SQLScript()->SetText("[PumpData]{select ID, NAME, N from T order by ID}");
        ss->Open();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        edit = Add<TDBButtonEdit>(form, "DBEdit1", 10, 10, 200, 22);
        edit->SetDataSource(src.get());
        edit->SetDataField("NAME");
        // Has no data source and serves mostly as a place to move the focus to, so that edit is
        // left.
        other = Add<TDBButtonEdit>(form, "DBEdit2", 10, 50, 200, 22);
        edit->HandleNeeded();
        Application->ProcessMessages();
    }
    void TearDown() override {
        // The edits go first, while the form and the data source that edit is linked to still
        // exist.
        delete edit;
        delete other;
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
        TControlsFixture::TearDown();
    }
    // Leaving the other control happens inside this call, so an error raised while writing its
    // text back comes out here.
    void Focus(TWinControl* c) {
        c->SetFocus();
        Application->ProcessMessages();
    }
};

TEST_F(TDBButtonEditTest, TextFollowsTheRecord) {
    EXPECT_EQ(edit->Text(), "first");
    EXPECT_EQ(edit->MaxLength(), 20);  // from the field's size
    // Moving to another record changes the text without putting the dataset into edit mode.
    ss->Next();
    EXPECT_EQ(edit->Text(), "second");
    EXPECT_EQ(ss->State(), dsBrowse);
    // The same field again gives the limit up until the next data change.
    edit->ResetMaxLength();
    EXPECT_EQ(edit->MaxLength(), 0);
}

TEST_F(TDBButtonEditTest, TypingEditsAndLeavingWritesBack) {
    Focus(edit);
    EXPECT_TRUE(edit->FocusedState());
    EXPECT_EQ(ss->State(), dsBrowse);
    // Position 5 is behind the last letter of "first", so the typed letter is added at the end.
    edit->SetSelection({5, 5});
    Press('S', {VK_SHIFT});
    // The first typed character, not the focus, puts the dataset into edit mode.
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_EQ(edit->Text(), "firstS");
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "first");  // not before leaving
    Focus(other);
    EXPECT_FALSE(edit->FocusedState());
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "firstS");
    ss->Post();
    EXPECT_EQ(ss->State(), dsBrowse);
    // Going away and back makes the edit load its text from the posted record again.
    ss->Next();
    ss->Prior();
    EXPECT_EQ(edit->Text(), "firstS");
}

TEST_F(TDBButtonEditTest, CancelBringsTheStoredTextBack) {
    Focus(edit);
    edit->SetSelection({0, 5});
    Press('Z', {VK_SHIFT});
    EXPECT_EQ(edit->Text(), "Z");
    // Leaving has only put the value into the field; the record is not posted, so Cancel can still
    // undo it in field and text alike.
    Focus(other);
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "Z");
    ss->Cancel();
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "first");
    EXPECT_EQ(edit->Text(), "first");
}

TEST_F(TDBButtonEditTest, EscResetsTheText) {
    Focus(edit);
    edit->SetSelection({0, 5});
    Press('Q', {VK_SHIFT});
    EXPECT_EQ(edit->Text(), "Q");
    // The focus has not left the edit, so "Q" has not been written back and the text is taken from
    // the unchanged field.
    Press(VK_ESCAPE);
    EXPECT_EQ(edit->Text(), "first");
}

// Read-only passes one way only: setting it on the control sets it on the link as well, but the
// link's own flag does not show in the control.
TEST_F(TDBButtonEditTest, ReadOnlyStates) {
    EXPECT_FALSE(edit->ReadOnly());
    edit->DataLink()->SetReadOnly(true);
    EXPECT_FALSE(edit->ReadOnly());  // the control itself is writable
    edit->SetReadOnly(true);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(edit->DataLink()->ReadOnly());
    Focus(edit);
    Press('X', {VK_SHIFT});
    EXPECT_EQ(edit->Text(), "first");
    EXPECT_EQ(ss->State(), dsBrowse);
    edit->SetReadOnly(false);
    EXPECT_FALSE(edit->DataLink()->ReadOnly());
}

// The field decides which characters are let in: the letter is dropped with a beep, and the 5
// after it turns 10 into 105.
TEST_F(TDBButtonEditTest, IntegerFieldRefusesLetters) {
    edit->SetDataField("N");
    EXPECT_EQ(edit->Text(), "10");
    Focus(edit);
    edit->SetSelection({2, 2});
    const int beeps = MessageBeepCount();
    Press('A', {VK_SHIFT});
    Press('5');
    EXPECT_EQ(edit->Text(), "105");
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(TDBButtonEditTest, FieldThatRefusesTheValueKeepsTheFocus) {
    edit->SetDataField("N");
    Focus(edit);
    edit->SetSelection({2, 2});
    // A minus sign may occur in an integer, so it is let in as a character. Only the whole text
    // "10-" is refused, when it is written back on leaving.
    Press(VK_OEM_MINUS);
    EXPECT_EQ(edit->Text(), "10-");
    EXPECT_THROW(Focus(other), EDatabaseError);
    // The exception cut Focus short, so messages may still be waiting.
    Application->ProcessMessages();
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->Text(), "10-");
    EXPECT_EQ(ss->FieldByName("N")->AsInteger(), 10);
    EXPECT_TRUE(edit->AllSelected());
    // Mended, the value goes in.
    edit->SetSelection({2, 3});
    Press('1');
    Focus(other);
    EXPECT_EQ(ss->FieldByName("N")->AsInteger(), 101);
}

TEST_F(TDBButtonEditTest, DataAnswersTheDataLinkMessage) {
    // The reply is the address of the link itself, sent as a message result, so a caller needs no
    // knowledge of the edit's class.
    EXPECT_EQ(edit->Perform(CM_GETDATALINK, 0, 0),
              LRESULT(reinterpret_cast<intptr_t>(edit->DataLink())));
}

TEST_F(TDBButtonEditTest, WithoutDataFieldItIsAPlainEdit) {
    Focus(other);
    Press('K', {VK_SHIFT});
    EXPECT_EQ(other->Text(), "K");
    EXPECT_EQ(ss->State(), dsBrowse);
    // The handler answers differently for display and for editing, so "shown" proves that the
    // display form was asked for.
    other->OnGetDataText = [](bool display) { return AnsiString(display ? "shown" : "edited"); };
    other->SetDataField("");
    EXPECT_EQ(other->Text(), "shown");
}

TEST_F(TDBButtonEditTest, MissingFieldOpensNoDropDown) {
    edit->SetEditStyle({ebsPickList});
    // With an entry in the list there is something to open, so only the missing field can keep it
    // closed.
    edit->PickList()->Add("first");
    // The link refuses the name; the edit has no field then.
    EXPECT_ANY_THROW(edit->SetDataField("NOSUCH"));
    EXPECT_EQ(edit->GetField(), nullptr);
    EXPECT_NO_THROW(edit->DropDown());
    EXPECT_FALSE(edit->Dropped());
}

}  // namespace
