/*
 * Checks how field values turn into the bytes a record keeps and back again. The tests build an
 * in-memory dataset, write through a field inside Append or Edit and Post, and then compare the
 * stored bytes, the text and the value read back. Other tests feed it texts that must be refused,
 * or put raw bytes straight into a row so that only the reading side runs. Each table case gets
 * its own dataset, so a failed write cannot affect the next one. The expected hex strings are
 * little-endian and the expected texts use a comma as the decimal separator.
 */
#include <limits>
#include <string>
#include <vector>

#include "ArrayDataSet.h"
#include "platform/rtl/DateTime.h"

namespace {

// Two lower-case digits per byte, high half first: 0xfe gives 15 and 14, so "fe". The loop
// variable must be unsigned, because a negative char would index before the start of the digit
// table.
std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string r;
    for (unsigned char c : bytes) {
        r += d[c >> 4];
        r += d[c & 15];
    }
    return r;
}

// Builds a zero-based byte array: three values give the bounds 0 to 2. The index goes up once per
// value, so the order of the list is the order of the stored bytes.
Variant Bytes(std::initializer_list<int> b) {
    Variant v = VarArrayCreate({0, Integer(b.size()) - 1}, varByte);
    Integer i = 0;
    for (int x : b) VarArrayPut(v, Variant(x), {i++});
    return v;
}

// The size member is the Size the column is declared with, while dataSize is the number of bytes
// the field must report. They differ where a type adds a terminator or a length.
struct NativeCase {
    const char* name;
    TFieldType type;
    Integer size;
    Variant value;
    const char* hex;   // the stored native bytes; nullptr: the value is null
    const char* text;  // AsString afterwards
    Integer dataSize;
};

