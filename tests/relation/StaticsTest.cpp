// The static dataset: options, field binding, field definitions, keys, names and editing
// through a buffer window.
#include <gtest/gtest.h>

#include <functional>

#include "StaticsTestSupport.h"
#include "platform/classes/Filer.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Locale.h"
#include "relation/uSqlGen.h"

namespace {

using Opts = TStaticDataOptions;

// ---- options ------------------------------------------------------------------------------

TEST(StaticsOptions, SetterRules) {
    // Both steps go through SetOptions, so a row can show a rule that depends on the options
    // already in force as well as one that looks at the new value alone.
    struct Case {
        const char* name;
        Opts start;
        Opts set;
        Opts expected;
        bool generator;
    };
    // The same argument can give opposite results: {sdoAutoSql} set on an empty start pulls in
    // sdoSqlGen, but set over {sdoAutoSql, sdoSqlGen} it reads as taking the generator away, and
    // auto SQL goes with it, leaving {}.
    const Case cases[] = {
        {"force edit mode never kept", {}, {sdoForceEditMode, sdoLookupAll}, {sdoLookupAll}, false},
        {"auto SQL brings the generator", {}, {sdoAutoSql}, {sdoAutoSql, sdoSqlGen}, true},
        {"generator alone", {}, {sdoSqlGen}, {sdoSqlGen}, true},
        {"clearing the generator clears auto SQL",
         {sdoAutoSql, sdoSqlGen},
         {sdoAutoSql},
         {},
         false},
        {"auto SQL kept while set",
         {sdoAutoSql, sdoSqlGen},
         {sdoAutoSql, sdoSqlGen, sdoNoOld},
         {sdoAutoSql, sdoSqlGen, sdoNoOld},
         true},
        {"calc fields off while closed", {sdoUseCalcFields}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStaticSet ds(nullptr);
        // A new set starts with sdoUseCalcFields on, so this call also replaces that default.
        // Without it an empty start would not really be empty.
        ds.SetOptions(c.start);
        ds.SetOptions(c.set);
        EXPECT_EQ(ds.Options(), c.expected);
    }
    // Member n is bit n of one 32-bit word.
    EXPECT_EQ(Opts{sdoUseTransaction}.Bits(), 1u);
    // Ties the enum order to the stored word: sdoKeepSize has to stay the 26th member, counting
    // from bit 0. Inserting a member before it would shift the bits and fail here.
    EXPECT_EQ(Opts{sdoKeepSize}.Bits(), 1u << 25);
    EXPECT_EQ(TStaticSet(nullptr).Options(), Opts{sdoUseCalcFields});
}

// Walks the two flags through their orders: the generator arriving while multi-refresh is on,
// multi-refresh leaving while the generator stays, and multi-refresh coming back. The generator
// option has to survive the last two steps.
TEST(StaticsOptions, GeneratorTakesTheMultiRefreshFlag) {
    TStaticSet ds(nullptr);
    ds.SetOptions({sdoMultiRefresh});
    ds.SetOptions({sdoMultiRefresh, sdoSqlGen});
    ds.SetOptions({sdoSqlGen});
    ds.SetOptions({sdoSqlGen, sdoMultiRefresh});
    EXPECT_TRUE(ds.Options().Contains(sdoSqlGen));
}

TEST(StaticsOptions, LayoutOptionRefusedWhileOpen) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 1);
    // The empty set would drop sdoUseCalcFields, which decides whether calculated fields get
    // sectors, so an open set refuses it. The check after it shows that the refused call left the
    // options as they were.
    EXPECT_THROW(ds.SetOptions({}), EDatabaseError);
    EXPECT_TRUE(ds.Options().Contains(sdoUseCalcFields));
    // Other options change while open; the case settings of the sectors follow.
    TSector* name = SectorOf(ds.FieldByName("NAME"));
    EXPECT_EQ(name->CompareFlags, Integer(NORM_IGNORECASE));
    // sdoUseCalcFields is repeated because SetOptions replaces the whole set; leaving it out here
    // would be refused as a layout change.
    ds.SetOptions({sdoUseCalcFields, sdoCaseSensitive});
    EXPECT_EQ(name->CompareFlags, 0);
    // Fields listed here are the exception to sdoCaseSensitive: NAME goes back to ignoring case
    // while the option stays on. The lower-case spelling shows that the list is matched without
    // regard to case.
    ds.SetCaseFields("name");
    EXPECT_EQ(name->CompareFlags, Integer(NORM_IGNORECASE));
    ds.SetOptions({sdoUseCalcFields, sdoCaseSensitive, sdoNativeCompare});
    // Native comparison adds the top bit to the flags and keeps the ignore-case bit. With that bit
    // set an Integer is negative, hence the casts to Cardinal on both sides.
    EXPECT_EQ(Cardinal(name->CompareFlags), Cardinal(NORM_IGNORECASE) | 0x80000000u);
}

// Covers both moments at which these settings reach the sectors: values given before the open are
// picked up when the sectors are made, and later changes go to the sectors that already exist.
TEST(StaticsOptions, NumberFieldsAndNullOrder) {
    TTestStaticSet ds(nullptr);
    ds.SetNullOrder(nulHigh);
    ds.SetNumberFields("name");
    FillRows(ds, 1);
    TSector* n = SectorOf(ds.FieldByName("N"));
    TSector* name = SectorOf(ds.FieldByName("NAME"));
    EXPECT_TRUE(name->NumberCompare);
    EXPECT_FALSE(n->NumberCompare);
    EXPECT_EQ(n->NullOrder, nulHigh);
    // The null order reaches the integer sector but not the string one, even though NAME is
    // compared as a number at this point.
    EXPECT_EQ(name->NullOrder, nulNone);
    ds.SetNumberFields("");
    ds.SetNullOrder(nulLow);
    EXPECT_FALSE(name->NumberCompare);
    EXPECT_EQ(n->NullOrder, nulLow);
}

