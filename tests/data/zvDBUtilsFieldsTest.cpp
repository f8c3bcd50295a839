// Field and record utilities over the array dataset: setting values under options, copying
// and pasting records, the packed parameter array, field copies and definitions, required
// field errors, raw buffers, categories, filters and SQL literals.
#include <memory>
#include <vector>

#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/db/DataLinks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform_db/ArrayDataSet.h"

namespace {

using Row = std::vector<Variant>;

// Returns an open dataset in browse state on its first row, or open and empty when no rows are
// given. The caller owns it, and raw field pointers taken from it last only as long as the
// returned pointer.
std::unique_ptr<TArrayDataSet> MakeSet(std::initializer_list<TArrayColumn> columns,
                                       const std::vector<Row>& rows = {}) {
    auto ds = std::make_unique<TArrayDataSet>();
    for (const TArrayColumn& c : columns) ds->AddColumn(c.Name, c.Type, c.Size, c.Required);
    ds->Open();
    for (const Row& r : rows) {
        ds->Append();
        // Values go in by position, so a row may be shorter than the column list but not longer. A
        // row of one value in a three-column set leaves the other two as Append made them.
        for (size_t i = 0; i < r.size(); ++i) ds->Fields()->Fields(Integer(i))->SetValue(r[i]);
        ds->Post();
    }
    // The appends leave the cursor on the last row. Tests that read or copy "the current record"
    // straight away count on standing on the first.
    ds->First();
    return ds;
}

// Takes both bounds from the array itself, so it works for any low bound, and an array with bounds
// 0 and -1 gives an empty vector.
std::vector<Variant> Elements(const Variant& a) {
    std::vector<Variant> out;
    for (Integer i = VarArrayLowBound(a, 1), h = VarArrayHighBound(a, 1); i <= h; ++i)
        out.push_back(VarArrayGet(a, {i}));
    return out;
}

// Joins one column over all rows in dataset order, for example "7,1" or "null,null". It walks the
// set from the first row and leaves the cursor at the end, so the caller's position is lost.
AnsiString Col(TDataSet* ds, Integer field) {
    AnsiString s;
    ds->First();
    while (!ds->Eof()) {
        if (!s.empty()) s += ',';
        s += ds->Fields()->Fields(field)->IsNull() ? AnsiString("null")
                                                   : ds->Fields()->Fields(field)->AsString();
        ds->Next();
    }
    return s;
}

}  // namespace

// ---- FieldSetValue ------------------------------------------------------------------------

TEST(FieldSetValue, OptionsDecideWhetherAndHowTheValueIsWritten) {
    struct Case {
        const char* name;
        Variant initial;  // Null: the field starts null
        Variant value;
        TSetValOptions options;
        Variant expected;  // Null: null afterwards
        bool edits;        // the dataset is put in edit state
        int changes;       // change events seen
        int validates;
    };
    // Pairs of cases isolate each option. Writing 5 over 5 with svoCheckEq leaves the dataset in
    // browse with no events, while the same write without it enters edit and fires both events
    // once. An option that refuses the write also keeps the dataset out of edit state.
    const Case cases[] = {
        {"plain write", 1, 2, {}, 2, true, 1, 1},
        {"equal value with check", 5, 5, {svoCheckEq}, 5, false, 0, 0},
        {"equal value without check", 5, 5, {}, 5, true, 1, 1},
        {"different value with check", 5, 6, {svoCheckEq}, 6, true, 1, 1},
        {"null over null with check", Null, Null, {svoCheckEq}, Null, false, 0, 0},
        {"null over a value with check", 5, Null, {svoCheckEq}, Null, true, 1, 1},
        {"null over null without check", Null, Null, {}, Null, true, 1, 1},
        {"over null into a value", 5, 7, {svoOverNull}, 5, false, 0, 0},
        {"over null into null", Null, 7, {svoOverNull}, 7, true, 1, 1},
        {"by not null with null", 5, Null, {svoByNotNull}, 5, false, 0, 0},
        {"by not null with a value", 5, 8, {svoByNotNull}, 8, true, 1, 1},
        {"without change event", 1, 2, {svoNoChange}, 2, true, 0, 1},
        {"without validate event", 1, 2, {svoNoValidate}, 2, true, 1, 0},
        {"without both events", 1, 2, {svoNoChange, svoNoValidate}, 2, true, 0, 0},
        {"options not consulted", 1, 2, {svoIgnoreCopy, svoIgnoreDefault, svoEdit}, 2, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh dataset, because the state check below needs to start from
        // dsBrowse.
        auto ds = MakeSet({{"N", ftInteger, 0, false}}, {{c.initial}});
        TField* f = ds->FieldByName("N");
        int changes = 0, validates = 0;
        // The counters are attached after MakeSet has stored the initial value, so that first
        // write is not counted.
        f->OnChange = [&](TField*) { ++changes; };
        f->OnValidate = [&](TField*) { ++validates; };
        FieldSetValue(f, c.value, c.options);
        // The test neither calls Edit before nor Post after, so dsEdit here can only come from
        // FieldSetValue itself, which leaves the posting to its caller.
        EXPECT_EQ(ds->State(), c.edits ? dsEdit : dsBrowse);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(validates, c.validates);
        // Null is checked through IsNull, because an integer comparison could not tell a null
        // field from one that holds 0.
        if (VarIsNull(c.expected))
            EXPECT_TRUE(f->IsNull());
        else
            EXPECT_EQ(f->AsInteger(), c.expected.AsInteger());
        // The events are back after the call.
        EXPECT_TRUE(bool(f->OnChange));
        EXPECT_TRUE(bool(f->OnValidate));
    }
}

// Suppressing an event means taking its handler off for the length of the write. The handler must
// therefore be put back on the exception path too, or one refused value would leave the field
// without its OnChange for good.
TEST(FieldSetValue, EventsComeBackWhenTheWriteFails) {
    auto ds = MakeSet({{"N", ftInteger, 0, false}}, {{1}});
    TField* f = ds->FieldByName("N");
    f->OnChange = [](TField*) {};
    f->OnValidate = [](TField*) { throw EDatabaseError("refused"); };
    // Only the change event is suppressed, so OnValidate still runs and its exception passes
    // through FieldSetValue to the caller.
    EXPECT_THROW(FieldSetValue(f, 3, {svoNoChange}), EDatabaseError);
    EXPECT_TRUE(bool(f->OnChange));
    FieldSetValue(nullptr, 3, {});  // nothing for nil
}

// ---- CopyRecord and PasteRecord -----------------------------------------------------------

TEST(CopyRecord, ShapesWithAndWithoutAMap) {
    auto ds =
        MakeSet({{"A", ftInteger, 0, false}, {"B", ftString, 10, false}, {"C", ftMemo, 0, false}},
                {{1, "x", Null}});
    // With an empty map the record is a flat array from 0 with one element per field in field
    // order, so three fields give bounds 0 and 2.
    Variant plain = CopyRecord(ds.get(), "");
    EXPECT_EQ(VarArrayLowBound(plain, 1), 0);
    EXPECT_EQ(VarArrayHighBound(plain, 1), 2);
    EXPECT_EQ(VarArrayGet(plain, {0}).AsInteger(), 1);
    EXPECT_TRUE(VarIsNull(VarArrayGet(plain, {2})));  // a null blob gives Null

    // A map adds a level: element -1 holds the array of target names and element 0 the array of
    // values. "A,B=Z" gives the names A, Z and the values 1, "x". The low bound of -1 is what
    // tells this shape from the flat one.
    Variant mapped = CopyRecord(ds.get(), "A,B=Z");
    EXPECT_EQ(VarArrayLowBound(mapped, 1), -1);
    EXPECT_EQ(VarArrayHighBound(mapped, 1), 0);
    std::vector<Variant> names = Elements(VarArrayGet(mapped, {-1}));
    std::vector<Variant> values = Elements(VarArrayGet(mapped, {0}));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].AsString(), "A");
    EXPECT_EQ(names[1].AsString(), "Z");
    EXPECT_EQ(values[1].AsString(), "x");
}

