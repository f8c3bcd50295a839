// The data-aware button edit's drop-downs over a real embedded Firebird database: a lookup
// field drops down the lookup dataset and writes the chosen key, and an integer field's
// value picks the pick-list row whose object holds it when no row's text matches.
#include <gtest/gtest.h>

#include <memory>

#include "controls/BtnEdit.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/DBPopup.h"
#include "platform_gui/GuiFixture.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"

namespace {

// Each test puts a button edit on a form above a small Firebird database, where table T holds
// records with KIND 2 and 3 and table K names the keys 1 to 3. SetUp builds the chain from the
// database through the query manager, the two static sets and the data source to the edit, and
// TearDown takes it down from the other end. The tests bind the edit to a field of T, open the
// drop-down with Drop, send keys, and read the outcome from the dataset as well as from the edit.
// The first record of T, with KIND 2, is where the lookup test starts each case.
struct TDBButtonEditDropTest : TControlsFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> kinds, ss;
    std::unique_ptr<TDataSource> src;
    TDBButtonEdit* edit = nullptr;

    void SetUp() override {
        TControlsFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("btneditdrop.fdb");
        fb->Db.ExecuteImmediate(
            "create table K (ID integer not null primary key, NAME varchar(20))");
        fb->Db.ExecuteImmediate("insert into K values (1, 'one')");
        fb->Db.ExecuteImmediate("insert into K values (2, 'two')");
        fb->Db.ExecuteImmediate("insert into K values (3, 'three')");
        fb->Db.ExecuteImmediate("create table T (ID integer not null primary key, KIND integer)");
        fb->Db.ExecuteImmediate("insert into T values (1, 2)");
        fb->Db.ExecuteImmediate("insert into T values (2, 3)");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        kinds = std::make_unique<TTestStaticSet>(nullptr);
        kinds->SetQueryManager(qm.get());
        kinds->SQLScript()->SetText("[PumpData]{select ID, NAME from K order by ID}");
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText("[PumpData]{select ID, KIND from T order by ID}");
        // The fields are created before Open because KINDNAME is not a column of the query and has
        // to be declared by hand.
        AddField<TIntegerField>(*ss, "ID");
        AddField<TIntegerField>(*ss, "KIND");
        // KINDNAME takes the record's KIND, finds the row of K whose ID equals it and shows that
        // row's NAME, so KIND 2 reads as "two".
        TField* look = AddField<TStringField>(*ss, "KINDNAME", 20, fkLookup);
        look->SetLookupDataSet(kinds.get());
        look->SetKeyFields("KIND");
        look->SetLookupKeyFields("ID");
        look->SetLookupResultField("NAME");
        ss->Open();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        edit = Add<TDBButtonEdit>(form, "DBEdit", 10, 10, 200, 22);
        edit->SetDataSource(src.get());
        edit->HandleNeeded();
        Application->ProcessMessages();
    }
    void TearDown() override {
        // Users go before what they use: the edit points at the data source, that at ss, ss looks
        // up in kinds, and both sets query through qm, which works on the database in fb.
        delete edit;
        src.reset();
        ss.reset();
        kinds.reset();
        qm.reset();
        fb.reset();
        TControlsFixture::TearDown();
    }
    // Opens the drop-down as a user would, with Alt+Down. The edit takes the focus first, so that
    // the keystroke is meant for it.
    void Drop() {
        edit->SetFocus();
        Application->ProcessMessages();
        Press(VK_DOWN, {VK_MENU});
    }
};

