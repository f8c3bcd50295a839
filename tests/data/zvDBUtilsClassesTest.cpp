// The library's field classes, the CSV exporter and importer, the field buffer and the
// field aggregates over the array dataset.
#include <memory>
#include <vector>

#include "core/zvUtils.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform_db/ArrayDataSet.h"

namespace {

using Row = std::vector<Variant>;

// Value i of a row goes to field i by position, so rows follow the order of the columns. The
// dataset ends on its first record, from which callers start to count or move.
void AddRows(TDataSet* ds, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        ds->Append();
        for (size_t i = 0; i < r.size(); ++i) ds->Fields()->Fields(Integer(i))->SetValue(r[i]);
        ds->Post();
    }
    ds->First();
}

// A dataset whose update status is the value of its field "ST" and whose filter text
// "NAME=VALUE" keeps the records whose field NAME has that text.
class TStatusDataSet : public TArrayDataSet {
public:
    TUpdateStatus UpdateStatus() const override {
        // A missing or null ST counts as unmodified, so the class also works for datasets without
        // that column.
        TField* f = FindField("ST");
        return f && !f->IsNull() ? TUpdateStatus(f->AsInteger()) : usUnmodified;
    }
    void SetFilterText(const AnsiString& Value) override {
        // The inherited setter runs first so that Filter() still reports the text; the callback
        // below does the actual filtering.
        TArrayDataSet::SetFilterText(Value);
        size_t eq = Value.find('=');
        if (eq == AnsiString::npos) {
            // A text without '=', such as the empty one, removes the callback, so restoring an
            // empty filter shows all records again.
            SetOnFilterRecord(nullptr);
            return;
        }
        AnsiString name = Value.substr(0, eq), value = Value.substr(eq + 1);
        // The lambda holds its own copies of both parts because it is called long after this
        // method has returned. For "G=x" it keeps the records whose G reads "x".
        SetOnFilterRecord([name, value](TDataSet* ds, bool& accept) {
            accept = ds->FieldByName(name)->AsString() == value;
        });
    }
};

AnsiString StreamText(TMemoryStream& s) {
    // The whole memory is taken from its start, whatever the stream position is after an export.
    return AnsiString(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// Walks the dataset from the first record and leaves it at the end. Nulls appear as the word
// "null", which tells them from empty strings.
AnsiString Col(TDataSet* ds, const char* field) {
    AnsiString s;
    ds->First();
    while (!ds->Eof()) {
        if (!s.empty()) s += '|';
        TField* f = ds->FieldByName(field);
        s += f->IsNull() ? AnsiString("null") : f->AsString();
        ds->Next();
    }
    return s;
}

}  // namespace

// ---- field classes ------------------------------------------------------------------------

TEST(LongStringField, AnySizeAndTextCutToIt) {
    TArrayDataSet ds;
    ds.AddColumn("S", ftString, 5);
    ds.AddColumn("L", ftString, 100000);
    TField* s = AddField(&ds, TLongStringField::StaticClass(), "S", 5);
    TField* l = AddField(&ds, TLongStringField::StaticClass(), "L", 100000);
    ASSERT_NE(l, nullptr);
    // The plain string class refuses this size, which TLongStringField has just accepted.
    EXPECT_THROW(AddField(&ds, TStringField::StaticClass(), "X", 100000), EDatabaseError);
    ds.Open();
    ds.Append();
    struct Case {
        TField* field;
        AnsiString text;
        AnsiString expected;
    };
    // Longer text is cut to the field size without an error. The last text has 99999 + 2 = 100001
    // characters, so the "y" still fits in 100000 and the "z" is lost.
    const Case cases[] = {
        {s, "abcdefgh", "abcde"},
        {s, "abcde", "abcde"},
        {s, "ab", "ab"},
        {s, "", ""},
        {l, AnsiString(99999, 'x') + "yz", AnsiString(99999, 'x') + "y"},
    };
    for (const Case& c : cases) {
        // Only ten characters go into the trace; otherwise a failure would print the whole
        // 100000-character text.
        SCOPED_TRACE(c.expected.substr(0, 10));
        c.field->SetAsString(c.text);
        EXPECT_EQ(c.field->AsString(), c.expected);
        EXPECT_EQ(c.field->Value().AsString(), c.expected);
    }
    s->Clear();
    // A cleared field has a null value although its text is empty, so code that must tell the two
    // apart has to look at the value.
    EXPECT_TRUE(VarIsNull(s->Value()));
    EXPECT_EQ(s->AsString(), "");
    ds.Cancel();
}

TEST(BoolField, StoredIntegerKeepsValueAndTruth) {
    TArrayDataSet ds;
    ds.AddColumn("B", ftBoolean);
    ds.AddColumn("W", ftSmallint);
    TField* b = AddField(&ds, TBoolField::StaticClass(), "B", 0);
    TField* w = AddField(&ds, TWordBoolField::StaticClass(), "W", 0);
    EXPECT_EQ(w->DataType(), ftSmallint);
    EXPECT_EQ(b->DataType(), ftBoolean);
    ds.Open();
    ds.Append();
    struct Case {
        const char* name;
        // Each case brings its own setter, because the integer, float, text and Variant entries
        // must all end in the same stored number.
        std::function<void(TField*)> set;
        Integer integer;
        bool truth;
    };
    // Numbers outside 16 bits are clamped, not cut to their low bits. 65536 has zero in its low 16
    // bits and would turn into false; clamped to 32767 it stays true. In the same way -70000
    // becomes -32768. Boolean true is stored as -1, while an entered 5 or 7 is kept as it is.
    const Case cases[] = {
        {"integer 5", [](TField* f) { f->SetAsInteger(5); }, 5, true},
        {"integer 0", [](TField* f) { f->SetAsInteger(0); }, 0, false},
        {"lowest 16-bit", [](TField* f) { f->SetAsInteger(-32768); }, -32768, true},
        {"highest 16-bit", [](TField* f) { f->SetAsInteger(32767); }, 32767, true},
        {"65536 keeps its truth", [](TField* f) { f->SetAsInteger(65536); }, 32767, true},
        {"below the range", [](TField* f) { f->SetAsInteger(-70000); }, -32768, true},
        {"float keeps the integer part", [](TField* f) { f->SetAsFloat(2.9); }, 2, true},
        {"float below 1", [](TField* f) { f->SetAsFloat(0.5); }, 0, false},
        {"text of a number", [](TField* f) { f->SetAsString("7"); }, 7, true},
        {"text 0", [](TField* f) { f->SetAsString("0"); }, 0, false},
        {"true word", [](TField* f) { f->SetAsString("True"); }, -1, true},
        {"false word", [](TField* f) { f->SetAsString("False"); }, 0, false},
        {"integer Variant", [](TField* f) { f->SetValue(12); }, 12, true},
        {"Boolean Variant", [](TField* f) { f->SetValue(true); }, -1, true},
    };
    // Both classes must pass the same table although one sits on a Boolean column and the other on
    // a 16-bit integer.
    for (TField* f : {b, w}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(f->FieldName() + ": " + c.name);
            c.set(f);
            EXPECT_EQ(f->AsInteger(), c.integer);
            EXPECT_EQ(f->AsBoolean(), c.truth);
            // The fraction is gone after storing: 2.9 was kept as 2 and reads back as 2.0.
            EXPECT_EQ(f->AsFloat(), double(c.integer));
        }
    }
    b->Clear();
    EXPECT_EQ(b->AsInteger(), 0);
    EXPECT_TRUE(VarIsNull(b->Value()));
    ds.Cancel();
}

