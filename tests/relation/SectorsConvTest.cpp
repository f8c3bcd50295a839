// Sector conversions, status bits, fixed-string truncation, long buffers and their stream.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "platform/rtl/ComBase.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "relation/Sectors.h"

namespace {

// A conversion case writes through one typed setter and reads back through one typed getter, so a
// value can enter a sector as one type and leave as another. SetKind picks the setter in ApplySet
// and GetKind picks the getter in ApplyGet. A new value here needs its own case in the matching
// switch.
enum SetKind { sInt, sInt64, sFloat, sCurr, sStr, sBool, sPtr, sVar };
enum GetKind { gInt, gInt64, gFloat, gCurr, gStr, gBool, gPtr, gVarType, gVarText };

// One crossing of setter and getter on a sector of the given type code and size. The expected
// result is text whatever the getter, because ApplyGet turns its result into a string, so one
// column serves numbers, pointers and variant type codes alike.
struct ConvRow {
    const char* name;
    Word code;
    Integer size;
    SetKind set;
    Variant in;
    GetKind get;
    const char* expected;
};

// The input is first converted to the argument type of the chosen setter, so a row's value must be
// convertible to that type. To test how the sector itself parses text, a row uses sStr: "12x" then
// reaches SetAsString unparsed.
void ApplySet(TSector* s, SetKind k, const Variant& v) {
    switch (k) {
        case sInt:
            s->SetAsInteger(v.AsInteger());
            break;
        case sInt64:
            s->SetAsInt64(v.AsInt64());
            break;
        case sFloat:
            s->SetAsFloat(v.AsDouble());
            break;
        case sCurr:
            // Currency travels as its raw scaled integer, four decimals to the unit, so no
            // floating-point step can disturb it: raw 15000 is 1.5.
            s->SetAsCurrency(Currency::FromRaw(v.AsCurrencyRaw()));
            break;
        case sStr:
            s->SetAsString(v.AsString());
            break;
        case sBool:
            s->SetAsBoolean(v.AsBoolean());
            break;
        case sPtr:
            // The integer becomes an address that is stored and printed but not followed here, so
            // a row can use a made-up one such as 16.
            s->SetAsPointer(reinterpret_cast<Pointer>(intptr_t(v.AsInt64())));
            break;
        case sVar:
            s->SetAsVariant(v);
            break;
    }
}

// Renders the getter's result as text for comparison with the row. Fractions come out with a
// decimal comma, which is why rows expect "1,25". gVarType gives the numeric type code of the
// variant that the sector returns, while gVarText gives that variant's text.
AnsiString ApplyGet(TSector* s, GetKind k) {
    switch (k) {
        case gInt:
            return IntToStr(s->GetAsInteger());
        case gInt64:
            return IntToStr(s->GetAsInt64());
        case gFloat:
            return FloatToStr(s->GetAsFloat());
        case gCurr:
            return CurrToStr(s->GetAsCurrency());
        case gStr:
            return s->GetAsString();
        case gBool:
            return s->GetAsBoolean() ? "1" : "0";
        case gPtr:
            return IntToStr(Int64(reinterpret_cast<intptr_t>(s->GetAsPointer())));
        case gVarType:
            return IntToStr(Integer(s->GetAsVariant().VType()));
        case gVarText:
            return VarToStr(s->GetAsVariant());
    }
    // The cases above return for every GetKind listed, so this line just gives the function a
    // result for a value outside the enum.
    return "";
}

// One open relation with one record and one sector of the row's type.
struct OneSector {
    TRelation rel;
    TSector* s;
    // Append and Post leave one posted record current, so a test can write and read through s at
    // once. Nothing has been written to the sector yet, so it starts out null.
    OneSector(Word code, Integer size) {
        s = rel.AddSector("F", code, size);
        rel.Open();
        rel.Append();
        rel.Post();
    }
};

TEST(SectorConv, MatrixPerClass) {
    // Several rows rest on arithmetic. Halves round to even: 2.5 gives 2, 3.5 gives 4, and raw
    // currency 15000 (1.5) gives 2. A two-byte integer holds -1 as 0xFFFF and reads back 65535.
    // Time counts milliseconds of a day of 86400000, so 0.5 reads as 43200000 and 3600000 is
    // stored as 1/24. The value 9007199254740993 is 2^53 + 1, which a double cannot hold, so a
    // detour through a double would change its last digit.
    const ConvRow rows[] = {
        // TSector, code 3
        {"int store", sdtInteger, 4, sInt, Variant(-7), gStr, "-7"},
        {"int from float rounds half even", sdtInteger, 4, sFloat, Variant(2.5), gInt, "2"},
        {"int from float 3.5", sdtInteger, 4, sFloat, Variant(3.5), gInt, "4"},
        {"int from curr", sdtInteger, 4, sCurr, Variant::OfCurrencyRaw(15000), gInt, "2"},
        {"int from text lenient", sdtInteger, 4, sStr, Variant("12x"), gInt, "12"},
        {"int from text", sdtInteger, 4, sStr, Variant(" 42 "), gInt, "42"},
        {"int size 2 zero-extends", sdtInteger, 2, sInt, Variant(-1), gInt, "65535"},
        {"int size 1 zero-extends", sdtInteger, 1, sInt, Variant(-1), gInt, "255"},
        {"int bool", sdtInteger, 4, sBool, Variant(true), gInt, "1"},
        {"int as variant type", sdtInteger, 4, sInt, Variant(5), gVarType, "3"},
        {"int from int64 low bits", sdtInteger, 4, sInt64, Variant(Int64(0x100000005LL)), gInt,
         "5"},
        // code 5
        {"float store", sdtFloat, 0, sFloat, Variant(1.25), gStr, "1,25"},
        {"float as int rounds", sdtFloat, 0, sFloat, Variant(-2.5), gInt, "-2"},
        {"float as pointer truncates", sdtFloat, 0, sFloat, Variant(7.9), gPtr, "7"},
        {"float from text", sdtFloat, 0, sStr, Variant("3,5"), gFloat, "3,5"},
        {"float as variant type", sdtFloat, 0, sFloat, Variant(1.0), gVarType, "5"},
        // code 6
        {"curr store", sdtCurrency, 0, sCurr, Variant::OfCurrencyRaw(15000), gStr, "1,5"},
        {"curr from float", sdtCurrency, 0, sFloat, Variant(0.12344), gCurr, "0,1234"},
        {"curr from text", sdtCurrency, 0, sStr, Variant("2,75"), gFloat, "2,75"},
        {"curr as int rounds", sdtCurrency, 0, sStr, Variant("2,5"), gInt, "2"},
        {"curr as variant type", sdtCurrency, 0, sInt, Variant(1), gVarType, "6"},
        // code 11
        {"bool text", sdtBoolean, 0, sBool, Variant(true), gStr, "TRUE"},
        {"bool false text", sdtBoolean, 0, sInt, Variant(0), gStr, "FALSE"},
        {"bool from Y", sdtBoolean, 0, sStr, Variant("yes"), gBool, "1"},
        {"bool from Д", sdtBoolean, 0, sStr, Variant("Да"_a), gBool, "1"},
        {"bool from N", sdtBoolean, 0, sStr, Variant("No"), gBool, "0"},
        {"bool as pointer is nil", sdtBoolean, 0, sBool, Variant(true), gPtr, "0"},
        {"bool as variant type", sdtBoolean, 0, sBool, Variant(true), gVarType, "11"},
        // code 20
        {"int64 store", sdtInt64, 0, sInt64, Variant(Int64(9007199254740993LL)), gStr,
         "9007199254740993"},
        {"int64 variant keeps digits", sdtInt64, 0, sVar, Variant(Int64(9007199254740993LL)),
         gInt64, "9007199254740993"},
        {"int64 as variant type", sdtInt64, 0, sInt, Variant(1), gVarType, "20"},
        {"int64 from float", sdtInt64, 0, sFloat, Variant(1e10), gInt64, "10000000000"},
        // code 257
        {"pointer text", sdtPointer, 0, sInt, Variant(255), gStr, "$000000FF"},
        {"pointer from text", sdtPointer, 0, sStr, Variant("$FF"), gInt, "255"},
        {"pointer bool false is nil", sdtPointer, 0, sBool, Variant(false), gPtr, "0"},
        // a negative integer keeps its sign in a pointer-sized slot
        {"pointer negative int reads back", sdtPointer, 0, sInt, Variant(-1), gInt, "-1"},
        {"pointer negative int as int64", sdtPointer, 0, sInt, Variant(-1), gInt64, "-1"},
        {"pointer negative int as float", sdtPointer, 0, sInt, Variant(-1), gFloat, "-1"},
        {"pointer negative int as variant", sdtPointer, 0, sInt, Variant(-1), gVarText, "-1"},
        {"pointer negative int variant type", sdtPointer, 0, sInt, Variant(-1), gVarType, "3"},
        {"pointer negative int text", sdtPointer, 0, sInt, Variant(-1), gStr, "$FFFFFFFF"},
        {"pointer lowest int text", sdtPointer, 0, sInt, Variant(INT32_MIN), gStr, "$80000000"},
        {"pointer lowest int reads back", sdtPointer, 0, sInt, Variant(INT32_MIN), gInt64,
         "-2147483648"},
        {"pointer highest int reads back", sdtPointer, 0, sInt, Variant(INT32_MAX), gInt64,
         "2147483647"},
        {"pointer from negative float", sdtPointer, 0, sFloat, Variant(-2.0), gVarText, "-2"},
        {"pointer wide value keeps its digits", sdtPointer, 0, sPtr, Variant(Int64(0x123456789ALL)),
         gStr, "$123456789A"},
        // TStrSector
        {"fstr int text", sdtString, 10, sInt, Variant(12), gStr, "12"},
        {"fstr float text", sdtString, 10, sFloat, Variant(1.5), gStr, "1,5"},
        {"fstr to int lenient", sdtString, 10, sStr, Variant("abc"), gInt, "0"},
        {"fstr bool text", sdtString, 10, sBool, Variant(false), gStr, "FALSE"},
        {"fstr pointer text", sdtString, 12, sPtr, Variant(Int64(16)), gStr, "$00000010"},
        {"fstr variant is text", sdtString, 10, sInt, Variant(1), gVarType, "256"},
        {"fstr int64 text", sdtString, 30, sInt64, Variant(Int64(-5000000000LL)), gStr,
         "-5000000000"},
        {"fstr int64 reads whole", sdtString, 30, sStr, Variant("-5000000000"), gInt64,
         "-5000000000"},
        {"fstr int64 lenient", sdtString, 30, sStr, Variant("12ab"), gInt64, "12"},
        {"lstr text", sdtLongString, 0, sStr, Variant("hello"), gStr, "hello"},
        {"lstr to float", sdtLongString, 0, sStr, Variant("2,5"), gFloat, "2,5"},
        {"blob bytes", sdtBlob, 0, sStr, Variant("ab"), gStr, "ab"},
        // TDBSector
        {"datetime round trip", sdtDateTime, 0, sFloat, Variant(45000.5), gFloat, "45000,5"},
        {"datetime as int truncates", sdtDateTime, 0, sFloat, Variant(45000.75), gInt, "45000"},
        {"date drops time", sdtDate, 0, sFloat, Variant(45000.75), gFloat, "45000"},
        {"time drops date", sdtTime, 0, sFloat, Variant(45000.25), gFloat, "0,25"},
        {"time as int is msecs", sdtTime, 0, sFloat, Variant(0.5), gInt, "43200000"},
        {"time from int msecs", sdtTime, 0, sInt, Variant(3600000), gFloat, "0,0416666666666667"},
        {"date variant is double", sdtDate, 0, sFloat, Variant(2.0), gVarType, "5"},
        {"date bool false is zero", sdtDate, 0, sBool, Variant(false), gFloat, "0"},
        {"date from text", sdtDate, 0, sStr, Variant("45001"), gInt, "45001"},
        {"date pointer is nil", sdtDate, 0, sFloat, Variant(3.0), gPtr, "0"},
        {"datetime as int64 truncates", sdtDateTime, 0, sFloat, Variant(45000.75), gInt64, "45000"},
        {"date as int64 before year 1900", sdtDate, 0, sFloat, Variant(-600000.0), gInt64,
         "-600000"},
        {"time as int64 is msecs", sdtTime, 0, sFloat, Variant(0.5), gInt64, "43200000"},
        // TVarSector
        {"variant keeps type", sdtVariant, 0, sVar, Variant(AnsiString("x")), gVarType, "256"},
        {"variant int", sdtVariant, 0, sInt, Variant(9), gFloat, "9"},
        {"variant text", sdtVariant, 0, sStr, Variant("abc"), gStr, "abc"},
        {"variant pointer nil", sdtVariant, 0, sInt, Variant(9), gPtr, "0"},
        {"variant int64 above 32 bits", sdtVariant, 0, sVar, Variant(Int64(5000000000LL)), gInt64,
         "5000000000"},
        {"variant int64 below 32 bits", sdtVariant, 0, sVar, Variant(Int64(-5000000000LL)), gInt64,
         "-5000000000"},
        {"variant double above 32 bits", sdtVariant, 0, sFloat, Variant(1e10), gInt64,
         "10000000000"},
        {"variant int64 of a small value", sdtVariant, 0, sInt, Variant(-3), gInt64, "-3"},
    };
    for (const ConvRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A new relation for every row keeps the value and status of one case from reaching the
        // next.
        OneSector f(r.code, r.size);
        ApplySet(f.s, r.set, r.in);
        EXPECT_EQ(ApplyGet(f.s, r.get), AnsiString(r.expected));
    }
}

TEST(SectorConv, DefaultsAndTypeChecks) {
    EXPECT_EQ(DefaultSectorSize(sdtBlob), 0);
    EXPECT_EQ(DefaultSectorSize(0x2011), 8);
    // For a long string the default size is a text limit that counts the closing zero, so 255
    // characters fit. The record itself holds a much smaller slot, as the SlotSize check below
    // shows.
    EXPECT_EQ(DefaultSectorSize(sdtLongString), 256);
    EXPECT_EQ(DefaultSectorSize(sdtVariant), 8);
    EXPECT_EQ(DefaultSectorClass(sdtDate), TDBSector::StaticClass());
    EXPECT_EQ(DefaultSectorClass(sdtInterface), TVarSector::StaticClass());
    EXPECT_EQ(DefaultSectorClass(sdtBlob), TStrSector::StaticClass());
    EXPECT_EQ(DefaultSectorClass(sdtInt64), TSector::StaticClass());

    TRelation rel;
    // DefaultSectorSize answers 8 for this type, yet the added sector reports 16, so code that
    // needs the real size must ask the sector and not the default.
    EXPECT_EQ(rel.AddSector("V", sdtVariant)->Size, 16);
    EXPECT_EQ(rel.AddSector("L", sdtLongString)->SlotSize, 8);
    // An explicit sector class must suit the type code: a plain TSector is refused for a date,
    // whose default class is TDBSector.
    EXPECT_THROW(rel.AddSector("X", sdtDate, 0, nullptr, TSector::StaticClass()), Exception);
    // A calculated sector is never indirect: a long string becomes a fixed one, a BLOB fails.
    EXPECT_EQ(rel.AddSector("C", sdtLongString | sdtCalculatedFlag)->DataType, sdtString);
    EXPECT_THROW(rel.AddSector("D", sdtBlob | sdtCalculatedFlag), Exception);
    EXPECT_THROW(rel.AddSector("M", sdtFloat, 0, nullptr, TMapSector::StaticClass()), Exception);
    // The three kept are V, L and C. X, D and M threw, and a throw from AddSector must leave the
    // sector list as it was.
    EXPECT_EQ(rel.SectorListCount(), 3);  // the refused sectors are not kept
}

TEST(SectorConv, FixedStringTruncation) {
    struct Row {
        const char* name;
        Word code;
        Integer size;
        Integer length;
        // How many leading characters survive. For the string types the size includes the closing
        // zero, so size 10 keeps 9 characters and size 1 keeps none. A BLOB has no such limit and
        // keeps all 1000.
        Integer kept;
    } rows[] = {
        {"fixed 10 keeps 9", sdtString, 10, 10, 9},
        {"fixed 10 short text", sdtString, 10, 3, 3},
        {"fixed 1 keeps nothing", sdtString, 1, 5, 0},
        {"long default keeps 255", sdtLongString, 0, 300, 255},
        {"long 5 keeps 4", sdtLongString, 5, 9, 4},
        {"blob keeps all", sdtBlob, 0, 1000, 1000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OneSector f(r.code, r.size);
        AnsiString text(size_t(r.length), 'q');
        // A first letter that differs from the filler shows that the cut is made at the end: the
        // start of the text must survive. Indexing it needs a length of at least 1, which every
        // row has.
        text[0] = 'a';
        f.s->SetAsString(text);
        EXPECT_EQ(f.s->GetAsString(), text.substr(0, size_t(r.kept)));
        // A second, shorter write reuses the record's buffer and leaves no tail behind.
        f.s->SetAsString("z");
        // With size 1 the single byte is taken by the closing zero, so even one character does not
        // fit and the text reads back empty.
        EXPECT_EQ(f.s->GetAsString(), r.size == 1 ? AnsiString() : AnsiString("z"));
    }
}

TEST(SectorConv, StatusBitsAndNulls) {
    OneSector f(sdtLongString, 0);
    TSector* s = f.s;
    // Null is a state of its own, kept apart from the text. An untouched sector and one holding ""
    // both read as "", so IsNull is the way to tell them apart.
    EXPECT_TRUE(s->IsNull());
    EXPECT_EQ(s->GetAsString(), "");
    s->SetAsString("");
    EXPECT_FALSE(s->IsNull());  // present and empty, with no buffer
    EXPECT_EQ(s->GetSectorDataSize(), 0);
    EXPECT_TRUE(s->GetStatus(2));
    s->SetAsString("abc");
    EXPECT_EQ(s->GetSectorDataSize(), 4);  // the length counts the zero
    s->Clear();
    EXPECT_TRUE(s->IsNull());
    EXPECT_TRUE(s->GetStatus(2));  // cleared: status 2
    EXPECT_FALSE(s->GetStatus(1));
    s->SetStatus(0x40, true);
    EXPECT_TRUE(s->GetStatus(0x40));
    // Null goes in through the variant setter while the extra status bit is still set, and the
    // sector must count as null all the same.
    s->SetAsVariant(Null);
    EXPECT_TRUE(s->IsNull());
}

// This setter takes a pointer without a length. Text ends at its zero, but BLOB bytes may contain
// zeros, so the call is refused. WholeValueAccess writes a BLOB through SetSectorDataSize, which
// takes the count.
TEST(SectorConv, SetSectorDataOnBlobRaises) {
    OneSector f(sdtBlob, 0);
    const char text[] = "x";
    EXPECT_THROW(f.s->SetSectorData(text), Exception);
}

TEST(SectorConv, LongBufStream) {
    OneSector f(sdtBlob, 0);
    // The caller owns the returned stream, hence the unique_ptr. It is declared after the fixture,
    // so it is destroyed before the relation it works on.
    std::unique_ptr<TStream> st(f.rel.CreateBlobStream(f.s));
    // The sector is still empty, so this places the position past the end. The write that follows
    // has to grow the buffer over the gap: 5 skipped bytes plus 10 written make 15.
    st->Seek(5, soFromBeginning);
    const char ten[] = "0123456789";
    EXPECT_EQ(st->Write(ten, 10), 10);
    EXPECT_EQ(f.s->GetSectorDataSize(), 15);
    EXPECT_EQ(f.s->GetAsString().substr(5), "0123456789");
    char back[4] = {};
    // Three before the end of 15 is position 12, so just 3 bytes remain. The read asks for 10,
    // more than back can hold, and relies on the stream stopping at the end of the data.
    st->Seek(-3, soFromEnd);
    EXPECT_EQ(st->Read(back, 10), 3);
    EXPECT_EQ(AnsiString(back, 3), "789");
    // Reading at the end returns a count of 0 and does not throw.
    EXPECT_EQ(st->Read(back, 1), 0);
    // Cutting the stream to nothing makes the sector null, not present and empty. The position,
    // which stood at 15, must come back to 0 as well.
    st->SetSize(0);
    EXPECT_TRUE(f.s->IsNull());
    EXPECT_EQ(st->Seek(0, soFromCurrent), 0);

    TRelation rel;
    TSector* fixed = rel.AddSector("S", sdtString, 10);
    rel.Open();
    rel.Append();
    // A fixed string lives inside the record and has no long buffer for a stream to work on, so
    // the constructor throws.
    EXPECT_THROW(TLongBufSectorStream(fixed, rel.GetRecord()), Exception);
    rel.Cancel();
}

// A counted COM object for the interface sector.
struct Counted : IUnknown, TInterfacedObjectBase {
    // The requested id is ignored and any request succeeds with the IUnknown pointer. That is
    // enough for a test that just counts references.
    HRESULT QueryInterface(const TIID&, void** obj) override {
        *obj = static_cast<IUnknown*>(this);
        // The caller receives a reference of its own and will release it, so it has to be counted
        // here.
        AddRef();
        return S_OK;
    }
    // Both calls forward to the counter in TInterfacedObjectBase, the one the test reads through
    // RefCount.
    uint32_t AddRef() override { return AddRefImpl(); }
    uint32_t Release() override { return ReleaseImpl(); }
};

TEST(SectorConv, VariantAndInterfaceReferences) {
    TRelation rel;
    TSector* v = rel.AddSector("V", sdtVariant);
    TSector* i = rel.AddSector("I", sdtInterface);
    rel.Open();
    ComPtr<IUnknown> obj(new Counted);
    rel.Append();
    v->SetAsVariant(Variant(AnsiString("text")));
    i->SetAsVariant(Variant(obj.Get()));
    rel.Post();
    // A plain pointer that adds no reference. It stays valid because obj holds the object until
    // the end of the test.
    auto* counted = static_cast<Counted*>(obj.Get());
    // One reference belongs to obj and one to the sector. The temporary Variant that carried the
    // pointer has already given up its own.
    EXPECT_EQ(counted->RefCount(), 2u);
    EXPECT_EQ(i->GetAsPointer(), obj.Get());
    EXPECT_EQ(v->GetAsString(), "text");

    // A record copy must take its own reference to the interface, making 3, and DoneRecord must
    // give it back, making 2. A bitwise copy would leave the count at 2 and the release would then
    // take away a reference that the current record still needs.
    Pointer copy = rel.CopyRecord(rel.GetRecord(), true);
    EXPECT_EQ(counted->RefCount(), 3u);
    EXPECT_TRUE(rel.IsEqualRecords(copy, rel.GetRecord()));
    rel.DoneRecord(copy);
    EXPECT_EQ(counted->RefCount(), 2u);

    // A value equal to the held one, from another source, is still equal.
    Pointer other = rel.CopyRecord(rel.GetRecord(), true);
    // Joining two pieces builds the text in a separate string, so the records can compare equal
    // here just if the comparison looks at the content and not at the address.
    v->SetBufVariant(other, Variant(AnsiString("te") + "xt"));
    EXPECT_TRUE(rel.IsEqualRecords(other, rel.GetRecord()));
    v->SetBufVariant(other, Variant(AnsiString("other")));
    EXPECT_FALSE(rel.IsEqualRecords(other, rel.GetRecord()));
    rel.DoneRecord(other);

    // DoneRecord has dropped the second copy's reference, so 2 remain. Overwriting the sector with
    // Null must release the held interface, which leaves the one in obj.
    i->SetAsVariant(Null);
    EXPECT_EQ(counted->RefCount(), 1u);
    rel.Close();
}

TEST(SectorConv, AssignValueAndCanAccept) {
    TRelation rel;
    TSector* n = rel.AddSector("N", sdtInteger);
    TSector* b = rel.AddSector("B", sdtInt64);
    TSector* s = rel.AddSector("S", sdtString, 4);
    TSector* f = rel.AddSector("F", sdtFloat);
    rel.Open();
    AnsiString text = "abc";
    // Values go to the sectors in the order in which these were added. 1 << 40 does not fit 32
    // bits, so it would be damaged on any path through a plain Integer. "abc" with its closing
    // zero exactly fills size 4.
    rel.AppendRecord({7, Int64(1) << 40, text, 2.5});
    EXPECT_EQ(n->GetAsInteger(), 7);
    EXPECT_EQ(b->GetAsInt64(), Int64(1) << 40);
    EXPECT_EQ(s->GetAsString(), "abc");
    EXPECT_EQ(f->GetAsFloat(), 2.5);

    // The integer sector takes a double if it is whole and lies from -2147483648 to 2147483647:
    // 3.0 passes, 3.5 and 2147483648.0 do not. Currency must be whole too, so raw -20000 (-2)
    // passes and raw 15000 (1.5) does not. The int64 sector refuses fractions, NaN and infinities
    // but accepts 1e300. Text must parse completely, unlike the lenient "12x" of the conversion
    // matrix.
    struct Row {
        const char* name;
        TSector* sector;
        Variant v;
        bool ok;
    } rows[] = {
        {"int whole double", n, Variant(3.0), true},
        {"int fraction", n, Variant(3.5), false},
        {"int out of range", n, Variant(3e9), false},
        {"int highest", n, Variant(2147483647.0), true},
        {"int above highest", n, Variant(2147483648.0), false},
        {"int lowest", n, Variant(-2147483648.0), true},
        {"int below lowest", n, Variant(-2147483649.0), false},
        {"int huge double", n, Variant(1e300), false},
        {"int NaN", n, Variant(std::nan("")), false},
        {"int infinity", n, Variant(HUGE_VAL), false},
        {"int minus infinity", n, Variant(-HUGE_VAL), false},
        {"int whole currency", n, Variant::OfCurrencyRaw(-20000), true},
        {"int currency fraction", n, Variant::OfCurrencyRaw(15000), false},
        {"int64 huge double", b, Variant(1e300), true},
        {"int64 NaN", b, Variant(std::nan("")), false},
        {"int64 infinity", b, Variant(HUGE_VAL), false},
        {"int64 fraction", b, Variant(0.5), false},
        {"int text", n, Variant("12"), true},
        {"int bad text", n, Variant("12a"), false},
        {"int64 big double", b, Variant(3e12), true},
        {"int64 text", b, Variant("-9000000000"), true},
        {"float text", f, Variant("1,5"), true},
        {"float bad text", f, Variant("x"), false},
        {"string fits", s, Variant("abc"), true},
        {"string too long", s, Variant("abcd"), false},
        {"string null", s, Null, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.sector->CanAcceptVar(r.v), r.ok);
    }
    // CanAcceptVal applies the same limits to a TVarRec argument. 1 << 33 lies above the 32-bit
    // range, so the answer depends on the sector's width.
    EXPECT_FALSE(n->CanAcceptVal(TVarRec(Int64(1) << 33)));
    EXPECT_TRUE(b->CanAcceptVal(TVarRec(Int64(1) << 33)));
    AnsiString four = "abcd";
    // Four characters and the closing zero need 5 bytes, one more than the sector has.
    EXPECT_FALSE(s->CanAcceptVal(TVarRec(four)));
}

TEST(SectorConv, UnitRoutines) {
    struct Row {
        const char* name;
        const char* index;
        const char* fields;
        // True when the fields are a leading part of the index's key list. Case, blanks and the +
        // or - before a key do not count, an empty field list matches, and a list longer than the
        // keys does not.
        bool seek;
    } rows[] = {
        {"prefixes ignored", "+A;-B;C", "a;b", true},
        {"different last name", "A;B", "A;C", false},
        {"empty fields", "A", "", true},
        {"more fields than keys", "A", "A;B", false},
        {"blanks", " A ; B", "a;b ", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(IsSeekIndex(r.index, r.fields), r.seek);
    }
    // Positions start at 1, and ExtractFieldName moves pos forward itself. The loop ends because
    // each call advances it, until it passes the 9 characters of the text. Two separators in a row
    // yield an empty name, not a skipped one.
    Integer pos = 1;
    AnsiString text = " a ;b;; c";
    std::vector<AnsiString> names;
    while (pos <= Integer(text.size())) names.push_back(ExtractFieldName(text, pos));
    EXPECT_EQ(names, (std::vector<AnsiString>{"a", "b", "", "c"}));
    pos = 40;  // past the end: nothing, no failure
    EXPECT_EQ(ExtractFieldName(text, pos), "");

    Pointer p = nullptr;
    // The length 3 includes the closing zero, so two characters of "hello" are copied.
    NewLongStr("hello", 3, p);
    EXPECT_EQ(LongBufLength(p), 3);
    EXPECT_STREQ(static_cast<const char*>(p), "he");
    // A buffer of length 0 is represented by a null pointer. LongBufLength accepts null and
    // answers 0, so an empty value needs no special case there.
    CreateLongBuf(p, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(LongBufLength(nullptr), 0);
}

}  // namespace

namespace {

TEST(SectorConv, WholeValueAccess) {
    TRelation rel;
    TSector* l = rel.AddSector("L", sdtLongString, 6);
    TSector* b = rel.AddSector("B", sdtBlob);
    TSector* f = rel.AddSector("F", sdtString, 4);
    rel.Open();
    rel.Append();
    char buf[16];
    // The filler makes a write visible: had GetSectorData touched the buffer for a null value, the
    // first byte would no longer be 'x'.
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_FALSE(l->GetSectorData(buf));
    EXPECT_EQ(buf[0], 'x');  // a null value writes nothing
    l->SetSectorData("");
    EXPECT_TRUE(l->GetSectorData(buf));
    EXPECT_EQ(buf[0], 0);  // present without a buffer: a single zero
    l->SetSectorData("abcdefgh");
    EXPECT_EQ(l->GetAsString(), "abcde");  // at most Size - 1 characters
    // Five characters and the closing zero. A BLOB counts its bare bytes, so the three bytes
    // written below report 3.
    EXPECT_EQ(l->GetSectorDataSize(), 6);
    EXPECT_TRUE(l->GetSectorData(buf));
    EXPECT_STREQ(buf, "abcde");
    // The first byte is zero, so anything that treated the data as zero-terminated text would see
    // an empty value. The explicit count has to be carried through both writing and reading.
    const Byte bytes[3] = {0, 1, 2};
    b->SetSectorDataSize(bytes, 3);
    EXPECT_EQ(b->GetSectorDataSize(), 3);
    EXPECT_EQ(b->GetAsString(), AnsiString("\0\1\2", 3));
    f->SetSectorData("xyz");
    EXPECT_EQ(f->GetSectorDataSize(), 4);
    EXPECT_EQ(f->GetAsString(), "xyz");
    rel.Post();
    // InitData makes a new buffer and leaves the one in the slot alone (it belongs to the
    // record a raw copy came from).
    Pointer before = static_cast<TStrSector*>(l)->GetHandle();
    Pointer copy = rel.InitTempRecord();
    // The raw copy duplicates the slots, so for a moment both records point to the same long
    // buffers. Both long sectors must be given new values through InitData before DoneTempRecord,
    // or clearing the copy would reach buffers that the current record still uses.
    std::memcpy(copy, rel.GetRecord(), size_t(rel.RecordSize()));
    // While TempBuffer is set, the sectors work on the copy instead of the current record.
    // InitData and the second GetHandle depend on this.
    rel.TempBuffer = copy;
    l->InitData("pq", 3);
    b->InitData(nullptr, 0);
    Pointer after = static_cast<TStrSector*>(l)->GetHandle();
    // The handle of the copy has to be read before this line. From here on GetAsString sees the
    // current record again, and the copy is reached through the GetBuf calls.
    rel.TempBuffer = nullptr;
    EXPECT_NE(before, after);
    EXPECT_EQ(l->GetAsString(), "abcde");
    EXPECT_EQ(l->GetBufString(copy), "pq");
    EXPECT_EQ(b->GetBufString(copy), "");
    rel.DoneTempRecord(copy);
    // Read after the copy is gone: the current record's bytes must have survived its release.
    EXPECT_EQ(b->GetAsString(), AnsiString("\0\1\2", 3));
}

}  // namespace

namespace {

// Date, time and date-time sectors refuse a value outside years 1 to 9999 (or NaN) on
// write and keep what they held.
TEST(SectorConv, DateTimeRangeOnWrite) {
    struct Row {
        const char* name;
        double value;
        bool ok;
    } rows[] = {
        {"first day", MinDateTime, true},
        {"before the first day", MinDateTime - 1, false},
        {"last moment", MaxDateTime, true},
        {"after the last day", 2958466.0, false},
        {"huge", 1e20, false},
        {"minus huge", -1e20, false},
        {"NaN", std::nan(""), false},
        {"infinity", HUGE_VAL, false},
        {"zero", 0.0, true},
    };
    // Three type codes times nine values make 27 cases, each on a new sector.
    for (Word code : {Word(sdtDateTime), Word(sdtDate), Word(sdtTime)}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(AnsiString(r.name) + " code " + IntToStr(Integer(code)));
            OneSector f(code, 0);
            f.s->SetAsFloat(45000.5);
            // The held value is read back, not assumed, because it differs by type: of 45000.5 a
            // date keeps 45000 and a time keeps 0.5.
            double before = f.s->GetAsFloat();
            if (r.ok) {
                EXPECT_NO_THROW(f.s->SetAsFloat(r.value));
                EXPECT_FALSE(f.s->IsNull());
            } else {
                // The check sees the whole value before a part is dropped. A time sector would
                // keep 0 of 2958466.0, which is harmless in itself, yet the write is refused.
                EXPECT_THROW(f.s->SetAsFloat(r.value), EConvertError);
                EXPECT_THROW(f.s->SetAsVariant(Variant(r.value)), EConvertError);
                EXPECT_EQ(f.s->GetAsFloat(), before);
            }
        }
    }
    // Integer writes of a date go through the same check.
    OneSector f(sdtDate, 0);
    // The integer counts days here, so this lies far past year 9999. The 1 << 40 below would
    // become 0 if it were cut to 32 bits, and 0 is an accepted date, so the check must see the
    // full number.
    EXPECT_THROW(f.s->SetAsInteger(INT32_MAX), EConvertError);
    EXPECT_THROW(f.s->SetAsInt64(Int64(1) << 40), EConvertError);
    // Both writes were refused before anything was stored, so the sector is still null.
    EXPECT_TRUE(f.s->IsNull());
}

// A stream over a record the relation has freed refuses to run.
TEST(SectorConv, LongBufStreamOutlivesItsRecord) {
    // With Edit the current record is a working copy, and the stream is bound to that copy. Post
    // and Cancel both free it, although the relation stays open and the record in the list lives
    // on. In the other rows the stream is bound to the list record itself.
    struct Row {
        const char* name;
        std::function<void(TRelation&)> open;   // leaves the stream's record current
        std::function<void(TRelation&)> after;  // frees it
    } rows[] = {
        {"edit copy posted", [](TRelation& r) { r.Edit(); }, [](TRelation& r) { r.Post(); }},
        {"edit copy cancelled", [](TRelation& r) { r.Edit(); }, [](TRelation& r) { r.Cancel(); }},
        {"record deleted", [](TRelation&) {}, [](TRelation& r) { r.Delete(); }},
        {"relation closed", [](TRelation&) {}, [](TRelation& r) { r.Close(); }},
        {"list cleared", [](TRelation&) {}, [](TRelation& r) { r.Clear(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TRelation rel;
        TSector* b = rel.AddSector("B", sdtBlob);
        rel.Open();
        rel.AppendRecord({"abc"});
        // This has to run before the stream is created, because the stream attaches to the record
        // that is current at that moment.
        row.open(rel);
        std::unique_ptr<TLongBufSectorStream> st(
            static_cast<TLongBufSectorStream*>(rel.CreateBlobStream(b)));
        char buf[8] = {};
        // A successful read first shows that the later failures come from the freed record and not
        // from a stream that did not work to begin with.
        EXPECT_EQ(st->Read(buf, 3), 3);
        row.after(rel);
        // The stream learns that its record is gone and drops the pointer. That is what lets the
        // four calls below raise an exception instead of reaching into freed memory.
        EXPECT_EQ(st->Record(), nullptr);
        EXPECT_THROW(st->Read(buf, 3), EInvalidOperation);
        EXPECT_THROW(st->Write("x", 1), EInvalidOperation);
        EXPECT_THROW(st->Seek(0, soFromEnd), EInvalidOperation);
        EXPECT_THROW(st->SetSize(1), EInvalidOperation);
    }
    // A stream that outlives its relation.
    auto rel = std::make_unique<TRelation>();
    TSector* b = rel->AddSector("B", sdtBlob);
    rel->Open();
    rel->AppendRecord({"abc"});
    std::unique_ptr<TStream> st(rel->CreateBlobStream(b));
    // The relation goes first and the stream is still alive. It must refuse to read, and its own
    // destructor, which runs at the end of the test, must cope without the relation.
    rel.reset();
    char buf[4];
    EXPECT_THROW(st->Read(buf, 1), EInvalidOperation);
    // The stream of an appended record follows it into the list.
    TRelation kept;
    TSector* k = kept.AddSector("B", sdtBlob);
    kept.Open();
    kept.Append();
    std::unique_ptr<TStream> live(kept.CreateBlobStream(k));
    // Unlike the posted edit copy above, an appended record is not freed by Post, so a stream
    // opened before it can still write and the sector sees the bytes.
    kept.Post();
    EXPECT_EQ(live->Write("xy", 2), 2);
    EXPECT_EQ(k->GetAsString(), "xy");
}

// Sector sizes: a sector and the record tail fit 32 bits; the layout is summed in 64 bits.
TEST(SectorConv, SizeBounds) {
    struct Row {
        const char* name;
        std::vector<std::pair<Word, Integer>> sectors;
        bool added;
        bool opens;
        // The sizes here follow 5 bytes plus, for every stored sector, its size and one more. Two
        // sectors of 0x3FFFFFFF and 0x3FFFFFF9 give 0x40000000 + 0x3FFFFFFA + 5 = 0x7FFFFFFF, just
        // within the limit; one byte more is refused. It is 0 where the relation must not open.
        Integer recordSize;
    } rows[] = {
        {"largest sector", {{sdtString, kMaxSectorSize}}, true, true, 0x7FFFFFFF},
        {"one byte more", {{sdtString, kMaxSectorSize + 1}}, false, false, 0},
        {"largest integer size", {{sdtInteger, kMaxSectorSize}}, true, true, 0x7FFFFFFF},
        {"four quarter sectors wrap in 32 bits",
         {{sdtInteger, 0x3FFFFFFF},
          {sdtInteger, 0x3FFFFFFF},
          {sdtInteger, 0x3FFFFFFF},
          {sdtInteger, 0x3FFFFFFF}},
         true,
         false,
         0},
        {"sum exactly at the limit",
         {{sdtString, 0x3FFFFFFF}, {sdtString, 0x7FFFFFFF - 0x40000000 - 6}},
         true,
         true,
         0x7FFFFFFF},
        {"sum one past the limit",
         {{sdtString, 0x3FFFFFFF}, {sdtString, 0x7FFFFFFF - 0x40000000 - 5}},
         true,
         false,
         0},
        {"calculated part too large",
         {{sdtInteger, 4},
          {Word(sdtString | sdtCalculatedFlag), 0x40000000},
          {Word(sdtString | sdtCalculatedFlag), 0x40000000}},
         true,
         false,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TRelation rel;
        bool added = true;
        for (auto [code, size] : r.sectors) {
            try {
                // The running count gives the sectors distinct names: S0, S1 and so on.
                rel.AddSector("S" + IntToStr(rel.SectorListCount()), code, size);
            } catch (const Exception&) {
                added = false;
            }
        }
        EXPECT_EQ(added, r.added);
        if (!added) {
            // A row marked as not added has exactly one refused sector, so the list must be one
            // shorter than the row. There is no point in opening it afterwards.
            EXPECT_EQ(rel.SectorListCount(), Integer(r.sectors.size()) - 1);
            continue;
        }
        if (r.opens) {
            EXPECT_NO_THROW(rel.Open());
            EXPECT_TRUE(rel.Active());
            EXPECT_EQ(rel.RecordSize(), r.recordSize);
        } else {
            // A layout that is too large is found when the relation opens, not when the sectors
            // are added. The failed Open must leave the relation inactive and its record size at
            // 0.
            EXPECT_THROW(rel.Open(), Exception);
            EXPECT_FALSE(rel.Active());
            EXPECT_EQ(rel.RecordSize(), 0);
        }
    }
    TRelation rel;
    for (int i = 0; i < 4; ++i) rel.AddSector("Q" + IntToStr(i), sdtInteger, 0x3FFFFFFF);
    try {
        rel.Open();
        // FAIL returns from the test, so an Open that does not throw cannot slip past the message
        // check.
        FAIL();
    } catch (const Exception& e) {
        // Four sectors of 0x3FFFFFFF take 4 * 0x40000000 + 5 = 4294967301 bytes. In 32 bits that
        // sum would wrap to 5 and look acceptable, so the full number in the message proves that
        // the sum was made in 64 bits.
        EXPECT_EQ(
            e.Message(),
            "Размер записи отношения (4294967301) или вычисляемых секторов (0) больше допустимого"_a);
    }
    try {
        // One above the limit still fits an Integer, so the size arrives unchanged and the message
        // can name it together with the sector.
        rel.AddSector("Big", sdtString, kMaxSectorSize + 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Недопустимый размер 2147483642 сектора Big"_a);
    }
}

}  // namespace