// The copied source row is 7,y and the target starts with the single row 1,x. Without svoEdit a
// record is inserted ahead of that row, so column A then reads "7,1"; with svoEdit the row itself
// is overwritten and the count stays 1.
TEST(PasteRecord, FillsByPositionOrByNames) {
    struct Case {
        const char* name;
        const char* copyMap;
        const char* pasteMap;
        TSetValOptions options;
        const char* expectedA;  // column texts after the paste
        const char* expectedB;
        const char* expectedC;
        Integer rows;
    };
    // Names inside the record matter only when a paste map is given. With "A=B,B=A" the values
    // cross over, so the new row is y,7. With just "B" in the map, the value named A has no target
    // and column A of the new row stays null.
    const Case cases[] = {
        // One more field in the target: the last one stays as it was. A new record goes in
        // before the current one.
        {"by position into a new record", "", "", {}, "7,1", "y,x", "null,null", 2},
        {"by position into the current record", "", "", {svoEdit}, "7", "y", "null", 1},
        {"names matched by the paste map", "A,B", "A=B,B=A", {}, "y,1", "7,x", "null,null", 2},
        {"names without a paste map go by position", "A,B", "", {}, "7,1", "y,x", "null,null", 2},
        {"unmapped names are skipped", "A,B", "B", {}, "null,1", "y,x", "null,null", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every column is a string, so the crossed mapping can put either value into either column
        // without a conversion error.
        auto src = MakeSet({{"A", ftString, 10, false}, {"B", ftString, 10, false}}, {{"7", "y"}});
        auto dst = MakeSet(
            {{"A", ftString, 10, false}, {"B", ftString, 10, false}, {"C", ftString, 10, false}},
            {{"1", "x"}});
        Variant rec = CopyRecord(src.get(), c.copyMap);
        PasteRecord(dst.get(), rec, c.pasteMap, c.options);
        // PasteRecord opened the edit or insert itself here, so it also posts it. The next test
        // covers an edit that was already open.
        EXPECT_EQ(dst->State(), dsBrowse);  // posted
        EXPECT_EQ(dst->RecordCount(), c.rows);
        EXPECT_EQ(Col(dst.get(), 0), c.expectedA);
        EXPECT_EQ(Col(dst.get(), 1), c.expectedB);
        EXPECT_EQ(Col(dst.get(), 2), c.expectedC);
    }
}

TEST(PasteRecord, LeavesAnEditTheCallerStartedOpen) {
    auto src = MakeSet({{"A", ftInteger, 0, false}}, {{5}});
    auto dst = MakeSet({{"A", ftInteger, 0, false}}, {{1}});
    // With the target already in edit, the paste writes into that record even without svoEdit,
    // adds no row and does not post. The Cancel below can therefore still bring back the 1.
    dst->Edit();
    PasteRecord(dst.get(), CopyRecord(src.get(), ""), "", {});
    EXPECT_EQ(dst->State(), dsEdit);
    EXPECT_EQ(dst->FieldByName("A")->AsInteger(), 5);
    dst->Cancel();
    EXPECT_EQ(dst->FieldByName("A")->AsInteger(), 1);
}

TEST(AppendRecords, CopiesMappedFieldsFromFirstOrCurrent) {
    auto src = MakeSet({{"A", ftInteger, 0, false}, {"B", ftInteger, 0, false}},
                       {{1, 10}, {2, 20}, {3, 30}});
    struct Case {
        const char* name;
        Integer start;  // record number to stand on
        // Zero or a negative count means the whole source from its first record, wherever it
        // stands. A positive count starts at the current record and stops at the end of the
        // source, so 5 from the third of three records appends 1.
        Integer count;
        Integer appended;
        const char* dstA;
    };
    const Case cases[] = {
        {"all from the first", 3, 0, 3, "10,20,30"},
        {"negative count: all", 2, -1, 3, "10,20,30"},
        {"two from the current", 2, 2, 2, "20,30"},
        {"more than remain", 3, 5, 1, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dst = MakeSet({{"X", ftInteger, 0, false}});
        // The source is shared by all cases and each run may move its cursor, so the starting
        // record is set every time.
        src->SetRecNo(c.start);
        // In this map the target name stands on the left: X receives the source's B. The maps of
        // CopyRecord and CopyFields in this file are written the other way round, source first.
        EXPECT_EQ(AppendRecords(dst.get(), src.get(), "X=B", c.count), c.appended);
        EXPECT_EQ(Col(dst.get(), 0), c.dstA);
    }
    // With no map and no field name in common nothing is appended, and the result is 0 rather than
    // an error.
    auto none = MakeSet({{"Q", ftInteger, 0, false}});
    EXPECT_EQ(AppendRecords(none.get(), src.get(), "", 0), 0);
}

// ---- the packed parameter array -----------------------------------------------------------

TEST(PackedParams, RoundTripOfNamesValuesAndOrdinals) {
    TParams params;
    struct Case {
        const char* name;
        TFieldType type;
        TParamType kind;
        Variant value;
    };
    // The order matters, since the checks below address elements 4 and 5 by index: B with three
    // bytes and E with none. B carries a zero byte in the middle and is built with an explicit
    // length, so a copy that stopped at the terminator would show up as a shorter value.
    const Case cases[] = {
        {"I", ftInteger, ptInput, 42},
        {"S", ftString, ptInput, "Иванов"_a},
        {"N", ftInteger, ptInput, Null},
        {"O", ftFloat, ptOutput, 1.5},
        {"B", ftBlob, ptInput, AnsiString("a\0b", 3)},
        {"E", ftBlob, ptInputOutput, ""},
        {"R", ftInteger, ptResult, 7},
    };
    for (const Case& c : cases) {
        TParam* p = params.CreateParam(c.type, c.name, c.kind);
        p->SetValue(c.value);
    }
    // The set selects which kinds of parameter are packed. Each packed element is itself an array
    // of name, value, data type ordinal and parameter kind ordinal, in that order.
    Variant packed = Params2Var(&params, {ptInput, ptOutput, ptInputOutput, ptResult});
    ASSERT_EQ(VarArrayLowBound(packed, 1), 0);
    ASSERT_EQ(VarArrayHighBound(packed, 1), Integer(std::size(cases)) - 1);
    // Blob values travel as byte arrays instead of strings. Three bytes give a high bound of 2.
    Variant blob = VarArrayGet(VarArrayGet(packed, {4}), {1});
    EXPECT_EQ(blob.VType(), varArray | varByte);
    EXPECT_EQ(VarArrayHighBound(blob, 1), 2);
    // An empty blob becomes a byte array with bounds 0 and -1, which keeps it distinct from a null
    // value. Code that walks it must loop from low to high bound and accept zero passes.
    Variant empty = VarArrayGet(VarArrayGet(packed, {5}), {1});
    EXPECT_EQ(empty.VType(), varArray | varByte);
    EXPECT_EQ(VarArrayLowBound(empty, 1), 0);
    EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
    Variant first = VarArrayGet(packed, {0});
    EXPECT_EQ(VarArrayGet(first, {2}).AsInteger(), Integer(ftInteger));
    EXPECT_EQ(VarArrayGet(first, {3}).AsInteger(), Integer(ptInput));

    TParams back;
    Var2Params(packed, &back);
    ASSERT_EQ(back.Count(), Integer(std::size(cases)));
    for (Integer i = 0; i < back.Count(); ++i) {
        // Packing keeps the order of the parameters, so the same index finds the original case.
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const TParam* p = static_cast<const TParam*>(back.Items(i));
        EXPECT_EQ(p->Name(), c.name);
        EXPECT_EQ(p->DataType(), c.type);
        EXPECT_EQ(p->ParamType(), c.kind);
        if (VarIsNull(c.value))
            EXPECT_TRUE(p->IsNull());
        else
            EXPECT_EQ(p->Value().AsString(), c.value.AsString());
    }
    // When no parameter has a requested kind the result is Null, not an empty array, so a caller
    // has to test for it before asking for bounds.
    EXPECT_TRUE(VarIsNull(Params2Var(&params, {ptUnknown})));
    // O is the single output parameter, hence one element and a high bound of 0.
    Variant onlyOut = Params2Var(&params, {ptOutput});
    EXPECT_EQ(VarArrayHighBound(onlyOut, 1), 0);
}

TEST(PackedParams, ShortElementsAndBadOrdinals) {
    TParams params;
    // This parameter is there to be dropped: Var2Params replaces the contents of the list, so the
    // count after the call below is 1 and not 2.
    params.CreateParam(ftInteger, "old", ptInput);
    // Name and value only, then an element that is not an array: the walk stops there.
    Var2Params(VarArrayOf({VarArrayOf({"a", 1}), Variant(5), VarArrayOf({"b", 2})}), &params);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(static_cast<TParam*>(params.Items(0))->Name(), "a");
    // An element with just a name and a value is accepted, and the type it leaves out stays
    // ftUnknown.
    EXPECT_EQ(static_cast<TParam*>(params.Items(0))->DataType(), ftUnknown);
    // A value that is no array at all still clears the list and raises nothing.
    Var2Params(Variant(3), &params);
    EXPECT_EQ(params.Count(), 0);
    // These are the two nearest values outside the valid range of 0 to FieldTypeCount - 1. An
    // ordinal is checked before it is used as a field type, so a bad one raises EConvertError.
    for (int bad : {-1, FieldTypeCount}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Var2Params(VarArrayOf({VarArrayOf({"a", 1, bad})}), &params), EConvertError);
    }
    // The highest ordinals that pass, for the field type and the parameter kind together. The line
    // after goes one past ptResult with a valid field type, so the kind alone causes that error.
    EXPECT_NO_THROW(Var2Params(
        VarArrayOf({VarArrayOf({"a", 1, FieldTypeCount - 1, Integer(ptResult)})}), &params));
    EXPECT_THROW(Var2Params(VarArrayOf({VarArrayOf({"a", 1, 1, Integer(ptResult) + 1})}), &params),
                 EConvertError);
}

TEST(OwnerDataPairs, GetAndSetByNameWithoutCase) {
    // The structure is an array of two-element arrays, each a name and its value. Names are
    // matched without regard to case.
    Variant pairs = VarArrayOf({VarArrayOf({"RowsAffected", 0}), VarArrayOf({"Other", "x"})});
    EXPECT_EQ(VarParamsGet(pairs, "rowsaffected").AsInteger(), 0);
    // The value is replaced inside the variant passed in, and the result tells whether the name
    // was found.
    EXPECT_TRUE(VarParamsSet(pairs, "ROWSAFFECTED", 12));
    EXPECT_EQ(VarParamsGet(pairs, "RowsAffected").AsInteger(), 12);
    EXPECT_EQ(VarParamsGet(pairs, "Other").AsString(), "x");
    // A missing name gives Empty rather than Null, and so does an argument that is not an array,
    // as the last check shows.
    EXPECT_TRUE(VarIsEmpty(VarParamsGet(pairs, "none")));
    EXPECT_FALSE(VarParamsSet(pairs, "none", 1));
    EXPECT_TRUE(VarIsEmpty(VarParamsGet(Variant(5), "RowsAffected")));
}

TEST(BlobVariants, FieldAndByteArrayBothWays) {
    auto ds = MakeSet({{"B", ftBlob, 0, false}}, {{Null}});
    TField* f = ds->FieldByName("B");
    ds->Edit();
    // The zero in the middle proves that the length is carried along on every step: byte array to
    // field, field to byte array, and later stream to parameter.
    Var2Field(f, Bytes2Var(AnsiString("\x01\x00\x02", 3)));
    ds->Post();
    EXPECT_EQ(Var2Bytes(Field2Var(f, false)), AnsiString("\x01\x00\x02", 3));
    // The second argument chooses the form of the result. True gives an interface reference
    // (varUnknown) in place of a byte array, and Var2Param accepts both forms.
    Variant stm = Field2Var(f, true);
    ASSERT_EQ(stm.VType(), varUnknown);
    TParams params;
    TParam* p = params.CreateParam(ftBlob, "p", ptInput);
    Var2Param(stm, p);
    EXPECT_EQ(p->AsString(), AnsiString("\x01\x00\x02", 3));
    // Bytes put into a parameter are stored there as a string variant, not as the array they came
    // in.
    Var2Param(Bytes2Var("ab"), p);
    EXPECT_EQ(p->Value().VType(), varString);
    EXPECT_EQ(p->AsString(), "ab");
    // Blob2Var turns a string into a byte array, even an empty string, and passes a number through
    // unchanged.
    EXPECT_EQ(Blob2Var("").VType(), varArray | varByte);
    EXPECT_EQ(Blob2Var(5).AsInteger(), 5);
}

// ---- fields: copies, definitions, lists ---------------------------------------------------

TEST(CopyFields, MapChoosesAndRenames) {
    auto src = MakeSet(
        {{"A", ftInteger, 0, false}, {"B", ftString, 12, true}, {"C", ftWideString, 5, false}});
    src->FieldByName("B")->SetDisplayLabel("Бэ"_a);
    TArrayDataSet dst;
    // "B=C" takes the source's B and names the copy C. The size of 12 checked below shows this,
    // since the source's own C has size 5.
    CopyFields(src.get(), &dst, "A,B=C", {fcRequired, fcVisual});
    ASSERT_EQ(dst.FieldCount(), 2);
    EXPECT_EQ(dst.Fields()->Fields(0)->FieldName(), "A");
    TField* c = dst.Fields()->Fields(1);
    EXPECT_EQ(c->FieldName(), "C");
    EXPECT_EQ(c->Size(), 12);
    EXPECT_TRUE(c->Required());
    EXPECT_EQ(c->DisplayLabel(), "Бэ"_a);

    TArrayDataSet wide;
    // With these options a wide string field is recreated as a plain string field, so both the
    // class and the data type change.
    CopyFields(src.get(), &wide, "C", {fcClass, fcAnsiStr});
    ASSERT_EQ(wide.FieldCount(), 1);
    EXPECT_EQ(wide.Fields()->Fields(0)->ClassType(), TStringField::StaticClass());
    EXPECT_EQ(wide.Fields()->Fields(0)->DataType(), ftString);
    // C is already in the target, yet the total comes to 3 and not 4: a field is not added a
    // second time under the same name.
    AssignFields(src.get(), &wide, "", {});
    EXPECT_EQ(wide.FieldCount(), 3);
    // Without a source field there is nothing to create, and the result is nil instead of an
    // error.
    EXPECT_EQ(CopyField(&wide, nullptr, "", {}), nullptr);
}

TEST(AddFields, WidensStringsAndKeepsTheFirstDefinition) {
    auto a = MakeSet({{"N", ftString, 10, false}, {"K", ftInteger, 0, false}});
    auto b = MakeSet({{"N", ftString, 40, false}, {"K", ftString, 5, false}});
    auto c = MakeSet({{"N", ftInteger, 0, false}});
    TArrayDataSet dst;
    // The order of the datasets decides the result. N enters as a string of 10, is widened to 40
    // by the second set, and ignores the integer N of the third. K enters as an integer, so the
    // later string K does not alter it.
    AddFields(&dst, {a.get(), b.get(), c.get()}, "");
    ASSERT_EQ(dst.FieldCount(), 2);
    EXPECT_EQ(dst.FieldByName("N")->DataType(), ftString);
    EXPECT_EQ(dst.FieldByName("N")->Size(), 40);
    EXPECT_EQ(dst.FieldByName("K")->DataType(), ftInteger);
}

TEST(GetFieldList, NamedOrAllAndMissingRaises) {
    auto ds = MakeSet({{"A", ftInteger, 0, false}, {"B", ftInteger, 0, false}}, {{1, 2}});
    TFieldArray fields;
    // A blank name list means all fields, the same as giving no names.
    GetFieldList(ds.get(), " ", fields);
    EXPECT_EQ(fields.size(), 2u);
    // The array is refilled, not extended: it held two fields before this call and holds one after
    // it.
    GetFieldList(ds.get(), "B", fields);
    ASSERT_EQ(fields.size(), 1u);
    // A single field yields its bare value. Two or more yield an array, in which a nil field
    // leaves its element Empty, as the end of this test shows.
    EXPECT_EQ(GetFieldValues(fields).AsInteger(), 2);
    EXPECT_THROW(GetFieldList(ds.get(), "A;Z", fields), EDatabaseError);
    EXPECT_EQ(AllFieldNames(ds.get(), ';'), "A;B");
    Variant two = GetFieldValues({ds->FieldByName("A"), nullptr});
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(two, {1})));
}