TEST(CurrField, EightBytesOfCurrency) {
    TArrayDataSet ds;
    ds.AddColumn("C", ftBCD, 4);
    TField* c = AddField(&ds, TCurrField::StaticClass(), "C", 4);
    EXPECT_EQ(c->DataSize(), 8);
    ds.Open();
    ds.Append();
    // Raw is the 64-bit integer behind the value, counted in ten-thousandths, so 12345678 is
    // 1234.5678. A detour through double, with its 53 bits of precision, could not return the
    // extreme values exactly.
    for (Int64 raw : {INT64_MIN, Int64(-1), Int64(0), Int64(12345678), INT64_MAX}) {
        SCOPED_TRACE(raw);
        c->SetAsCurrency(Currency::FromRaw(raw));
        EXPECT_EQ(c->AsCurrency().Raw(), raw);
    }
    ds.Cancel();
}

TEST(StringsField, ItemsShownAndEntered) {
    // Each case goes both ways: a stored number is shown as text, then a text is entered and the
    // number it leaves behind is checked.
    struct Case {
        const char* name;
        const char* items;  // comma text
        Integer offset;
        bool valueList;
        bool bitList;
        Variant stored;  // the value before the text is shown
        const char* shown;
        const char* entered;
        Variant storedAfter;  // Null: cleared
    };
    // A plain list stores index plus offset: 2 with offset 1 is item 1, "Green". A value list
    // stores the number before '=', so 10 with offset 5 is 15. A bit list stores a set: 5 is bits
    // 0 and 2, shown as "A,C". Only bits 0 to 31 exist, so "n32,n31" sets just bit 31. Unknown
    // text clears the field except in a bit list, where it is ignored; a number that is no valid
    // value leaves the field as it was.
    const Case cases[] = {
        {"item by offset", "Red,Green", 1, false, false, 2, "Green", "Green", 2},
        {"value without item shows the number", "Red,Green", 1, false, false, 3, "3", "Red", 1},
        {"below the offset", "Red,Green", 1, false, false, 0, "0", "Blue", Null},
        {"unknown text clears", "Red,Green", 0, false, false, 0, "Red", "Blue", Null},
        {"valid number", "Red,Green", 0, false, false, 1, "Green", "0", 0},
        {"invalid number changes nothing", "Red,Green", 0, false, false, 1, "Green", "5", 1},
        {"empty text clears", "Red,Green", 0, false, false, 1, "Green", "", Null},
        {"value list", "10=Ten,x=Bad", 0, true, false, 10, "Ten", "Bad", Null},
        {"value list by text", "10=Ten,x=Bad", 0, true, false, 11, "11", "ten", 10},
        {"value list with offset", "10=Ten", 5, true, false, 15, "Ten", "Ten", 15},
        {"bit list shows the set", "A,B,C", 0, false, true, 5, "A,C", "C,A", 5},
        {"bit list ignores unknown texts", "A,B,C", 0, false, true, 2, "B", "B,Z", 2},
        {"bit list accepts any number", "A,B,C", 0, false, true, 0, "", "64", 64},
        {"bit list lowest bit", "A", 0, false, true, 1, "A", "A", 1},
        {"bit list highest bit", "0=n0,31=n31,32=n32,-1=neg", 0, true, true, Integer(0x80000001u),
         "n0,n31", "n32,n31", Integer(0x80000000u)},
        {"no items: the number shown", "", 0, false, false, 42, "42", "Red", Null},
        {"no items: a number is not an item", "", 0, false, false, 42, "42", "17", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dataset and field are new for each case, so no offset, mode or item list carries over to
        // the next one.
        TArrayDataSet ds;
        ds.AddColumn("N", ftInteger);
        auto* f = static_cast<TStringsField*>(AddField(&ds, TStringsField::StaticClass(), "N", 0));
        int changes = 0;
        f->OnItemsChange = [&](TObject* sender) {
            EXPECT_EQ(sender, f);
            ++changes;
        };
        TStringList items;
        items.SetCommaText(c.items);
        f->SetItems(&items);
        // The number of notifications is left open; only their sender and the fact that one came
        // are checked.
        EXPECT_GT(changes, 0);
        f->SetOffsetItems(c.offset);
        f->SetValueList(c.valueList);
        f->SetBitList(c.bitList);
        ds.Open();
        ds.Append();
        f->SetValue(c.stored);
        // DisplayText is the way from number to text, and SetText below is the way back.
        EXPECT_EQ(f->DisplayText(), c.shown);
        f->SetText(c.entered);
        // Null in the table means that the entry must clear the field. A plain integer comparison
        // would not do, since a null can read as 0.
        if (VarIsNull(c.storedAfter))
            EXPECT_TRUE(f->IsNull());
        else
            EXPECT_EQ(f->AsInteger(), c.storedAfter.AsInteger());
        ds.Cancel();
    }
}

TEST(StringsField, LookupsAndOrderMap) {
    TArrayDataSet ds;
    auto* f = static_cast<TStringsField*>(AddField(&ds, TStringsField::StaticClass(), "N", 0));
    EXPECT_EQ(f->Alignment(), taLeftJustify);
    EXPECT_TRUE(f->IsValidChar('\x01'));
    TStringList items;
    items.SetCommaText("Delta,alpha,Charlie");
    f->SetItems(&items);
    TList order;
    // The map lists item indexes in the alphabetical order of their texts, ignoring case: alpha
    // (1), Charlie (2), Delta (0). The indexes are stored in the pointer slots of the list, hence
    // the casts.
    EXPECT_TRUE(f->GetOrderMap(&order));
    ASSERT_EQ(order.Count(), 3);
    EXPECT_EQ(reinterpret_cast<NativeInt>(order.Get(0)), 1);
    EXPECT_EQ(reinterpret_cast<NativeInt>(order.Get(1)), 2);
    EXPECT_EQ(reinterpret_cast<NativeInt>(order.Get(2)), 0);
    f->SetBitList(true);
    // A bit list has no such order: the call answers false and also empties the list, so entries
    // from the earlier call do not linger.
    EXPECT_FALSE(f->GetOrderMap(&order));
    EXPECT_EQ(order.Count(), 0);
    f->SetBitList(false);

    // With offset 10 the three items stand for 10, 11 and 12. An index outside the list gives -1.
    f->SetOffsetItems(10);
    EXPECT_EQ(f->ItemValue(0), 10);
    EXPECT_EQ(f->ItemValue(2), 12);
    EXPECT_EQ(f->ItemValue(3), -1);
    EXPECT_EQ(f->ItemValue(-1), -1);
    EXPECT_EQ(f->ItemName(1), "alpha");
    Integer v = 0;
    EXPECT_TRUE(f->FindValue("Charlie", v));
    EXPECT_EQ(v, 12);
    AnsiString text;
    // The reverse lookup gives the index of a value and fills in its text: 11 - 10 = 1, "alpha".
    // The values 9 and 13 lie just outside 10 to 12 on either side.
    EXPECT_EQ(f->CheckValue(11, text), 1);
    EXPECT_EQ(text, "alpha");
    EXPECT_EQ(f->CheckValue(9, text), -1);
    EXPECT_EQ(f->CheckValue(13, text), -1);

    items.SetCommaText("7=Seven,x=Bad,-3=Minus");
    f->SetItems(&items);
    f->SetValueList(true);
    // The offset is added to the number in front of '=': 7 + 10 = 17.
    EXPECT_EQ(f->ItemValue(0), 17);
    EXPECT_EQ(f->ItemValue(1), -1);  // not a number
    EXPECT_EQ(f->ItemValue(2), -3);  // negative: no offset
    EXPECT_EQ(f->ItemName(0), "Seven");
    // The text does match "Bad" when case is ignored, but that item has no number, so there is no
    // value to return.
    EXPECT_FALSE(f->FindValue("bad", v));
    EXPECT_TRUE(f->FindValue("SEVEN", v));
    EXPECT_EQ(v, 17);
    EXPECT_EQ(f->CheckValue(17, text), 0);
    EXPECT_TRUE(f->IsValidValue(17));
    EXPECT_FALSE(f->IsValidValue(8));
    f->SetItems(nullptr);
    // After a null list the field still offers an Items object, which is just empty.
    EXPECT_EQ(f->Items()->Count(), 0);
}

// ---- CSV export ---------------------------------------------------------------------------

TEST(CSVExport, BytesOfHeaderAndRows) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 20);
    ds.AddColumn("NOTE", ftString, 20);
    ds.Open();
    // The values need each kind of quoting: a delimiter, a quote that must be doubled and a line
    // break. The null has to come out as nothing between delimiters.
    AddRows(&ds, {{1, "Иванов"_a, "a;b"}, {2, "say \"hi\"", Null}, {3, "x", "line\r\nnext"}});
    struct Case {
        const char* name;
        Integer start;  // record number to stand on
        Integer count;
        bool header;
        const char* text;  // UTF-8
    };
    // A count of -1 writes the whole dataset even when it stands on record 2. A count of 0 writes
    // only the current record, and a positive count starts at the current record and stops early
    // at the end, so 5 from record 3 gives one row.
    const Case cases[] = {
        {"all with header", 2, -1, true,
         "\"ID\";NAME;NOTE\r\n1;Иванов;\"a;b\"\r\n2;\"say "
         "\"\"hi\"\"\";\r\n3;x;\"line\r\nnext\"\r\n"},
        {"all without header", 1, -1, false,
         "1;Иванов;\"a;b\"\r\n2;\"say \"\"hi\"\"\";\r\n3;x;\"line\r\nnext\"\r\n"},
        {"count 0 writes one row", 2, 0, false, "2;\"say \"\"hi\"\"\";\r\n"},
        {"count 2 from the current", 2, 2, false,
         "2;\"say \"\"hi\"\"\";\r\n3;x;\"line\r\nnext\"\r\n"},
        {"count past the end", 3, 5, false, "3;x;\"line\r\nnext\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position is set for each case because an export moves through the dataset.
        ds.SetRecNo(c.start);
        TMemoryStream s;
        TCSVExport e(&ds, false, &s);
        e.Header = c.header;
        e.DoExport(c.count);
        // The expected literals are UTF-8 while the stream holds ANSI text, so the Cyrillic name
        // matches only after conversion.
        EXPECT_EQ(StreamText(s), AnsiFromUtf8(c.text));
    }
    // Fifteen characters take in the header and the first character of its line break, which shows
    // that this function writes a header unasked.
    EXPECT_EQ(DataSet2CSV(&ds, -1).substr(0, 15), "\"ID\";NAME;NOTE\r");
    TTempDir dir;
    // The form that writes to a file returns the number of data rows; the header line is not
    // counted.
    EXPECT_EQ(DataSet2CSV(&ds, dir.File("out.csv"), -1), 3);
    TCSVExport e(&ds, false, nullptr);
    EXPECT_EQ(e.Filter(), "CSV files (*.csv)|*.csv|Text files (*.txt)|*.txt|Any files (*.*)|*.*");
}

