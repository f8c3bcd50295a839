// The Variant stream record (golden bytes written by hand) and the Variant helpers.
#include <gtest/gtest.h>

#include <functional>

#include "common/TestText.h"
#include "core/StmTestUtil.h"
#include "core/zvVar.h"

using namespace stmtest;

namespace {

// The high bound follows from the list, so IntArray(1, {10, 20, -1}) runs 1..3. An empty list
// would give high = low - 1, the bounds of an empty array.
Variant IntArray(Integer low, std::initializer_list<Integer> values) {
    Variant a = VarArrayCreate({low, low + Integer(values.size()) - 1}, varInteger);
    Integer i = low;
    for (Integer x : values) VarArrayPut(a, Variant(x), {i++});
    return a;
}

// The value must write exactly these bytes, and the same bytes must read back as readType. The two
// differ for Int64 and Word: their record is the type code alone, so nothing is left to restore
// the 7 from and Empty comes back.
TEST(VarRecord, GoldenBytesBothWays) {
    struct Case {
        const char* name;
        Variant value;
        std::string bytes;
        TVarType readType;  // the type read back
    };
    Variant bools = VarArrayCreate({0, 1}, varBoolean);
    VarArrayPut(bools, Variant(true), {1});
    Variant smalls = VarArrayCreate({0, 1}, varSmallint);  // negative 16-bit elements
    VarArrayPut(smalls, Variant(short(-1)), {0});
    VarArrayPut(smalls, Variant(short(-32768)), {1});
    Variant grid = VarArrayCreate({1, 2, 0, 2}, varByte);  // 2 x 3, first index fastest
    // Each element carries its own indexes as i * 10 + j, so [2, 1] is 21 and a swapped index
    // shows in the bytes.
    for (Integer i = 1; i <= 2; ++i)
        for (Integer j = 0; j <= 2; ++j) VarArrayPut(grid, Variant(Byte(i * 10 + j)), {i, j});
    // A record is a two-byte type code, low byte first, then the payload. Strings put a four-byte
    // count before the text; for OleStr it counts characters, so 2 means four bytes. Currency
    // counts ten-thousandths: 1.5 is 15000, or 0x3A98. An array adds 0x2000 to the code, then has
    // a two-byte dimension count, an element count and a low bound of four bytes each per
    // dimension, and the packed elements.
    const Case cases[] = {
        {"Integer 5", Variant(5), B({0x03, 0, 5, 0, 0, 0}), varInteger},
        {"Smallint -2", Variant(short(-2)), B({0x02, 0, 0xFE, 0xFF}), varSmallint},
        {"Smallint lowest", Variant(short(-32768)), B({0x02, 0, 0x00, 0x80}), varSmallint},
        {"Smallint highest", Variant(short(32767)), B({0x02, 0, 0xFF, 0x7F}), varSmallint},
        {"Byte highest", Variant(Byte(0xFF)), B({0x11, 0, 0xFF}), varByte},
        {"Byte", Variant(Byte(0xAB)), B({0x11, 0, 0xAB}), varByte},
        {"Boolean true", Variant(true), B({0x0B, 0, 0xFF, 0xFF}), varBoolean},
        {"Boolean false", Variant(false), B({0x0B, 0, 0, 0}), varBoolean},
        {"Single 1.5", Variant(1.5f), B({0x04, 0, 0, 0, 0xC0, 0x3F}), varSingle},
        {"Double -2.5", Variant(-2.5), B({0x05, 0, 0, 0, 0, 0, 0, 0, 0x04, 0xC0}), varDouble},
        {"Currency 1.5", Variant::OfCurrencyRaw(15000), B({0x06, 0, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}),
         varCurrency},
        {"Date 2.0", Variant::OfDate(2.0), B({0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}), varDate},
        {"Error", Variant::OfError(HRESULT(0x80020004)), B({0x0A, 0, 0x04, 0, 0x02, 0x80}),
         varError},
        {"empty OleStr", Variant(WideString()), B({0x08, 0, 0, 0, 0, 0}), varOleStr},
        {"OleStr Яa", Variant(WideString(u"Яa")), B({0x08, 0, 2, 0, 0, 0, 0x2F, 0x04, 0x61, 0}),
         varOleStr},
        {"String abc", Variant(AnsiString("abc")), B({0x00, 0x01, 3, 0, 0, 0, 'a', 'b', 'c'}),
         varString},
        {"String 1251", Variant("Да"_a), B({0x00, 0x01, 2, 0, 0, 0, 0xC4, 0xE0}), varString},
        {"Null", Null, B({0x01, 0}), varNull},
        {"Empty", Unassigned, B({0x00, 0}), varEmpty},
        {"Dispatch", Variant::OfDispatch(nullptr), B({0x09, 0}), varDispatch},
        {"Unknown", Variant(static_cast<IUnknown*>(nullptr)), B({0x0D, 0}), varUnknown},
        {"Any", Variant::OfAny(nullptr), B({0x01, 0x01}), varAny},
        {"Int64: type only", Variant(Int64(7)), B({0x14, 0}), varEmpty},
        {"Word: type only", Variant(Word(7)), B({0x12, 0}), varEmpty},
        {"Integer array 1..3", IntArray(1, {10, 20, -1}),
         B({0x03, 0x20, 1, 0, 3,  0, 0, 0, 1,    0,    0,    0,
            10,   0,    0, 0, 20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         varArray | varInteger},
        {"Boolean array", bools, B({0x0B, 0x20, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}),
         varArray | varBoolean},
        {"2-D byte array, last dimension first", grid,
         B({0x11, 0x20, 2, 0, 3, 0, 0, 0,  0,  0,  0,  0,  2,
            0,    0,    0, 1, 0, 0, 0, 10, 20, 11, 21, 12, 22}),
         varArray | varByte},
        {"Smallint array of negatives", smalls,
         B({0x02, 0x20, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x80}),
         varArray | varSmallint},
        {"empty Integer array", VarArrayCreate({0, -1}, varInteger),
         B({0x03, 0x20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), varArray | varInteger},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        StmWriteVar(&m, c.value);
        EXPECT_EQ(Content(m), c.bytes) << c.name;
        // The extra 0x7F plays the part of whatever follows the record in a stream; the position
        // check catches a reader that takes it or stops early.
        TBytes in(c.bytes + "\x7F");
        Variant back = Variant(99);
        EXPECT_TRUE(StmReadVar(&in, back)) << c.name;
        EXPECT_EQ(back.VType(), c.readType) << c.name;
        EXPECT_EQ(in.Position(), Int64(c.bytes.size())) << c.name;  // the next byte stays
        bool comparable =
            c.readType != varDispatch && c.readType != varUnknown && c.readType != varAny;
        if (c.readType == c.value.VType() && comparable) {
            // The grid is left out here; its bounds are compared below and two of its elements are
            // read after the loop.
            if (VarArrayDimCount(back) <= 1) {
                EXPECT_TRUE(VarEqualX(back, c.value)) << c.name;
            }
            if (VarIsArray(back)) {
                for (Integer d = 1; d <= VarArrayDimCount(back); ++d) {
                    EXPECT_EQ(VarArrayLowBound(back, d), VarArrayLowBound(c.value, d)) << c.name;
                    EXPECT_EQ(VarArrayHighBound(back, d), VarArrayHighBound(c.value, d)) << c.name;
                }
            }
        }
    }
    // The 2-D array element by element.
    TMemoryStream m;
    StmWriteVar(&m, grid);
    m.SetPosition(0);
    Variant g;
    StmReadVar(&m, g);
    // With the two dimensions exchanged, [2, 1] would give 12 instead of 21.
    EXPECT_EQ(VarArrayGet(g, {2, 1}).AsInteger(), 21);
    EXPECT_EQ(VarArrayGet(g, {1, 2}).AsInteger(), 12);
}

// References keep their flag in the code: a single value gets no payload, an array the
// block of the array it refers to.
TEST(VarRecord, ByReferenceValuesKeepTheFlaggedCode) {
    Integer x = 5;
    AnsiString text = "abc";
    Variant inner(7);
    Variant array = IntArray(1, {10});
    // An array reference points to a pointer to the array, so that pointer needs a variable of its
    // own. Both it and the array must outlive the cases.
    TVarArray* arrayRef = array.Data().VArray;
    TVarArray* nilArray = nullptr;
    struct Case {
        const char* name;
        Variant value;
        std::string bytes;
        TVarType readType;
    };
    // The by-reference flag is 0x4000: Integer becomes 0x4003, stored as 03 40, and an Integer
    // array 0x6003, stored as 03 60. Read back, the single values give Empty, while the array
    // returns as an ordinary one without the flag.
    const Case cases[] = {
        {"Integer", Variant::OfByRef(varInteger, &x), B({0x03, 0x40}), varEmpty},
        {"String", Variant::OfByRef(varString, &text), B({0x00, 0x41}), varEmpty},
        {"Variant", Variant::OfByRef(varVariant, &inner), B({0x0C, 0x40}), varEmpty},
        {"Integer array", Variant::OfByRef(TVarType(varArray | varInteger), &arrayRef),
         B({0x03, 0x60, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0}), varArray | varInteger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream m;
        StmWriteVar(&m, c.value);
        EXPECT_EQ(Content(m), c.bytes);
        TBytes in(c.bytes + "\x7F");
        Variant back = Variant(99);
        EXPECT_TRUE(StmReadVar(&in, back));
        EXPECT_EQ(back.VType(), c.readType);
        EXPECT_EQ(in.Position(), Int64(c.bytes.size()));
    }
    EXPECT_EQ(x, 5);  // the targets are untouched
    EXPECT_EQ(text, "abc");
    // A reference to no array has no block to write: refused before anything is written.
    TMemoryStream m;
    EXPECT_THROW(StmWriteVar(&m, Variant::OfByRef(TVarType(varArray | varInteger), &nilArray)),
                 EVariantError);
    EXPECT_EQ(m.Size(), 0);
}

// The refusal has to come before the type code goes out, because a code without its elements would
// shift everything read after it. Having a size is not enough to be accepted: VarTypeSize gives 16
// for Variant, yet Variant elements are refused.
TEST(VarRecord, RefusedArrays) {
    struct Case {
        const char* name;
        Variant value;
    };
    const Case cases[] = {
        {"Variant elements", VarArrayOf({Variant(1), Variant("x")})},
        {"OleStr elements", VarArrayCreate({0, 1}, varOleStr)},
        {"Unknown elements", VarArrayCreate({0, 1}, varUnknown)},
        {"Dispatch elements", VarArrayCreate({0, 1}, varDispatch)},
        {"ShortInt elements (no record size)", VarArrayCreate({0, 1}, varShortInt)},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        EXPECT_THROW(StmWriteVar(&m, c.value), EVariantError) << c.name;
        EXPECT_EQ(m.Size(), 0) << c.name;  // nothing written
    }
}

// Three outcomes are kept apart. Less than a whole type code returns False and empties the
// Variant. A payload that breaks off or claims impossible sizes raises EReadError. A dimension
// count of 0 or 65 returns True with Empty.
TEST(VarRecord, ShortAndDamagedRecords) {
    TBytes one(B({0x03}));
    Variant v = 1;
    EXPECT_FALSE(StmReadVar(&one, v));
    EXPECT_TRUE(v.IsEmpty());
    struct Case {
        const char* name;
        std::string bytes;
        bool raises;
        TVarType type;  // when not raised
    };
    // Several rows aim at the size arithmetic. The huge OleStr count, 0x7FFFFFFF, passes 32 bits
    // once doubled to bytes. Low bound 2147483647 with two elements needs high bound 2147483648;
    // the lowest bound with none needs -2147483649. Three counts of 65536 multiply to 2^48, which
    // is 0 in 32 bits. The OleStr and Variant arrays bring enough bytes for one element, 4 and 16,
    // so it is the element type that is refused.
    const Case cases[] = {
        {"Integer cut short", B({0x03, 0, 5, 0}), true, 0},
        {"Double cut short", B({0x05, 0, 1, 2, 3, 4, 5, 6, 7}), true, 0},
        {"String longer than the rest", B({0x00, 0x01, 9, 0, 0, 0, 'a'}), true, 0},
        {"String negative length", B({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), true, 0},
        {"String length missing", B({0x00, 0x01, 1, 0}), true, 0},
        {"OleStr longer than the rest", B({0x08, 0, 2, 0, 0, 0, 'a', 0, 'b'}), true, 0},
        {"OleStr huge length", B({0x08, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}), true, 0},
        {"array count missing", B({0x03, 0x20, 1}), true, 0},
        {"array of 0 dimensions", B({0x03, 0x20, 0, 0, 'z'}), false, varEmpty},
        {"array of 65 dimensions", B({0x03, 0x20, 65, 0, 'z'}), false, varEmpty},
        {"array bounds cut short", B({0x03, 0x20, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0}), true, 0},
        {"array elements cut short", B({0x03, 0x20, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
         true, 0},
        {"array negative count", B({0x03, 0x20, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), true,
         0},
        {"array empty dimension below the lowest bound",
         B({0x11, 0x20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}), true, 0},
        {"array high bound past 32 bits",
         B({0x11, 0x20, 1, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}), true, 0},
        {"array counts multiplying past the rest",
         B({0x11, 0x20, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
            0,    0,    0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}),
         true, 0},
        {"array of OleStr from outside", B({0x08, 0x20, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}),
         true, 0},
        {"array of Variants from outside",
         B({0x0C, 0x20, 1, 0, 1, 0, 0, 0,  0,  0,  0,  0,  1,  2,
            3,    4,    5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         true, 0},
    };
    for (const Case& c : cases) {
        TBytes s(c.bytes);
        // A known value shows that a raising read leaves the Variant alone and that the other rows
        // really replace it.
        Variant kept = AnsiString("kept");
        if (c.raises) {
            EXPECT_THROW(StmReadVar(&s, kept), EReadError) << c.name;
            EXPECT_EQ(VarToStr(kept), "kept") << c.name;  // the caller's Variant as it was
        } else {
            EXPECT_TRUE(StmReadVar(&s, kept)) << c.name;
            EXPECT_EQ(kept.VType(), c.type) << c.name;
            EXPECT_EQ(s.Position(), 4) << c.name;  // just behind the dimension count
        }
    }
}

TEST(VarHelpers, TypeNamesAndSizes) {
    struct Case {
        TVarType type;
        const char* text;
        Integer size;
    };
    // Flags are spelled out before the base name and make the size 0, even where the base type has
    // one: Integer is 4, ByRef Array Integer 0. Codes without a name appear in hex. A name does
    // not promise a size either, as ShortInt and Decimal show.
    const Case cases[] = {
        {0x0003, "Integer", 4},       {0x0100, "String", 4},   {0x0101, "Any", 4},
        {0x000F, "$0F", 0},           {0x0015, "$0015", 0},    {0x6003, "ByRef Array Integer", 0},
        {0x200C, "Array Variant", 0}, {0x000C, "Variant", 16}, {0x0011, "Byte", 1},
        {0x0014, "Int64", 8},         {0x0010, "ShortInt", 0}, {0x000E, "Decimal", 0},
        {0x0102, "$0102", 0},         {0x000B, "Boolean", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarTypeAsText(c.type), c.text) << c.text;
        EXPECT_EQ(VarTypeSize(c.type), c.size) << c.text;
    }
    EXPECT_TRUE(VarTypeIsOrdinal(varBoolean));
    EXPECT_FALSE(VarTypeIsOrdinal(varDouble));
    EXPECT_TRUE(VarTypeIsNumeric(varCurrency));
    EXPECT_TRUE(VarTypeIsSimple(varDate));
    EXPECT_FALSE(VarTypeIsSimple(varShortInt));
    EXPECT_TRUE(VarIsStr(Variant(WideString(u"w"))));
    EXPECT_FALSE(VarIsNumeric(IntArray(0, {1})));
    EXPECT_TRUE(opCmp2Bool[3][1]);
    EXPECT_FALSE(opCmp2Bool[2][2]);
}

TEST(VarHelpers, ComparisonAndEquality) {
    // Null, Empty and zero are three different values here, whereas Integer 2 and Double 2.0 count
    // as the same.
    EXPECT_TRUE(VarSameValue(Null, Null));
    EXPECT_FALSE(VarSameValue(Null, Unassigned));
    EXPECT_FALSE(VarSameValue(Unassigned, Variant(0)));
    EXPECT_FALSE(VarSameValue(Variant(0), Unassigned));
    EXPECT_TRUE(VarSameValue(Variant(2), Variant(2.0)));
    // The result is the sign of the comparison, and Null sorts below a number from either side.
    // VarInRange includes its upper limit.
    EXPECT_EQ(CompareVar(Variant(1), Variant(2)), -1);
    EXPECT_EQ(CompareVar(Null, Variant(2)), -1);
    EXPECT_EQ(CompareVar(Variant(3), Null), 1);
    EXPECT_TRUE(VarInRange(Variant(5), Variant(1), Variant(5)));
    EXPECT_FALSE(VarInRange(Variant(6), Variant(1), Variant(5)));
    // Integer is code 3 and String 0x100, so 1 sorts before "1" although both read the same as
    // text.
    EXPECT_EQ(CompareVarX(Variant(1), Variant(AnsiString("1")), 0), -1);  // by type code first
    EXPECT_EQ(CompareVarX(Variant("abc"_a), Variant("ABD"_a), 1), -1);    // NORM_IGNORECASE
    EXPECT_EQ(CompareVarX(Variant(WideString(u"b")), Variant(WideString(u"a")), 0), 1);

    struct Case {
        const char* name;
        Variant a, b;
        bool equal, equalX;
    };
    // VarEqual goes by value, VarEqualX wants equal types as well: Integer 1 and Double 1.0
    // satisfy only the first, alone or inside Variant arrays. Bounds count for both, so 1, 2 held
    // at 1..2 differs from 1, 2 at 0..1.
    const Case cases[] = {
        {"same arrays", IntArray(1, {1, 2}), IntArray(1, {1, 2}), true, true},
        {"different element", IntArray(1, {1, 2}), IntArray(1, {1, 3}), false, false},
        {"different bounds", IntArray(1, {1, 2}), IntArray(0, {1, 2}), false, false},
        {"longer second", IntArray(1, {1, 2}), IntArray(1, {1, 2, 3}), false, false},
        {"empty arrays", VarArrayCreate({0, -1}, varInteger), VarArrayCreate({0, -1}, varInteger),
         true, true},
        {"array and scalar", IntArray(0, {1}), Variant(1), false, false},
        {"Variant arrays, mixed element types", VarArrayOf({Variant(1)}),
         VarArrayOf({Variant(1.0)}), true, false},
        {"scalars of two types", Variant(1), Variant(1.0), true, false},
        {"Null and Null", Null, Null, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VarEqual(c.a, c.b), c.equal) << c.name;
        EXPECT_EQ(VarEqualX(c.a, c.b), c.equalX) << c.name;
    }
    // The numbers are low bound, high bound and dimension. A dimension the array lacks, or a value
    // that is no array, gives False without raising.
    EXPECT_TRUE(VarArrayIsBound(IntArray(1, {1, 2, 3}), 1, 3, 1));
    EXPECT_FALSE(VarArrayIsBound(IntArray(1, {1, 2, 3}), 1, 3, 2));
    EXPECT_FALSE(VarArrayIsBound(Variant(1), 0, 0, 1));
}

TEST(VarHelpers, AdjustTypeAndElements) {
    struct Case {
        const char* text;
        TVarType type;
    };
    // Text that reads as a whole number, signed or in $ hex, becomes Integer, and "1.5" becomes
    // Double. Anything else stays String, the empty text included; it does not turn into 0.
    const Case cases[] = {
        {"12", varInteger}, {"-7", varInteger}, {"$1F", varInteger}, {"1.5", varDouble},
        {"1,5", varString}, {"abc", varString}, {"", varString},
    };
    for (const Case& c : cases) {
        Variant r;
        VarAdjustType(Variant(AnsiString(c.text)), r);
        EXPECT_EQ(r.VType(), c.type) << c.text;
    }
    Variant r;
    VarAdjustType(Variant(AnsiString("$1F")), r);
    EXPECT_EQ(r.AsInteger(), 31);
    VarAdjustType(Variant(AnsiString("1.5")), r);
    EXPECT_EQ(r.AsDouble(), 1.5);

    // A single value acts like a list of one: index 0 gives it, index 1 gives Empty. So does an
    // index past an array's high bound. As r is reused, Empty also shows that its former value was
    // cleared.
    VAVar(Variant(7), 1, r);
    EXPECT_TRUE(r.IsEmpty());
    VAVar(Variant(7), 0, r);
    EXPECT_EQ(r.AsInteger(), 7);
    VAVar(IntArray(0, {4, 5}), 1, r);
    EXPECT_EQ(r.AsInteger(), 5);
    VAVar(IntArray(0, {4, 5}), 2, r);
    EXPECT_TRUE(r.IsEmpty());
}

TEST(VarHelpers, RawDataAndHash) {
    AnsiString src = "text", dst;
    // Both sides are bare addresses here, so the type code alone tells how to read them, and both
    // variables must really have that type.
    VarDataCopy(&src, &dst, varString);
    EXPECT_EQ(dst, "text");
    double d1 = 2.5, d2 = 0;
    VarDataCopy(&d1, &d2, varDouble);
    EXPECT_EQ(d2, 2.5);
    Variant vs = 3, vd;
    VarDataCopy(&vs, &vd, varVariant);
    EXPECT_EQ(vd.AsInteger(), 3);

    // A Variant source is converted to the target type: "12" arrives as 12, and 5 as a WordBool
    // True, which is -1. Text that is no number raises.
    Smallint sm = 0;
    VarDataCopy(Variant(AnsiString("12")), &sm, varSmallint);
    EXPECT_EQ(sm, 12);
    WordBool wb = 0;
    VarDataCopy(Variant(5), &wb, varBoolean);
    EXPECT_EQ(wb, -1);
    WideString ws;
    VarDataCopy(Variant(7), &ws, varOleStr);
    EXPECT_EQ(ws, u"7");
    EXPECT_THROW(VarDataCopy(Variant(AnsiString("x")), &sm, varSmallint), EVariantError);

    // With varByRef the later 42 shows through, so x must live as long as v refers to it. Without
    // the flag v keeps 42 when x becomes 43.
    Integer x = 41;
    Variant v;
    VarOfData(&x, varInteger | varByRef, v);
    x = 42;
    EXPECT_EQ(VarCopyInd(v).AsInteger(), 42);  // a reference to the data itself
    VarOfData(&x, varInteger, v);
    x = 43;
    EXPECT_EQ(v.AsInteger(), 42);  // a copy
    VarOfData(nullptr, varVariant, v);
    EXPECT_TRUE(v.IsEmpty());
    VarOfData(nullptr, varString, v);
    EXPECT_EQ(v.VType(), varString);
    VarOfData(&src, varString, v);
    EXPECT_EQ(VarToStr(v), "text");
    // Every type gives a Variant of that type: nil data a zero value, data a copy.
    Integer data = 9;
    struct Of {
        const char* name;
        const void* data;
        TVarType type;
    } ofs[] = {
        {"nil Error", nullptr, varError},
        {"nil Decimal", nullptr, varDecimal},
        {"nil Integer array", nullptr, TVarType(varArray | varInteger)},
        {"nil Byte array", nullptr, TVarType(varArray | varByte)},
        {"nil Empty", nullptr, varEmpty},
        {"nil Null", nullptr, varNull},
        {"data Empty", &data, varEmpty},
        {"data Null", &data, varNull},
        {"nil Integer", nullptr, varInteger},
    };
    for (const Of& o : ofs) {
        SCOPED_TRACE(o.name);
        // Preset to 5 so that a call that does nothing fails the type check or, for Integer, the
        // value check.
        v = Variant(5);
        VarOfData(o.data, o.type, v);
        EXPECT_EQ(v.VType(), o.type);
        if (o.type & varArray) {
            EXPECT_EQ(VarArrayDimCount(v), 1);
            EXPECT_EQ(VarArrayHighBound(v, 1) - VarArrayLowBound(v, 1) + 1, 0);
        }
        if (o.type == varError) {
            EXPECT_EQ(v.Data().VError, 0);
        }
        if (o.type == varInteger) {
            EXPECT_EQ(v.AsInteger(), 0);
        }
    }
    EXPECT_EQ(data, 9);
    v.Clear();

    // 3 + 29 * HashOf(05 00 00 00): h = 17; h = h * 29 + byte over the four bytes.
    Integer five = 5;
    // In numbers: 17 * 29 + 5 = 498, the three zero bytes make it 14442, 418818 and 12145722, and
    // 3 + 29 * 12145722 = 352225941. Cardinal is unsigned, so longer data wraps around without
    // undefined overflow.
    Cardinal h = 17;
    for (Byte b : {5, 0, 0, 0}) h = h * 29 + b;
    EXPECT_EQ(VarDataHash(&five, varInteger), Integer(3 + 29 * h));
    AnsiString ab = "ab";
    // The characters are hashed, not the pointer in the variable; 0x100 is the String code. Wide
    // text also goes in byte by byte, so 'a' adds 0x61 and then 0.
    Cardinal hs = (17u * 29 + 'a') * 29 + 'b';
    EXPECT_EQ(VarDataHash(&ab, varString), Integer(0x100 + 29 * hs));
    WideString wa = u"a";
    Cardinal hw = (17u * 29 + 'a') * 29 + 0;
    EXPECT_EQ(VarDataHash(&wa, varOleStr), Integer(8 + 29 * hw));
    // Null has no data to hash, so only the start value counts: 1 + 29 * 17 = 494.
    EXPECT_EQ(VarDataHash(nullptr, varNull), Integer(1 + 29 * 17));
}

}  // namespace
