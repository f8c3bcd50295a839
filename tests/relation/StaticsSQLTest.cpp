// The static dataset's SQL script: parsing and writing, the section list, the macro
// resolver, parameter binding, section runs on a real Firebird database, prepared sections
// and the statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "relation/StaticsEnum.h"
#include "relation/StaticsFbDb.h"
#include "relation/StaticsTestSupport.h"
#include "relation/uSqlGen.h"

namespace {

// Written is the full text the script gives back after parsing, line breaks included.
struct TScriptCase {
    const char* Name;
    const char* Script;
    const char* Written;
};

// The writer puts the ident first, then a $R line before each body with its own count, and a blank
// line after the section. A count carries on to later bodies under the same ident, so m2, which
// has none after m1 with 1, needs its ident repeated, or it would read back with a count of 1.
const TScriptCase kScriptCases[] = {
    {"one $R line before two bodies gives both their own count",
     "[PumpData]\r\n$R 1\r\n{select 1}\r\n{select 2}",
     "[PumpData]\r\n$R 1\r\n{select 1}\r\n$R 1\r\n{select 2}\r\n\r\n"},
    {"braces inside quotes and comments stay in the body",
     "[ModifyData]{update T set A = '}', B = \"{\" /* } */ where 1=1}",
     "[ModifyData]\r\n{update T set A = '}', B = \"{\" /* } */ where 1=1}\r\n\r\n"},
    {"idents sorted without case, each once, sections in list order",
     "[pumpData]{a}[InsertData]{b}[PumpData]{c}",
     "[InsertData]\r\n{b}\r\n\r\n[pumpData]\r\n{a}\r\n{c}\r\n\r\n"},
    {"a $R before its ident is lost", "$R 5 [PumpData]{x}", "[PumpData]\r\n{x}\r\n\r\n"},
    {"a $R that is no number is not kept", "[PumpData]$R x{a}", "[PumpData]\r\n{a}\r\n\r\n"},
    {"$R without blank, other directives read and dropped", "[DeleteData]$R2 $Q ignored {d}",
     "[DeleteData]\r\n$R 2\r\n{d}\r\n\r\n"},
    {"a word runs up to a blank or a brace", "[DeleteData]$R 2$Q{d}",
     "[DeleteData]\r\n{d}\r\n\r\n"},
    {"a body without ident and an unclosed one are dropped", "{lost}[PumpData]{a}{unclosed",
     "[PumpData]\r\n{a}\r\n\r\n"},
    {"text outside bodies is not kept", "-- header\r\n[PumpData] comment {a} tail",
     "[PumpData]\r\n{a}\r\n\r\n"},
    {"an empty script", "", ""},
    {"a body without its own count after one with a count starts its ident again",
     "[ModifyData]{m0}$R 1{m1}[ModifyData]{m2}",
     "[ModifyData]\r\n{m0}\r\n$R 1\r\n{m1}\r\n\r\n[ModifyData]\r\n{m2}\r\n\r\n"},
    {"a $R that is no number after a count", "[]$R0{}$R{}",
     "[]\r\n$R 0\r\n{}\r\n\r\n[]\r\n{}\r\n\r\n"},
};

TEST(StaticsScript, ParsesAndWritesTheGoldenText) {
    for (const TScriptCase& c : kScriptCases) {
        SCOPED_TRACE(c.Name);
        // Parsing needs neither a query manager nor an open set.
        TStaticSet ss(nullptr);
        ss.SQLScript()->SetText(c.Script);
        EXPECT_EQ(ss.SQLScript()->Text(), c.Written);
        // Written text parses to the same list, with the same own counts.
        TStaticSet again(nullptr);
        // The written form must be stable: parsed and written once more it may not change. The
        // OwnRows comparison below catches a count that has moved to another body without changing
        // the text.
        again.SQLScript()->SetText(ss.SQLScript()->Text());
        EXPECT_EQ(again.SQLScript()->Text(), ss.SQLScript()->Text());
        ASSERT_EQ(again.SQLList()->Count(), ss.SQLList()->Count());
        for (Integer i = 0; i < ss.SQLList()->Count(); ++i)
            EXPECT_EQ(again.SQLList()->Items(i)->OwnRows, ss.SQLList()->Items(i)->OwnRows) << i;
    }
}

TEST(StaticsScript, SectionCountsAndRowsToAffect) {
    TStaticSet ss(nullptr);
    // The list keeps the bodies as a, m0, m1, m2 at indexes 0 to 3. Only m1 has a count of its
    // own, since "x" is no number.
    ss.SQLScript()->SetText("[PumpData]$R x{a}[ModifyData]{m0}$R 1{m1}[ModifyData]{m2}");
    TSQLList* list = ss.SQLList();
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Items(0)->RowsToAffect, -1);
    EXPECT_FALSE(list->Items(0)->OwnRows);
    EXPECT_EQ(list->Items(2)->RowsToAffect, 1);
    EXPECT_TRUE(list->Items(2)->OwnRows);
    // The count applies to the bodies after it only until the next ident.
    EXPECT_EQ(list->Items(3)->RowsToAffect, -1);
    // The set-wide count goes to the sections without their own, so m1 keeps its 1 while the other
    // three take 3.
    ss.SetRowsToAffect(3);
    EXPECT_EQ(list->Items(0)->RowsToAffect, 3);
    EXPECT_EQ(list->Items(1)->RowsToAffect, 3);
    EXPECT_EQ(list->Items(2)->RowsToAffect, 1);
    EXPECT_EQ(list->Items(3)->RowsToAffect, 3);
    EXPECT_EQ(ss.GetSQLCount(swModifyData), 3);
    EXPECT_EQ(ss.GetSQL(swModifyData, 2), "m2");
    // A position past the end or below zero gives an empty text and raises nothing.
    EXPECT_EQ(ss.GetSQL(swModifyData, 3), "");
    EXPECT_EQ(ss.GetInfo("ModifyData", -1), "");