TEST(CSVExport, MissingPartsAndProgress) {
    TMemoryStream s;
    struct Case {
        const char* name;
        TDataSet* ds;
        TStream* stream;
    };
    TArrayDataSet ds;
    ds.AddColumn("N", ftInteger);
    ds.Open();
    // The constructor accepts a missing dataset or stream. The error comes only from DoExport or
    // DoImport.
    for (const Case& c : {Case{"no dataset", nullptr, &s}, Case{"no stream", &ds, nullptr}}) {
        SCOPED_TRACE(c.name);
        TCSVExport e(c.ds, false, c.stream);
        try {
            e.DoExport(-1);
            ADD_FAILURE() << "no error";
        } catch (const Exception& ex) {
            EXPECT_EQ(ex.Message(), "Неверные параметры"_a);
        }
        EXPECT_THROW(e.DoImport(-1, 0), Exception);
    }
    std::vector<Row> rows;
    // 513 is one more than 2 * 256, so progress is reported at 256 and 512, and the final odd row
    // brings no further call.
    for (int i = 0; i < 513; ++i) rows.push_back({i});
    AddRows(&ds, rows);
    std::vector<Integer> seen;
    TCSVExport e(&ds, false, &s);
    e.OnProgress = [&](TDataSet* d, Integer n) {
        EXPECT_EQ(d, &ds);
        seen.push_back(n);
    };
    EXPECT_EQ(e.DoExport(-1), 513);
    EXPECT_EQ(seen, (std::vector<Integer>{256, 512}));
    // The export leaves the stream at its end, and the import reads from the current position.
    s.SetPosition(0);
    TArrayDataSet back;
    back.AddColumn("N", ftInteger);
    seen.clear();
    TCSVExport imp(&back, false, &s);
    imp.OnProgress = [&](TDataSet*, Integer n) { seen.push_back(n); };
    // The header line does not count as a row: 513 records come back, the last holding 512 because
    // the values began at 0.
    EXPECT_EQ(imp.DoImport(-1, 0), 513);
    EXPECT_EQ(seen, (std::vector<Integer>{256, 512}));
    // A closed dataset with default fields is opened before its header names the columns.
    ASSERT_TRUE(back.Active());
    back.Last();
    EXPECT_EQ(back.FieldByName("N")->AsInteger(), 512);
}