TEST(StaticsOptions, UpdateRecordTypes) {
    TStaticSet ds(nullptr);
    // The mask has one bit per record type. Inserted alone gives 2, and adding deleted raises 7 to
    // 15, so deleted is 8; modified and unmodified share out the remaining 1 and 4.
    EXPECT_EQ(ds.StatusMask(), 7);
    EXPECT_EQ(ds.UpdateRecordTypes(), (TUpdateRecordTypes{rtModified, rtInserted, rtUnmodified}));
    ds.SetUpdateRecordTypes({rtInserted});
    EXPECT_EQ(ds.StatusMask(), 2);
    EXPECT_FALSE(ds.LeaveDeletedRecords());
    ds.SetUpdateRecordTypes({rtModified, rtInserted, rtUnmodified, rtDeleted});
    EXPECT_EQ(ds.StatusMask(), 15);
    // Keeping deleted records in the list follows from asking for rtDeleted; there is no separate
    // switch in this test.
    EXPECT_TRUE(ds.LeaveDeletedRecords());
}

TEST(StaticsOptions, StatusMaskFiltersTheList) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 4);
    // The default mask of 7 becomes a filter of 0, meaning that no row is filtered by status. A
    // narrower mask is passed to the list as it is, as the 2 below shows.
    EXPECT_EQ(ds.DataList()->GetStatusFilter(), 0);
    ds.Next();
    // Marks the second row with status 2, the bit of an inserted record. It is then the one row
    // that matches the mask {rtInserted}, and the cursor ends up on N = 2.
    ds.SetDataStatus(2);
    ds.SetUpdateRecordTypes({rtInserted});
    EXPECT_EQ(ds.DataList()->GetStatusFilter(), 2);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
    ds.SetUpdateRecordTypes({rtModified, rtInserted, rtUnmodified});
    EXPECT_EQ(ds.DataList()->GetStatusFilter(), 0);
    EXPECT_EQ(ds.RecordCount(), 4);
}

// ---- field binding -------------------------------------------------------------------------

TEST(StaticsBinding, FieldTypeToSectorType) {
    struct Case {
        TFieldType type;
        Integer size;
        Word sector;
    };
    // Size matters for two types. A string fits sdtString up to 32 and becomes sdtLongString from
    // 33; an ftBCD of 8 bytes is held as currency, while one of 34 bytes is held as a string.
    const Case cases[] = {
        {ftString, 32, sdtString},      {ftString, 33, sdtLongString},
        {ftUnknown, 0, sdtString},      {ftBytes, 4, sdtString},
        {ftFixedChar, 8, sdtString},    {ftReference, 0, sdtString},
        {ftSmallint, 2, sdtInteger},    {ftInteger, 4, sdtInteger},
        {ftWord, 2, sdtInteger},        {ftAutoInc, 4, sdtInteger},
        {ftBoolean, 2, sdtBoolean},     {ftFloat, 8, sdtFloat},
        {ftCurrency, 8, sdtFloat},      {ftBCD, 8, sdtCurrency},
        {ftBCD, 34, sdtString},         {ftDate, 4, sdtDate},
        {ftTime, 4, sdtTime},           {ftDateTime, 8, sdtDateTime},
        {ftBlob, 0, sdtBlob},           {ftMemo, 0, sdtBlob},
        {ftGraphic, 0, sdtBlob},        {ftFmtMemo, 0, sdtBlob},
        {ftParadoxOle, 0, sdtBlob},     {ftDBaseOle, 0, sdtBlob},
        {ftTypedBinary, 0, sdtBlob},    {ftOraBlob, 0, sdtBlob},
        {ftOraClob, 0, sdtBlob},        {ftLargeint, 8, sdtInt64},
        {ftVariant, 16, sdtVariant},    {ftInterface, 8, sdtInterface},
        {ftIDispatch, 8, sdtInterface}, {ftGuid, 39, sdtString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeNames[c.type]);
        EXPECT_EQ(ConvertSectorDataType(c.type, c.size), c.sector);
    }
    // Types without a sector type raise instead of falling back to some default, which is what
    // makes an open with such a field fail.
    for (TFieldType t : {ftVarBytes, ftCursor, ftWideString, ftADT, ftArray, ftDataSet}) {
        SCOPED_TRACE(FieldTypeNames[t]);
        EXPECT_THROW(ConvertSectorDataType(t, 0), Exception);
    }
}