    // SetInfo: replace, remove with empty text, add a missing one at the end.
    ss.SetSQL(swModifyData, 1, "m1'");
    EXPECT_EQ(ss.GetSQL(swModifyData, 1), "m1'");
    // Removing position 0 moves the later ones down, so "m1'" is now found at 0.
    ss.SetSQL(swModifyData, 0, "");
    EXPECT_EQ(ss.GetSQLCount(swModifyData), 2);
    EXPECT_EQ(ss.GetSQL(swModifyData, 0), "m1'");
    // There is no DeleteData section yet, so position 5 does not leave a gap: the text is added as
    // the only one of its kind and takes over the set-wide count of 3.
    ss.SetSQL(swDeleteData, 5, "d");
    EXPECT_EQ(list->Items(list->Count() - 1)->Text, "d");
    EXPECT_EQ(list->Items(list->Count() - 1)->RowsToAffect, 3);
    // A negative position is ignored when writing, so the count stays at 1.
    ss.SetSQL(swDeleteData, -1, "never");
    EXPECT_EQ(ss.GetSQLCount(swDeleteData), 1);

    // SQLInsert: front for Pos 0, after the (Pos-1)-th of the kind, at the end when missing.
    EXPECT_EQ(ss.SQLInsert(swInsertData, 0, "i0"), 0);
    EXPECT_EQ(ss.SQLInsert(swInsertData, 1, "i1"), 1);
    // Only i0 and i1 exist, so there is no sixth one to insert after and the text goes to the end
    // of the list.
    Integer at = ss.SQLInsert(swInsertData, 7, "i2");
    EXPECT_EQ(at, list->Count() - 1);
    EXPECT_EQ(ss.GetSQL(swInsertData, 1), "i1");
    // Deletion returns the list index of the removed section, or -1 when the position names none.
    EXPECT_EQ(ss.SQLDelete(swInsertData, -1), -1);
    EXPECT_EQ(ss.SQLDelete(swInsertData, 0), 0);
    EXPECT_EQ(ss.GetSQL(swInsertData, 0), "i1");
    EXPECT_EQ(ss.SQLDelete(swInsertData, 9), -1);
}