// ---- CSV import ---------------------------------------------------------------------------

TEST(CSVImport, OddTexts) {
    const AnsiString longValue(40000, 'w');
    struct Case {
        const char* name;
        AnsiString text;
        bool header;
        Integer count;
        Integer skip;
        Integer rows;
        const char* id;  // column texts after the import, '|' between records
        // A null pointer here stands for the long value in both records, which is compared
        // separately below.
        const char* name_;
    };
    // Skip counts data lines after the header, so 2 of 3 leaves "3". A count of -1 means no limit
    // and 0 imports nothing. Columns without a matching field and values past the last field are
    // dropped, and fields that a line does not reach stay null. The NUL case gives its length of 7
    // because a string built from a plain literal would end at the NUL; the imported value itself
    // does end there, as "a".
    const Case cases[] = {
        {"header maps columns", "NAME;ID\r\nx;1\r\ny;2\r\n", true, -1, 0, 2, "1|2", "x|y"},
        {"unknown header column is dropped", "ID;OTHER;NAME\r\n1;zz;x\r\n", true, -1, 0, 1, "1",
         "x"},
        {"without header all fields in order", "5;a\r\n6;b", false, -1, 0, 2, "5|6", "a|b"},
        {"values past the last column skipped", "1;a;extra;more\n2;b\n", false, -1, 0, 2, "1|2",
         "a|b"},
        {"short line leaves the rest null", "1\r\n", false, -1, 0, 1, "1", "null"},
        {"quoted delimiter, quote and line break", "1;\"a;\"\"b\"\"\r\nc\"\r\n", false, -1, 0, 1,
         "1", "a;\"b\"\r\nc"},
        {"empty lines make no records", "\r\n1;a\r\n\r\n\r\n2;b\r\n\r\n", false, -1, 0, 2, "1|2",
         "a|b"},
        {"count limits", "1;a\r\n2;b\r\n3;c\r\n", false, 2, 0, 2, "1|2", "a|b"},
        {"count 0 imports nothing", "1;a\r\n", false, 0, 0, 0, "", ""},
        {"skip after the header", "ID;NAME\r\n1;a\r\n2;b\r\n3;c\r\n", true, -1, 2, 1, "3", "c"},
        {"skip past the end", "1;a\r\n", false, -1, 3, 0, "", ""},
        {"empty text", "", true, -1, 0, 0, "", ""},
        {"NUL byte inside a value", AnsiString("1;a\0b\r\n", 7), false, -1, 0, 1, "1", "a"},
        {"line longer than the buffer", "1;" + longValue + "\r\n2;\"" + longValue + "\"\r\n", false,
         -1, 0, 2, "1|2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 40000);
        AddIntField(&ds, "ID");
        AddField(&ds, TLongStringField::StaticClass(), "NAME", 40000);
        TMemoryStream s;
        if (!c.text.empty()) s.WriteBuffer(c.text.data(), Integer(c.text.size()));
        // Writing moved the position to the end, so without this the import would find nothing to
        // read.
        s.SetPosition(0);
        TCSVExport e(&ds, false, &s);
        e.Header = c.header;
        EXPECT_EQ(e.DoImport(c.count, c.skip), c.rows);
        // Col needs an open dataset, whether or not the import got as far as opening it.
        if (!ds.Active()) ds.Open();
        EXPECT_EQ(Col(&ds, "ID"), c.id);
        if (c.name_)
            EXPECT_EQ(Col(&ds, "NAME"), c.name_);
        else
            EXPECT_EQ(Col(&ds, "NAME"), longValue + "|" + longValue);
    }
}

TEST(CSVImport, UnterminatedQuoteAtTheEndIsAnError) {
    // In the second text the two quotes after "ab" are an escaped quote, not an end, so the value
    // is still open when the input stops. The last text shows that a good first line does not hide
    // the error in the second.
    for (const char* text : {"1;\"abc\r\n", "1;\"ab\"\"\r\n", "\"", "1;a\r\n2;\"open"}) {
        SCOPED_TRACE(text);
        TArrayDataSet ds;
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 20);
        TMemoryStream s;
        s.WriteBuffer(text, Integer(strlen(text)));
        s.SetPosition(0);
        TCSVExport e(&ds, false, &s);
        e.Header = false;
        EXPECT_THROW(e.DoImport(-1, 0), EParserError);
    }
    // A closing quote as the very last byte is not open.
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 20);
    TMemoryStream s;
    // The six bytes end exactly at the closing quote, with no line break after it, so the end of
    // input must also end the value and the record.
    s.WriteBuffer("1;\"ab\"", 6);
    s.SetPosition(0);
    TCSVExport e(&ds, false, &s);
    e.Header = false;
    EXPECT_EQ(e.DoImport(-1, 0), 1);
    EXPECT_EQ(Col(&ds, "NAME"), "ab");
}

