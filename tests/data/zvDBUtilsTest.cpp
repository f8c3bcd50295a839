// Dataset adapters, the parameter stream (golden bytes written from the layout table, and
// damaged streams), ":name" parsing and the log texts of parameters and fields.
#include <functional>
#include <memory>
#include <vector>

#include "common/FaultStream.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Streams.h"
#include "platform/com/ComStream.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform_db/ArrayDataSet.h"

namespace {

// Bytes from hex pairs; blanks are ignored.
std::string H(const char* hex) {
    // Each pair gives one byte: in "0A" the digit gives 0, and 'A' | 0x20 becomes 'a', which gives
    // 10, so the byte is 10. Blanks may stand between pairs but not inside one, and the digits
    // must come in twos, because p moves on by two once a pair is read.
    std::string out;
    auto nib = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += char(nib(p[0]) * 16 + nib(p[1]));
        p += 2;
    }
    return out;
}

// Fills the unused tail of a BCD record: five spelled-out bytes plus 29 zeros make the 34 bytes
// (0x22) that the size field announces.
std::string Zeros(size_t n) {
    return std::string(n, '\0');
}

std::string Written(const TParams* params) {
    // The bytes are copied into a string that carries its own length, so zeros inside the data
    // survive and the result outlives the local stream. A null collection is passed on as it is,
    // because the writer accepts one.
    TMemoryStream s;
    StmWriteParams(params, &s);
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

std::unique_ptr<TParams> ReadBack(const std::string& bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), Integer(bytes.size()));
    // Writing leaves the position at the end. Without going back to 0 the reader would find
    // nothing and return an empty collection instead of failing. The null second argument makes it
    // create the collection, which the unique_ptr then owns.
    s.SetPosition(0);
    return std::unique_ptr<TParams>(StmReadParams(&s, nullptr));
}

Variant ByteArrayOf(std::initializer_list<int> bytes) {
    // The upper bound is inclusive, so three bytes give the bounds 0 to 2. The element type has to
    // be varByte for the array to stand for raw bytes, one byte to an element.
    Variant v = VarArrayCreate({0, Integer(bytes.size()) - 1}, varByte);
    Integer i = 0;
    for (int b : bytes) VarArrayPut(v, Variant(Byte(b)), {i++});
    return v;
}

ComPtr<IStream> MemoryIStream(const std::string& bytes) {
    ComPtr<IStream> s;
    // The true argument ties the memory block to the stream, so releasing the last reference frees
    // both. After the Write the stream's position stands behind the last byte, so the blob case
    // built on it passes only if the whole content is taken, not just what follows the position.
    CreateStreamOnHGlobal(nullptr, true, s.Put());
    ULONG written = 0;
    s->Write(bytes.data(), ULONG(bytes.size()), &written);
    return s;
}

// One parameter named "p" of the given type and type of parameter, filled by Fill.
struct TStreamCase {
    // Shown by SCOPED_TRACE when a check fails, so it should stay unique within the table.
    const char* Name;
    TFieldType Type;
    TParamType PType;
    std::function<void(TParam*)> Fill;  // nothing: the parameter stays null
    // The complete stream, count word included. The writer must produce exactly this from Fill,
    // and the reader must get ReadType and ReadValue from it. Both directions are held against the
    // same fixed bytes, so an error made the same way in writer and reader cannot cancel itself
    // out.
    std::string Bytes;
    // Differs from Type where the parameter starts as ftUnknown and takes its type from the value:
    // 7 is written and read back as ftInteger, "a" as ftString.
    TFieldType ReadType;  // what the reader creates
    Variant ReadValue;    // Null for a null parameter
};