TEST(StaticsScript, ScanMacroParamsInOrder) {
    TStaticSet ss(nullptr);
    // The single @ before a blank is no macro and is skipped. A dot belongs to the name, as in
    // T.B, and so do Cyrillic letters. The _a suffix turns the literal into the ANSI text the set
    // works with.
    ss.SetSQL(swPumpData, 0, "select * from T where A = @A_1 and B = @T.B or @ and @Имя"_a);
    // The list of names is owned by the caller.
    std::unique_ptr<TStrings> names(ss.ScanMacroParams(swPumpData, 0, nullptr));
    EXPECT_EQ(names->CommaText(), AnsiString("A_1,T.B,") + "Имя"_a);
}

// A set of one row: ID 5, NAME O'Brien, NULLF null, X 3, OLD_X 7.
struct TResolverSet : TTestStaticSet {
    TResolverSet() : TTestStaticSet(nullptr) {
        AddField<TIntegerField>(*this, "ID");
        AddField<TStringField>(*this, "NAME", 20);
        AddField<TStringField>(*this, "NULLF", 10);
        AddField<TIntegerField>(*this, "X");
        // A real field whose name starts like the OLD_ prefix. It must be found under its full
        // name, 7, before OLD_ is read as "the old value of X", which would be 3.
        AddField<TIntegerField>(*this, "OLD_X");
        Open();
        AppendRecord({Variant(5), Variant("O'Brien"), Variant(), Variant(3), Variant(7)});
        SetMacro("M", "select 1");
        // The quotes are part of the macro's text. As a bound parameter it has to lose them, which
        // is checked after the case loop.
        SetMacro("Q", "'quoted'");
        NeedParam("P", Variant(42), ftInteger, ptInput);
        NeedParam("S", Variant("a'b"), ftString, ptInput);
        // The handler can answer in two ways. With paAccept its value wins over the field X, which
        // holds 3. With paDefault the value is used only when nothing else knows the name, as for
        // D.
        OnGetSQLParameter = [](TStaticSet*, TParamInfo* I) {
            if (I->Name == "X") {
                I->Value = "hx";
                I->Accept = paAccept;
            } else if (I->Name == "D") {
                I->Value = "dflt";
                I->Accept = paDefault;
            }
        };
    }
};

// Status belongs to the case because it decides what may be read: the same @ID gives 5 while
// modifying and nothing while pumping.
struct TResolveCase {
    const char* Name;
    TSwapDataStatus Status;
    const char* Text;
    const char* Expected;
};

// A name after @ goes in as literal text, one after ~ as a parameter. EQ_ adds the comparison
// itself, because in SQL "= null" matches no row: a field with a value gives "= :ID", a null one
// "is null". Text literals double their apostrophes, so O'Brien becomes 'O''Brien'.
const TResolveCase kResolveCases[] = {
    {"a field as a literal", swModifyData, "@ID", "5"},
    {"a text field quoted, apostrophe doubled", swModifyData, "@NAME", "'O''Brien'"},
    {"a field as a parameter", swModifyData, "~NAME", ":NAME"},
    {"the handler's answer comes first", swModifyData, "@X", "hx"},
    {"EQ_ literal", swModifyData, "@EQ_ID", "= 5"},
    {"EQ_ parameter", swModifyData, "~EQ_ID", "= :ID"},
    {"EQ_ of a null field", swModifyData, "~EQ_NULLF", "is null"},
    {"EQT_ binds twice", swModifyData, "~EQT_ID", "between :ID and :ID+0.000011563"},
    {"a field whose name begins with OLD_", swModifyData, "@OLD_X", "7"},
    {"OLD_ parameter", swModifyData, "~OLD_ID", ":OLD_ID"},
    {"OLD_ literal of the stored record", swModifyData, "@OLD_NAME", "'O''Brien'"},
    {"fields are not read while pumping", swPumpData, "@ID", ""},
    {"a macro as text", swModifyData, "@M", "select 1"},
    {"a macro as a parameter", swModifyData, "~Q", ":Macro_Q"},
    {"_MultiID of the active record", swRefreshData, "@_MultiID", "(5)"},
    {"an StdParams number as literal", swPumpData, "@P", "42"},
    {"an StdParams text quoted", swPumpData, "@S", "'a''b'"},
    {"an StdParams parameter", swPumpData, "~P", ":P"},
    {"an StdParams switch", swPumpData, "[$P on]", " on"},
    {"a switch of nothing", swPumpData, "x[$NOPE on]", "x"},
    {"no StdParams after a prefix", swPumpData, "@EQ_P", ""},
    {"the handler's default last", swModifyData, "@D", "dflt"},
    {"unknown gives empty", swModifyData, "a@NOPE", "a"},
};