TEST(CSVImport, PostErrorsKeepTheRowsBefore) {
    TArrayDataSet ds;
    // The last argument makes ID required, so posting a record without it fails.
    ds.AddColumn("ID", ftInteger, 0, true);
    TMemoryStream s;
    // The quoted empty value makes the second line a record, whereas a truly empty line would be
    // passed over. Its ID is null, Post raises the error, and the 3 is never reached.
    s.WriteBuffer("1\r\n\"\"\r\n3\r\n", 11);
    s.SetPosition(0);
    TCSVExport e(&ds, false, &s);
    e.Header = false;
    EXPECT_THROW(e.DoImport(-1, 0), EDatabaseError);
    // The failed record must not be left in insert state: the dataset is back to browsing, with
    // the first row kept.
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Col(&ds, "ID"), "1");
}

// ---- the field buffer ---------------------------------------------------------------------

TEST(FieldsBuf, CopyAndPasteChosenFields) {
    TArrayDataSet ds;
    ds.AddColumn("A", ftInteger);
    ds.AddColumn("B", ftString, 10);
    ds.AddColumn("C", ftInteger);
    ds.Open();
    AddRows(&ds, {{1, "x", 10}, {2, "y", 20}});
    TFieldsBuf buf(false);
    // The two objects serve only as marks for telling apart the groups of records in the buffer.
    TObject owner1, owner2;
    // "Missing" names no field and is passed over, so this call adds B and A, and the next one
    // adds A and C.
    buf.AppendFields(&ds, "B;Missing;A", &owner1);
    buf.AppendFields(&ds, "A;C", &owner2);
    ASSERT_EQ(buf.Count(), 4);  // unsorted: A twice
    EXPECT_EQ(buf.GetFieldBuf(0)->Name, "B");
    // Index is the position of the field in the dataset, not in the buffer: B is the second
    // column, hence 1.
    EXPECT_EQ(buf.GetFieldBuf(0)->Index, 1);
    EXPECT_EQ(buf.GetFieldBuf(0)->Owner, &owner1);
    // The search returns the first record of that owner, which comes after the two records of
    // owner1.
    EXPECT_EQ(buf.IndexOfObject(&owner2), 2);
    EXPECT_EQ(buf.IndexOfObject(nullptr), -1);
    EXPECT_EQ(buf.GetFieldBuf(4), nullptr);
    EXPECT_EQ(buf.FindFieldBuf("C"), buf.GetFieldBuf(3));
    EXPECT_EQ(buf.FindFieldBuf("Z"), nullptr);
    // Excluded has to be set before the copy: the record then gets no value, and both CanPaste and
    // PasteField refuse it.
    buf.GetFieldBuf(3)->Excluded = 1;
    buf.CopyData(&ds);
    EXPECT_TRUE(buf.HasData);
    EXPECT_EQ(buf.DataSet(), &ds);
    EXPECT_EQ(buf.GetFieldBuf(0)->Value.AsString(), "x");
    EXPECT_TRUE(VarIsEmpty(buf.GetFieldBuf(3)->Value));
    EXPECT_FALSE(buf.CanPaste(&ds, buf.GetFieldBuf(3)));

    // The values were taken from the first record; the second holds "y" in B, so pasting "x" is a
    // real change.
    ds.Next();
    // PasteField puts the dataset into edit state by itself but does not post; that is left to the
    // caller.
    EXPECT_TRUE(buf.PasteField(&ds, 0));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName("B")->AsString(), "x");
    ds.Post();
    EXPECT_TRUE(buf.PasteField(&ds, 0));  // the same value: no edit
    EXPECT_EQ(ds.State(), dsBrowse);
    // Index 3 is the excluded record, while 4 and -1 lie outside the buffer. All three are refused
    // without an exception.
    EXPECT_FALSE(buf.PasteField(&ds, 3));
    EXPECT_FALSE(buf.PasteField(&ds, 4));
    EXPECT_FALSE(buf.PasteField(&ds, -1));

    EXPECT_FALSE(buf.Move(0, 4));
    EXPECT_FALSE(buf.Move(-1, 0));
    // Both positions must lie within 0 to 3. Record B moves from the front to the back, and the
    // others close up.
    EXPECT_TRUE(buf.Move(0, 3));
    EXPECT_EQ(buf.GetFieldBuf(3)->Name, "B");
    // Copying from no dataset empties the values but keeps the list of fields; Clear below removes
    // the records too.
    buf.CopyData(nullptr);
    EXPECT_FALSE(buf.HasData);
    EXPECT_TRUE(VarIsEmpty(buf.GetFieldBuf(0)->Value));
    buf.Clear();
    EXPECT_EQ(buf.Count(), 0);
    EXPECT_EQ(buf.DataSet(), nullptr);
}

