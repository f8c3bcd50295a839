// The data-bound property grid over a static dataset pumped from a real embedded Firebird
// database: rows bound to fields by name, values both ways, read-only states, masks and
// lengths from the fields, renaming with the field, the data texts of the editor and the
// grid's data source following its rows and its removal. Then the in-place editor in a
// shown grid over a set whose posts are written at once: the field's text in the editor,
// typed keys, the pick-list, lookup, check-list and calendar rows, values the field or the
// dataset refuses, read-only rows, moving to another record while editing and the dataset
// closed or gone under the editor, each with the table read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UiFixture.h"
#include "controls/BtnEdit.h"
#include "platform/db/DataLinks.h"
#include "platform/gui/EditCtrls.h"
#include "platform/rtl/CodePage.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "views/DesignData.h"

namespace {

AnsiString A(const char* utf8) {
    return AnsiFromUtf8(utf8);
}

struct TDataGridTest : ::testing::Test {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> ss;
    std::unique_ptr<TDataSource> src;
    std::unique_ptr<TDBObjectInspector> grid;
    TField* summa = nullptr;

    void SetUp() override {
        fb = std::make_unique<TFbTestDb>("datagrid.fdb");
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(12), SUMMA integer, "
            "CODE integer)");
        fb->Db.ExecuteImmediate("insert into T values (1, 'first', 10, 7)");
        fb->Db.ExecuteImmediate("insert into T values (2, 'second', 20, 8)");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText("[PumpData]{select ID, NAME, SUMMA, CODE from T order by ID}");
        ss->Open();
        summa = ss->FieldByName("SUMMA");
        summa->SetDisplayLabel(A("Сумма"));
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        grid = std::make_unique<TDBObjectInspector>(nullptr);
    }
    void TearDown() override {
        grid.reset();
        src.reset();
        ss.reset();
        qm.reset();
        fb.reset();
    }
    TDBProperty* Row(const char* Name, const char* Field) {
        auto* r = dynamic_cast<TDBProperty*>(grid->AddProp(A(Name), ""));
        r->SetFieldName(Field);
        return r;
    }
};

TEST_F(TDataGridTest, RowsFollowTheirFields) {
    grid->SetDataSource(src.get());
    TDBProperty* name = Row("Name", "NAME");
    TDBProperty* plain = Row("Plain", "");
    plain->SetValue("own");
    EXPECT_EQ(name->GetField(), ss->FieldByName("NAME"));
    EXPECT_EQ(name->GetDataSet(), ss.get());
    EXPECT_EQ(name->GetValue(), "first");
    EXPECT_EQ(plain->GetValue(), "own");
    EXPECT_EQ(name->GetMaxTextLength(), 12);
    EXPECT_EQ(plain->GetMaxTextLength(), 0);
    name->SetMaxTextLength(5);
    EXPECT_EQ(name->GetMaxTextLength(), 5);
    ss->Next();
    EXPECT_EQ(name->GetValue(), "second");
    ss->First();

    // The field's edit mask wins over the row's when it has one.
    name->SetEditMask("aaa");
    EXPECT_EQ(name->GetEditMask(), "aaa");
    ss->FieldByName("NAME")->SetEditMask(">ccccc");
    EXPECT_EQ(name->GetEditMask(), ">ccccc");

    // A handler supplies the value without the field being read.
    name->OnGetValue = [](TProperty*, AnsiString& v) { v = "handler"; };
    EXPECT_EQ(name->GetValue(), "handler");
    name->OnGetValue = nullptr;

    // A field the dataset lacks raises the link's error; the row keeps its name and its own
    // value.
    TDBProperty* missing = Row("Missing", "");
    missing->SetValue("kept");
    EXPECT_THROW(missing->SetFieldName("NOSUCH"), Exception);
    EXPECT_EQ(missing->Name(), "Missing");
    EXPECT_EQ(missing->GetField(), nullptr);
    EXPECT_EQ(missing->GetValue(), "kept");
}