TEST(StaticsBinding, FieldsGetTheirSectors) {
    // The field is made by a function because the rows need different field classes, sizes and
    // kinds.
    struct Case {
        const char* name;
        Opts options;
        std::function<TField*(TStaticSet&)> make;
        Word sector;  // 0: no sector
    };
    // Three rows show an option changing the outcome: sdoFastString keeps a 33-character string in
    // a plain string sector, sdoUseCalcFields decides whether a calculated field has a sector at
    // all, and sdoEnumOrder turns a strings field into an integer sector.
    const Case cases[] = {
        {"string 32",
         {},
         [](TStaticSet& d) { return AddField<TStringField>(d, "F", 32); },
         sdtString},
        {"string 33",
         {},
         [](TStaticSet& d) { return AddField<TStringField>(d, "F", 33); },
         sdtLongString},
        {"string 33, fast strings",
         {sdoFastString},
         [](TStaticSet& d) { return AddField<TStringField>(d, "F", 33); },
         sdtString},
        {"currency BCD",
         {},
         [](TStaticSet& d) { return AddField<TCurrField>(d, "F"); },
         sdtCurrency},
        {"smallint",
         {},
         [](TStaticSet& d) { return AddField<TSmallintField>(d, "F"); },
         sdtInteger},
        {"calculated",
         {sdoUseCalcFields},
         [](TStaticSet& d) { return AddField<TIntegerField>(d, "F", 0, fkCalculated); },
         sdtInteger | sdtCalculatedFlag},
        {"calculated without calculated sectors",
         {},
         [](TStaticSet& d) { return AddField<TIntegerField>(d, "F", 0, fkCalculated); },
         0},
        {"strings field ordered by its items",
         {sdoEnumOrder},
         [](TStaticSet& d) { return AddField<TStringsField>(d, "F"); },
         sdtInteger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStaticSet ds(nullptr);
        ds.SetOptions(c.options);
        // K gives the set a stored field in every row, also in those where F is calculated.
        AddField<TIntegerField>(ds, "K");
        TField* f = c.make(ds);
        ds.Open();
        TSector* s = SectorOf(f);
        // A field without a sector is a valid result, not an error: SectorOf gives null, and there
        // is nothing more to compare.
        if (c.sector == 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        // The base type comes without the calculated flag, so that flag is masked out here and
        // checked on its own below. The indirect flag is added back, so a sector that is
        // unexpectedly indirect fails the comparison.
        EXPECT_EQ(s->GetBaseType() | (s->Indirect ? sdtIndirectFlag : 0),
                  c.sector & ~sdtCalculatedFlag);
        EXPECT_EQ(s->IsCalculated(), (c.sector & sdtCalculatedFlag) != 0);
        // The sector points back to its field.
        EXPECT_EQ(s->Data, f);
        EXPECT_EQ(s->Name, "F");
    }
}

// The handler is asked about each field in field order. Setting handled to true replaces the
// default binding for that field; B is left unhandled and is bound as usual.
TEST(StaticsBinding, BindSectorHandlerTakesOver) {
    TStaticSet ds(nullptr);
    TField* a = AddField<TIntegerField>(ds, "A");
    AddField<TIntegerField>(ds, "B");
    std::vector<AnsiString> asked;
    ds.OnBindSector = [&](TStaticSet* s, TField* f, bool& handled) {
        asked.push_back(f->FieldName());
        if (f == a) {
            // Float differs from the integer sector that A would get by default, so the type
            // checked at the end proves that this sector is the one in use.
            s->DataList()->AddSector("A", sdtFloat, 8, f);
            handled = true;
        }
    };
    ds.Open();
    EXPECT_EQ(asked, (std::vector<AnsiString>{"A", "B"}));
    EXPECT_EQ(SectorOf(a)->DataType, sdtFloat);
}

// Currency is a 64-bit integer scaled by 10000, so the raw 123456789 is 12345.6789. All four
// decimals have to come back, both through the field and straight from the sector.
TEST(StaticsBinding, CurrencyBcdRoundTripsInEightBytes) {
    TStaticSet ds(nullptr);
    TField* c = AddField<TCurrField>(ds, "C");
    ds.Open();
    EXPECT_EQ(c->DataSize(), 8);
    ds.Append();
    c->SetAsCurrency(Currency::FromRaw(123456789));
    ds.Post();
    EXPECT_EQ(c->AsCurrency().Raw(), 123456789);
    EXPECT_EQ(SectorOf(c)->GetAsCurrency().Raw(), 123456789);
    EXPECT_EQ(SectorOf(c)->Size, 8);
}

// A SMALLINT's sector is signed: negative values read, sort, filter, sum and search as
// negative numbers, while its two stored bytes stay the field's own.
TEST(StaticsBinding, SmallintSectorsAreSigned) {
    // Includes both ends of the 16-bit range. The position in this array is stored in N, so the
    // expected lists below name positions: 2 stands for -32768 and 3 for 32767.
    const Integer values[] = {-3, 5, -32768, 32767, 0, -1};
    // Both field classes report ftSmallint, so both have to get a signed two-byte sector.
    for (bool wordBool : {false, true}) {
        SCOPED_TRACE(wordBool ? "word-bool field" : "smallint field");
        TTestStaticSet ds(nullptr);
        TField* f = wordBool ? static_cast<TField*>(AddField<TWordBoolField>(ds, "SM"))
                             : static_cast<TField*>(AddField<TSmallintField>(ds, "SM"));
        AddField<TIntegerField>(ds, "N");
        ds.Open();
        ASSERT_EQ(f->DataType(), ftSmallint);
        for (Integer i = 0; i < 6; ++i) ds.AppendRecord({Variant(values[i]), Variant(i)});
        TSector* s = SectorOf(f);
        EXPECT_TRUE(s->Signed);
        EXPECT_EQ(s->Size, 2);
        // The stored bytes: little-endian two's complement.
        Pointer rec = ds.DataList()->RecordAt(0);
        const Byte* slot = static_cast<const Byte*>(rec) + s->Offset;
        // -3 is 0xFFFD in two bytes, and the low byte comes first.
        EXPECT_EQ(slot[0], 0xFD);
        EXPECT_EQ(slot[1], 0xFF);
        EXPECT_EQ(s->GetBufInteger(rec), -3);
        EXPECT_EQ(s->GetBufFloat(rec), -3.0);
        EXPECT_EQ(s->GetBufInt64(rec), -3);
        EXPECT_EQ(s->GetBufVariant(rec), Variant(-3));
        // Collects N in the current order, within the current range and filter. It leaves the
        // cursor at the end, so code that needs a certain record has to move there again.
        auto walk = [&] {
            std::vector<Integer> v;
            for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(ds.FieldByName("N")->AsInteger());
            return v;
        };
        ds.SetIndexFieldNames("SM");
        // In values: -32768, -3, -1, 0, 5, 32767. Read as unsigned, -32768 would be 32768 and sort
        // after 32767, and the order would be 4, 1, 3, 2, 0, 5.
        EXPECT_EQ(walk(), (std::vector<Integer>{2, 0, 5, 4, 1, 3}));
        ds.SetIndexFieldNames("-SM");
        EXPECT_EQ(walk(), (std::vector<Integer>{3, 1, 4, 5, 0, 2}));
        // FindKey and SetRange work on the current index, so the ascending order is put back
        // before they are used.
        ds.SetIndexFieldNames("SM");
        EXPECT_TRUE(ds.FindKey({Variant(-32768)}));
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
        // Both bounds belong to the range: -3, -1 and 0 stay. Read as unsigned, the lower bound
        // would be 65533 and lie above the upper one.
        ds.SetRange({Variant(-3)}, {Variant(0)});
        EXPECT_EQ(walk(), (std::vector<Integer>{0, 5, 4}));
        // Lifts the range so that the search and the filter that follow see all six rows.
        ds.CancelRange();
        EXPECT_TRUE(ds.Locate("SM", Variant(-1), {}));
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 5);
        ds.SetFilter("SM < 0");
        ds.SetFiltered(true);
        EXPECT_EQ(walk(), (std::vector<Integer>{2, 0, 5}));
        ds.SetFiltered(false);
        // -3 + 5 - 32768 + 32767 + 0 - 1 = 0. Each of the three negative values read as unsigned
        // would add 65536, giving 196608 instead.
        EXPECT_EQ(ds.DataList()->ListValues({"SM"}, {agSum}, nullptr).AsDouble(), 0.0);
        EXPECT_EQ(ds.DataList()->ListValues({"SM"}, {agMin}, nullptr).AsDouble(), -32768.0);
        // The field reads its own bytes as before.
        ds.First();
        EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
        EXPECT_EQ(f->AsInteger(), -32768);
    }
    // A plain relation's two-byte integer stays unsigned.
    TRelation rel;
    // The same two bytes without a static set behind them: -1 is stored as 0xFFFF and reads back
    // as 65535. Sign handling thus comes with the field binding and not with the sector type or
    // its size.
    TSector* w = rel.AddSector("W", sdtInteger, 2);
    rel.Open();
    rel.AppendRecord({Variant(-1)});
    EXPECT_FALSE(w->Signed);
    EXPECT_EQ(w->GetAsInteger(), 65535);
}

// Checks which class a definition gets when the set makes its own fields. A two-byte integer
// becomes a word-bool field unless sdoSmallint asks for the plain one, and a string gets the long
// string class even at length 10.
TEST(StaticsBinding, FieldClasses) {
    struct Case {
        TFieldType type;
        Opts options;
        TClass cls;
    };
    const Case cases[] = {
        {ftString, {}, TLongStringField::StaticClass()},
        {ftSmallint, {}, TWordBoolField::StaticClass()},
        {ftSmallint, {sdoSmallint}, TSmallintField::StaticClass()},
        {ftBoolean, {}, TBoolField::StaticClass()},
        {ftBCD, {}, TCurrField::StaticClass()},
        {ftInteger, {}, TIntegerField::StaticClass()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeNames[c.type]);
        TStaticSet ds(nullptr);
        ds.SetOptions(c.options);
        // The length counts for the string and the scale for ftBCD; the other types have a fixed
        // size and take 0.
        ds.FieldDefs()->Add("F", c.type, c.type == ftString ? 10 : (c.type == ftBCD ? 4 : 0));
        ds.Open();
        ASSERT_EQ(ds.FieldCount(), 1);
        // Compares the exact class, so a descendant of the expected class would fail too.
        EXPECT_EQ(ds.Fields()->Fields(0)->ClassType(), c.cls);
    }
}

// The error comes up while the fields are being bound. The open has to undo what it had begun: the
// set is closed again and holds no data list.
TEST(StaticsBinding, UnsupportedTypeFailsTheOpen) {
    TStaticSet ds(nullptr);
    ds.FieldDefs()->Add("W", ftWideString, 10);
    EXPECT_THROW(ds.Open(), Exception);
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.DataList(), nullptr);
}