TEST(MaxOfField, MixedTypesAndNulls) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        Variant expected;  // Null: none
    };
    // The maximum runs over all listed fields and all rows together, skipping nulls. The rows 1,5
    // then 7,null then null,3 give 7; if no value is left the result is Null.
    const Case cases[] = {
        {"numbers", {{1, 5}, {7, Null}, {Null, 3}}, 7},
        {"only nulls", {{Null, Null}}, Null},
        {"no rows", {}, Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ds = MakeSet({{"A", ftInteger, 0, false}, {"B", ftInteger, 0, false}}, c.rows);
        Variant m = MaxOfField(ds.get(), "A;B");
        if (VarIsNull(c.expected))
            EXPECT_TRUE(VarIsNull(m));
        else
            EXPECT_EQ(m.AsInteger(), c.expected.AsInteger());
        // The scan goes through the whole set and does not return to the earlier record, so a
        // caller that needs its position must save it.
        EXPECT_TRUE(ds->Eof());
    }
    // A text and a number in the list: compared as texts instead of raising.
    auto mixed =
        MakeSet({{"A", ftInteger, 0, false}, {"S", ftString, 10, false}}, {{9, "abc"}, {10, "1x"}});
    // The values met are 9, "abc", 10 and "1x". Compared as texts, "abc" is the greatest, because
    // letters sort after digits.
    Variant m;
    EXPECT_NO_THROW(m = MaxOfField(mixed.get(), "A;S"));
    EXPECT_EQ(VarToStr(m), "abc");
}