TEST_F(TDataGridTest, ReadOnlyStates) {
    grid->SetDataSource(src.get());
    TDBProperty* name = Row("Name", "NAME");
    TDBProperty* plain = Row("Plain", "");
    EXPECT_FALSE(name->GetReadOnly());
    ss->FieldByName("NAME")->SetReadOnly(true);
    EXPECT_TRUE(name->GetReadOnly());
    EXPECT_FALSE(plain->GetReadOnly());
    ss->FieldByName("NAME")->SetReadOnly(false);
    name->SetReadOnly(true);
    EXPECT_TRUE(name->GetReadOnly());
    name->SetReadOnly(false);
    ss->SetReadOnly(true);  // a dataset that cannot be modified
    EXPECT_TRUE(name->GetReadOnly());
    EXPECT_FALSE(plain->GetReadOnly());
    ss->SetReadOnly(false);
    EXPECT_FALSE(name->GetReadOnly());
    grid->SetDesigning(true);
    ss->Close();
    EXPECT_FALSE(name->GetReadOnly());  // in design mode the link is not asked
    grid->SetDesigning(false);
    EXPECT_TRUE(name->GetReadOnly());  // an inactive link
    EXPECT_FALSE(plain->GetReadOnly());
}

TEST_F(TDataGridTest, ValuesGoToTheField) {
    grid->SetDataSource(src.get());
    TDBProperty* name = Row("Name", "NAME");
    TDBProperty* sum = Row("Sum", "SUMMA");
    name->SetValue("renamed");
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "renamed");
    ss->Post();
    // Typed input is checked by the row's type before the field takes it.
    sum->SetValueType(ptInteger);
    sum->SetOptions({poCheckType});
    sum->SetValue(A("  42 руб"));
    EXPECT_EQ(summa->AsInteger(), 42);
    ss->Cancel();
    EXPECT_EQ(summa->AsInteger(), 10);
    EXPECT_EQ(ss->State(), dsBrowse);

    // A read-only field ignores the value, without an error and without an edit.
    summa->SetReadOnly(true);
    sum->SetValue("99");
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(summa->AsInteger(), 10);
    summa->SetReadOnly(false);

    // A handler that writes nothing leaves the dataset in browse state; one that writes
    // keeps the edit.
    AnsiString seen;
    sum->OnSetValue = [&](TProperty*, AnsiString& v) { seen = v; };
    sum->SetValue("55");
    EXPECT_EQ(seen, "55");
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(summa->AsInteger(), 10);
    sum->OnSetValue = [&](TProperty*, AnsiString& v) { summa->SetAsInteger(2 * StrToInt(v)); };
    sum->SetValue("4");
    EXPECT_EQ(ss->State(), dsEdit);
    EXPECT_EQ(summa->AsInteger(), 8);
    ss->Cancel();
    sum->OnSetValue = nullptr;

    // Loading, design mode and updates keep the value in the row.
    grid->SetDesigning(true);
    sum->SetValue("77");
    EXPECT_EQ(sum->StoredValue(), "77");
    EXPECT_EQ(summa->AsInteger(), 10);
    EXPECT_EQ(ss->State(), dsBrowse);
}

