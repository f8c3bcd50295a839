// The data-bound property grid over a static dataset pumped from a real embedded Firebird
// database: rows bound to fields by name, values both ways, read-only states, masks and
// lengths from the fields, renaming with the field, the data texts of the editor and the
// grid's data source following its rows and its removal.
#include <gtest/gtest.h>

#include <memory>

#include "controls/BtnEdit.h"
#include "platform/db/DataLinks.h"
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

}  // namespace