// Numbers are little-endian. A stream is a two-byte count, then for each parameter a type byte, a
// parameter type byte, a four-byte value size, a name length byte, the name and the value. "0100
// 03 01 04000000 01 70 05000000" is one parameter, ftInteger, ptInput, four value bytes, a
// one-byte name "p" and the value 5. The size comes before the name, but the value bytes come
// after it.
std::vector<TStreamCase> StreamCases() {
    // Six digits of which four are decimals, packed two to a byte: 12 34 00 reads as 12.3400. The
    // matching currency is raw 123400, since a currency counts ten-thousandths.
    const std::string bcd1234 = H("06 04 12 34 00") + Zeros(29);
    // The second byte joins the sign bit 0x80 with the four decimals. The five digits 0 5 0 0 0
    // give 0.5000, so the value is -0.5, raw currency -5000.
    const std::string bcdMinusHalf = H("05 84 05 00 00") + Zeros(29);
    // Text values carry a closing zero that the size counts, so "abc" has size 4 and an empty
    // string still has size 1. Blobs have no such byte: an empty one has size 0, the same as a
    // null, and so reads back as Null. A date is a day number with 1 January of year 1 as day 1,
    // and a time is the milliseconds since midnight, at most 86399999 (FF5B2605).
    return {
        {"integer", ftInteger, ptInput, [](TParam* p) { p->SetValue(5); },
         H("0100 03 01 04000000 01 70 05000000"), ftInteger, Variant(5)},
        {"integer lowest", ftInteger, ptInput,
         [](TParam* p) { p->SetValue(Integer(-2147483647 - 1)); },
         H("0100 03 01 04000000 01 70 00000080"), ftInteger, Variant(Integer(-2147483647 - 1))},
        {"integer highest", ftInteger, ptInput, [](TParam* p) { p->SetValue(2147483647); },
         H("0100 03 01 04000000 01 70 FFFFFF7F"), ftInteger, Variant(2147483647)},
        {"smallint lowest", ftSmallint, ptInput, [](TParam* p) { p->SetValue(-32768); },
         H("0100 02 01 02000000 01 70 0080"), ftSmallint, Variant(-32768)},
        {"smallint minus one", ftSmallint, ptInput, [](TParam* p) { p->SetValue(-1); },
         H("0100 02 01 02000000 01 70 FFFF"), ftSmallint, Variant(-1)},
        {"smallint highest", ftSmallint, ptInput, [](TParam* p) { p->SetValue(32767); },
         H("0100 02 01 02000000 01 70 FF7F"), ftSmallint, Variant(32767)},
        // 8-bit values keep their sign in the wider types.
        {"smallint from ShortInt -1", ftSmallint, ptInput,
         [](TParam* p) { p->SetValue(VarAsType(Variant(-1), varShortInt)); },
         H("0100 02 01 02000000 01 70 FFFF"), ftSmallint, Variant(-1)},
        {"smallint from ShortInt lowest", ftSmallint, ptInput,
         [](TParam* p) { p->SetValue(VarAsType(Variant(-128), varShortInt)); },
         H("0100 02 01 02000000 01 70 80FF"), ftSmallint, Variant(-128)},
        {"integer from ShortInt lowest", ftInteger, ptInput,
         [](TParam* p) { p->SetValue(VarAsType(Variant(-128), varShortInt)); },
         H("0100 03 01 04000000 01 70 80FFFFFF"), ftInteger, Variant(-128)},
        {"untyped parameter from ShortInt -1", ftUnknown, ptInput,
         [](TParam* p) { p->SetValue(VarAsType(Variant(-1), varShortInt)); },
         H("0100 02 01 02000000 01 70 FFFF"), ftSmallint, Variant(-1)},
        {"smallint from Byte highest", ftSmallint, ptInput,
         [](TParam* p) { p->SetValue(VarAsType(Variant(255), varByte)); },
         H("0100 02 01 02000000 01 70 FF00"), ftSmallint, Variant(255)},
        {"word 0", ftWord, ptInput, [](TParam* p) { p->SetValue(0); },
         H("0100 04 01 02000000 01 70 0000"), ftWord, Variant(0)},
        {"word highest", ftWord, ptInput, [](TParam* p) { p->SetValue(65535); },
         H("0100 04 01 02000000 01 70 FFFF"), ftWord, Variant(65535)},
        {"boolean true", ftBoolean, ptInput, [](TParam* p) { p->SetValue(true); },
         H("0100 05 01 02000000 01 70 FFFF"), ftBoolean, Variant(true)},
        {"boolean false", ftBoolean, ptInput, [](TParam* p) { p->SetValue(false); },
         H("0100 05 01 02000000 01 70 0000"), ftBoolean, Variant(false)},
        {"float", ftFloat, ptInput, [](TParam* p) { p->SetValue(1.5); },
         H("0100 06 01 08000000 01 70 000000000000F83F"), ftFloat, Variant(1.5)},
        {"currency", ftCurrency, ptInput, [](TParam* p) { p->SetValue(2.5); },
         H("0100 07 01 08000000 01 70 0000000000000440"), ftCurrency, Variant(2.5)},
        {"bcd", ftBCD, ptInput, [](TParam* p) { p->SetValue(Variant::OfCurrencyRaw(123400)); },
         H("0100 08 01 22000000 01 70") + bcd1234, ftBCD, Variant::OfCurrencyRaw(123400)},
        {"bcd negative below one", ftBCD, ptInput,
         [](TParam* p) { p->SetValue(Variant::OfCurrencyRaw(-5000)); },
         H("0100 08 01 22000000 01 70") + bcdMinusHalf, ftBCD, Variant::OfCurrencyRaw(-5000)},
        {"date first day", ftDate, ptInput,
         [](TParam* p) { p->SetValue(Variant::OfDate(EncodeDate(1, 1, 1))); },
         H("0100 09 01 04000000 01 70 01000000"), ftDate, Variant::OfDate(EncodeDate(1, 1, 1))},
        {"date last day", ftDate, ptInput,
         [](TParam* p) { p->SetValue(Variant::OfDate(EncodeDate(9999, 12, 31))); },
         H("0100 09 01 04000000 01 70 DBB93700"), ftDate,
         Variant::OfDate(EncodeDate(9999, 12, 31))},
        {"time midnight", ftTime, ptInput,
         [](TParam* p) { p->SetValue(Variant::OfDate(EncodeTime(0, 0, 0, 0))); },
         H("0100 0A 01 04000000 01 70 00000000"), ftTime, Variant::OfDate(EncodeTime(0, 0, 0, 0))},
        {"time last millisecond", ftTime, ptInput,
         [](TParam* p) { p->SetValue(Variant::OfDate(EncodeTime(23, 59, 59, 999))); },
         H("0100 0A 01 04000000 01 70 FF5B2605"), ftTime,
         Variant::OfDate(EncodeTime(23, 59, 59, 999))},
        {"datetime first day", ftDateTime, ptInput,
         [](TParam* p) { p->SetValue(Variant::OfDate(EncodeDate(1, 1, 1))); },
         H("0100 0B 01 08000000 01 70 00000000 70999441"), ftDateTime,
         Variant::OfDate(EncodeDate(1, 1, 1))},
        {"datetime last day", ftDateTime, ptInput,
         [](TParam* p) {
             // The sum works because the whole part of a date value holds the day and the fraction
             // the time of day. In the stream it becomes a double counting milliseconds: day
             // 3652059 * 86400000 + 86399000 = 315537983999000.
             p->SetValue(Variant::OfDate(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0)));
         },
         H("0100 0B 01 08000000 01 70 80C13097 AEEFF142"), ftDateTime,
         Variant::OfDate(EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0))},
        {"string", ftString, ptInput, [](TParam* p) { p->SetValue("abc"); },
         H("0100 01 01 04000000 01 70 61626300"), ftString, Variant("abc")},
        {"string empty", ftString, ptInput, [](TParam* p) { p->SetValue(""); },
         H("0100 01 01 01000000 01 70 00"), ftString, Variant("")},
        {"string cyrillic", ftString, ptInput, [](TParam* p) { p->SetValue(Variant("Да"_a)); },
         H("0100 01 01 03000000 01 70 C4E000"), ftString, Variant("Да"_a)},
        {"memo", ftMemo, ptInput, [](TParam* p) { p->SetValue("m"); },
         H("0100 10 01 02000000 01 70 6D00"), ftMemo, Variant("m")},
        {"fixed char", ftFixedChar, ptInput, [](TParam* p) { p->SetValue("x"); },
         H("0100 17 01 02000000 01 70 7800"), ftFixedChar, Variant("x")},
        {"blob", ftBlob, ptInput, [](TParam* p) { p->SetValue(Variant(std::string("x\0z", 3))); },
         H("0100 0F 01 03000000 01 70 78007A"), ftBlob, Variant(std::string("x\0z", 3))},
        {"blob empty reads null", ftBlob, ptInput, [](TParam* p) { p->SetValue(""); },
         H("0100 0F 01 00000000 01 70"), ftBlob, Null},
        {"ora blob", ftOraBlob, ptInput, [](TParam* p) { p->SetValue("ab"); },
         H("0100 1E 01 02000000 01 70 6162"), ftOraBlob, Variant("ab")},
        {"blob from an IStream", ftBlob, ptInput,
         [](TParam* p) { p->SetValue(Variant(MemoryIStream("0123456789"))); },
         H("0100 0F 01 0A000000 01 70 30313233343536373839"), ftBlob, Variant("0123456789")},
        {"bytes", ftBytes, ptInput,
         [](TParam* p) {
             // The array's bounds give the length, so the size is 3 and no closing zero is added,
             // unlike the text types.
             p->SetValue(ByteArrayOf({1, 2, 3}));
         },
         H("0100 0C 01 03000000 01 70 010203"), ftBytes, ByteArrayOf({1, 2, 3})},
        {"largeint lowest", ftLargeint, ptInput,
         [](TParam* p) { p->SetValue(Variant(static_cast<long long>(INT64_MIN))); },
         H("0100 19 01 08000000 01 70 0000000000000080"), ftLargeint,
         Variant(static_cast<long long>(INT64_MIN))},
        {"autoinc", ftAutoInc, ptInput, [](TParam* p) { p->SetValue(9); },
         H("0100 0E 01 04000000 01 70 09000000"), ftAutoInc, Variant(9)},
        {"varbytes", ftVarBytes, ptInput, [](TParam* p) { p->SetValue(ByteArrayOf({9})); },
         H("0100 0D 01 01000000 01 70 09"), ftVarBytes, ByteArrayOf({9})},
        {"wide string", ftWideString, ptInput,
         [](TParam* p) { p->SetValue(Variant(WideString(u"Я"))); },
         H("0100 18 01 04000000 01 70 2F040000"), ftWideString, Variant(WideString(u"Я"))},
        {"graphic", ftGraphic, ptInput, [](TParam* p) { p->SetValue("g"); },
         H("0100 11 01 01000000 01 70 67"), ftGraphic, Variant("g")},
        {"paradox ole", ftParadoxOle, ptInput, [](TParam* p) { p->SetValue("o"); },
         H("0100 13 01 01000000 01 70 6F"), ftParadoxOle, Variant("o")},
        {"dbase ole", ftDBaseOle, ptInput, [](TParam* p) { p->SetValue("d"); },
         H("0100 14 01 01000000 01 70 64"), ftDBaseOle, Variant("d")},
        {"typed binary", ftTypedBinary, ptInput, [](TParam* p) { p->SetValue("t"); },
         H("0100 15 01 01000000 01 70 74"), ftTypedBinary, Variant("t")},
        {"formatted memo in its binary form", ftFmtMemo, ptInput,
         [](TParam* p) { p->SetValue("f"); }, H("0100 12 01 02000000 01 70 6600"), ftFmtMemo,
         Variant("f")},
        {"ora clob in its binary form", ftOraClob, ptInput, [](TParam* p) { p->SetValue("c"); },
         H("0100 1F 01 01000000 01 70 63"), ftOraClob, Variant("c")},
        {"guid, the last type", ftGuid, ptInput, [](TParam* p) { p->SetValue("{1}"); },
         H("0100 23 01 04000000 01 70 7B317D00"), ftGuid, Variant("{1}")},
        {"null integer", ftInteger, ptInput, nullptr, H("0100 03 01 00000000 01 70"), ftInteger,
         Null},
        {"null output string", ftString, ptOutput, nullptr, H("0100 01 02 00000000 01 70"),
         ftString, Null},
        {"result", ftInteger, ptResult, [](TParam* p) { p->SetValue(1); },
         H("0100 03 04 04000000 01 70 01000000"), ftInteger, Variant(1)},
        {"unknown type from an integer value", ftUnknown, ptInput,
         [](TParam* p) { p->SetValue(7); }, H("0100 03 01 04000000 01 70 07000000"), ftInteger,
         Variant(7)},
        {"unknown type from a text value", ftUnknown, ptInput, [](TParam* p) { p->SetValue("a"); },
         H("0100 01 01 02000000 01 70 6100"), ftString, Variant("a")},
        {"unknown type null", ftUnknown, ptUnknown, nullptr, H("0100 00 00 00000000 01 70"),
         ftUnknown, Null},
    };
}