TEST_F(TDataGridTest, RowsNamedAfterTheirFieldFollowRenames) {
    grid->SetDataSource(src.get());
    struct TCase {
        const char* Name;   // the row's name before
        const char* From;   // its field before
        const char* To;     // its field after
        const char* After;  // its name after
    } cases[] = {
        {"SUMMA", "SUMMA", "NAME", "NAME"},     // named like its field
        {"Сумма", "SUMMA", "CODE", "CODE"},     // named like the field's label
        {"Custom", "SUMMA", "NAME", "Custom"},  // a name of its own stays
        {"NAME", "NAME", "SUMMA", "Сумма"},     // the new field's label
        {"", "", "CODE", "CODE"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDBProperty* r = Row(c.Name, c.From);
        r->SetFieldName(c.To);
        EXPECT_EQ(r->FieldName(), c.To);
        EXPECT_EQ(r->Name(), A(c.After));
    }
    // Assign takes the field name only.
    TDBProperty* a = Row("A", "NAME");
    a->SetTag(3);
    TDBProperty* b = Row("B", "");
    b->Assign(a);
    EXPECT_EQ(b->FieldName(), "NAME");
    EXPECT_EQ(b->Name(), "B");
    EXPECT_EQ(b->Tag(), 0);
}

TEST_F(TDataGridTest, DataTextsOfTheEditor) {
    grid->SetDataSource(src.get());
    EXPECT_EQ(grid->GetDataText(true), "");  // no rows
    EXPECT_THROW(grid->SetDataText("x"), Exception);
    TDBProperty* sum = Row("Sum", "SUMMA");
    Row("Plain", "")->SetValue("own");
    summa->OnGetText = [](TField* f, AnsiString& t, bool display) {
        t = display ? "#" + f->AsString() : f->AsString();
    };
    grid->SetPropIndex(0);
    EXPECT_EQ(grid->GetDataText(true), "#10");
    EXPECT_EQ(grid->GetDataText(false), "10");
    grid->SetDataText("12");
    EXPECT_EQ(summa->AsInteger(), 12);
    ss->Cancel();
    grid->SetPropIndex(1);
    EXPECT_EQ(grid->GetDataText(false), "own");
    grid->SetDataText("mine");
    EXPECT_EQ(grid->Items(1)->GetValue(), "mine");
    (void)sum;

    // The editor the grid makes: a data-aware button edit on the grid's data texts.
    std::unique_ptr<TCustomButtonEdit> editor(grid->CreateEditor());
    auto* db = dynamic_cast<TDBButtonEdit*>(editor.get());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->Owner(), grid.get());
    EXPECT_EQ(db->OnGetDataText(false), "mine");
    db->OnSetDataText("again");
    EXPECT_EQ(grid->Items(1)->GetValue(), "again");
}

TEST_F(TDataGridTest, DataSourceFollowsRowsAndRemoval) {
    TDBProperty* before = Row("Before", "NAME");
    EXPECT_EQ(before->GetField(), nullptr);
    grid->SetDataSource(src.get());
    EXPECT_EQ(before->FieldLink()->DataSource(), src.get());
    EXPECT_EQ(before->GetValue(), "first");
    TDBProperty* after = Row("After", "SUMMA");
    EXPECT_EQ(after->FieldLink()->DataSource(), src.get());
    EXPECT_TRUE(grid->DataLink()->Active());
    ss->Close();
    EXPECT_FALSE(grid->DataLink()->Active());
    EXPECT_EQ(before->GetField(), nullptr);
    ss->Open();
    EXPECT_EQ(before->GetValue(), "first");

    TDataSource other(nullptr);
    grid->SetDataSource(&other);
    EXPECT_EQ(before->FieldLink()->DataSource(), &other);
    EXPECT_EQ(after->GetField(), nullptr);
    {
        auto gone = std::make_unique<TDataSource>(nullptr);
        gone->SetDataSet(ss.get());
        grid->SetDataSource(gone.get());
        EXPECT_EQ(after->GetValue(), "10");
    }
    // The freed source unbinds the grid and its rows.
    EXPECT_EQ(grid->DataSource(), nullptr);
    EXPECT_EQ(after->FieldLink()->DataSource(), nullptr);
    EXPECT_EQ(after->GetField(), nullptr);
}

// ---- the in-place editor --------------------------------------------------------------

using namespace UiInput;

// T holds two records (ID 1 and 2); KINDNAME looks KIND up in K. Posts are written at once.
struct DataGridEditing : TUiFixture {
    std::unique_ptr<TFbTestDb> fb;
    std::unique_ptr<TFbTestManager> qm;
    std::unique_ptr<TTestStaticSet> kinds, ss;
    std::unique_ptr<TDataSource> src;
    TForm* form = nullptr;
    TDBObjectInspector* grid = nullptr;
    TEdit* other = nullptr;
    std::vector<std::string> errors;
    static constexpr const char* kTable = "1/first/10/15.03.2024/b/2;2/second/20/01.04.2024//3";