TEST(StaticsResolver, ResolutionOrder) {
    // One set serves all cases. The Macro_Q parameter created by the "~Q" case has to survive for
    // the check after the loop.
    TResolverSet ss;
    for (const TResolveCase& c : kResolveCases) {
        SCOPED_TRACE(c.Name);
        ss.SetSQL(c.Status, 0, c.Text);
        EXPECT_EQ(ss.LookupSql(c.Status, 0), c.Expected);
        // Empty text removes the section, so the next case starts without one.
        ss.SetSQL(c.Status, 0, "");
    }
    // The macro parameter holds the unquoted value.
    ASSERT_NE(ss.StdParams()->FindParam("Macro_Q"), nullptr);
    EXPECT_EQ(VarToStr(ss.StdParams()->FindParam("Macro_Q")->Value()), "quoted");
}

TEST(StaticsResolver, SdoNoOldTakesNamesAsTheyStand) {
    TResolverSet ss;
    ss.SetOptions(ss.Options() << sdoNoOld);
    // With sdoNoOld the prefixes lose their meaning, so EQ_ID and OLD_ID are looked up as plain
    // names. No field is called that, and only the bar between them remains.
    ss.SetSQL(swModifyData, 0, "@EQ_ID|@OLD_ID");
    EXPECT_EQ(ss.LookupSql(swModifyData, 0), "|");
}

TEST(StaticsResolver, AnnotatedParametersOfPrepareSQL) {
    TResolverSet ss;
    ss.SetSQL(swModifyData, 0, "where ID = ~ID");
    AnsiString text;
    ss.PrepareSQL(swModifyData, 0, text);
    EXPECT_EQ(text, "where ID = :ID");
    // 0x10000 is a flag bit above the section index, so this is still section 0. With it the text
    // carries the current value of each parameter as a comment.
    ss.PrepareSQL(swModifyData, 0x10000, text);
    EXPECT_EQ(text, "where ID = :ID /* 5 */");
}

// ---- runs on Firebird ---------------------------------------------------------------------

struct TFbRunFixture : ::testing::Test {
    TFbTestDb Fb{"sql.fdb"};
    std::unique_ptr<TFbTestManager> Qm;
    void SetUp() override {
        Fb.Db.ExecuteImmediate(
            "create table T (ID integer not null primary key, NAME varchar(20))");
        Fb.Db.ExecuteImmediate("insert into T values (1, 'one')");
        Fb.Db.ExecuteImmediate("insert into T values (2, 'two')");
        Qm = std::make_unique<TFbTestManager>(Fb.Db);
    }
    AnsiString Names() {
        // The read has a transaction of its own and so sees only committed work: a run that left
        // its changes open would not show. It bypasses the manager and adds nothing to Qm->Log.
        // The transaction is declared before the statement and outlives it.
        TFbTransaction tr(Fb.Db, true);
        TFbStatement st(Fb.Db);
        st.Prepare(tr, "select NAME from T order by ID");
        st.Execute(tr);
        AnsiString r;
        std::vector<Variant> row;
        while (st.Fetch(row)) r += (r.empty() ? "" : ",") + VarToStr(row[0]);
        return r;
    }
};

// A set without a query source at open (rows of its own), later linked to the manager.
struct TOwnRowsSet : TTestStaticSet {
    TOwnRowsSet() : TTestStaticSet(nullptr) {
        AddField<TIntegerField>(*this, "ID");
        AddField<TStringField>(*this, "NAME", 20);
        // No manager is linked yet, so the open sends no query and the set's only row is the one
        // appended here. It shares ID 1 with the table but is named "uno" instead of "one".
        Open();
        AppendRecord({Variant(1), Variant("uno")});
    }
};