TEST(FieldsBuf, SortedKeepsOneRecordPerNameAndLookupsStandForTheirKey) {
    TArrayDataSet ds;
    ds.AddColumn("K", ftInteger);
    AddIntField(&ds, "K");
    TField* look = AddStrField(&ds, "L", 5);
    look->SetFieldKind(fkLookup);
    look->SetKeyFields("K");
    TFieldsBuf buf(true);
    // L is a lookup, so its key K is recorded in its place. K then finds that record already
    // present, and two names leave one record.
    buf.AppendFields(&ds, "L;K", nullptr);
    ASSERT_EQ(buf.Count(), 1);
    EXPECT_EQ(buf.GetFieldBuf(0)->Name, "K");
    // In a sorted buffer a known name returns the existing record. A new name gets a record with
    // Index -1, since no dataset field stands behind it.
    EXPECT_EQ(buf.NewFieldBuf("K"), buf.GetFieldBuf(0));
    EXPECT_EQ(buf.NewFieldBuf("A")->Index, -1);
    EXPECT_EQ(buf.Count(), 2);
}

// ---- field aggregates ---------------------------------------------------------------------

TEST(FieldLister, AggregatesSkipNulls) {
    TStatusDataSet ds;
    ds.AddColumn("V", ftInteger);
    ds.AddColumn("S", ftString, 10);
    ds.AddColumn("ST", ftInteger);
    ds.Open();
    struct Case {
        const char* name;
        std::vector<Row> rows;
        // The sum of no values is 0, while minimum, maximum and average have no result and are
        // null.
        Variant sum, min, max, avg;  // Null: none
    };
    // The average divides by the values that are not null: 5 and 3 give 8 / 2 = 4, not 8 / 3. The
    // negative rows would expose a maximum that started from 0 instead of from the first value.
    const Case cases[] = {
        {"positives with a null", {{Null}, {5}, {3}}, 8.0, 3.0, 5.0, 4.0},
        {"negatives with a null", {{-5}, {Null}, {-3}}, -8.0, -5.0, -3.0, -4.0},
        {"only nulls", {{Null}, {Null}}, 0.0, Null, Null, Null},
        {"no rows", {}, 0.0, Null, Null, Null},
        {"one value", {{7}}, 7.0, 7.0, 7.0, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (!ds.IsEmpty()) ds.Delete();
        AddRows(&ds, c.rows);
        // The lister is new for each case because its aggregates gather values as rows are
        // visited.
        TFieldLister lister(&ds);
        TField* v = ds.FieldByName("V");
        TFieldAggrValue* aggr[] = {lister.Add(v, agSum), lister.Add(v, agMin), lister.Add(v, agMax),
                                   lister.Add(v, agAvg), lister.Add(v, agCount)};
        EXPECT_EQ(lister.ListRows("", -1, {}), Integer(c.rows.size()));
        const Variant* expected[] = {&c.sum, &c.min, &c.max, &c.avg};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            Variant got = aggr[i]->GetValue();
            if (VarIsNull(*expected[i]))
                EXPECT_TRUE(VarIsNull(got));
            else
                EXPECT_EQ(got.AsDouble(), expected[i]->AsDouble());
        }
        // Unlike the other aggregates, agCount includes rows whose value is null, so the first
        // case gives 3.
        EXPECT_EQ(aggr[4]->GetValue().AsInteger(), Integer(c.rows.size()));
    }
}