// ---- field definitions ---------------------------------------------------------------------

TEST(StaticsDefs, OpenFromPersistentFields) {
    TTestStaticSet ds(nullptr);
    AddField<TStringField>(ds, "S", 5);
    // Placed between the two stored fields on purpose: the calculated field must neither get a
    // definition nor use up a field number.
    AddField<TIntegerField>(ds, "C", 0, fkCalculated);
    AddField<TIntegerField>(ds, "I");
    ds.FieldDefs()->Add("STALE", ftFloat);
    ds.Open();
    // The stale definitions are replaced by those of the persistent data fields, in order.
    ASSERT_EQ(ds.FieldDefs()->Count(), 2);
    EXPECT_EQ(ds.FieldDefs()->Items(0)->Name(), "S");
    EXPECT_EQ(ds.FieldDefs()->Items(1)->Name(), "I");
    EXPECT_EQ(ds.FieldByName("S")->FieldNo(), 1);
    EXPECT_EQ(ds.FieldByName("I")->FieldNo(), 2);
    EXPECT_EQ(SectorOf(ds.FieldByName("I"))->Name, "I");
    // Values are given by field position, and the calculated field has a position too; the empty
    // Variant fills its place so that 7 reaches I.
    ds.AppendRecord({Variant("abc"), Variant(), Variant(7)});
    EXPECT_EQ(ds.FieldByName("S")->AsString(), "abc");
    EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 7);
    ds.Close();
    // Persistent fields stay; fields made from definitions at open go at close.
    EXPECT_EQ(ds.FieldCount(), 3);
    TStaticSet d2(nullptr);
    d2.FieldDefs()->Add("X", ftInteger);
    d2.Open();
    EXPECT_EQ(d2.FieldCount(), 1);
    d2.Close();
    EXPECT_EQ(d2.FieldCount(), 0);
}