    void SetUp() override {
        TUiFixture::SetUp();
        fb = std::make_unique<TFbTestDb>("datagridedit.fdb");
        fb->Db.ExecuteImmediate(
            "create table K (ID integer not null primary key, NAME varchar(20))");
        for (const char* k : {"(1, 'one')", "(2, 'two')", "(3, 'three')"})
            fb->Db.ExecuteImmediate(std::string("insert into K values ") + k);
        fb->Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(12), SUMMA integer, "
            "PAID date, MONTHS varchar(40), KIND integer)");
        fb->Db.ExecuteImmediate("insert into T values (1, 'first', 10, '2024-03-15', 'b', 2)");
        fb->Db.ExecuteImmediate("insert into T values (2, 'second', 20, '2024-04-01', '', 3)");
        qm = std::make_unique<TFbTestManager>(fb->Db);
        kinds = std::make_unique<TTestStaticSet>(nullptr);
        kinds->SetQueryManager(qm.get());
        kinds->SQLScript()->SetText("[PumpData]{select ID, NAME from K order by ID}");
        ss = MakeSet();
        src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        form = NewForm(10, 10, 500, 400, true);
        grid = AddControl<TDBObjectInspector>(form, "Grid", 0, 0, 250, 300);
        other = AddControl<TEdit>(form, "Other", 300, 0, 80, 20);
        grid->SetPropHeight(20);
        grid->SetSplitSize(100);
        grid->SetDataSource(src.get());
        Row("Name", "NAME");
        Row("Sum", "SUMMA");
        Application->OnException = [this](TObject*, const Exception& E) {
            errors.push_back(std::string(E.Message()));
        };
    }
    // An open set over T.
    std::unique_ptr<TTestStaticSet> MakeSet() {
        auto ss = std::make_unique<TTestStaticSet>(nullptr);
        ss->SetQueryManager(qm.get());
        ss->SQLScript()->SetText(
            "[PumpData]{select ID, NAME, SUMMA, PAID, MONTHS, KIND from T order by ID}"
            "[ModifyData]{update T set NAME = ~NAME, SUMMA = ~SUMMA, PAID = ~PAID, "
            "MONTHS = ~MONTHS, KIND = ~KIND where ID ~EQ_ID}");
        AddField<TIntegerField>(*ss, "ID");
        AddField<TStringField>(*ss, "NAME", 12);
        AddField<TIntegerField>(*ss, "SUMMA");
        AddField<TDateField>(*ss, "PAID");
        AddField<TStringField>(*ss, "MONTHS", 40);
        AddField<TIntegerField>(*ss, "KIND");
        TField* look = AddField<TStringField>(*ss, "KINDNAME", 20, fkLookup);
        look->SetLookupDataSet(kinds.get());
        look->SetKeyFields("KIND");
        look->SetLookupKeyFields("ID");
        look->SetLookupResultField("NAME");
        TStaticDataOptions o = ss->Options();
        o << sdoForceUpdates << sdoValidateFields;
        ss->SetOptions(o);
        ss->Open();
        return ss;
    }
    void TearDown() override {
        Application->OnException = nullptr;
        delete form;
        src.reset();
        ss.reset();
        kinds.reset();
        qm.reset();
        fb.reset();
        TUiFixture::TearDown();
    }
    TDBProperty* Row(const char* Name, const char* Field) {
        auto* r = dynamic_cast<TDBProperty*>(grid->AddProp(A(Name), ""));
        r->SetFieldName(Field);
        return r;
    }
    // Selects Index with the focus in the editor.
    void Start(Integer Index) {
        grid->HandleNeeded();
        grid->UpdateLayOut();
        grid->SetPropIndex(Index);
        grid->SetFocus();
        Application->ProcessMessages();
    }
    TDBButtonEdit* E() const { return dynamic_cast<TDBButtonEdit*>(grid->Editor()); }
    // "ID/NAME/SUMMA/PAID/MONTHS/KIND;..." of the table.
    std::string Table() {
        TFbTransaction tr(fb->Db, true);
        TFbStatement st(fb->Db);
        st.Prepare(tr, "select ID, NAME, SUMMA, PAID, MONTHS, KIND from T order by ID");
        st.Execute(tr);
        std::string out;
        std::vector<Variant> row;
        while (st.Fetch(row)) {
            out += out.empty() ? "" : ";";
            for (size_t i = 0; i < row.size(); ++i)
                out += (i ? "/" : "") + std::string(VarToStr(row[i]));
        }
        tr.Commit();
        return out;
    }
    void PostIfEditing() {
        if (ss->State() == dsEdit) ss->Post();
    }
};