TEST(Filters, PushedAndPoppedInOrder) {
    TArrayDataSet ds;
    ds.SetFilter("first");
    ds.SetFiltered(true);
    // The stack lives in the caller's variant and starts Empty. Each push saves the filter text
    // together with the Filtered flag before setting the new pair, and each pop restores both,
    // last in first out.
    Variant stack;
    PushFilter(&ds, stack, "second", false);
    EXPECT_EQ(ds.Filter(), "second");
    EXPECT_FALSE(ds.Filtered());
    PushFilter(&ds, stack, "third", true);
    EXPECT_EQ(ds.Filter(), "third");
    PopFilter(&ds, stack);
    EXPECT_EQ(ds.Filter(), "second");
    EXPECT_FALSE(ds.Filtered());
    PopFilter(&ds, stack);
    EXPECT_EQ(ds.Filter(), "first");
    EXPECT_TRUE(ds.Filtered());
    // Popping the last saved pair returns the variant to Empty, which is how a further pop knows
    // there is nothing to restore.
    EXPECT_TRUE(VarIsEmpty(stack));
    PopFilter(&ds, stack);  // nothing left: nothing changes
    EXPECT_EQ(ds.Filter(), "first");
}

TEST(DataSetState, EmptyAndFirstInsert) {
    auto ds = MakeSet({{"A", ftInteger, 0, false}});
    EXPECT_TRUE(IsEmptyDataSet(nullptr));
    EXPECT_TRUE(IsEmptyDataSet(ds.get()));
    EXPECT_FALSE(IsFirstInsert(ds.get()));
    // A record being inserted counts as content even before it is posted, so the set is no longer
    // empty. IsFirstInsert is true just in this phase: the set had no rows and its first one is
    // being entered.
    ds->Insert();
    EXPECT_FALSE(IsEmptyDataSet(ds.get()));
    EXPECT_TRUE(IsFirstInsert(ds.get()));
    ds->Post();
    EXPECT_FALSE(IsEmptyDataSet(ds.get()));
    // A closed dataset counts as empty although it held a posted row, as does nil above.
    ds->Close();
    EXPECT_TRUE(IsEmptyDataSet(ds.get()));
}