TEST_F(TFbRunFixture, ParametersBoundThroughTheManager) {
    TOwnRowsSet ss;
    ss.SetQueryManager(Qm.get());
    // ~EQ_ID brings its own "=", so the text reads "where ID ~EQ_ID" with no operator.
    ss.SQLScript()->SetText("[ModifyData]$R 1{update T set NAME = ~NAME where ID ~EQ_ID}");
    // A null buffer means that the values come from the current record.
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    EXPECT_EQ(Names(), "uno,two");
    ASSERT_EQ(Qm->Log.size(), 1u);
    EXPECT_EQ(Qm->Log[0], "update T set NAME = ? where ID = ? | uno, 1");
    EXPECT_FALSE(ss.RowsDiffer());
    ASSERT_EQ(Qm->Brackets.size(), 1u);
    EXPECT_EQ(Qm->Brackets[0].first, usModified);

    // A statement that affects another number of rows than its $R sets the flag.
    ss.SQLScript()->SetText("[ModifyData]$R 1{update T set NAME = ~NAME}");
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    EXPECT_TRUE(ss.RowsDiffer());
    EXPECT_EQ(Names(), "uno,uno");

    // A record given as Buffer feeds the macros instead of the current one.
    Pointer other = ss.DataList()->InitRecord();
    ss.FieldSector(ss.FieldByName("ID"))->SetBufInteger(other, 2);
    ss.FieldSector(ss.FieldByName("NAME"))->SetBufString(other, "dos");
    ss.SQLScript()->SetText("[ModifyData]{update T set NAME = ~NAME where ID = ~ID}");
    ss.ProcessSQLIdent(swModifyData, other, false);
    ss.DataList()->DoneRecord(other);
    EXPECT_EQ(Names(), "uno,dos");
    // The flag describes the last run only. This section has no $R, and the true left by the run
    // before is cleared.
    EXPECT_FALSE(ss.RowsDiffer());
}

TEST_F(TFbRunFixture, InjectionThroughValuesStaysData) {
    TOwnRowsSet ss;
    ss.SetQueryManager(Qm.get());
    ss.Edit();
    // As a literal the value becomes 'x'' or 1=1 --', so the quote does not end the text and
    // "where ID = 2" stays in force.
    ss.FieldByName("NAME")->SetAsString("x' or 1=1 --");
    ss.Post();
    ss.NeedParam("P", Variant("1; delete from T"), ftString, ptInput);
    // Literals of fields and of StdParams are quoted.
    ss.SQLScript()->SetText(
        "[ModifyData]{update T set NAME = @NAME where ID = 2}[DeleteData]{delete from T where NAME "
        "= @P}");
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    // The whole text of P is compared with NAME as one string. No row has that name, so both rows
    // are still there at the end.
    ss.ProcessSQLIdent(swDeleteData, nullptr, false);
    EXPECT_EQ(Names(), "one,x' or 1=1 --");
}