TEST_F(DataGridEditing, TheEditorIsBoundToTheCurrentRowsField) {
    ASSERT_NE(E(), nullptr);
    EXPECT_EQ(E()->Parent(), grid);
    Row("Kind", "KINDNAME");
    Row("Own", "")->SetValue("mine");
    TField* sum = ss->FieldByName("SUMMA");
    sum->OnGetText = [](TField* f, AnsiString& t, bool display) {
        t = display ? "#" + f->AsString() : f->AsString();
    };
    struct TCase {
        Integer index;
        const char* field;  // the editor's data field
        const char* text;   // the editor's text: the field's edit text, not its display text
        Integer maxLength;
    } cases[] = {
        {0, "NAME", "first", 12},
        {1, "SUMMA", "10", 0},
        {2, "KINDNAME", "two", 20},
        {3, "", "mine", 0},
    };
    grid->HandleNeeded();
    grid->UpdateLayOut();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.index);
        // Selected from code while the focus is elsewhere.
        other->SetFocus();
        Application->ProcessMessages();
        grid->SetPropIndex(c.index);
        EXPECT_EQ(E()->DataField(), c.field);
        EXPECT_EQ(E()->Text(), c.text);
        EXPECT_EQ(E()->MaxLength(), c.maxLength);
        EXPECT_FALSE(E()->Modified());
        EXPECT_EQ(ss->State(), dsBrowse);
    }
    // Checked again (a read-only switch, a refresh), the editor keeps the edit text; a
    // read-only field shows its display text.
    grid->SetPropIndex(1);
    grid->SetReadOnly(false);
    EXPECT_EQ(E()->Text(), "10");
    grid->RefreshProps();
    EXPECT_EQ(E()->Text(), "10");
    sum->SetReadOnly(true);
    grid->RefreshProps();
    EXPECT_EQ(E()->Text(), "#10");
    sum->SetReadOnly(false);
    // The other rows are painted with the fields' display texts.
    grid->SetPropIndex(0);
    ClearDrawLog();
    grid->Repaint();
    const std::vector<std::string> texts = UiDrawLog::Texts(grid->Handle());
    for (const char* t : {"#10", "two", "mine"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
    // The editor follows the record.
    ss->Next();
    EXPECT_EQ(E()->Text(), "second");
    grid->SetPropIndex(1);
    EXPECT_EQ(E()->Text(), "20");
    // With no viewable row the editor is bound to no field.
    for (Integer i = 0; i < grid->Properties()->Count(); ++i) grid->Items(i)->SetVisible(false);
    grid->UpdateLayOut();
    EXPECT_EQ(E()->DataField(), "");
    EXPECT_EQ(Table(), kTable);
}

TEST_F(DataGridEditing, TypedKeysReachTheFieldAndThePost) {
    struct TCase {
        const char* name;
        Integer row;       // 0 NAME, 1 SUMMA
        const char* mask;  // the field's edit mask
        const char* typed;
        Word key;
        const char* value;  // the field's text afterwards
        Integer index;
        const char* editor;  // the editor's text afterwards
        const char* table;   // after a post
    } cases[] = {
        {"enter stores in the record", 0, "", "renamed", VK_RETURN, "renamed", 0, "renamed",
         "1/renamed/10/15.03.2024/b/2;2/second/20/01.04.2024//3"},
        {"down stores, then selects", 0, "", "renamed", VK_DOWN, "renamed", 1, "10",
         "1/renamed/10/15.03.2024/b/2;2/second/20/01.04.2024//3"},
        {"esc without a mask stores like enter", 1, "", "42", VK_ESCAPE, "42", 1, "42",
         "1/first/42/15.03.2024/b/2;2/second/20/01.04.2024//3"},
        {"esc with the field's mask reloads", 1, "99;0;_", "42", VK_ESCAPE, "10", 1, "10", kTable},
        {"enter with the field's mask stores", 1, "99;0;_", "42", VK_RETURN, "42", 1, "42",
         "1/first/42/15.03.2024/b/2;2/second/20/01.04.2024//3"},
        {"letters refused by an integer field", 1, "", "4x2", VK_RETURN, "42", 1, "42",
         "1/first/42/15.03.2024/b/2;2/second/20/01.04.2024//3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TField* f = grid->Items(c.row)->GetField();
        f->SetEditMask(c.mask);
        Start(c.row);
        ASSERT_TRUE(E()->Focused());
        E()->SelectAll();
        Type(c.typed);
        EXPECT_EQ(Table(), kTable);  // nothing written while typing
        Press(c.key);
        EXPECT_EQ(f->Text(), c.value);
        EXPECT_EQ(grid->PropIndex(), c.index);
        EXPECT_EQ(E()->Text(), c.editor);
        EXPECT_FALSE(E()->Modified());
        EXPECT_TRUE(errors.empty());
        PostIfEditing();
        EXPECT_EQ(Table(), c.table);
        // The next case starts from the stored record.
        fb->Db.ExecuteImmediate("update T set NAME = 'first', SUMMA = 10 where ID = 1");
        f->SetEditMask("");
        ss->Close();
        ss->Open();
    }
}

TEST_F(DataGridEditing, ListRowsWriteTheField) {
    Row("Kind", "KINDNAME")->SetEditStyle({ebsPickList});
    TDBProperty* months = Row("Months", "MONTHS");
    for (const char* m : {"a", "b", "c"}) months->PickList()->Add(m);
    months->SetEditStyle({ebsPickList, ebsCheckList});
    Row("Paid", "PAID")->SetEditStyle({ebsPickList, ebsCalendar});
    TDBProperty* pick = Row("Pick", "NAME");
    for (const char* m : {"first", "x", "y"}) pick->PickList()->Add(m);
    pick->SetEditStyle({ebsPickList});
    struct TCase {
        const char* name;
        Integer row;
        std::vector<Word> keys;  // after Alt+Down
        const char* editor;      // the editor's text afterwards
        TDataSetState state;
        const char* table;  // after a post
    } cases[] = {
        {"the lookup list writes the key",
         2,
         {VK_DOWN, VK_RETURN},
         "three",
         dsEdit,
         "1/first/10/15.03.2024/b/3;2/second/20/01.04.2024//3"},
        {"esc keeps the key", 2, {VK_DOWN, VK_ESCAPE}, "two", dsBrowse, kTable},
        // A space checks the item and is not typed into the text.
        {"the check list names the checked items",
         3,
         {VK_DOWN, VK_DOWN, VK_SPACE, VK_ESCAPE},
         "b,c",
         dsEdit,
         "1/first/10/15.03.2024/b,c/2;2/second/20/01.04.2024//3"},
        {"the calendar writes the day",
         4,
         {VK_RIGHT, VK_RETURN},
         "16.03.2024",
         dsEdit,
         "1/first/10/16.03.2024/b/2;2/second/20/01.04.2024//3"},
        {"the pick list writes the item",
         5,
         {VK_DOWN, VK_RETURN},
         "x",
         dsEdit,
         "1/x/10/15.03.2024/b/2;2/second/20/01.04.2024//3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.row);
        Press(VK_DOWN, {VK_MENU});
        ASSERT_TRUE(E()->Dropped());
        for (Word k : c.keys) Press(k);
        EXPECT_FALSE(E()->Dropped());
        EXPECT_EQ(E()->Text(), c.editor);
        EXPECT_FALSE(E()->Modified());
        EXPECT_EQ(ss->State(), c.state);
        EXPECT_EQ(grid->Items(c.row)->GetValue(), c.editor);
        // Enter on the shown text changes nothing more.
        Press(VK_RETURN);
        PostIfEditing();
        EXPECT_EQ(Table(), c.table);
        EXPECT_TRUE(errors.empty());
        fb->Db.ExecuteImmediate(
            "update T set NAME = 'first', PAID = '2024-03-15', MONTHS = 'b', KIND = 2 "
            "where ID = 1");
        ss->Close();
        ss->Open();
    }
}

TEST_F(DataGridEditing, RefusedValueKeepsTheTypedText) {
    auto validation = [&](bool on) {
        TFieldNotifyEvent refuse = [](TField*) { throw Exception("Значение не допускается"_a); };
        ss->FieldByName("NAME")->OnValidate = on ? refuse : TFieldNotifyEvent();
    };
    struct TCase {
        const char* name;
        Integer row;
        const char* typed;
        std::function<void(bool)> refuse;  // on, then off
        std::string error;
    } cases[] = {
        {"the field's validation", 0, "bad", validation, "Значение не допускается"_a},
        {"out of the field's range", 1, "99999999999", [](bool) {},
         "99999999999 is not a valid value for field 'SUMMA'. The allowed range is "
         "-2147483648 to 2147483647"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse(true);
        TField* f = grid->Items(c.row)->GetField();
        const AnsiString before = f->Text();
        Start(c.row);
        E()->SelectAll();
        Type(c.typed);
        // Enter, then a move to another row.
        for (Word key : {VK_RETURN, c.row == 0 ? VK_DOWN : VK_UP}) {
            Press(key);
            ASSERT_EQ(errors.size(), 1u) << key;
            EXPECT_EQ(errors[0], c.error) << key;
            errors.clear();
            EXPECT_EQ(grid->PropIndex(), c.row) << key;
            EXPECT_EQ(E()->Text(), c.typed) << key;
            EXPECT_TRUE(E()->Modified()) << key;
            EXPECT_EQ(f->Text(), before) << key;
        }
        // Leaving the grid keeps the focus in the editor.
        other->SetFocus();
        Application->ProcessMessages();
        EXPECT_FALSE(errors.empty());
        errors.clear();
        EXPECT_TRUE(E()->Focused());
        if (ss->State() == dsEdit) ss->Cancel();
        c.refuse(false);
        EXPECT_EQ(Table(), kTable);
        // Reselected, the row shows the stored value again.
        grid->SetPropIndex(1 - c.row);
        grid->SetPropIndex(c.row);
        EXPECT_EQ(E()->Text(), before);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(DataGridEditing, ReadOnlyRowsTakeNoTyping) {
    struct TCase {
        const char* name;
        std::function<void(bool)> set;
    } cases[] = {
        {"a read-only field", [&](bool on) { ss->FieldByName("NAME")->SetReadOnly(on); }},
        {"a read-only row", [&](bool on) { grid->Items(0)->SetReadOnly(on); }},
        {"a read-only grid", [&](bool on) { grid->SetReadOnly(on); }},
        // Typing it could neither store nor abandon is refused at once.
        {"a read-only dataset", [&](bool on) { ss->SetReadOnly(on); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(true);
        Start(0);
        EXPECT_TRUE(E()->ReadOnly());
        Type("abc");
        Press(VK_DELETE);
        Press(VK_RETURN);
        EXPECT_EQ(E()->Text(), "first");
        EXPECT_EQ(ss->FieldByName("NAME")->AsString(), "first");
        EXPECT_EQ(ss->State(), dsBrowse);
        EXPECT_TRUE(errors.empty());
        c.set(false);
        grid->SetPropIndex(1);
        grid->SetPropIndex(0);
        EXPECT_FALSE(E()->ReadOnly());
    }
    EXPECT_EQ(Table(), kTable);
}

TEST_F(DataGridEditing, MovingToAnotherRecordPostsTheTypedText) {
    Start(0);
    E()->SelectAll();
    Type("moved");
    ss->Next();
    EXPECT_EQ(ss->State(), dsBrowse);
    EXPECT_EQ(E()->Text(), "second");
    EXPECT_FALSE(E()->Modified());
    EXPECT_EQ(Table(), "1/moved/10/15.03.2024/b/2;2/second/20/01.04.2024//3");
    ss->Prior();
    EXPECT_EQ(E()->Text(), "moved");
    // A refused value stops the move and keeps the text.
    ss->FieldByName("NAME")->OnValidate = [](TField*) { throw Exception("no"); };
    E()->SelectAll();
    Type("bad");
    EXPECT_THROW(ss->Next(), Exception);
    EXPECT_EQ(ss->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(E()->Text(), "bad");
    ss->FieldByName("NAME")->OnValidate = nullptr;
    ss->Cancel();
    EXPECT_EQ(E()->Text(), "moved");
    EXPECT_EQ(Table(), "1/moved/10/15.03.2024/b/2;2/second/20/01.04.2024//3");
}

TEST_F(DataGridEditing, DatasetGoneUnderTheEditor) {
    std::unique_ptr<TTestStaticSet> second = MakeSet();
    TDataSource secondSource(nullptr);
    secondSource.SetDataSet(second.get());
    struct TCase {
        const char* name;
        std::function<void()> take;
        const char* editor;  // the editor's text afterwards
    } cases[] = {
        {"closed", [&] { ss->Close(); }, ""},
        {"taken off its source", [&] { src->SetDataSet(nullptr); }, ""},
        // The text typed for one set's record never reaches another's.
        {"the grid switched to another source", [&] { grid->SetDataSource(&secondSource); },
         "first"},
        {"freed", [&] { ss.reset(); }, ""},
        {"its source freed", [&] { src.reset(); }, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(0);
        E()->SelectAll();
        Type("lost");
        c.take();
        EXPECT_EQ(E()->Text(), c.editor);
        EXPECT_FALSE(E()->Modified());
        EXPECT_EQ(grid->Items(0)->StoredValue(), "");  // the row's own value is untouched
        Press(VK_RETURN);
        Press(VK_DOWN);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(grid->Items(0)->StoredValue(), "");
        EXPECT_EQ(second->FieldByName("NAME")->AsString(), "first");
        EXPECT_EQ(second->State(), dsBrowse);
        EXPECT_EQ(Table(), kTable);
        // Back to a fresh set on the grid.
        grid->SetDataSource(nullptr);
        if (!ss) ss = MakeSet();
        if (!src) src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ss.get());
        ss->Open();
        grid->SetDataSource(src.get());
        grid->SetPropIndex(1);
        grid->SetPropIndex(0);
        EXPECT_EQ(E()->Text(), "first");
    }
}

TEST_F(DataGridEditing, SourceLackingARowsFieldIsTakenWhole) {
    TDataSource kindSource(nullptr);
    kindSource.SetDataSet(kinds.get());
    kinds->Open();
    Start(1);
    // K has a NAME but no SUMMA: the error comes after every part has switched.
    EXPECT_THROW(
        {
            try {
                grid->SetDataSource(&kindSource);
            } catch (const Exception& E) {
                EXPECT_EQ(E.Message(), "Field 'SUMMA' not found");
                throw;
            }
        },
        Exception);
    EXPECT_EQ(grid->DataSource(), &kindSource);
    EXPECT_EQ(E()->DataSource(), &kindSource);
    for (Integer i = 0; i < 2; ++i)
        EXPECT_EQ(grid->Items(i)->FieldLink()->DataSource(), &kindSource);
    EXPECT_EQ(grid->Items(0)->GetValue(), "one");
    EXPECT_EQ(grid->Items(1)->GetField(), nullptr);
    EXPECT_EQ(E()->DataField(), "");  // the current row's field is missing
    // Back on T every row is bound again.
    grid->SetDataSource(src.get());
    EXPECT_EQ(grid->Items(0)->GetValue(), "first");
    EXPECT_EQ(grid->Items(1)->GetValue(), "10");
    EXPECT_EQ(E()->DataField(), "SUMMA");
    EXPECT_EQ(E()->Text(), "10");
}

TEST_F(DataGridEditing, OtherRowsShowTheFieldsTheEditorChanged) {
    Row("Kind", "KINDNAME");
    Row("Code", "KIND");
    Start(3);
    E()->SelectAll();
    Type("3");
    ClearDrawLog();
    Press(VK_RETURN);
    Application->ProcessMessages();
    // The looked-up name follows the code it was written with.
    const std::vector<std::string> texts = UiDrawLog::Texts(grid->Handle());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "three"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "two"), texts.end());
    ss->Post();
    EXPECT_EQ(Table(), "1/first/10/15.03.2024/b/3;2/second/20/01.04.2024//3");
}

}  // namespace