// The source's definitions (as a query result would give them) through InitFieldDefsFrom.
TEST(StaticsDefs, FromSourceDefinitions) {
    // The last two members exclude each other: a row that raises has no expected text to compare.
    struct Case {
        const char* name;
        Opts options;
        bool persistent;
        const char* map;
        const char* expected;  // name:type:size, ...
        bool raises;
    };
    // An integer column named ID turns into an auto-increment one unless sdoIgnoreInc is set or
    // the map renames it. Map entries read new=source and match the source without regard to case,
    // so TITLE=name takes NAME. NAME=W fails because W would then share its new name with the NAME
    // column. Wide strings come out as plain strings of the same size.
    const Case cases[] = {
        {"plain", {}, false, "", "ID:AutoInc:0,NAME:String:10,W:String:6,AMT:Float:0", false},
        {"ID stays an integer",
         {sdoIgnoreInc},
         false,
         "",
         "ID:Integer:0,NAME:String:10,W:String:6,AMT:Float:0",
         false},
        {"renamed by the map",
         {},
         false,
         "KEY=ID,TITLE=name",
         "KEY:Integer:0,TITLE:String:10,W:String:6,AMT:Float:0",
         false},
        {"two columns to one name", {}, false, "NAME=W", "", true},
        {"persistent fields widened", {}, true, "", "NAME:String:10,ID:Integer:0", false},
        {"persistent sizes kept", {sdoKeepSize}, true, "", "NAME:String:4,ID:Integer:0", false},
        {"default fields for the rest",
         {sdoDefaultFields},
         true,
         "",
         "NAME:String:10,ID:Integer:0,W:String:6,AMT:Float:0",
         false},
    };
    // Serves as a holder of definitions and is not opened. W is a type that the set could not open
    // with, which shows that the conversion takes place while the definitions are copied.
    TStaticSet src(nullptr);
    src.FieldDefs()->Add("ID", ftInteger);
    src.FieldDefs()->Add("NAME", ftString, 10);
    src.FieldDefs()->Add("W", ftWideString, 6);
    src.FieldDefs()->Add("AMT", ftFloat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestStaticSet ds(nullptr);
        ds.SetOptions(c.options);
        // Added in the reverse of the source order and with a shorter NAME, so the result shows
        // that the order comes from the persistent fields and the size from the source.
        if (c.persistent) {
            AddField<TStringField>(ds, "NAME", 4);
            AddField<TIntegerField>(ds, "ID");
        }
        TStringList map;
        map.SetCommaText(c.map);
        if (c.raises) {
            EXPECT_THROW(ds.InitFieldDefsFrom(src.FieldDefs(), &map), EDatabaseError);
            continue;
        }
        ds.InitFieldDefsFrom(src.FieldDefs(), &map);
        AnsiString got;
        // Joins the definitions into one string, so a wrong count, order, type or size shows up in
        // a single comparison.
        for (Integer i = 0; i < ds.FieldDefs()->Count(); ++i) {
            TFieldDef* d = ds.FieldDefs()->Items(i);
            if (!got.empty()) got += ",";
            got +=
                d->Name() + ":" + FieldTypeNames[d->DataType()] + ":" + std::to_string(d->Size());
        }
        EXPECT_EQ(got, c.expected);
        if (c.persistent) {
            // The field itself is widened from 4 to 10, not just its definition; with sdoKeepSize
            // it stays at 4.
            EXPECT_EQ(ds.FieldByName("NAME")->Size(), c.options.Contains(sdoKeepSize) ? 4 : 10);
        }
    }
}

// Assign from a dataset copies its fields and rows; the copied rows are stored, unchanged rows.
TEST(StaticsDefs, AssignFromADataSet) {
    struct Case {
        const char* name;
        bool fromStatic;  // a static set with a pending change instead of a client dataset
        Integer rows;
    };
    const Case cases[] = {
        {"client dataset", false, 3},
        {"empty client dataset", false, 0},
        {"static set with a pending edit", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet cds(nullptr);
        TTestStaticSet sds(nullptr);
        TDataSet* src = &cds;
        if (c.fromStatic) {
            AddField<TIntegerField>(sds, "ID");
            AddField<TStringField>(sds, "NAME", 20);
            // With cached updates on, the edit below stays pending after its post. CommitUpdates
            // first clears the state of the appended rows, which leaves the second row as the one
            // with a change.
            sds.SetCachedUpdates(true);
            sds.Open();
            for (Integer i = 1; i <= c.rows; ++i)
                sds.AppendRecord({Variant(i), Variant("N" + IntToStr(i))});
            sds.CommitUpdates();
            sds.First();
            sds.Next();
            sds.Edit();
            sds.FieldByName("NAME")->SetAsString("M2");
            sds.Post();
            // Makes sure that the source really has a pending change; otherwise this row would
            // test the same thing as the first one.
            ASSERT_EQ(sds.UpdateStatus(), usModified);
            src = &sds;
        } else {
            cds.FieldDefs()->Add("ID", ftInteger);
            cds.FieldDefs()->Add("NAME", ftString, 20);
            cds.CreateDataSet();
            for (Integer i = 1; i <= c.rows; ++i)
                cds.AppendRecord({Variant(i), Variant("N" + IntToStr(i))});
        }
        TTestStaticSet ds(nullptr);
        // The target caches updates as well. If the copy stored its rows as new inserts,
        // UpdatesPending would report them.
        ds.SetCachedUpdates(true);
        ds.Assign(src);
        ASSERT_TRUE(ds.Active());
        ASSERT_EQ(ds.FieldCount(), 2);
        EXPECT_EQ(ds.FieldByName("ID")->DataType(), ftInteger);
        EXPECT_EQ(ds.FieldByName("NAME")->Size(), 20);
        EXPECT_EQ(ds.RecordCount(), c.rows);
        EXPECT_FALSE(ds.UpdatesPending());
        Integer n = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ++n;
            EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), n);
            // The pending value is what gets copied: the second row reads M2, not N2, yet it
            // counts as unmodified in the target.
            EXPECT_EQ(ds.FieldByName("NAME")->AsString(),
                      (c.fromStatic && n == 2 ? "M" : "N") + IntToStr(n));
            EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
        }
        // Catches a walk that ends early. For the empty source the loop body does not run and both
        // sides are 0.
        EXPECT_EQ(n, c.rows);
    }
}

TEST(StaticsDefs, AssignFromOtherObjectsAndWhileOpen) {
    TTestStaticSet ds(nullptr);
    TStringList list;
    // A string list is not a dataset, so the call ends in the usual conversion error of Assign.
    EXPECT_THROW(ds.Assign(&list), EConvertError);
    TClientDataSet cds(nullptr);
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(7)});
    ds.Assign(&cds);
    // An open set keeps its rows: the fields can only be taken while it is closed.
    EXPECT_THROW(ds.Assign(&cds), EDatabaseError);
    // Still the one row from the first Assign: the refused call neither cleared the rows nor added
    // to them.
    EXPECT_EQ(ds.RecordCount(), 1);
}