// Compares by kind: arrays by their bytes, nulls only with nulls, and the rest through
// VarSameValue. The order matters, since arrays and nulls have to be settled before the general
// comparison is reached.
bool SameValue(const Variant& a, const Variant& b) {
    if (VarIsArray(a) || VarIsArray(b)) {
        // At least one side is an array here. If the other is not, the values differ, even when a
        // string holds the same bytes.
        if (!VarIsArray(a) || !VarIsArray(b)) return false;
        // Both arrays go through ftBytes parameters so that AsString yields their contents as
        // strings, which compare by length and by each byte. The collection owns both parameters
        // and frees them on return.
        TParams ps;
        TParam* x = ps.CreateParam(ftBytes, "x", ptInput);
        TParam* y = ps.CreateParam(ftBytes, "y", ptInput);
        x->SetValue(a);
        y->SetValue(b);
        return x->AsString() == y->AsString();
    }
    // Two nulls are equal and a null never equals a value. An empty string against Null is
    // therefore a difference, which keeps the "string empty" and "blob empty reads null" cases
    // apart.
    if (VarIsNull(a) || VarIsNull(b)) return VarIsNull(a) && VarIsNull(b);
    return VarSameValue(a, b);
}

}  // namespace

TEST(ParamStream, WritesTheGoldenBytes) {
    for (const TStreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.Name);
        TParams params;
        TParam* p = params.CreateParam(c.Type, "p", c.PType);
        // An empty function leaves the parameter without a value, so the writer has to give size 0
        // and no value bytes.
        if (c.Fill) c.Fill(p);
        EXPECT_EQ(Written(&params), c.Bytes);
    }
}

TEST(ParamStream, ReadsTheGoldenBytes) {
    for (const TStreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TParams> got = ReadBack(c.Bytes);
        // An assertion that ends the test, because Items(0) below needs the parameter to be there.
        ASSERT_EQ(got->Count(), 1);
        TParam* p = got->Items(0);
        EXPECT_EQ(p->Name(), "p");
        EXPECT_EQ(p->DataType(), c.ReadType);
        EXPECT_EQ(p->ParamType(), c.PType);
        // Null is checked on its own first, so a lost value and a value that appears from nowhere
        // both show up here. The comparison of values then runs only for cases that have one.
        EXPECT_EQ(p->IsNull(), VarIsNull(c.ReadValue));
        if (!VarIsNull(c.ReadValue)) {
            EXPECT_TRUE(SameValue(p->Value(), c.ReadValue)) << VarToStr(p->Value());
        }
    }
}