// Applying cached updates: an OLD_ name reads the record being written, not the active one
// (here the last appended row), in expanded and in prepared sections.
TEST_F(TFbRunFixture, OldNamesReadTheRecordBeingApplied) {
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "expanded");
        // The first pass commits its changes, so the second has to restore the two starting rows.
        Fb.Db.ExecuteImmediate("delete from T");
        Fb.Db.ExecuteImmediate("insert into T values (1, 'one')");
        Fb.Db.ExecuteImmediate("insert into T values (2, 'two')");
        TTestStaticSet ss(nullptr);
        ss.SetOptions(ss.Options() << sdoIgnoreInc);
        ss.SetQueryManager(Qm.get());
        ss.SetCachedUpdates(true);
        // ModifyData changes the key itself, so the row can be found only by the old ID: the edit
        // from 1 to 7 must run with "where ID = 1". With $R 1 a statement that missed its row
        // would also be noticed.
        ss.SQLScript()->SetText(
            "[PumpData]{select ID, NAME from T order by ID}"
            "[InsertData]$R 1{insert into T (ID, NAME) values (~ID, ~NAME)}"
            "[ModifyData]$R 1{update T set ID = ~ID, NAME = ~NAME where ID = ~OLD_ID}"
            "[DeleteData]$R 1{delete from T where ID = ~OLD_ID}");
        ss.Open();
        // InsertData stays unprepared, so the second pass mixes prepared and expanded sections in
        // one apply.
        if (prepared) {
            ss.Prepare(swModifyData, -1);
            ss.Prepare(swDeleteData, -1);
        }
        ASSERT_TRUE(ss.Locate("ID", Variant(2), {}));
        ss.Delete();
        ASSERT_TRUE(ss.Locate("ID", Variant(1), {}));
        ss.Edit();
        ss.FieldByName("ID")->SetAsInteger(7);
        ss.FieldByName("NAME")->SetAsString("seven");
        ss.Post();
        // The append comes last, which leaves the cursor on ID 9. If an OLD_ name read the active
        // record, the delete and the update would look for 9 and not for 2 and 1.
        ss.Append();
        ss.FieldByName("ID")->SetAsInteger(9);
        ss.FieldByName("NAME")->SetAsString("nine");
        ss.Post();
        EXPECT_EQ(ss.ApplyUpdates(true), 0);
        EXPECT_EQ(Names(), "seven,nine");
        EXPECT_EQ(ss.ChangeCount(-1), 0);
    }
}

TEST_F(TFbRunFixture, ErrorHandlerAndProcessSection) {
    TOwnRowsSet ss;
    ss.SetQueryManager(Qm.get());
    // The first insert repeats key 1 and fails, the second is valid. Its @NAME comes from the
    // set's row, hence the third name "uno".
    ss.SQLScript()->SetText(
        "[InsertData]{insert into T values (1, 'dup')}{insert into T values (3, @NAME)}");
    std::vector<Integer> asked;
    // qaSkip gives up the failed statement only, and the run goes on with the next section.
    ss.OnSQLError = [&](TStaticSet*, Exception*, TSwapDataStatus S, Integer Index,
                        TQueryAction& A) {
        EXPECT_EQ(S, swInsertData);
        asked.push_back(Index);
        A = qaSkip;
    };
    ss.ProcessSQLIdent(swInsertData, nullptr, false);
    EXPECT_EQ(asked, std::vector<Integer>{0});
    EXPECT_EQ(Names(), "one,two,uno");
    // Without a handler the engine's error reaches the caller.
    ss.OnSQLError = nullptr;
    // The first insert fails again on key 1, and with no handler to skip it the run ends there.
    EXPECT_THROW(ss.ProcessSQLIdent(swInsertData, nullptr, false), EFbError);
    // OnProcessSection may refuse a text or change it.
    ss.OnProcessSection = [](TStaticSet*, TSwapDataStatus, Integer Index, AnsiString& Text,
                             Pointer) {
        // Index 0 is refused by the false result, so the duplicate key is not tried. Index 1 runs
        // with the text put in here, which removes the row with ID 3.
        if (Index == 1) Text = "delete from T where ID = 3";
        return Index == 1;
    };
    Qm->Log.clear();
    ss.ProcessSQLIdent(swInsertData, nullptr, false);
    EXPECT_EQ(Names(), "one,two");
    EXPECT_EQ(Qm->Log.size(), 1u);
}

TEST_F(TFbRunFixture, GeneratedStatementWithAutoSql) {
    TOwnRowsSet ss;
    ss.SetQueryManager(Qm.get());
    ss.SQLScript()->SetText("[PumpData]{select ID, NAME from T}");
    // Without sdoAutoSql nothing runs for a missing kind.
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    EXPECT_TRUE(Qm->Log.empty());
    ss.SetOptions(ss.Options() << sdoAutoSql);
    // The generator derives the update from this select, so it must be set before the run that
    // needs the statement.
    ss.SqlGen()->SetSQL(skSelect, "select ID, NAME from T");
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    ASSERT_EQ(Qm->Log.size(), 1u);
    EXPECT_EQ(Names(), "uno,two");
    // The generated text has been stored as section 0 of its kind, where later calls find it like
    // one written by hand.
    EXPECT_EQ(ss.GetSQL(swModifyData, 0), ss.SqlGen()->GetSQL(skUpdate));
}