// The standard parameters travel in the component text as the "StdParams" collection.
TEST(StaticsDefs, StdParamsStreamAsACollection) {
    TTestStaticSet src(nullptr);
    src.SetName("Src");
    src.NeedParam("DOC_ID", Variant(42), ftInteger, ptInput);
    // Cyrillic text and the number sign check that characters outside ASCII survive the way
    // through the text form and back.
    src.NeedParam("TITLE", Variant(AnsiString("Счёт №1"_z)), ftString, ptInputOutput);
    src.NeedParam("DUE", Null, ftDate, ptInput);
    const AnsiString text = ComponentToText(&src);
    // The text is printed when a check fails, so the whole stream can be read from the test
    // output.
    EXPECT_NE(text.find("StdParams = <"), AnsiString::npos) << text;
    EXPECT_NE(text.find("Name = 'DOC_ID'"), AnsiString::npos) << text;
    EXPECT_NE(text.find("DataType = ftInteger"), AnsiString::npos) << text;
    EXPECT_NE(text.find("ParamType = ptInputOutput"), AnsiString::npos) << text;

    TTestStaticSet dst(nullptr);
    TextToComponent(text, &dst);
    ASSERT_EQ(dst.StdParams()->Count(), 3);
    const TParam* a = dst.StdParams()->Items(0);
    EXPECT_EQ(a->Name(), "DOC_ID");
    EXPECT_EQ(a->DataType(), ftInteger);
    EXPECT_EQ(a->ParamType(), ptInput);
    EXPECT_EQ(a->AsInteger(), 42);
    const TParam* b = dst.StdParams()->Items(1);
    EXPECT_EQ(b->Name(), "TITLE");
    EXPECT_EQ(b->DataType(), ftString);
    EXPECT_EQ(b->ParamType(), ptInputOutput);
    EXPECT_EQ(b->AsString(), AnsiString("Счёт №1"_z));
    const TParam* c = dst.StdParams()->Items(2);
    EXPECT_EQ(c->DataType(), ftDate);
    // A null parameter keeps its declared type: DUE comes back as a date without a value.
    EXPECT_TRUE(c->IsNull());

    // Without parameters nothing is written; against an equal ancestor neither.
    TTestStaticSet empty(nullptr);
    empty.SetName("Empty");
    EXPECT_EQ(ComponentToText(&empty).find("StdParams"), AnsiString::npos);
    TTestStaticSet same(nullptr);
    same.SetName("Src");
    // With the parameters copied and the name equal, the component matches its ancestor, so the
    // collection is left out of the text.
    same.StdParams()->Assign(src.StdParams());
    EXPECT_EQ(ComponentToText(&same, &src).find("StdParams"), AnsiString::npos);
    // One changed value, 43 against 42, is enough for the collection to be written again.
    same.StdParams()->Items(0)->SetAsInteger(43);
    EXPECT_NE(ComponentToText(&same, &src).find("StdParams"), AnsiString::npos);
}

// ---- keys and names --------------------------------------------------------------------------

TEST(StaticsKeys, AutoIncFieldsGetKeys) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignored" : "generated");
        TStaticSet ds(nullptr);
        // Keeps the default sdoUseCalcFields and adds the one option under test.
        if (ignore) ds.SetOptions({sdoUseCalcFields, sdoIgnoreInc});
        ds.FieldDefs()->Add("ID", ftAutoInc);
        ds.FieldDefs()->Add("S", ftString, 5);
        ds.Open();
        std::vector<Variant> ids;
        for (int i = 0; i < 3; ++i) {
            ds.Append();
            ds.FieldByName("S")->SetAsString("x");
            ds.Post();
            // Read after the post, when the record has its key. ID is not assigned anywhere in the
            // loop, so a value can come from the generator alone.
            ids.push_back(ds.FieldByName("ID")->Value());
        }
        if (ignore) {
            for (const Variant& v : ids) EXPECT_TRUE(VarIsNull(v));
            EXPECT_EQ(ds.KeyCounter(), 0);
        } else {
            EXPECT_EQ(ids[0].AsInteger(), 1);
            EXPECT_EQ(ids[1].AsInteger(), 2);
            EXPECT_EQ(ids[2].AsInteger(), 3);
        }
    }
    TStaticSet ds(nullptr);
    // A handler replaces the counter altogether: its 42 is returned, and the counter stays at 0.
    ds.OnGenerateKey = [](TStaticSet*) { return 42; };
    EXPECT_EQ(ds.GenerateKey(), 42);
    EXPECT_EQ(ds.KeyCounter(), 0);
}

TEST(StaticsKeys, FindFieldByHashAndAlias) {
    TStaticSet ds(nullptr);
    TField* name = AddField<TStringField>(ds, "NAME", 5);
    ds.FieldAliases()->Add("TITLE=NAME");
    // An alias that names itself has to end as not found, not in an endless search.
    ds.FieldAliases()->Add("LOOP=LOOP");
    EXPECT_EQ(ds.FindField("title"), name);  // closed: the platform's search, then the aliases
    ds.Open();
    EXPECT_EQ(ds.FindField("name"), name);
    EXPECT_EQ(ds.FindField("Title"), name);
    EXPECT_EQ(ds.FindField("LOOP"), nullptr);
    EXPECT_EQ(ds.FindField("NONE"), nullptr);
    EXPECT_THROW(ds.FieldByName("NONE"), EDatabaseError);
    // The aliases are handed on to the data list, so they can be looked up there as well.
    EXPECT_EQ(ds.DataList()->Aliases.Values("TITLE"), "NAME");
    // The blank after the semicolon is skipped, the alias is resolved, and a field named twice
    // appears twice.
    std::vector<TField*> list = ds.CreateFieldList("title; NAME");
    EXPECT_EQ(list, (std::vector<TField*>{name, name}));
    EXPECT_THROW(ds.CreateFieldList("NAME;NONE"), EDatabaseError);
    TField* two[1];
    // The overload with an array stops at the given capacity: two names are listed, but one entry
    // is stored and counted.
    EXPECT_EQ(ds.CreateFieldList("NAME;NAME", two, 1), 1);
}