TEST(DSSetActiveRecord, ScrollsTheCurrentRecordToABufferPosition) {
    std::vector<Row> rows;
    // Twelve records against a window of five leave room to scroll in the middle, but none past
    // either end.
    for (int i = 1; i <= 12; ++i) rows.push_back({i});
    auto ds = MakeSet({{"N", ftInteger, 0, false}}, rows);
    TDataSource src(nullptr);
    TDataLink link;
    src.SetDataSet(ds.get());
    link.SetDataSource(&src);
    link.SetBufferCount(5);
    struct Case {
        const char* name;
        Integer record;  // the current record before (1-based)
        Integer before;  // its buffer position then
        Integer index;
        Integer after;  // its buffer position afterwards
    };
    // Steps on one window, in order: each starts where the one before ended.
    const Case cases[] = {
        {"at the first record nothing scrolls", 1, 0, 2, 0},
        {"same position", 1, 0, 0, 0},
        {"up towards the top", 5, 4, 1, 1},
        {"down again", 5, 1, 3, 3},
        {"to the lowest position", 5, 3, 4, 4},
        {"to the top", 5, 4, 0, 0},
        {"at the last record nothing scrolls", 12, 4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor is moved only when the case needs another record. Repositioning every time
        // would rebuild the window and lose the position the previous step left.
        if (ds->FieldByName("N")->AsInteger() != c.record) {
            ds->First();
            ds->MoveBy(c.record - 1);
        }
        ASSERT_EQ(DSGetActiveRecord(ds.get()), c.before);
        // The return value is the old position, so a caller can put it back later. The current
        // record itself must not change, which is checked last.
        EXPECT_EQ(DSSetActiveRecord(ds.get(), c.index), c.before);
        EXPECT_EQ(DSGetActiveRecord(ds.get()), c.after);
        EXPECT_EQ(ds->FieldByName("N")->AsInteger(), c.record);
    }
    link.SetDataSource(nullptr);
}

TEST(ReopenDataSet, FindsTheKeyAgain) {
    auto ds = MakeSet({{"K", ftInteger, 0, false}}, {{1}, {2}, {3}});
    // The second record is chosen because a plain reopen would land on the first, so finding 2
    // again proves that the key was looked up.
    ds->SetRecNo(2);
    ReopenDataSet(ds.get(), "K");
    EXPECT_EQ(ds->FieldByName("K")->AsInteger(), 2);
    // A key field that does not exist raises no error: the dataset is reopened and simply stays on
    // its first record.
    ReopenDataSet(ds.get(), "Missing");
    EXPECT_EQ(ds->FieldByName("K")->AsInteger(), 1);
}

// ---- required fields ----------------------------------------------------------------------

TEST(RequiredFields, MessagesNameTheField) {
    auto ds = MakeSet({{"A", ftString, 10, false}, {"B", ftInteger, 0, false}}, {{Null, Null}});
    // Set after MakeSet has posted the row of nulls, so the requirement plays no part in filling
    // the set.
    ds->FieldByName("B")->SetRequired(true);
    TField* a = ds->FieldByName("A");
    a->SetDisplayLabel("Фамилия"_a);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;  // UTF-8; "" = no error
    };
    // Messages use the display label, or the field name where no label was set, as with B. The
    // last case passes over A, which is null but not required, and reports B.
    const Case cases[] = {
        {"field error", [&] { FieldError(a, "Неверно."_a); }, "Неверно. Поле \"Фамилия\""},
        {"required error", [&] { FieldErrorRequired(a); }, "Поле 'Фамилия' должно иметь значение"},
        {"check of a null field", [&] { FieldCheckRequired(a, false); },
         "Поле 'Фамилия' должно иметь значение"},
        {"check of a read-only field",
         [&] {
             // A is still null here, so the absence of an error comes from the read-only flag
             // alone. The flag is taken off again because A is written to at the end of the test.
             a->SetReadOnly(true);
             FieldCheckRequired(a, true);
             a->SetReadOnly(false);
         },
         ""},
        {"check of nil", [&] { FieldCheckRequired(nullptr, true); }, ""},
        {"first required null field", [&] { FieldsCheckRequired(ds.get()); },
         "Поле 'B' должно иметь значение"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when the call raises nothing, which matches the "" of the cases that expect
        // no error.
        AnsiString message;
        try {
            c.call();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, AnsiFromUtf8(c.message));
    }
    ds->Edit();
    a->SetAsString("x");
    EXPECT_NO_THROW(FieldCheckRequired(a, true));
}

// ---- raw buffers, attributes and categories ------------------------------------------------

TEST(FieldGetBuf, SizesAndTheNullBit) {
    auto ds =
        MakeSet({{"I", ftInteger, 0, false}, {"S", ftString, 6, false}, {"M", ftMemo, 0, false}},
                {{Null, "ab", "hello"}});
    void* buf = nullptr;
    // The result combines the data size with a flag: 4 bytes for the integer, plus FieldBufNull
    // because the field is null. The flag has to be masked off before the result is used as a
    // size. The nil buffer is allocated by the call.
    Integer r = FieldGetBuf(ds->FieldByName("I"), buf, 0);
    EXPECT_EQ(r, Integer(4 | FieldBufNull));
    Integer cap = 4;
    r = FieldGetBuf(ds->FieldByName("S"), buf, cap);  // grows past the 4 bytes it has
    // A string field needs its declared size plus the terminator, 6 + 1, whatever the length of
    // the current text.
    EXPECT_EQ(r, 7);
    EXPECT_STREQ(static_cast<char*>(buf), "ab");
    // The buffer belongs to the caller and is released as an array of char, the type it is handled
    // as throughout.
    delete[] static_cast<char*>(buf);
    buf = nullptr;
    cap = 0;
    // This variant also updates the capacity. A memo takes its actual length, 5 for "hello", with
    // no terminator counted, so the text below is built with an explicit length.
    FieldGetBufInc(ds->FieldByName("M"), buf, cap);
    EXPECT_EQ(cap, 5);
    EXPECT_EQ(std::string(static_cast<char*>(buf), 5), "hello");
    delete[] static_cast<char*>(buf);
}

TEST(FieldAttributes, BitsBothWays) {
    TArrayDataSet ds;
    TField* str = AddStrField(&ds, "S", 6);
    TField* num = AddIntField(&ds, "I");
    struct Case {
        Byte set;
        Byte stringGets;
        Byte integerGets;
    };
    // Bit 0x20 applies to string fields alone: 0x26 comes back whole from the string but as 6 from
    // the integer. The fields are reused from case to case, so reading 4 right after 2 also shows
    // that bits left out of the new value are cleared.
    const Case cases[] = {{0, 0, 0}, {2, 2, 2}, {4, 4, 4}, {0x20, 0x20, 0}, {0x26, 0x26, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.set));
        FieldSetAttr(str, c.set);
        FieldSetAttr(num, c.set);
        EXPECT_EQ(FieldGetAttr(str), c.stringGets);
        EXPECT_EQ(FieldGetAttr(num), c.integerGets);
    }
}