// K is ordered by ID and the list opens on key 2, so Down leads to 3 and Up to 1. Enter writes the
// key into the record and leaves it unposted in dsEdit; Escape, or a read-only edit, leaves the
// dataset in dsBrowse.
TEST_F(TDBButtonEditDropTest, LookupFieldDropsTheLookupSetAndWritesTheKey) {
    struct TCase {
        const char* name;
        std::vector<Word> keys;  // after the drop-down opens
        bool readOnly;
        Integer kind;  // KIND afterwards
        TDataSetState state;
        const char* text;  // the lookup field's value afterwards
    } cases[] = {
        {"down and enter take the next record's key",
         {VK_DOWN, VK_RETURN},
         false,
         3,
         dsEdit,
         "three"},
        {"up and enter take the previous one", {VK_UP, VK_RETURN}, false, 1, dsEdit, "one"},
        {"esc keeps the key", {VK_DOWN, VK_ESCAPE}, false, 2, dsBrowse, "two"},
        {"a read-only edit keeps the key", {VK_DOWN, VK_RETURN}, true, 2, dsBrowse, "two"},
    };
    for (const TCase& c : cases) {
        edit->SetReadOnly(c.readOnly);
        edit->SetDataField("KINDNAME");
        edit->SetEditStyle({ebsPickList});
        // With a lookup field the pick-list style yields a data list; the same style on the plain
        // KIND field in the next test yields a TPopupEditList.
        ASSERT_TRUE(dynamic_cast<TPopupDataList*>(edit->PopupList())) << c.name;
        EXPECT_EQ(edit->Text(), "two") << c.name;
        Drop();
        ASSERT_TRUE(edit->Dropped()) << c.name;
        auto* list = dynamic_cast<TPopupDataList*>(edit->PopupList());
        // The popup shows the rows of the lookup dataset itself, not those of the edited one.
        EXPECT_EQ(list->ListSource()->DataSet(), kinds.get()) << c.name;
        EXPECT_EQ(list->KeyValue().AsInteger(), 2) << c.name;  // the record's own key
        EXPECT_EQ(list->SelectedItem(), "two") << c.name;
        for (Word k : c.keys) Press(k);
        EXPECT_FALSE(edit->Dropped()) << c.name;
        EXPECT_EQ(ss->FieldByName("KIND")->AsInteger(), c.kind) << c.name;
        EXPECT_EQ(ss->State(), c.state) << c.name;
        EXPECT_EQ(ss->FieldByName("KINDNAME")->AsString(), c.text) << c.name;
        // Cancel throws away the unposted key, so the next case again starts from KIND 2 and the
        // text "two".
        if (ss->State() == dsEdit) ss->Cancel();
        edit->SetDataField("");
    }
}

// Record 1 has KIND 2, which no row has as its text, so the row whose object is 2 is chosen, at
// index 1. With an extra row "2" at index 3 the text match wins over the object.
TEST_F(TDBButtonEditDropTest, FieldValuePicksTheRowWhoseObjectHoldsIt) {
    struct TCase {
        const char* name;
        Integer record;     // 1-based record of T
        const char* extra;  // a row added whose text is the field's text ("" none)
        Integer row;        // the current row of the drop-down
    } cases[] = {
        {"first record's kind", 1, "", 1},
        {"second record's kind", 2, "", 2},
        {"a row whose text matches wins", 1, "2", 3},
    };
    for (const TCase& c : cases) {
        edit->SetDataField("KIND");
        edit->PickList()->Clear();
        // Texts unlike the values; each row's object holds its value.
        edit->PickList()->AddObject("один"_a, reinterpret_cast<TObject*>(intptr_t(1)));
        edit->PickList()->AddObject("два"_a, reinterpret_cast<TObject*>(intptr_t(2)));
        edit->PickList()->AddObject("три"_a, reinterpret_cast<TObject*>(intptr_t(3)));
        if (*c.extra) edit->PickList()->AddObject(c.extra, nullptr);
        edit->SetEditStyle({ebsPickList});
        ss->First();
        // First puts the cursor on record 1, so record 2 needs one step and record 1 none.
        ss->MoveBy(c.record - 1);
        Drop();
        ASSERT_TRUE(edit->Dropped()) << c.name;
        auto* list = dynamic_cast<TPopupEditList*>(edit->PopupList());
        ASSERT_NE(list, nullptr) << c.name;
        // Opening the list leaves the field's value in the edit's Tag, also when the row was found
        // by its text.
        EXPECT_EQ(edit->Tag(), ss->FieldByName("KIND")->AsInteger()) << c.name;
        EXPECT_EQ(list->ItemIndex(), c.row) << c.name;
        Press(VK_ESCAPE);
        EXPECT_FALSE(edit->Dropped()) << c.name;
        EXPECT_EQ(ss->State(), dsBrowse) << c.name;
        edit->SetEditStyle({});
        edit->SetDataField("");
    }
}

}  // namespace