TEST(StaticsKeys, NeedParamAndMessages) {
    TStaticSet ds(nullptr);
    TParam* p = ds.NeedParam("P", Variant(5), ftInteger, ptInput);
    // An existing parameter is reused and gets the new value, so the pointer stays the same and
    // the collection still has one item.
    EXPECT_EQ(ds.NeedParam("P", Variant(6), ftInteger, ptInput), p);
    EXPECT_EQ(p->Value().AsInteger(), 6);
    EXPECT_EQ(ds.StdParams()->Count(), 1);

    TField* name = AddField<TStringField>(ds, "NAME", 5);
    name->SetDisplayLabel("Имя"_z);
    TField* other = AddField<TIntegerField>(ds, "N");
    TField* f = other;
    // A known name in braces becomes the display label, an unknown one stays as plain text without
    // its braces. The field argument is also an output: it moves to the field that the message
    // names.
    EXPECT_EQ(FieldsMsg(&ds, f, "{NAME} и {X}"_z), "Имя и X"_z);
    EXPECT_EQ(f, name);
    f = other;
    // The star stands for the field passed in, here N, which has no label of its own and shows its
    // name. With the star first, the field argument stays on N although NAME follows.
    EXPECT_EQ(FieldsMsg(&ds, f, "{*}: {NAME}"_z), "N: Имя"_z);
    EXPECT_EQ(f, other);
    // A brace that is not closed is left in the text as it stands.
    EXPECT_EQ(FieldsMsg(&ds, f, "{unclosed"), "{unclosed");
}

// Tells two failures apart: a field of a closed static set has no sector yet and gives null, while
// a field that belongs to no static set raises.
TEST(StaticsKeys, SectorOfNeedsAStaticSet) {
    TStaticSet other(nullptr);
    TField* f = AddField<TIntegerField>(other, "N");
    EXPECT_EQ(SectorOf(f), nullptr);  // closed
    TIntegerField loose(nullptr);
    EXPECT_THROW(SectorOf(&loose), Exception);
}

// ---- editing through a five-row window -------------------------------------------------------

TEST(StaticsEditing, InsertEditDeleteThroughAFiveRowWindow) {
    TTestStaticSet ds(nullptr);
    TDataSource src(nullptr);
    src.SetDataSet(&ds);
    // The link asks for five rows, so the set keeps five record buffers and scrolls them over the
    // eight records.
    TWindowLink grid(&src, 5);
    FillRows(ds, 8);
    ASSERT_EQ(ds.BufferCount(), 5);
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{1, 2, 3, 4, 5}));
    ds.MoveBy(2);
    // Insert before the third row.
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    // Rows in the window count from 0. MoveBy(2) went from the first to the third row, and the new
    // record takes that place.
    EXPECT_EQ(grid.ActiveRecord(), 2);
    ds.FieldByName("N")->SetAsInteger(100);
    EXPECT_EQ(ds.DataList()->Count(), 8);  // not stored before the post
    ds.Post();
    EXPECT_EQ(ListValues(ds), (std::vector<Integer>{1, 2, 100, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 100);
    EXPECT_EQ(ds.RecordCount(), 9);
    // RecNo counts from 1, so the third record is 3 while its window row is 2.
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{1, 2, 100, 3, 4}));

    // Edit the record below; the list keeps the old value until the post.
    ds.Next();
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(30);
    // The insert pushed the old third record to index 3. The list still has 3 there, as the new
    // value is held in the edit buffer.
    EXPECT_EQ(ListValues(ds)[3], 3);
    EXPECT_EQ(ds.FieldByName("N")->OldValue(), Variant(3));
    ds.Post();
    EXPECT_EQ(ListValues(ds)[3], 30);
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{1, 2, 100, 30, 4}));

    // A cancelled edit leaves the record.
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(-1);
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 30);
    // A cancelled insert leaves nothing behind.
    ds.Insert();
    ds.FieldByName("N")->SetAsInteger(-2);
    ds.Cancel();
    EXPECT_EQ(ds.DataList()->Count(), 9);
    // The cursor returns to the record on which the insert was started.
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 30);

    // Delete the active record: the next one takes its row.
    ds.Delete();
    EXPECT_EQ(ListValues(ds), (std::vector<Integer>{1, 2, 100, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 4);
    EXPECT_EQ(ds.RecordCount(), 8);
    // The deletion leaves a gap at the bottom of the window, which the next record, 5, fills.
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{1, 2, 100, 4, 5}));

    // Both ends: delete the last, append after it, delete the first.
    ds.Last();
    ds.Delete();
    // No record follows the deleted last one, so the cursor steps back to 7.
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 7);
    ds.Append();
    ds.FieldByName("N")->SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(ListValues(ds).back(), 9);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 9);
    // The list is now 1, 2, 100, 4, 5, 6, 7, 9, and the window has scrolled to its last five
    // records, with the new one on the bottom row.
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{4, 5, 6, 7, 9}));
    EXPECT_EQ(grid.ActiveRecord(), 4);
    ds.First();
    ds.Delete();
    EXPECT_EQ(ListValues(ds).front(), 2);
    EXPECT_EQ(WindowValues(ds, grid), (std::vector<Integer>{2, 100, 4, 5, 6}));
}

TEST(StaticsEditing, WritesNeedAnEditState) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 2);
    // Clears the mark that filling the rows may have left, so that the checks below see changes
    // made by this test.
    ds.SetDataModified(false);
    EXPECT_THROW(ds.FieldByName("N")->SetAsInteger(5), EDatabaseError);
    EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 1);
    EXPECT_FALSE(ds.DataModified());
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(5);
    EXPECT_TRUE(FieldModified(ds.FieldByName("N")));
    EXPECT_FALSE(FieldModified(ds.FieldByName("NAME")));
    ds.Post();
    // Posting ends the mark on the field, but the set as a whole still counts as changed.
    EXPECT_FALSE(FieldModified(ds.FieldByName("N")));
    EXPECT_TRUE(ds.DataModified());
}

