/*
 * Checks query parameters: pulling names out of SQL text, copying values between lists, and
 * turning values into raw bytes and back. The larger tests walk a table of cases, building new
 * parameter lists for each row so that no state carries over. Byte layouts are compared as hex
 * text, then read back through a second parameter to show that nothing was lost. The last tests
 * cover the packed decimal form alone and filling a parameter from a data set field.
 */
#include <string>
#include <vector>

#include "ArrayDataSet.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"

namespace {

// Gives two lowercase digits per byte, high half first, so an n of zero yields an empty string.
// The cast to unsigned char matters: a signed byte such as 0xFE would shift to a negative index
// into the digit table.
std::string Hex(const void* p, Integer n) {
    static const char* d = "0123456789abcdef";
    std::string r;
    for (Integer i = 0; i < n; ++i) {
        unsigned char c = static_cast<const unsigned char*>(p)[i];
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

TEST(Params, ParseSQL) {
    struct Case {
        const char* name;
        const char* sql;
        const char* text;
        std::vector<std::string> names;
    };
    // The text column is the SQL with a ? for each name, the names column what must be collected,
    // in order and with duplicates kept. Quoted text is copied untouched, a doubled colon shrinks
    // to one and starts no name, and a name in double quotes may hold spaces. Space, comma,
    // semicolon, closing bracket and carriage return end a name.
    const Case cases[] = {
        {"two params",
         "select * from t where a = :a and b=:b",
         "select * from t where a = ? and b=?",
         {"a", "b"}},
        {"none", "select 1 from t", "select 1 from t", {}},
        {"inside literals", "where s = ':x' and t = \":y\"", "where s = ':x' and t = \":y\"", {}},
        {"double colon", "select a::int, :p", "select a:int, ?", {"p"}},
        {"quoted name", "where a = :\"my param\" and b = 1", "where a = ? and b = 1", {"my param"}},
        {"delimiters", "in (:a,:b);:c\r\n:d)", "in (?,?);?\r\n?)", {"a", "b", "c", "d"}},
        {"name at the end", "where a = :last", "where a = ?", {"last"}},
        {"a tab does not end a name", "a = :x\ty", "a = ?", {"x\ty"}},
        {"twice the same", ":a + :a", "? + ?", {"a", "a"}},
        {"cyrillic name", "где :сумма > 0", "где ? > 0", {"сумма"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParams p;
        AnsiString sql = AnsiFromUtf8(c.sql);
        EXPECT_EQ(p.ParseSQL(sql, true), AnsiFromUtf8(c.text));
        ASSERT_EQ(p.Count(), Integer(c.names.size()));
        for (Integer i = 0; i < p.Count(); ++i) {
            EXPECT_EQ(p[i]->Name(), AnsiFromUtf8(c.names[size_t(i)]));
            EXPECT_EQ(p[i]->DataType(), ftUnknown);
            EXPECT_EQ(p[i]->ParamType(), ptUnknown);
        }
        // With false as the second argument the text is rewritten the same way but the list stays
        // empty.
        TParams none;
        EXPECT_EQ(none.ParseSQL(sql, false), AnsiFromUtf8(c.text));
        EXPECT_EQ(none.Count(), 0);
    }
}

TEST(Params, AssignValuesByName) {
    TParams dst;
    dst.CreateParam(ftInteger, "Id", ptInput)->SetValue(Variant(1));
    dst.CreateParam(ftString, "Name", ptInput)->SetValue(Variant("keep"));
    // The list accepts a second name that differs only in case, so the copy has two targets, at 0
    // and 2.
    dst.CreateParam(ftInteger, "ID", ptInput)->SetValue(Variant(2));
    TParams src;
    src.CreateParam(ftFloat, "id", ptOutput)->SetValue(Variant(7.5));
    src.CreateParam(ftString, "Other", ptInput)->SetValue(Variant("x"));
    dst.AssignValues(&src);
    ASSERT_EQ(dst.Count(), 3);
    // Every parameter of that name without case takes the source's type and value.
    for (Integer i : {0, 2}) {
        EXPECT_EQ(dst[i]->DataType(), ftFloat);
        EXPECT_EQ(dst[i]->ParamType(), ptOutput);
        EXPECT_EQ(dst[i]->AsFloat(), 7.5);
    }
    EXPECT_EQ(dst[1]->AsString(), "keep");
    // A source parameter without a match is not added. FindParam answers null for an unknown name,
    // while ParamByName raises an error.
    EXPECT_EQ(dst.FindParam("other"), nullptr);
    try {
        dst.ParamByName("missing");
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'missing' not found");
    }
}

TEST(Params, BinaryForms) {
    struct Case {
        const char* name;
        TFieldType declared;
        Variant value;
        TFieldType effective;
        const char* hex;
    };
    // The hex is little-endian: 16909060 is 0x01020304 and gives 04030201. A time is milliseconds
    // since midnight, so 0.5 is 43200000, or 0x02932E00. A datetime is a millisecond count too,
    // but held as a double. A bcd starts with its digit count, then the decimal places with 0x80
    // added for a negative, then two digits per byte: raw -5000 is -0.5000, giving 05, 84 and the
    // digits 05 00 0.
    const Case cases[] = {
        {"string", ftString, Variant("аб"_a), ftString, "e0e100"},
        {"empty string", ftString, Variant(""), ftString, "00"},
        {"smallint", ftSmallint, Variant(-2), ftSmallint, "feff"},
        {"word", ftWord, Variant(65535), ftWord, "ffff"},
        {"integer", ftInteger, Variant(16909060), ftInteger, "04030201"},
        {"boolean", ftBoolean, Variant(true), ftBoolean, "ffff"},
        {"float", ftFloat, Variant(1.5), ftFloat, "000000000000f83f"},
        {"currency", ftCurrency, Variant(2.0), ftCurrency, "0000000000000040"},
        {"bcd", ftBCD, Variant::OfCurrencyRaw(123456), ftBCD,
         "06041234560000000000000000000000000000000000000000000000000000000000"},
        {"bcd negative half", ftBCD, Variant::OfCurrencyRaw(-5000), ftBCD,
         "05840500000000000000000000000000000000000000000000000000000000000000"},
        {"date", ftDate, Variant::OfDate(EncodeDate(1, 1, 1)), ftDate, "01000000"},
        {"time", ftTime, Variant::OfDate(0.5), ftTime, "002e9302"},
        {"datetime", ftDateTime, Variant::OfDate(0.5), ftDateTime, "0000c3cd5e40cb42"},
        {"unknown takes integer", ftUnknown, Variant(5), ftInteger, "05000000"},
        {"unknown takes text", ftUnknown, Variant("a"), ftString, "6100"},
        {"unknown takes double", ftUnknown, Variant(1.5), ftFloat, "000000000000f83f"},
        {"unknown takes boolean", ftUnknown, Variant(false), ftBoolean, "0000"},
        {"unknown takes currency", ftUnknown, Variant::OfCurrencyRaw(123456), ftBCD,
         "06041234560000000000000000000000000000000000000000000000000000000000"},
        {"unknown null has none", ftUnknown, Null, ftUnknown, ""},
        {"integer null has none", ftInteger, Null, ftInteger, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TParams ps;
        TParam* p = ps.CreateParam(c.declared, "p", ptInput);
        p->SetValue(c.value);
        // Setting a value leaves the declared type alone. For ftUnknown the effective type comes
        // from the value instead, and stays unknown while the value is null.
        EXPECT_EQ(p->DataType(), c.declared);
        EXPECT_EQ(p->EffectiveType(), c.effective);
        Integer n = p->GetDataSize();
        EXPECT_EQ(n * 2, Integer(std::string(c.hex).size()));
        // The extra byte is a guard that shows a write past the reported size. It also keeps the
        // buffer non-empty when a null value reports size 0.
        std::vector<char> buf(size_t(n) + 1, '\x55');
        p->GetData(buf.data());
        EXPECT_EQ(Hex(buf.data(), n), c.hex);
        EXPECT_EQ(buf[size_t(n)], '\x55');  // nothing past the size
        if (n == 0) continue;
        // Reading the bytes back under the effective type gives the value again.
        TParam* q = ps.CreateParam(c.effective, "q", ptInput);
        q->SetData(buf.data(), n);
        EXPECT_TRUE(VarCompareValue(q->Value(), c.value) == vrEqual) << VarToStr(q->Value());
    }
}

TEST(Params, SetDataChecksSizes) {
    TParams ps;
    TParam* p = ps.CreateParam(ftInteger, "p", ptInput);
    const char four[4] = {1, 0, 0, 0};
    try {
        // An integer needs exactly its four bytes, so three are refused rather than padded.
        p->SetData(four, 3);
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SInvalidFieldSize);
    }
    p->SetData(four, 4);
    EXPECT_EQ(p->AsInteger(), 1);
    // Text stops at the size even without a terminator.
    TParam* s = ps.CreateParam(ftString, "s", ptInput);
    s->SetData("abcdef", 3);
    EXPECT_EQ(s->AsString(), "abc");
    // An 8-byte ftBCD value is a Currency amount.
    TParam* b = ps.CreateParam(ftBCD, "b", ptInput);
    Int64 raw = 123456;
    b->SetData(&raw, 8);
    EXPECT_EQ(b->AsCurrency(), Currency::FromRaw(123456));
    // A malformed TBcd is refused.
    TBcd bad = CurrToBCD(Currency(1));
    // Each half byte must be a decimal digit, and 0xA is not one.
    bad.Fraction[0] = 0xAA;
    try {
        b->SetData(&bad, Integer(sizeof bad));
        ADD_FAILURE() << "no error";
    } catch (EDatabaseError&) {
    }
    // A null pointer stands for a null value, so no size is needed.
    p->SetData(nullptr);
    EXPECT_TRUE(p->IsNull());
}

TEST(Params, BcdConversions) {
    struct Case {
        const char* name;
        Int64 raw;
    };
    // The raw amount counts ten-thousandths, so -10000 is minus one. INT64_MIN is the hard case,
    // because its magnitude does not fit an Int64.
    const Case cases[] = {
        {"zero", 0},
        {"one ten-thousandth", 1},
        {"minus one", -10000},
        {"largest", INT64_MAX},
        {"smallest", INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBcd b = CurrToBCD(Currency::FromRaw(c.raw));
        Currency back;
        ASSERT_TRUE(BCDToCurr(b, back));
        EXPECT_EQ(back.Raw(), c.raw);
    }
    // Five places round the fifth, halves away from zero; a value past the range fails.
    TBcd b{};
    // Six digits with five places leave one whole digit. 1.23455 is 12345.5 ten-thousandths, which
    // rounds up to 12346.
    b.Precision = 6;
    b.SignSpecialPlaces = 5;
    b.Fraction[0] = 0x12;
    b.Fraction[1] = 0x34;
    b.Fraction[2] = 0x55;  // 1,23455
    Currency c;
    ASSERT_TRUE(BCDToCurr(b, c));
    EXPECT_EQ(c.Raw(), 12346);
    TBcd big{};
    big.Precision = 20;
    // Ten bytes of 0x99 make twenty nines with no decimal places, far above the Currency limit of
    // about 922 trillion.
    for (Integer i = 0; i < 10; ++i) big.Fraction[i] = 0x99;
    EXPECT_FALSE(BCDToCurr(big, c));
    TBcd over{};
    // The 32 bytes of Fraction hold 64 digits, so a count of 65 is malformed whatever the digits
    // are.
    over.Precision = 65;
    EXPECT_FALSE(BCDToCurr(over, c));
}

TEST(Params, AssignFieldTakesTypeNameAndValue) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftAutoInc);
    ds.AddColumn("NAME", ftString, 10);
    ds.Open();
    ds.AppendRecord({Variant(3), Variant("x")});
    TParams ps;
    TParam* p = static_cast<TParam*>(ps.Add());
    p->AssignField(ds.FieldByName("ID"));
    EXPECT_EQ(p->Name(), "ID");
    // An auto-increment column becomes a plain integer parameter.
    EXPECT_EQ(p->DataType(), ftInteger);
    EXPECT_EQ(p->AsInteger(), 3);
    EXPECT_TRUE(p->Bound());
    // The type comes from the field but the value from the second argument, so the row's own "x"
    // is not used.
    p->AssignFieldValue(ds.FieldByName("NAME"), Null);
    EXPECT_EQ(p->DataType(), ftString);
    EXPECT_TRUE(p->IsNull());
}

}  // namespace