TEST_F(TFbRunFixture, PreparedSections) {
    TOwnRowsSet ss;
    ss.SetQueryManager(Qm.get());
    ss.SQLScript()->SetText(
        "[ModifyData]{update T set NAME = ~NAME where ID = ~ID}{update T set NAME = ~OLD_NAME "
        "where ID = 2}");
    // Index -1 stands for all sections of the kind, here two, each with a handle of its own.
    ss.Prepare(swModifyData, -1);
    EXPECT_EQ(Qm->PreparedCount(), 2);
    // The pointer is kept to the end of the test. That works because the changes before its last
    // use touch section 1 and leave this record in the list.
    TSQLRec* r0 = ss.SQLList()->IdentRec("ModifyData", 0);
    ASSERT_NE(r0->Handle, 0);
    ASSERT_TRUE(r0->Params);
    ASSERT_EQ(r0->Params->size(), 2u);
    EXPECT_EQ((*r0->Params)[0].Name, "NAME");
    // The OLD_ prefix is not part of the stored name but is kept as a mode, so that each run knows
    // which version of the record to read.
    EXPECT_EQ(ss.SQLList()->IdentRec("ModifyData", 1)->Params->at(0).OldMode, neoOld);
    // Each run sends the handle and binds the current values again.
    for (const char* name : {"first", "second"}) {
        ss.Edit();
        ss.FieldByName("NAME")->SetAsString(name);
        ss.Post();
        ss.ProcessSQLIdent(swModifyData, nullptr, false);
        EXPECT_EQ(Names(), AnsiString(name) + "," + name);
    }
    // A prepared run is logged with "#" and the handle in front of the text. The last entry
    // belongs to section 1, as the sections run in order.
    EXPECT_EQ(Qm->Log.back(), "#" + IntToStr(ss.SQLList()->IdentRec("ModifyData", 1)->Handle) +
                                  " update T set NAME = ? where ID = 2 | second");
    // Changing a section's text unprepares it; UnPrepare releases the rest.
    ss.SetSQL(swModifyData, 1, "update T set NAME = 'x' where ID = 2");
    // The old handle fits the old text only, so replacing the text must release it. Section 0
    // stays prepared.
    EXPECT_EQ(Qm->PreparedCount(), 1);
    ss.UnPrepare(swModifyData, -1);
    EXPECT_EQ(Qm->PreparedCount(), 0);
    EXPECT_EQ(r0->Handle, 0);
    EXPECT_FALSE(r0->Params);
    // A value that would go in as text cannot be prepared.
    for (const char* text :
         {"update T set NAME = @NAME", "update T set NAME = 'a' where ID ~EQ_ID"}) {
        SCOPED_TRACE(text);
        ss.SetSQL(swModifyData, 0, text);
        // A try block is used so that the message can be compared as well as the fact that
        // something is thrown.
        try {
            ss.Prepare(swModifyData, 0);
            ADD_FAILURE() << "prepared";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Невозможно подготовить динамический запрос"_a);
        }
        // A refused prepare must leave no handle behind, or the next run would send it instead of
        // the text.
        EXPECT_EQ(ss.SQLList()->IdentRec("ModifyData", 0)->Handle, 0);
    }
    // The flag is off again: an ordinary run expands the text.
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    // Section 0 is now the second text of the loop and section 1 the 'x' update from above, so
    // both rows show a constant.
    EXPECT_EQ(Names(), "a,x");
}