TEST(FieldCategories, FirstTestAndReplace) {
    TArrayDataSet ds;
    TField* f = AddStrField(&ds, "S", 5);
    struct Case {
        const char* attributes;
        const char* first;
        const char* asked;
        bool is;
        const char* replacedByB;
    };
    // The categories are the part before the first semicolon, split at commas and dots and
    // compared without case. In "a,c.d;z" D is a category and z is not. Setting one replaces that
    // whole part and keeps the rest, giving "b;z"; where nothing follows the semicolon, it is
    // dropped as well.
    const Case cases[] = {
        {"a;x=1", "a", "x=1", false, "b;x=1"},
        {"a,c.d;z", "a", "D", true, "b;z"},
        {"a", "a", "A", true, "b"},
        {"", "", "a", false, "b"},
        {"a;", "a", "a", true, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        f->SetAttributeSet(c.attributes);
        EXPECT_EQ(FieldGetCat(f), c.first);
        EXPECT_EQ(FieldIsCat(f, c.asked), c.is);
        // This rewrites the attribute text, so the two reads above have to come first.
        FieldSetCat(f, "b");
        EXPECT_EQ(f->AttributeSet(), c.replacedByB);
    }
}

TEST(Field2KeyField, TheKeyOfALookup) {
    TArrayDataSet ds;
    TField* key = AddIntField(&ds, "K");
    TField* look = AddStrField(&ds, "L", 5);
    // The key is found through the KeyFields of the lookup field, so until that is set the result
    // is nil. The name is then resolved in the field's own dataset.
    EXPECT_EQ(Field2KeyField(look), nullptr);
    look->SetKeyFields("K");
    EXPECT_EQ(Field2KeyField(look), key);
    EXPECT_EQ(Field2KeyField(nullptr), nullptr);
}

// ---- SQL literals -------------------------------------------------------------------------

TEST(FieldToSQL, LiteralsPerType) {
    TFormatSettingsGuard guard;
    // A comma and a space are set on purpose: SQL literals need a dot and no grouping, whatever
    // the regional settings. The guard restores the global settings when the test ends.
    DecimalSeparator = ',';
    ThousandSeparator = ' ';
    auto ds = MakeSet({{"S", ftString, 20, false},
                       {"F", ftFixedChar, 5, false},
                       {"W", ftWideString, 20, false},
                       {"M", ftMemo, 0, false},
                       {"I", ftInteger, 0, false},
                       {"SI", ftSmallint, 0, false},
                       {"L", ftLargeint, 0, false},
                       {"D", ftFloat, 0, false},
                       {"C", ftCurrency, 0, false},
                       {"B", ftBCD, 4, false},
                       {"DA", ftDate, 0, false},
                       {"T", ftTime, 0, false},
                       {"DT", ftDateTime, 0, false},
                       {"BO", ftBoolean, 0, false},
                       {"G", ftGuid, 38, false},
                       {"BL", ftBlob, 0, false},
                       {"BY", ftBytes, 2, false}});
    // All cases write to this one unposted record, which the Cancel at the end discards.
    ds->Append();
    struct Case {
        const char* field;
        // Raw currency values count ten-thousandths, so -12345678 stands for -1234.5678 and 10000
        // for 1. In a date value the fraction is the time of day even below zero: -1.25 is one day
        // before 1899-12-30, at 06:00.
        Variant value;
        const char* literal;  // UTF-8
    };
    // Quotes inside text are doubled, so "x' or 1=1 --" stays one literal. Binary data is written
    // as hex, where a quote is just 27. The large integer 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so it would come out altered if it passed through floating point. Times
    // carry four decimals, so 999 ms ends in .9990.
    const Case cases[] = {
        {"S", "O'Brien", "'O''Brien'"},
        {"S", "Д'Артаньян"_a, "'Д''Артаньян'"},
        {"F", "a'b", "'a''b'"},
        {"W", "x' or 1=1 --", "'x'' or 1=1 --'"},
        {"M", "memo'", "'memo'''"},
        {"I", -2147483647 - 1, "-2147483648"},
        {"SI", 32767, "32767"},
        {"L", 9007199254740993LL, "9007199254740993"},
        {"D", 1234567.25, "1234567.25"},
        {"D", -0.001, "-0.001"},
        {"C", 12.5, "12.5"},
        {"B", Variant::OfCurrencyRaw(-12345678), "-1234.5678"},
        {"B", Variant::OfCurrencyRaw(10000), "1"},
        {"DA", Variant::OfDate(EncodeDate(2024, 12, 31)), "'2024-12-31'"},
        {"DA", Variant::OfDate(EncodeDate(1, 1, 1)), "'0001-01-01'"},
        {"T", Variant::OfDate(EncodeTime(23, 59, 59, 999)), "'23:59:59.9990'"},
        {"T", Variant::OfDate(EncodeTime(0, 0, 0, 0)), "'00:00:00.0000'"},
        {"DT", Variant::OfDate(EncodeDate(2024, 1, 5) + EncodeTime(10, 0, 0, 500)),
         "'2024-01-05 10:00:00.5000'"},
        {"DT", Variant::OfDate(-1.25), "'1899-12-29 06:00:00.0000'"},
        {"BO", true, "TRUE"},
        {"BO", false, "FALSE"},
        {"BL", AnsiString("\0'", 2), "X'0027'"},
        {"BY", Bytes2Var(AnsiString("\xff\x01", 2)), "X'FF01'"},
        {"G", "{00000000-0000-0000-0000-000000000001}", "'{00000000-0000-0000-0000-000000000001}'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        TField* f = ds->FieldByName(c.field);
        // A display format with grouping and two fixed decimals must leave no trace in the
        // literal: -0.001 would otherwise lose its digits.
        if (TNumericField* n = dynamic_cast<TNumericField*>(f)) n->SetDisplayFormat("#,##0.00");
        f->SetValue(c.value);
        // Starts at the opposite of the expected result, so the call has to set it; the null case
        // below starts from false for the same reason.
        bool null = true;
        EXPECT_EQ(FieldToSQL(f, null), AnsiFromUtf8(c.literal));
        EXPECT_FALSE(null);
    }
    TField* s = ds->FieldByName("S");
    s->Clear();
    bool null = false;
    EXPECT_EQ(FieldToSQL(s, null), "null");
    EXPECT_TRUE(null);
    // The overload with a name builds a whole condition. Null needs "is null", because a
    // comparison with "= null" is not true for any row in SQL.
    EXPECT_EQ(FieldToSQL(s, "Name"), "Name is null");
    s->SetAsString("O'Brien");
    EXPECT_EQ(FieldToSQL(s, "Name"), "Name = 'O''Brien'");
    ds->Cancel();
}