TEST(ParamStream, ReaderTakesAnEightByteBcdAsCurrency) {
    // The size field is 8 instead of 34, and that alone selects the other reading:
    // 08E2010000000000 is the integer 0x1E208 = 123400, a raw currency of 12.34. The type stays
    // ftBCD while the value held is a currency.
    std::unique_ptr<TParams> got = ReadBack(H("0100 08 01 08000000 01 62 08E2010000000000"));
    ASSERT_EQ(got->Count(), 1);
    EXPECT_EQ(got->Items(0)->DataType(), ftBCD);
    EXPECT_EQ(got->Items(0)->Value().VType(), varCurrency);
    EXPECT_EQ(got->Items(0)->AsCurrency().Raw(), 123400);
}

TEST(ParamStream, CollectionsAndNames) {
    TParams none;
    // An empty collection and a null one write the same two bytes, a count of 0, so a reader
    // cannot tell them apart.
    EXPECT_EQ(Written(&none), H("0000"));
    EXPECT_EQ(Written(nullptr), H("0000"));

    TParams two;
    two.CreateParam(ftInteger, "a", ptInput)->SetValue(1);
    // The name has three letters at one byte each in the ANSI encoding, which is why its length
    // byte is 03. The length counts bytes, not characters.
    two.CreateParam(ftString, "Имя"_a, ptOutput)->SetValue("z");
    const std::string bytes = Written(&two);
    // The count 0200 stands once at the start. The second parameter follows the first one's value
    // directly, with no separator, so a wrong size in one parameter would shift all that comes
    // after it.
    EXPECT_EQ(bytes, H("0200 03 01 04000000 01 61 01000000") + H("01 02 02000000 03") + "Имя"_a +
                         H("7A00"));
    std::unique_ptr<TParams> back = ReadBack(bytes);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Items(0)->Name(), "a");
    EXPECT_EQ(back->Items(1)->Name(), "Имя"_a);

    // The name's length byte: 255 is the longest that fits.
    TParams longName;
    // No value is set, so the size is 0 and the stream ends with the name itself. The length byte
    // FF must be read as unsigned 255 for the name to come back whole.
    longName.CreateParam(ftInteger, std::string(255, 'n'), ptInput);
    const std::string l = Written(&longName);
    EXPECT_EQ(l, H("0100 03 01 00000000 FF") + std::string(255, 'n'));
    EXPECT_EQ(ReadBack(l)->Items(0)->Name(), std::string(255, 'n'));
}

TEST(ParamStream, EmptyAndShortStreamsGiveAnEmptyCollection) {
    // Fewer than two bytes cannot hold a count and are taken as "no parameters", not as an error.
    // With a count of 0 the bytes after it are ignored. A count above 0 that is not followed by
    // its parameters is an error, which the next test covers.
    struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"nothing", ""},
        {"one byte", H("01")},
        {"count 0", H("0000")},
        {"count 0 and more bytes", H("0000 03")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParams params;
        // The old parameter has to disappear: a successful read replaces the contents of the
        // collection, also when there is nothing to put in.
        params.CreateParam(ftInteger, "old", ptInput);
        TMemoryStream s;
        s.WriteBuffer(c.Bytes.data(), Integer(c.Bytes.size()));
        s.SetPosition(0);
        // The collection passed in is also the one returned, so a caller that supplied one must
        // not free the result as if it were new.
        EXPECT_EQ(StmReadParams(&s, &params), &params);
        EXPECT_EQ(params.Count(), 0);
    }
    TParams params;
    params.CreateParam(ftInteger, "old", ptInput);
    // A null stream counts as an empty one and clears the target too.
    EXPECT_EQ(StmReadParams(nullptr, &params), &params);
    EXPECT_EQ(params.Count(), 0);
    // With neither stream nor target the reader still returns a new, empty collection, and the
    // caller owns it.
    std::unique_ptr<TParams> made(StmReadParams(nullptr, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Count(), 0);
}