TEST(FieldLister, ListsWithFilterStatusesAndCount) {
    TStatusDataSet ds;
    ds.AddColumn("NAME", ftString, 10);
    ds.AddColumn("G", ftString, 10);
    ds.AddColumn("ST", ftInteger);
    ds.AddColumn("NUM", ftInteger);
    ds.Open();
    // The fourth row has a null NAME: it can add to the number of rows but never to the list.
    AddRows(&ds, {{"b", "x", Integer(usUnmodified), 1},
                  {"a", "y", Integer(usInserted), 2},
                  {"b", "x", Integer(usInserted), 3},
                  {Null, "x", Integer(usModified), 4},
                  {"c", "y", Integer(usModified), 5}});
    struct Case {
        const char* name;
        const char* spec;
        const char* filter;
        Integer count;
        TUpdateStatusSet statuses;
        const char* list;
        Integer rows;
    };
    // A leading '+' sorts the texts and drops repeats. An empty status set lets every status
    // through. The row number counts visited records, not list entries: "+NAME" gives three texts
    // from 5 rows, and "inserted or modified" gives three from 4 because of the null name. A count
    // from 0 up starts at the current record, here the second, so 2 gives "a,b".
    const Case cases[] = {
        {"all in order, null skipped", "NAME", "", -1, {}, "b,a,b,c", 5},
        {"distinct and sorted", "+NAME", "", -1, {}, "a,b,c", 5},
        {"first field when no name", ";", "", -1, {}, "b,a,b,c", 5},
        {"inserted only", "NAME", "", -1, {usInserted}, "a,b", 2},
        {"inserted or modified", "NAME", "", -1, {usInserted, usModified}, "a,b,c", 4},
        {"filtered", "NAME", "G=x", -1, {}, "b,b", 3},
        {"filtered and inserted", "+NAME", "G=x", -1, {usInserted}, "b", 1},
        {"two from the current", "NAME", "", 2, {}, "a,b", 2},
        {"zero from the current", "NAME", "", 0, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds.First();
        if (c.count >= 0) ds.Next();  // start at the second record
        EXPECT_EQ(ListField(&ds, c.spec, c.filter, c.count, c.statuses), c.list);
        EXPECT_EQ(ds.Filter(), "");  // the filter is popped
        // The first call moved through the dataset, so the start position is set again before the
        // other overload runs.
        ds.First();
        if (c.count >= 0) ds.Next();
        TStringList list;
        EXPECT_EQ(ListField(&ds, c.spec, c.filter, &list, c.count, c.statuses), c.rows);
        EXPECT_EQ(JoinToComma(&list), c.list);
    }
    // The second field's integer is kept with each text.
    TFieldLister lister(&ds, "NAME;NUM");
    lister.ListRows("", -1, {});
    TStringList* values = lister.GetItem(0)->Values();
    // Five rows give four entries because the null name is skipped. The last entry, "c", carries
    // its NUM of 5 in the object slot, hence the cast.
    ASSERT_EQ(values->Count(), 4);
    EXPECT_EQ(reinterpret_cast<NativeInt>(values->Objects(3)), 5);
    // A name the dataset does not know raises an error, but Add without a dataset returns null.
    // With no field to list, ListRows reports 0 although the dataset has five rows.
    EXPECT_THROW(TFieldLister(&ds, "MISSING"), EDatabaseError);
    EXPECT_EQ(TFieldLister(nullptr).Add("NAME"), nullptr);
    EXPECT_EQ(TFieldLister(&ds).ListRows("", -1, {}), 0);
}

TEST(FieldLister, HandleBmkFeedsTheCurrentRowAndCalcEventsStayOff) {
    TStatusDataSet ds;
    ds.AddColumn("V", ftInteger);
    // The fields are created by hand because TWICE is calculated and has no column that could
    // supply it.
    AddIntField(&ds, "V");
    TField* twice = AddIntField(&ds, "TWICE");
    twice->SetFieldKind(fkCalculated);
    int calcs = 0;
    ds.OnCalcFields = [&](TDataSet* d) {
        ++calcs;
        d->FieldByName("TWICE")->SetAsInteger(d->FieldByName("V")->AsInteger() * 2);
    };
    ds.Open();
    AddRows(&ds, {{2}, {3}});
    TFieldLister lister(nullptr);
    TFieldAggrValue* sum = lister.Add(ds.FieldByName("V"), agSum);
    // This lister has no dataset of its own. Each call takes in the row on which the field's
    // dataset stands, and the caller moves on between calls: 2, then 3, makes 5.
    EXPECT_TRUE(lister.HandleBmk(nullptr, nullptr));
    ds.Next();
    EXPECT_TRUE(lister.HandleBmk(nullptr, nullptr));
    EXPECT_EQ(sum->GetValue().AsDouble(), 5.0);
    EXPECT_EQ(lister.RowCount(), 2);

    struct Case {
        const char* field;
        bool calcsRun;
        double sum;
    };
    // Summing V needs no calculated field, so the handler must stay silent during the walk. TWICE
    // depends on it and must get it, giving 4 + 6 = 10.
    for (const Case& c : {Case{"V", false, 5.0}, Case{"TWICE", true, 10.0}}) {
        SCOPED_TRACE(c.field);
        TFieldLister walk(&ds);
        TFieldAggrValue* s = walk.Add(ds.FieldByName(c.field), agSum);
        // The counter is reset just before the walk so that calls from earlier steps are not
        // counted.
        calcs = 0;
        walk.ListRows("", -1, {});
        EXPECT_EQ(calcs > 0, c.calcsRun);
        EXPECT_EQ(s->GetValue().AsDouble(), c.sum);
        // Whatever the walk does to keep the event quiet, the handler must be in place again
        // afterwards.
        EXPECT_TRUE(bool(ds.OnCalcFields));
    }
}