TEST_F(TFbRunFixture, StatisticsLines) {
    TOwnRowsSet ss;
    ss.SetName("Orders");
    ss.SetQueryManager(Qm.get());
    ss.SQLScript()->SetText(
        "[ModifyData]{update T set NAME = ~NAME where ID = 1}{update T set NAME = 'b' where ID = "
        "2}");
    // The statistics are global to the program, so they are cleared both before and after the test
    // to keep other tests' runs out.
    SSPerfClear();
    // Recording is on only for the two runs below, each of which executes both sections. That
    // gives two records with a HitCount of 2.
    SSPerfFlag = 1;
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    ss.ProcessSQLIdent(swModifyData, nullptr, false);
    SSPerfFlag = 0;
    const std::vector<TSSPerf>& recs = SSPerfRecords();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].Ident, "Orders.{ModifyData:0}");
    EXPECT_EQ(recs[1].Ident, "Orders.{ModifyData:1}");
    EXPECT_EQ(recs[0].HitCount, 2);
    // A short parse may measure as 0, so only a negative time would be wrong.
    EXPECT_GE(recs[0].Parse, 0);
    TTempDir dir;
    const std::string file = dir.File("Zelvan.log");
    SSPerfWriteLog(file);
    SSPerfWriteLog(file);
    // Binary mode keeps the \r\n pairs as written, since the expected header contains them.
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // A search that may match only at position 0 is a test for the beginning of the text.
    // Searching from 10 onwards further down finds the second block.
    EXPECT_EQ(text.rfind("[Statics.Perf ", 0), 0u);
    const std::string header =
        "\r\nIdent\tHitCount\tParse(ms)\tRun(ms)\r\nOrders.{ModifyData:0}\t2\t";
    // The expected text ends right after the hit count, since the times that follow differ from
    // run to run.
    EXPECT_NE(text.find(header), std::string::npos);
    // Appended: two blocks.
    EXPECT_NE(text.find("[Statics.Perf ", 10), std::string::npos);
    // A Cyrillic name given with '\\' delimiters is created under its UTF-8 name and
    // appended to like any other.
    std::string back = dir.Path().string();
    // Every separator is turned into a backslash, so the log writer has to convert the path before
    // it can open the file.
    for (char& c : back)
        if (c == '/') c = '\\';
    const AnsiString cyr = AnsiString(back) + AnsiFromUtf8("\\Журнал.log");
    SSPerfWriteLog(cyr);
    SSPerfWriteLog(cyr);
    const std::filesystem::path utf8 = dir.Path() / std::string("Журнал.log");
    ASSERT_TRUE(std::filesystem::exists(utf8));
    std::ifstream cin(utf8, std::ios::binary);
    std::stringstream cyrAll;
    cyrAll << cin.rdbuf();
    EXPECT_EQ(cyrAll.str().rfind("[Statics.Perf ", 0), 0u);
    EXPECT_NE(cyrAll.str().find("[Statics.Perf ", 10), std::string::npos);
    // Counting the entries shows that both writes went to the same file and that no second one
    // appeared under a differently encoded name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              2);  // Zelvan.log and Журнал.log, nothing under a raw 1251 name
    SSPerfClear();
    // A folder that does not exist is ignored.
    SSPerfWriteLog(dir.File("no/such/Zelvan.log"));
}

TEST(StaticsUnit, LinkStaticSetsAndTheAdapter) {
    // The owner frees both sets. It is declared before qm and is therefore destroyed after it, so
    // the sets must be unlinked before the test ends or they would still point to a manager that
    // is gone.
    TComponent owner(nullptr);
    auto* a = new TStaticSet(&owner);
    auto* b = new TStaticSet(&owner);
    TFbTestDb fb("link.fdb");
    TFbTestManager qm(fb.Db);
    // Reaches the sets through their owner, so both get the manager from one call.
    LinkStaticSets(&owner, &qm);
    EXPECT_EQ(a->QueryManager(), &qm);
    EXPECT_EQ(b->QueryManager(), &qm);
    // A null owner is accepted and changes nothing. The next call, with a null manager, is the one
    // that unlinks the sets.
    LinkStaticSets(nullptr, nullptr);
    LinkStaticSets(&owner, nullptr);
    EXPECT_EQ(a->QueryManager(), nullptr);
    // The unit registers one shared adapter for the class, so the lookup must return that very
    // instance and not an equal one.
    EXPECT_EQ(DsUtil(TStaticSet::StaticClass()), TSSUtil::Instance());
}

}  // namespace