TEST(ParamStream, DamagedStreamsRaiseAndLeaveTheParametersAlone) {
    // "read" covers data that ends too early and type bytes out of range: 0x24 is one past ftGuid
    // (0x23), 05 one past ptResult (04). "database" covers a size or content that does not suit
    // the type, such as a two-byte integer or a BCD digit of 10. "convert" covers day numbers
    // outside 1 to 3652059, so DCB93700 = 3652060 fails. The huge sizes announce up to 2147483647
    // bytes where only one or two follow.
    struct {
        const char* Name;
        std::string Bytes;
        const char* Raises;  // "read", "database", "convert"
    } cases[] = {
        {"count without parameters", H("0100"), "read"},
        {"header cut", H("0100 03 01 0400"), "read"},
        {"no name length", H("0100 03 01 04000000"), "read"},
        {"name past the end", H("0100 03 01 00000000 05 6162"), "read"},
        {"value one byte short", H("0100 03 01 04000000 01 70 050000"), "read"},
        {"huge value size", H("0100 0F 01 FFFFFF7F 01 70 0102"), "read"},
        {"huge text size", H("0100 01 01 00000010 01 70 61"), "read"},
        {"type ordinal past the last type", H("0100 24 01 00000000 01 70"), "read"},
        {"parameter type past the last", H("0100 03 05 00000000 01 70"), "read"},
        {"second parameter cut", H("0200 03 01 04000000 01 61 01000000 03 01 04"), "read"},
        {"integer of two bytes", H("0100 03 01 02000000 01 70 0100"), "database"},
        {"bcd of the wrong size", H("0100 08 01 04000000 01 70 01020304"), "database"},
        {"bcd digit above nine", H("0100 08 01 22000000 01 70 02 00 AA") + Zeros(31), "database"},
        {"value for an unknown type", H("0100 00 01 01000000 01 70 01"), "database"},
        {"date day 0", H("0100 09 01 04000000 01 70 00000000"), "convert"},
        {"date past the last day", H("0100 09 01 04000000 01 70 DCB93700"), "convert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParams params;
        // This parameter must outlive each failed read. In "second parameter cut" the first one is
        // complete and valid, so the reader may not touch the target until the whole stream has
        // been accepted.
        params.CreateParam(ftString, "keep", ptInput)->SetValue("v");
        TMemoryStream s;
        s.WriteBuffer(c.Bytes.data(), Integer(c.Bytes.size()));
        s.SetPosition(0);
        // Held as a string so that == compares the text and not two pointers.
        const std::string kind = c.Raises;
        if (kind == "read")
            EXPECT_THROW(StmReadParams(&s, &params), EReadError);
        else if (kind == "database")
            EXPECT_THROW(StmReadParams(&s, &params), EDatabaseError);
        else
            EXPECT_THROW(StmReadParams(&s, &params), EConvertError);
        ASSERT_EQ(params.Count(), 1);
        EXPECT_EQ(params.Items(0)->Name(), "keep");
        EXPECT_EQ(params.Items(0)->AsString(), "v");
        // The failed read has moved the position. Without the rewind the second read could start
        // at the end of the data, take that for an empty stream and not raise at all.
        s.SetPosition(0);
        EXPECT_ANY_THROW(std::unique_ptr<TParams>(StmReadParams(&s, nullptr)));  // nothing leaks
    }
}

TEST(ParamStream, WriterRefusesACountItCannotHold) {
    TParams params;
    // Unnamed null parameters are the smallest possible, seven bytes each, so the stream is 2 +
    // 65535 * 7 = 458747 bytes long. 65535 is the highest number the two-byte count holds.
    for (Integer i = 0; i < 65535; ++i) params.CreateParam(ftInteger, "", ptInput);
    std::string bytes = Written(&params);
    EXPECT_EQ(bytes.size(), 2 + 65535 * 7u);
    EXPECT_EQ(bytes.substr(0, 2), H("FFFF"));
    // One more makes 65536, which would wrap to a count of 0 in two bytes. The writer has to
    // refuse before its first byte, hence the stream size of 0 below, and it refuses in the same
    // way when it would have to make the stream itself.
    params.CreateParam(ftInteger, "", ptInput);
    TMemoryStream s;
    EXPECT_THROW(StmWriteParams(&params, &s), EWriteError);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_THROW(StmWriteParams(&params, nullptr), EWriteError);
}

// A name is a short string: 255 bytes are written whole, a longer one is refused before
// anything is written, also when it comes after others.
TEST(ParamStream, WriterRefusesANameItCannotHold) {
    struct Case {
        // Counted in bytes. 255 fits the single length byte; 256 would wrap to 0 and the name
        // would then be read as the value. An empty name is allowed.
        size_t length;
        bool written;
    } cases[] = {{0, true}, {255, true}, {256, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TParams params;
        // A valid parameter ahead of the tested one: if names were checked one by one while
        // writing, its bytes would already be in the stream when the long name is refused.
        params.CreateParam(ftInteger, "first", ptInput)->SetValue(1);
        params.CreateParam(ftInteger, AnsiString(c.length, 'n'), ptInput)->SetValue(2);
        TMemoryStream s;
        if (!c.written) {
            EXPECT_THROW(StmWriteParams(&params, &s), EWriteError);
            EXPECT_EQ(s.Size(), 0);
            continue;
        }
        StmWriteParams(&params, &s);
        // The writer leaves the position behind its last byte, so the stream has to be rewound
        // before the same object is read.
        s.SetPosition(0);
        std::unique_ptr<TParams> back(StmReadParams(&s, nullptr));
        ASSERT_EQ(back->Count(), 2);
        EXPECT_EQ(back->Items(1)->Name(), AnsiString(c.length, 'n'));
        EXPECT_EQ(back->Items(1)->AsInteger(), 2);
    }
}

TEST(ParamStream, WriterMakesAStreamWhenGivenNone) {
    TParams params;
    params.CreateParam(ftInteger, "a", ptInput)->SetValue(2);
    // With no stream given the writer creates one and hands it to the caller, who must free it.
    // Hence the unique_ptr.
    std::unique_ptr<TStream> made(StmWriteParams(&params, nullptr));
    ASSERT_NE(made, nullptr);
    // Two bytes of count, seven of fixed fields, four for the integer and one for the name "a", 14
    // in all.
    EXPECT_EQ(made->Size(), 2 + 7 + 4 + 1);
    // A stream that gives out mid-way raises the write error.
    TFaultStream broken;
    broken.SetWriteFault(5);
    EXPECT_THROW(StmWriteParams(&params, &broken), EWriteError);
}

// ---- SetParamData ------------------------------------------------------------------------

TEST(SetParamData, FromABuffer) {
    const Integer i5 = 5;
    // A raw currency: 123400 ten-thousandths, 12.34.
    const Int64 cur = 123400;
    const TBcd bcd = CurrToBCD(Currency::FromRaw(-5000));
    // Null data or a size of 0 or less gives Null. For ftBCD the size picks the meaning of the
    // buffer: 8 bytes are a raw currency, a full record is a TBcd. Text types stop at the first
    // zero, so "a\0b" with size 3 becomes "a" for a memo, while a blob keeps all three bytes.
    struct {
        const char* Name;
        TFieldType Type;
        const void* Data;
        Integer Size;
        Variant Expected;
    } cases[] = {
        {"nil data", ftInteger, nullptr, 4, Null},
        {"size 0", ftInteger, &i5, 0, Null},
        {"negative size", ftInteger, &i5, -1, Null},
        {"integer", ftInteger, &i5, 4, Variant(5)},
        {"blob keeps the bytes", ftBlob, "a\0b", 3, Variant(std::string("a\0b", 3))},
        {"graphic keeps the bytes", ftGraphic, "ab", 2, Variant("ab")},
        {"memo stops at its NUL", ftMemo, "a\0b", 3, Variant("a")},
        {"bcd of 8 bytes is a currency", ftBCD, &cur, 8, Variant::OfCurrencyRaw(123400)},
        {"bcd record", ftBCD, &bcd, Integer(sizeof bcd), Variant::OfCurrencyRaw(-5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParams params;
        TParam* p = params.CreateParam(c.Type, "p", ptInput);
        // A value is set beforehand so that the Null cases prove that it is cleared and not just
        // left unset.
        p->SetValue(9);
        SetParamData(p, c.Data, c.Size);
        // The buffer form keeps the type the parameter already had, unlike the form that takes a
        // field, which brings its own type along.
        EXPECT_EQ(p->DataType(), c.Type);
        EXPECT_TRUE(SameValue(p->Value(), c.Expected)) << VarToStr(p->Value());
    }
}

namespace {
// A Boolean field stored as a small integer: its value is a Boolean, its type ftSmallint.
class TBoolSmallintField : public TSmallintField {
public:
    using TSmallintField::TSmallintField;

protected:
    // Only the variant view is changed: a stored -1 reads as true here, while AsInteger still
    // returns -1. Null is tested first, so that a missing value does not turn into false.
    Variant GetAsVariant() const override { return IsNull() ? Null : Variant(AsInteger() != 0); }
};
}  // namespace

TEST(SetParamData, ABooleanStoredAsASmallintTravelsAsItsNumber) {
    TArrayDataSet ds;
    ds.AddColumn("FLAG", ftSmallint);
    // The field is created by hand, then named and attached while the dataset is still closed, so
    // that the column is served by this class when the dataset opens.
    TField* f = new TBoolSmallintField(&ds);
    f->SetFieldName("FLAG");
    f->SetDataSet(&ds);
    ds.Open();
    ds.AppendRecord({Variant(-1)});
    // Makes sure the override is in effect. If the field returned a plain number here, the checks
    // below would pass without testing the Boolean case.
    ASSERT_EQ(f->AsVariant().VType(), varBoolean);
    TParams params;
    TParam* p = params.CreateParam(ftUnknown, "x", ptInput);
    // Copying the Boolean variant as it is would lose the stored number. The parameter must get
    // the field's type and its integer, -1.
    SetParamData(p, f);
    EXPECT_EQ(p->DataType(), ftSmallint);
    EXPECT_EQ(p->Value().VType(), varInteger);
    EXPECT_EQ(p->AsInteger(), -1);
}

TEST(SetParamData, FromAFieldOrAParameter) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NOTE", ftBlob);
    ds.AddColumn("NAME", ftString, 10);
    ds.Open();
    ds.AppendRecord({Variant(7), Variant(""), Null});
    TParams params;
    // One parameter is reused for all the calls below. Each call has to replace its name, type and
    // value completely, with nothing left over from the call before.
    TParam* p = params.CreateParam(ftUnknown, "x", ptInput);

    SetParamData(p, ds.FieldByName("ID"));
    EXPECT_EQ(p->Name(), "ID");
    EXPECT_EQ(p->DataType(), ftInteger);
    EXPECT_EQ(p->AsInteger(), 7);

    SetParamData(p, ds.FieldByName("NOTE"));  // an empty blob is null
    EXPECT_EQ(p->DataType(), ftBlob);
    EXPECT_TRUE(p->IsNull());

    // A null field still passes on its type, so the parameter ends as a typed null and not as
    // ftUnknown.
    SetParamData(p, ds.FieldByName("NAME"));
    EXPECT_EQ(p->DataType(), ftString);
    EXPECT_TRUE(p->IsNull());

    // A parameter as the source also hands over its direction: p was created as ptInput and ends
    // as ptOutput.
    TParam* src = params.CreateParam(ftFloat, "src", ptOutput);
    src->SetValue(1.25);
    SetParamData(p, src);
    EXPECT_EQ(p->Name(), "src");
    EXPECT_EQ(p->DataType(), ftFloat);
    EXPECT_EQ(p->ParamType(), ptOutput);
    EXPECT_EQ(p->AsFloat(), 1.25);
}

// ---- ParamsParse -------------------------------------------------------------------------

TEST(ParamsParse, ReplacesNamesOutsideQuotesAndComments) {
    // A colon and its name become one "?". The name runs to a blank, comma, semicolon, closing
    // bracket, line end or the end of the text, but a tab does not end it. Quotes of either kind
    // protect their contents, a doubled quote does not end the literal, and an unclosed quote or
    // block comment protects the rest. In "'it''s :X' :A" only A is found. A double colon and a
    // colon at the very end stay as they are, while a colon before a blank gives an empty name.
    struct {
        const char* Name;
        AnsiString Sql;
        AnsiString Text;
        std::vector<AnsiString> Names;
    } cases[] = {
        {"one", "select * from t where a = :A", "select * from t where a = ?", {"A"}},
        {"two, after operators", "a=:x and b=:y", "a=? and b=?", {"x", "y"}},
        {"terminators", "(:a,:b;:c)", "(?,?;?)", {"a", "b", "c"}},
        {"line ends", ":a\r\n:b\n", "?\r\n?\n", {"a", "b"}},
        {"name to the end", "where id=:ID", "where id=?", {"ID"}},
        {"cyrillic name", ":Сумма + 1"_a, "? + 1", {"Сумма"_a}},
        {"tab stays in the name", ":X\tY z", "? z", {"X\tY"}},
        {"colon before a blank: empty name", "a : b", "a ? b", {""}},
        {"colon as the last character", "select :", "select :", {}},
        {"apostrophes", "s = ':X' and a = :A", "s = ':X' and a = ?", {"A"}},
        {"doubled apostrophe", "'it''s :X' :A", "'it''s :X' ?", {"A"}},
        {"double quotes", "\"a:b\" = :A", "\"a:b\" = ?", {"A"}},
        {"doubled apostrophe ending a literal", "'x''' :A ':B'", "'x''' ? ':B'", {"A"}},
        {"doubled apostrophes only", "'''' :A", "'''' ?", {"A"}},
        {"doubled double quotes", "\"a\"\":b\" = :A", "\"a\"\":b\" = ?", {"A"}},
        {"a double quote inside apostrophes", "'a\":b' :A", "'a\":b' ?", {"A"}},
        {"an apostrophe inside double quotes", "\"a':b\" :A '", "\"a':b\" ? '", {"A"}},
        {"unclosed quote", "'abc :A", "'abc :A", {}},
        {"block comment", ":A ':A' /* :A */", "? ':A' /* :A */", {"A"}},
        {"block comment closes", "/* :X */ :A", "/* :X */ ?", {"A"}},
        {"unclosed block comment", "/* :X :A", "/* :X :A", {}},
        {"line comment", "-- :X\nselect :A", "-- :X\nselect ?", {"A"}},
        {"line comment to the end", "select :A -- :X", "select ? -- :X", {"A"}},
        {"line comment ended by CR", "--:X\r:A", "--:X\r?", {"A"}},
        {"one minus is no comment", "a - :B", "a - ?", {"B"}},
        {"dashes inside quotes", "'a--b' = :X", "'a--b' = ?", {"X"}},
        {"dashes inside a block comment", "/* -- */ :A", "/* -- */ ?", {"A"}},
        {"double colon left alone", "a::int + :B", "a::int + ?", {"B"}},
        {"nothing to do", "select 1 from rdb$database", "select 1 from rdb$database", {}},
        {"empty", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParams params;
        // An earlier parameter that must be gone afterwards, also for texts without any name,
        // where the collection has to end up empty.
        params.CreateParam(ftInteger, "old", ptInput);
        EXPECT_EQ(ParamsParse(c.Sql, &params), c.Text);
        std::vector<AnsiString> names;
        // Names are compared in the order they appear in the text. That order matters, because
        // after the replacement a "?" can be matched to its parameter only by position.
        for (Integer i = 0; i < params.Count(); ++i) {
            names.push_back(params.Items(i)->Name());
            // The text says nothing about types or directions, so both stay unknown until the
            // caller fills them in.
            EXPECT_EQ(params.Items(i)->DataType(), ftUnknown);
            EXPECT_EQ(params.Items(i)->ParamType(), ptUnknown);
        }
        EXPECT_EQ(names, c.Names);
        // The collection is optional: with a null one the names are dropped, but the text is
        // rewritten in the same way.
        EXPECT_EQ(ParamsParse(c.Sql, nullptr), c.Text);
    }
}

// ---- log texts ---------------------------------------------------------------------------

TEST(DBObj2Info, ParametersByKindAndFlags) {
    const AnsiString longText(70, 'x');
    // 61 characters and three dots make 64, the longest text that is left whole. A text of 64
    // therefore stays as it is, and one of 70 keeps its first 61 characters.
    const AnsiString cut = AnsiString(61, 'x') + "...";
    // Kinds from ftBlob to ftOraClob show just their length, "[3]" for "abc", unless diShowBlob is
    // set. ftCursor is caught too, as its ordinal lies between the two. A shown blob is put in
    // quotes with inner quotes doubled, and it is cut even without diCutText; diFullBlob lifts
    // that. The quotes are added after the cut, so they come on top of the 64 characters.
    struct {
        const char* Name;
        TFieldType Type;
        Variant Value;
        Byte Flags;
        AnsiString Text;
    } cases[] = {
        {"null", ftInteger, Null, 0, "NULL"},
        {"integer", ftInteger, Variant(12), 0, "12"},
        {"text whole", ftString, Variant(longText), 0, longText},
        {"text cut", ftString, Variant(longText), diCutText, cut},
        {"text of 64 not cut", ftString, Variant(AnsiString(64, 'y')), diCutText,
         AnsiString(64, 'y')},
        {"blob length", ftBlob, Variant("abc"), 0, "[3]"},
        {"memo counts as a blob", ftMemo, Variant("ab"), diCutText, "[2]"},
        {"last kind counted as a blob", ftOraClob, Variant("a"), 0, "[1]"},
        {"first kind after the blobs", ftVariant, Variant("a"), 0, "a"},
        {"kind inside the range", ftCursor, Variant("a"), 0, "[1]"},
        {"blob shown quoted", ftBlob, Variant("it's"), diShowBlob, "'it''s'"},
        {"blob shown cut", ftBlob, Variant(longText), diShowBlob, "'" + cut + "'"},
        {"blob shown whole", ftBlob, Variant(longText), diShowBlob | diFullBlob,
         "'" + longText + "'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParams params;
        TParam* p = params.CreateParam(c.Type, "p", ptInput);
        p->SetValue(c.Value);
        EXPECT_EQ(DBObj2Info(p, c.Flags), c.Text);
    }
    // An object that is neither a field nor a parameter gives an empty text, as does null, so ""
    // is distinct from the "NULL" of a missing value.
    TObject other;
    EXPECT_EQ(DBObj2Info(&other, 0), "");
    EXPECT_EQ(DBObj2Info(nullptr, 0), "");
}

TEST(DBObj2Info, Fields) {
    TArrayDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NOTE", ftMemo);
    ds.AddColumn("NAME", ftString, 80);
    ds.Open();
    // The three columns give a null, a memo and a text over the limit. Fields differ from
    // parameters in one point: an unshown memo appears as the word "BLOB" and not as its length in
    // brackets.
    ds.AppendRecord({Null, Variant("a'b"), Variant(AnsiString(70, 'z'))});
    EXPECT_EQ(DBObj2Info(ds.FieldByName("ID"), 0), "NULL");
    EXPECT_EQ(DBObj2Info(ds.FieldByName("NOTE"), 0), "BLOB");
    EXPECT_EQ(DBObj2Info(ds.FieldByName("NOTE"), diShowBlob), "'a''b'");
    EXPECT_EQ(DBObj2Info(ds.FieldByName("NAME"), 0), AnsiString(70, 'z'));
    EXPECT_EQ(DBObj2Info(ds.FieldByName("NAME"), diCutText), AnsiString(61, 'z') + "...");
}

TEST(Params2Info, OneLinePerParameter) {
    // A null collection and an empty one both give an empty text, so callers need not test for
    // either.
    EXPECT_EQ(Params2Info(nullptr), "");
    TParams params;
    EXPECT_EQ(Params2Info(&params), "");
    params.CreateParam(ftInteger, "id", ptInput)->SetValue(5);
    // The number after "p" is the index in the collection, counted from 0, followed by the name,
    // the type without its "ft" prefix and the value.
    EXPECT_EQ(Params2Info(&params), "p0(id): Integer = 5");
    params.CreateParam(ftBlob, "data", ptInput)->SetValue("abcd");
    // Never given a value, so it is listed as NULL but still has its own line. Lines are joined by
    // CR LF, with none after the last.
    params.CreateParam(ftString, "s", ptInput);
    EXPECT_EQ(Params2Info(&params),
              "p0(id): Integer = 5\r\np1(data): Blob = [4]\r\np2(s): String = NULL");
}

// ---- adapters ------------------------------------------------------------------------------

namespace {

// A dataset that records the provider-support calls the base adapter makes.
class TPSDataSet : public TArrayDataSet {
public:
    ZV_CLASS(TPSDataSet, TArrayDataSet)
    using TArrayDataSet::TArrayDataSet;
    // One entry for each recorded call, in order, so a test can check both which calls arrived and
    // their sequence. The two queries, PSInTransaction and PSGetParams, leave no entry.
    std::vector<std::string> Calls;
    // The collection that PSGetParams hands out by address. A test can compare pointers and so
    // notice if a copy were returned.
    TParams Own;
    // Set directly by the test. The start and end calls do not change it, so it shows just that
    // the adapter passes the answer through.
    bool InTrans = false;
    void PSSetCommandText(const AnsiString& Text) override { Calls.push_back("text " + Text); }
    void PSExecute() override { Calls.push_back("execute"); }
    void PSStartTransaction() override { Calls.push_back("start"); }
    void PSEndTransaction(bool Commit) override { Calls.push_back(Commit ? "commit" : "rollback"); }
    bool PSInTransaction() const override { return InTrans; }
    TParams* PSGetParams() override { return &Own; }
    void PSSetParams(TParams* Params) override { Calls.push_back(Params ? "params" : "no params"); }
};

// Together with the next two classes this forms the chain TPSDataSet, TDSA, TDSB, TDSC. They add
// no behaviour and differ only in their class, which is what the adapter lookup goes by.
class TDSA : public TPSDataSet {
public:
    ZV_CLASS(TDSA, TPSDataSet)
    using TPSDataSet::TPSDataSet;
};
class TDSB : public TDSA {
public:
    ZV_CLASS(TDSB, TDSA)
    using TDSA::TDSA;
};
class TDSC : public TDSB {
public:
    ZV_CLASS(TDSC, TDSB)
    using TDSB::TDSB;
};

// An adapter for one class that answers its own marks.
class TMarkUtil : public TDSUtil {
public:
    // The class is the one the adapter stands for, and the mark makes its answers recognisable.
    TMarkUtil(TClass cls, Integer mark) : cls_(cls), mark_(mark) {}
    TClass DSClass() const override { return cls_; }
    Integer ApplyUpdates(TDataSet*, Integer MaxErrors) const override {
        // Puts the adapter and the argument into one number: mark 1 with MaxErrors 7 gives 107.
        // This stays readable while MaxErrors is below 100.
        return mark_ * 100 + MaxErrors;
    }
    // True here and in CachedUpdates, where the base adapter answers false, so the answer tells
    // which of the two was asked.
    bool UpdatesPending(TDataSet*) const override { return true; }
    bool CachedUpdates(TDataSet*) const override { return true; }

private:
    TClass cls_;
    Integer mark_;
};

}  // namespace

TEST(DsUtil, NearestRegisteredAncestorWinsInAnyRegistrationOrder) {
    // Only the first and the last class of the chain get an adapter. TDSB in the middle has none
    // and must fall back to its nearest ancestor. Both objects live on the stack, so they must be
    // unregistered before the test ends.
    TMarkUtil ua(TDSA::StaticClass(), 1), uc(TDSC::StaticClass(), 3);
    TDSUtil* base = TDSUtil::Instance();
    struct {
        const char* Name;
        std::vector<TDSUtil*> Order;
    } cases[] = {
        {"ancestor first", {&ua, &uc}},
        {"descendant first", {&uc, &ua}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TDSUtil* u : c.Order) RegisterDSUtil(u);
        // Runs at the end of each pass, also when it is left early by an exception. Otherwise the
        // second order would start with the adapters of the first still registered, and the
        // registry would go on pointing at dead objects.
        TScopeExit drop([&] {
            for (TDSUtil* u : c.Order) UnRegisterDSUtil(u);
        });
        // An exact match wins, then the closest ancestor, then the base adapter for any other
        // dataset. With the ancestor registered first, taking the first adapter that fits would
        // wrongly give ua for TDSC. Classes that are not datasets, and null, get no adapter at
        // all.
        EXPECT_EQ(DsUtil(TDSC::StaticClass()), &uc);
        EXPECT_EQ(DsUtil(TDSB::StaticClass()), &ua);
        EXPECT_EQ(DsUtil(TDSA::StaticClass()), &ua);
        EXPECT_EQ(DsUtil(TPSDataSet::StaticClass()), base);
        EXPECT_EQ(DsUtil(TDataSet::StaticClass()), base);
        EXPECT_EQ(DsUtil(TParams::StaticClass()), nullptr);
        EXPECT_EQ(DsUtil(TObject::StaticClass()), nullptr);
        EXPECT_EQ(DsUtil(nullptr), nullptr);

        TDSB b(nullptr);
        TPSDataSet plain(nullptr);
        // The free functions find the adapter by the object's class. b is a TDSB, so ua answers 1
        // * 100 + 7 = 107, while the plain dataset reaches the base adapter and gets 0.
        EXPECT_EQ(ApplyUpdates(&b, 7), 107);
        EXPECT_EQ(ApplyUpdates(&plain, 7), 0);
        EXPECT_TRUE(UpdatesPending(&b));
        EXPECT_FALSE(UpdatesPending(&plain));
        EXPECT_TRUE(CachedUpdates(&b));
        EXPECT_FALSE(CachedUpdates(&plain));
    }
    // Unregistered again: the base adapter serves the whole chain.
    EXPECT_EQ(DsUtil(TDSC::StaticClass()), base);
    UnRegisterDSUtil(&ua);  // not registered: nothing
    EXPECT_EQ(DsUtil(TDSA::StaticClass()), base);
}

TEST(DsUtil, BaseAdapterWorksThroughProviderSupport) {
    TDSUtil* u = TDSUtil::Instance();
    TPSDataSet ds(nullptr);
    u->SetCommandText(&ds, "select 1");
    u->ExecSql(&ds);
    u->StartTransaction(&ds);
    u->EndTransaction(&ds, true);
    u->EndTransaction(&ds, false);
    u->SetParams(&ds, &ds.Own);
    // The free functions look the adapter up first. For this class that is the base one, so they
    // must leave the same kind of entries as the direct calls above.
    SetCommandText(&ds, "x");
    ExecSql(&ds);
    EXPECT_EQ(ds.Calls, (std::vector<std::string>{"text select 1", "execute", "start", "commit",
                                                  "rollback", "params", "text x", "execute"}));
    EXPECT_FALSE(u->InTransaction(&ds));
    ds.InTrans = true;
    EXPECT_TRUE(u->InTransaction(&ds));
    EXPECT_EQ(u->GetParams(&ds), &ds.Own);
    // The base adapter cannot read the command text back: the answer is empty even though a text
    // was set above.
    EXPECT_EQ(u->GetCommandText(&ds), "");
    EXPECT_EQ(u->ApplyUpdates(&ds, 0), 0);
    EXPECT_FALSE(u->UpdatesPending(&ds));
    EXPECT_FALSE(u->CachedUpdates(&ds));
    EXPECT_EQ(u->GetUpdateRecordTypes(&ds),
              (TUpdateRecordTypes{rtModified, rtInserted, rtUnmodified}));

    // BeginBatch disables the controls and returns a state that the matching EndBatch must be
    // given. For the base adapter that state is empty, yet the pair is still needed, because
    // EndBatch is what enables the controls again.
    Variant state = u->BeginBatch(&ds, true);
    EXPECT_TRUE(VarIsEmpty(state));
    EXPECT_TRUE(ds.ControlsDisabled());
    u->EndBatch(&ds, state);
    EXPECT_FALSE(ds.ControlsDisabled());

    // A nil dataset: nothing happens and the answers are empty.
    u->SetCommandText(nullptr, "x");
    u->ExecSql(nullptr);
    u->StartTransaction(nullptr);
    u->EndTransaction(nullptr, true);
    u->SetParams(nullptr, nullptr);
    // BeginBatch runs first and its result goes straight into EndBatch, so the whole pair is shown
    // to accept a null dataset.
    u->EndBatch(nullptr, u->BeginBatch(nullptr, false));
    EXPECT_FALSE(u->InTransaction(nullptr));
    EXPECT_EQ(u->GetParams(nullptr), nullptr);
}