// The record ID is not one of the field values: clearing them and posting must keep the same
// record, neither giving it a new ID nor adding a row.
TEST(StaticsEditing, ClearedFieldsKeepTheRecordID) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 2);
    Integer id = ds.GetDataID();
    ds.Edit();
    ds.ClearFields();
    EXPECT_TRUE(ds.FieldByName("N")->IsNull());
    ds.FieldByName("NAME")->SetAsString("new");
    ds.Post();
    EXPECT_EQ(ds.GetDataID(), id);
    EXPECT_TRUE(ds.FieldByName("N")->IsNull());
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "new");
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST(StaticsEditing, ReadOnlyAndModifyQuery) {
    TTestStaticSet ds(nullptr);
    FillRows(ds, 1);
    ds.SetReadOnly(true);
    EXPECT_FALSE(ds.CanModify());
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    // The handler has the last word: it receives the answer by reference and can allow changes on
    // a read-only set.
    ds.OnModifyQuery = [](TObject*, bool& can) { can = true; };
    EXPECT_TRUE(ds.CanModify());
}

TEST(StaticsEditing, ValidationUnderTheOption) {
    for (bool validate : {false, true}) {
        SCOPED_TRACE(validate ? "validated" : "not validated");
        TTestStaticSet ds(nullptr);
        if (validate) ds.SetOptions({sdoUseCalcFields, sdoValidateFields});
        FillRows(ds, 1);
        TField* n = ds.FieldByName("N");
        // Zero means that the handler has not run. The stored row has N = 1, so a 0 cannot be a
        // value read from it.
        Integer seen = 0;
        n->OnValidate = [&](TField* f) {
            seen = f->AsInteger();
            if (seen < 0) throw EDatabaseError("negative");
        };
        ds.Edit();
        n->SetAsInteger(4);
        EXPECT_EQ(seen, validate ? 4 : 0);
        if (validate) {
            EXPECT_THROW(n->SetAsInteger(-1), EDatabaseError);
            // The rejected value does not stay in the record: the field still shows the 4 accepted
            // before.
            EXPECT_EQ(n->AsInteger(), 4);
            // With the validation event off, the value just refused is accepted, which shows that
            // the check lies in the handler alone.
            ds.DisableEvents({evValidate});
            n->SetAsInteger(-1);
            EXPECT_EQ(n->AsInteger(), -1);
            ds.EnableEvents({evValidate});
        }
        ds.Cancel();
    }
}

// ---- the data list's hooks -----------------------------------------------------------------

TEST(StaticsDataList, HooksReachTheSet) {
    TTestStaticSet ds(nullptr);
    std::vector<TListOperation> ops;
    ds.OnListOperation = [&](TStaticSet*, Pointer, Integer, TListOperation op) {
        ops.push_back(op);
    };
    FillRows(ds, 2);
    // One operation for each appended row and nothing more: the handler was attached before the
    // rows were filled.
    EXPECT_EQ(ops, (std::vector<TListOperation>{loInsert, loInsert}));
    EXPECT_EQ(ds.DataList()->GetStaticSet(), &ds);

    // Pumped rows are shown to OnPumpRecord as the temporary record.
    TRelation source;
    source.AddSector("N", sdtInteger);
    source.AddSector("NAME", sdtString, 21);
    source.Open();
    source.AppendRecord({7, "seven"});
    std::vector<AnsiString> pumped;
    ds.OnPumpRecord = [&](TDataSet* d, Integer, Integer) {
        pumped.push_back(d->FieldByName("NAME")->AsString());
    };
    ds.DataList()->PumpData(&source);
    EXPECT_EQ(pumped, (std::vector<AnsiString>{"seven"}));
    // The temporary record lasts for the callback; left in place, field reads would go on using
    // the pumped row instead of the active record.
    EXPECT_EQ(ds.TempRecord(), nullptr);
    ds.Refresh();
    // Two filled rows and the pumped one.
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST(StaticsDataList, CompareSectorsAndIndexFields) {
    TTestStaticSet ds(nullptr);
    // Reverse order of N through the handler; a descending sector negates the handled result.
    ds.OnCompareSectors = [](TStaticSet*, TSector* s, const void* r1, const void* r2,
                             Integer& res) {
        // Returning false leaves the comparison to the list, so ordering by NAME further down
        // works as if there were no handler.
        if (s->Name != "N") return false;
        Integer a = s->GetBufInteger(const_cast<void*>(r1)),
                b = s->GetBufInteger(const_cast<void*>(r2));
        // A smaller value yields 1 and so sorts later, which turns the order round.
        res = a < b ? 1 : (a > b ? -1 : 0);
        return true;
    };
    FillRows(ds, 3);
    ds.DataList()->SetOrder("N");
    EXPECT_EQ(ListValues(ds), (std::vector<Integer>{3, 2, 1}));
    ds.DataList()->SetOrder("-N");
    EXPECT_EQ(ListValues(ds), (std::vector<Integer>{1, 2, 3}));
    ds.DataList()->SetOrder("NAME");
    // The index fields follow the list's current order, so N stops being one as soon as NAME takes
    // over.
    EXPECT_TRUE(ds.GetIsIndexField(ds.FieldByName("NAME")));
    EXPECT_FALSE(ds.GetIsIndexField(ds.FieldByName("N")));
}

TEST(StaticsDataList, EnumOrderFollowsTheItems) {
    TTestStaticSet ds(nullptr);
    ds.SetOptions({sdoUseCalcFields, sdoEnumOrder});
    auto* kind = AddField<TStringsField>(ds, "KIND");
    TStringList items;
    items.SetCommaText("zero,one,two");
    kind->SetItems(&items);
    ds.Open();
    // Ordering by items uses a sector class of its own, which holds the map; the checks below
    // reach into it.
    auto* map = dynamic_cast<TMapSector*>(SectorOf(kind));
    ASSERT_NE(map, nullptr);
    // By text: one (1), two (2), zero (0).
    EXPECT_EQ(map->OrderMap, (std::vector<Integer>{1, 2, 0}));
    // New items given while the set is open must rebuild the map at once. By text a comes first
    // and has index 1, then b with index 0.
    items.SetCommaText("b,a");
    kind->SetItems(&items);
    EXPECT_EQ(map->OrderMap, (std::vector<Integer>{1, 0}));
}

}  // namespace