// One field of each type written through Value, then read back from the stored bytes.
TEST(FieldNative, FormsRoundTrip) {
    // Sizes worked out from the rows: a string of Size 5 takes 6 bytes with its closing zero, a
    // wide string of Size 3 takes (3 + 1) * 2 = 8, and varbytes of Size 4 takes 2 for the length
    // plus 4 = 6. A date is a day count where 1 January 0001 is 1, a time is milliseconds since
    // midnight (noon is 43200000), and a datetime is a double of milliseconds on that same day
    // count. The bcd case holds 12.3456 as the integer 123456, scaled by 10000.
    const NativeCase cases[] = {
        {"smallint -2", ftSmallint, 0, Variant(-2), "feff", "-2", 2},
        {"smallint low edge", ftSmallint, 0, Variant(-32768), "0080", "-32768", 2},
        {"smallint high edge", ftSmallint, 0, Variant(32767), "ff7f", "32767", 2},
        {"word high edge", ftWord, 0, Variant(65535), "ffff", "65535", 2},
        {"word low edge", ftWord, 0, Variant(0), "0000", "0", 2},
        {"integer", ftInteger, 0, Variant(16909060), "04030201", "16909060", 4},
        {"integer -1", ftInteger, 0, Variant(-1), "ffffffff", "-1", 4},
        {"autoinc", ftAutoInc, 0, Variant(5), "05000000", "5", 4},
        {"largeint", ftLargeint, 0, Variant(0x0102030405060708LL), "0807060504030201",
         "72623859790382856", 8},
        {"boolean true", ftBoolean, 0, Variant(true), "ffff", "True", 2},
        {"boolean false", ftBoolean, 0, Variant(false), "0000", "False", 2},
        {"float", ftFloat, 0, Variant(1.5), "000000000000f83f", "1,5", 8},
        {"currency is a double", ftCurrency, 0, Variant(2.0), "0000000000000040", "2", 8},
        {"bcd is a Currency", ftBCD, 4, Variant::OfCurrencyRaw(123456), "40e2010000000000",
         "12,3456", 8},
        {"date first day", ftDate, 0, Variant::OfDate(EncodeDate(1, 1, 1)), "01000000",
         "01.01.0001", 4},
        {"date last day", ftDate, 0, Variant::OfDate(EncodeDate(9999, 12, 31)), "dbb93700",
         "31.12.9999", 4},
        {"date zero", ftDate, 0, Variant::OfDate(0), "5a950a00", "30.12.1899", 4},
        {"time midnight", ftTime, 0, Variant::OfDate(0), "00000000", "0:00:00", 4},
        {"time last ms", ftTime, 0, Variant::OfDate(EncodeTime(23, 59, 59, 999)), "ff5b2605",
         "23:59:59", 4},
        {"time noon", ftTime, 0, Variant::OfDate(0.5), "002e9302", "12:00:00", 4},
        {"datetime 1900 first ms", ftDateTime, 0,
         Variant::OfDate(EncodeDate(1900, 1, 1) + EncodeTime(0, 0, 0, 1)), "800088aa6240cb42",
         "01.01.1900 0:00:00", 8},
        {"datetime noon 1899", ftDateTime, 0, Variant::OfDate(0.5), "0000c3cd5e40cb42",
         "30.12.1899 12:00:00", 8},
        {"datetime last ms", ftDateTime, 0,
         Variant::OfDate(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999)),
         "f0ff3097aeeff142", "31.12.9999 23:59:59", 8},
        {"string cyrillic", ftString, 5, Variant("абв"_a), "e0e1e2000000", "абв"_z, 6},
        {"string cut at Size", ftString, 5, Variant("abcdefg"), "616263646500", "abcde", 6},
        {"string exactly Size", ftString, 5, Variant("abcde"), "616263646500", "abcde", 6},
        {"fixed char", ftFixedChar, 3, Variant("ab"), "61620000", "ab", 4},
        {"wide string", ftWideString, 3, Variant("аб"_a), "3004310400000000", "аб"_z, 8},
        {"bytes", ftBytes, 3, Bytes({1, 2, 3}), "010203", "\x01\x02\x03", 3},
        {"varbytes", ftVarBytes, 4, Variant("ab"), "020061620000", "ab", 6},
        {"varbytes cut at Size", ftVarBytes, 2, Variant("abc"), "02006162", "ab", 4},
        {"guid", ftGuid, 38, Variant("{00000001-0002-0003-0405-060708090A0B}"),
         "7b30303030303030312d303030322d303030332d303430352d3036303730383039304130427d00",
         "{00000001-0002-0003-0405-060708090A0B}", 39},
        {"null integer", ftInteger, 0, Null, nullptr, "", 4},
        {"null string", ftString, 4, Null, nullptr, "", 5},
        {"null date", ftDate, 0, Null, nullptr, "", 4},
    };
    for (const NativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        ds.AddColumn("F", c.type, c.size);
        ds.Open();
        TField* f = ds.FieldByName("F");
        // The field and the free function must agree on the size, so both are checked against the
        // same number.
        EXPECT_EQ(f->DataSize(), c.dataSize);
        EXPECT_EQ(NativeDataSize(c.type, c.size), c.dataSize);
        // A write needs edit or insert state, hence Append first. The stored row is looked at
        // after Post.
        ds.Append();
        f->SetValue(c.value);
        ds.Post();
        // First row, first column. An optional without a value is how a null is kept, which
        // differs from a value whose bytes are all zero, such as the word 0.
        const std::optional<std::string>& stored = ds.Rows[0]->Rec.Bytes[0];
        if (!c.hex) {
            EXPECT_FALSE(stored.has_value());
            EXPECT_TRUE(f->IsNull());
            EXPECT_TRUE(VarIsNull(f->Value()));
            // With no buffer to fill, GetData still answers whether there is a value, and here
            // there is none.
            EXPECT_FALSE(f->GetData(nullptr));
        } else {
            // Must be fatal, since the next line dereferences the optional.
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(Hex(*stored), c.hex);
            EXPECT_FALSE(f->IsNull());
        }
        EXPECT_EQ(f->AsString(), c.text);
        // The value read back converts to the value written.
        if (c.hex && !VarIsArray(c.value) && c.type != ftString && c.type != ftFixedChar &&
            c.type != ftWideString && c.type != ftGuid && c.type != ftVarBytes) {
            // Text and varbytes types are left out because a value can come back cut at Size:
            // "abcdefg" returns as "abcde" and would not compare equal. Byte arrays and nulls are
            // left out as well.
            EXPECT_TRUE(VarCompareValue(f->Value(), c.value) == vrEqual) << VarToStr(f->Value());
        }
    }
}

TEST(FieldNative, DateTimeFieldsUseTheExternalForm) {
    TArrayDataSet ds;
    ds.AddColumn("D", ftDate);
    ds.AddColumn("T", ftTime);
    ds.AddColumn("DT", ftDateTime);
    ds.Open();
    ds.Append();
    // A leap day with a time that has milliseconds, so that a lost day part, time part or fraction
    // would show up in one of the three fields.
    TDateTime moment = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 250);
    ds.FieldByName("D")->SetAsDateTime(moment);
    ds.FieldByName("T")->SetAsDateTime(moment);
    ds.FieldByName("DT")->SetAsDateTime(moment);
    ds.Post();
    // The date keeps the day, the time the time of day, the datetime both.
    EXPECT_EQ(ds.FieldByName("D")->AsDateTime(), EncodeDate(2024, 2, 29));
    // The tolerance is in days: 1e-9 of a day is about 0.09 ms, so rounding of the double passes
    // but an error of one millisecond fails.
    EXPECT_NEAR(ds.FieldByName("T")->AsDateTime(), EncodeTime(13, 45, 30, 250), 1e-9);
    EXPECT_NEAR(ds.FieldByName("DT")->AsDateTime(), moment, 1e-9);
    TDateTime external = 0;
    // The last argument picks the form. With false the buffer receives a TDateTime, with true the
    // stored day number, so the buffer's type must match the flag.
    ASSERT_TRUE(ds.FieldByName("D")->GetData(&external, false));
    EXPECT_EQ(external, EncodeDate(2024, 2, 29));
    Integer native = 0;
    ASSERT_TRUE(ds.FieldByName("D")->GetData(&native, true));
    EXPECT_EQ(native, DateTimeToTimeStamp(EncodeDate(2024, 2, 29)).Date);
}

// Covers two kinds of refusal: a text that does not parse, such as "12a", and one that parses but
// lies outside the type's range, such as "32768" for a smallint. The edges themselves must be
// accepted.
TEST(FieldNative, RangesAndBadTexts) {
    struct Case {
        const char* name;
        TFieldType type;
        const char* text;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"smallint over", ftSmallint, "32768",
         "32768 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
        {"smallint under", ftSmallint, "-32769",
         "-32769 is not a valid value for field 'F'. The allowed range is -32768 to 32767"},
        {"smallint edge", ftSmallint, "-32768", nullptr},
        {"word under", ftWord, "-1",
         "-1 is not a valid value for field 'F'. The allowed range is 0 to 65535"},
        {"word edge", ftWord, "65535", nullptr},
        {"integer text", ftInteger, "12a", "'12a' is not a valid integer value for field 'F'"},
        {"float text", ftFloat, "1.5x", "'1.5x' is not a valid floating point value for field 'F'"},
        {"float with comma", ftFloat, "1,5", nullptr},
        {"boolean text", ftBoolean, "maybe", "'maybe' is not a valid boolean value for field 'F'"},
        {"boolean prefix", ftBoolean, "tr", nullptr},
        {"bcd text", ftBCD, "1,23456", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        // Only the bcd column is given a Size; the other types here are declared with 0.
        ds.AddColumn("F", c.type, c.type == ftBCD ? 4 : 0);
        ds.Open();
        ds.Append();
        try {
            ds.FieldByName("F")->SetText(c.text);
            // Reached only when SetText did not throw, so a case that expects an error fails here.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_FALSE(ds.FieldByName("F")->IsNull());
        } catch (EDatabaseError& e) {
            // Fatal, so that the comparison below never gets a null expected text. It ends the
            // whole test, not just this case.
            ASSERT_NE(c.error, nullptr) << e.Message();
            EXPECT_EQ(e.Message(), c.error);
            // The appended record started out null, and a refused text must leave it that way.
            EXPECT_TRUE(ds.FieldByName("F")->IsNull());
        }
    }
}

TEST(FieldNative, VariantAndInterfaceFields) {
    TArrayDataSet ds;
    ds.AddColumn("V", ftVariant);
    ds.Open();
    ds.Append();
    TField* v = ds.FieldByName("V");
    EXPECT_EQ(v->DataSize(), 16);
    v->SetValue(Variant("текст"_a));
    ds.Post();
    // The field keeps the type of the Variant as well as its content: a string goes in and a
    // string comes out.
    EXPECT_EQ(v->Value().VType(), varString);
    EXPECT_EQ(v->AsString(), "текст"_a);
    ds.Edit();
    v->SetValue(Null);
    ds.Post();
    EXPECT_TRUE(v->IsNull());
}

}  // namespace

namespace {

// Stored bytes outside the calendar give a conversion error, not a wrong date.
TEST(FieldNative, StoredDatesOutsideTheCalendar) {
    struct Case {
        const char* name;
        TFieldType type;
        std::string bytes;
        bool valid;
    };
    // Copies the double's eight bytes as they lie in memory, which is the form a datetime field
    // stores.
    auto dbl = [](double d) { return std::string(reinterpret_cast<const char*>(&d), 8); };
    auto i32 = [](Integer v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The limits follow from the day count: day 1 starts at 1 * 86400000 ms, and the last day,
    // 3652059, ends one millisecond before 3652060 * 86400000. That product is far below 2^53, so
    // subtracting 1 is exact in a double.
    const Case cases[] = {
        {"day 0", ftDate, i32(0), false},
        {"day 1", ftDate, i32(1), true},
        {"last day", ftDate, i32(3652059), true},
        {"after the last day", ftDate, i32(3652060), false},
        {"datetime NaN", ftDateTime, dbl(std::numeric_limits<double>::quiet_NaN()), false},
        {"datetime huge", ftDateTime, dbl(1e300), false},
        {"datetime negative", ftDateTime, dbl(-1), false},
        {"datetime first ms", ftDateTime, dbl(86400000.0), true},
        {"datetime last ms", ftDateTime, dbl(3652060.0 * 86400000.0 - 1), true},
        {"datetime past the end", ftDateTime, dbl(3652060.0 * 86400000.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TArrayDataSet ds;
        ds.AddColumn("F", c.type);
        TArrayRecord rec;
        rec.Reset(1);
        rec.Bytes[0] = c.bytes;
        // The row is added raw and before Open, so no field conversion sees the bytes until
        // AsDateTime reads them.
        ds.AddRowRaw(rec);
        ds.Open();
        if (c.valid)
            EXPECT_NO_THROW(ds.FieldByName("F")->AsDateTime());
        else
            EXPECT_THROW(ds.FieldByName("F")->AsDateTime(), EConvertError);
    }
}

}  // namespace
