/*
 * Pins down how the script engine's value helpers behave: type names and codes, watch texts,
 * casts, comparison, rounding, identifiers and the pool that holds constants and variables.
 * Several tests walk a table and print the row's name or input on failure, so a new case is
 * usually one more row. Pointers pass through Int32 values as handles from a table, and the cast
 * tests rely on that table as well; valid handles are taken from a call, not written down as
 * numbers. Each pool test builds its own TVarList, so it can expect exact indexes counted from 0.
 */
#include <cmath>

#include "core/zvVar.h"
#include "platform/classes/Streams.h"
#include "platform/com/Dispatch.h"
#include "script/ZARCommon.h"

using namespace zarcommon;

// A code without a name prints as "$" and four hex digits, so 36 gives "$0024". The flag 0x2000
// adds "[]" and 0x4000 puts "@" in front: 0x6003 is both flags plus 3, hence "@Int32[]".
TEST(ZARCommon, TypeNames) {
    struct Case {
        Integer Code;
        const char* Name;
    } cases[] = {
        {0, "Empty"},        {3, "Int32"},         {17, "Byte"},
        {72, "StrArg"},      {256, "String"},      {257, "Any"},
        {36, "$0024"},       {0x6003, "@Int32[]"}, {0x2008, "WideString[]"},
        {0x4100, "@String"},
    };
    for (const Case& c : cases) EXPECT_EQ(VTName(c.Code), c.Name) << c.Code;
}

TEST(ZARCommon, TypeCodeMaps) {
    const Integer at2vt[] = {0, 3, 5, 256, 257, 9, 13};
    for (Integer i = 0; i < 7; ++i) EXPECT_EQ(At2Vt(i), at2vt[i]) << i;
    EXPECT_EQ(At2Vt(7), 0);
    EXPECT_EQ(At2Vt(-1), 0);
    // The descriptor: low part below 7 is the code, else the high part's low 16 bits.
    EXPECT_EQ(At2Vt(Int64(2)), 5);
    // The low part 0x50001 is not below 7, so the high part 0x10003 decides; its low 16 bits are
    // 3, and code 3 maps to 256.
    EXPECT_EQ(At2Vt((Int64(0x10003) << 32) | 0x50001), 256);
    EXPECT_EQ(At2Vt(Int64(0xFFFFFFFF)), 0);
    // Vt2At does not undo At2Vt. Several integer types fold into code 1, and 256 goes to 0
    // although At2Vt(3) yields 256; a value sent through both maps may come back with another
    // type.
    struct {
        Integer Vt, At;
    } back[] = {{2, 1}, {3, 1}, {10, 1}, {11, 1}, {16, 1}, {4, 2},   {6, 2},
                {8, 3}, {9, 5}, {13, 6}, {7, 0},  {17, 0}, {256, 0}, {257, 0}};
    for (auto& c : back) EXPECT_EQ(Vt2At(c.Vt), c.At) << c.Vt;
}

TEST(ZARCommon, Watch) {
    // The last argument limits the characters shown: 3 cuts "abcdef" and puts the dots inside the
    // quotes, -1 sets no limit, and a text exactly as long as the limit gets no dots.
    EXPECT_EQ(VarWatch(Variant("abcdef"), '"', 3), "\"abc...\"");
    EXPECT_EQ(VarWatch(Variant("abcdef"), '"', -1), "\"abcdef\"");
    EXPECT_EQ(VarWatch(Variant("abc"), '"', 3), "\"abc\"");
    EXPECT_EQ(VarWatch(Variant("abc"), 0), "abc");
    EXPECT_EQ(VarWatch(Variant(), 0), "Empty");
    EXPECT_EQ(VarWatch(Null, 0), "Null");
    EXPECT_EQ(VarWatch(Variant(12), 0), "12");
    EXPECT_EQ(VarWatch(VarArrayCreate({0, 1}, varInteger), 0), "Int32[]");
    int target = 0;
    Variant any = ToVar(&target);
    AnsiString w = VarWatch(any, 0);
    // The digits depend on where the variable lies in this run, so only the length and the fixed
    // frame around them can be checked.
    ASSERT_EQ(w.size(), AnsiString("Any($00000000)").size());
    EXPECT_EQ(w.substr(0, 5), "Any($");
    EXPECT_EQ(w.back(), ')');
    EXPECT_EQ(ParamWatch(Variant("x"), 0), "\"x\"");
}

// An Int32 cannot hold a 64-bit pointer, so a handle stands in for it. One pointer keeps one
// handle, 0 and nullptr map to each other, and a handle the table does not know gives nullptr
// instead of an error.
TEST(ZARCommon, HandleTableKeepsFullPointers) {
    int a = 0, b = 0;
    Integer ha = ObjectHandle(&a), hb = ObjectHandle(&b);
    EXPECT_NE(ha, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(ObjectHandle(&a), ha);
    EXPECT_EQ(HandleObject(ha), &a);
    EXPECT_EQ(HandleObject(hb), &b);
    EXPECT_EQ(ObjectHandle(nullptr), 0);
    EXPECT_EQ(HandleObject(0), nullptr);
    EXPECT_EQ(HandleObject(-5), nullptr);
    EXPECT_EQ(HandleObject(0x7FFFFFF0), nullptr);
    // Object -> Int32 -> object and the "$" text give back the whole pointer.
    Variant i = VCast(ToVar(&a), varInteger);
    EXPECT_EQ(i.AsInteger(), ha);
    EXPECT_EQ(ToPtr(VCast(i, varAny)), &a);
    Variant s = VCast(ToVar(&a), varString);
    EXPECT_EQ(s.AsString(), "$" + IntToHex(ha, 8));
    EXPECT_EQ(ToPtr(VCast(s, varAny)), &a);
    // The fraction is cut off, not rounded: rounding would look up ha + 1, which is another
    // object's handle or none.
    EXPECT_EQ(ToPtr(VCast(Variant(double(ha) + 0.7), varAny)), &a);
}

TEST(ZARCommon, CastTable) {
    struct Case {
        const char* Name;
        Variant In;
        Integer Target;
        Variant Want;
    } cases[] = {
        {"empty to int", Variant(), varInteger, Variant(0)},
        {"null to int", Null, varInteger, Variant(0)},
        {"half to even 2.5", Variant(2.5), varInteger, Variant(2)},
        {"half to even 3.5", Variant(3.5), varInteger, Variant(4)},
        {"half to even -2.5", Variant(-2.5), varInteger, Variant(-2)},
        {"digits collected", Variant("12abc"), varInteger, Variant(12)},
        {"no digits", Variant("abc"), varInteger, Variant(0)},
        {"bool to int", Variant(true), varInteger, Variant(-1)},
        {"null to float", Null, varDouble, Variant(0.0)},
        {"text to float", Variant("1.5"), varDouble, Variant(1.5)},
        {"int to float", Variant(3), varDouble, Variant(3.0)},
        {"int to string", Variant(7), varString, Variant("7")},
        {"int to wide is an 8-bit string", Variant(7), varOleStr, Variant("7")},
        {"nil pointer to string", ToVar(nullptr), varString, Variant("$00000000")},
        {"int 0 to object", Variant(0), varAny, ToVar(nullptr)},
        {"text to object", Variant("$0"), varAny, ToVar(nullptr)},
        {"empty to object", Variant(), varAny, ToVar(nullptr)},
        {"int to bool", Variant(5), varBoolean, Variant(true)},
    };
    for (const Case& c : cases) {
        Variant r = VCast(c.In, c.Target);
        // The type code is compared apart from the value, so the row "int to float" asks for a
        // Double and not merely for an equal number.
        EXPECT_EQ(r.VType(), c.Want.VType()) << c.Name;
        if (c.Want.VType() == varAny)
            EXPECT_EQ(ToPtr(r), ToPtr(c.Want)) << c.Name;
        else
            EXPECT_TRUE(VarSameValue(r, c.Want)) << c.Name;
    }
    // Object targets keep the target type code.
    EXPECT_EQ(VCast(Variant(0), varDispatch).VType(), varDispatch);
    EXPECT_EQ(VCast(Variant(0), varUnknown).VType(), varUnknown);
    // Casts fail for three reasons here: the text after "$" is not hexadecimal, the number does
    // not fit Int32, and Null has no Boolean value, although Null does cast to the integer 0.
    EXPECT_THROW(VCast(Variant("$zz"), varAny), EConvertError);
    EXPECT_THROW(VCast(Variant(1e12), varInteger), EIntOverflow);
    EXPECT_THROW(VCast(Null, varBoolean), EVariantError);
}

// Swapping the operands does not simply flip the sign, so code that sorts with VCompare cannot
// count on it. Text "10" on the left is compared with 9 as text and comes first; 9 on the left is
// compared with 10 as a number and also comes first. Likewise Empty is below 0, yet 0 equals
// Empty.
TEST(ZARCommon, CompareBothOrders) {
    struct Case {
        const char* Name;
        Variant L, R;
        Integer LR, RL;  // sign of VCompare(L, R) and VCompare(R, L)
    } cases[] = {
        {"empty vs int", Variant(), Variant(0), -1, 0},
        {"empty vs text", Variant(), Variant("a"), -1, 1},
        {"int vs equal text", Variant(5), Variant("5"), 0, 0},
        {"int vs float", Variant(2), Variant(2.5), -1, 1},
        {"text order vs numbers", Variant("10"), Variant(9), -1, -1},
        {"bool vs int", Variant(true), Variant(-1), 0, 0},
        {"texts without case", Variant("abc"), Variant("ABC"), 0, 0},
        {"null vs empty", Null, Variant(), 1, -1},
        {"int32 edges", Variant(INT32_MIN), Variant(INT32_MAX), -1, 1},
    };
    auto sign = [](Integer x) { return x < 0 ? -1 : x > 0 ? 1 : 0; };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(VCompare(c.L, c.R, 1)), c.LR) << c.Name;
        EXPECT_EQ(sign(VCompare(c.R, c.L, 1)), c.RL) << c.Name;
    }
    EXPECT_EQ(VCompare(Variant::OfError(5), Variant(1), 0), -1);
    // An error value answers -1 even against an equal one, so 0 cannot be used to find out that
    // two errors match.
    EXPECT_EQ(VCompare(Variant::OfError(5), Variant::OfError(5), 0), -1);
    EXPECT_THROW(VCompare(Variant(1), Variant("x"), 0), EVariantError);
}

TEST(ZARCommon, RoundingAndPointers) {
    EXPECT_EQ(IR(Variant(0.5)), 0);
    EXPECT_EQ(IR(Variant(1.5)), 2);
    // The range is checked after rounding: 2147483647.4 rounds down to the largest Int32 and
    // passes, while 2147483647.6 rounds to one more and throws.
    EXPECT_EQ(IR(Variant(2147483647.4)), 2147483647);
    EXPECT_EQ(IR(Variant(-2147483648.4)), INT32_MIN);
    EXPECT_THROW(IR(Variant(2147483647.6)), EIntOverflow);
    EXPECT_THROW(IR(Variant(-2147483648.6)), EIntOverflow);
    int x = 0;
    EXPECT_EQ(ToPtr(ToVar(&x)), &x);
    EXPECT_EQ(ToVar(&x).VType(), varAny);
    // ToPtr does not look a number up in the handle table; only the cast to varAny does that.
    EXPECT_EQ(ToPtr(Variant(5)), nullptr);
}

TEST(ZARCommon, IdentifierSanitiser) {
    // Spaces turn into underscores, while "ё", hyphens and dots are dropped. A leading digit
    // stays.
    EXPECT_EQ(CheckZARName("Сумма по счёту 2"_a), "Сумма_по_счту_2"_a);
    EXPECT_EQ(CheckZARName("a-b.c"), "abc");
    EXPECT_EQ(CheckZARName("1x"), "1x");
    EXPECT_EQ(CheckZARName(""), "");
    EXPECT_EQ(PRM("A", 3).Name, "A");
    EXPECT_EQ(PRM("A", 3).Type, 3);
}

// NewConst gives back the index of an equal constant, where equal means the same type and value,
// with case counting in texts. Merging 1 with 1.0 would change the type a script reads.
TEST(ZARCommon, PoolSharing) {
    TVarList l;
    Integer a = l.NewConst(Variant(7));
    EXPECT_EQ(l.NewConst(Variant(7)), a);
    EXPECT_NE(l.NewConst(Variant(1)), l.NewConst(Variant(1.0)));
    // Integers share on the whole value, at both ends of the range.
    const Integer lo = l.NewConst(Variant(Integer(-2147483647 - 1)));
    const Integer hi = l.NewConst(Variant(Integer(2147483647)));
    EXPECT_NE(lo, hi);
    EXPECT_EQ(l.NewConst(Variant(Integer(-2147483647 - 1))), lo);
    EXPECT_EQ(l.NewConst(Variant(Integer(2147483647))), hi);
    EXPECT_NE(l.NewConst(Variant(-7)), a);
    EXPECT_EQ(l.NewConst(Variant("ab")), l.NewConst(Variant("ab")));
    EXPECT_NE(l.NewConst(Variant("ab")), l.NewConst(Variant("AB")));
    // Unshared types always get a new entry.
    EXPECT_NE(l.NewConst(Variant()), l.NewConst(Variant()));
    EXPECT_NE(l.NewConst(ToVar(nullptr)), l.NewConst(ToVar(nullptr)));
    // A variable starts with the same value as the constant 7 but must have its own entry, or
    // writing to it would change the constant. Its hash of 0 marks it as unshared.
    Integer v = l.NewVarVal(Variant(7));
    EXPECT_NE(v, a);
    EXPECT_EQ(l.Hashes[size_t(v)], 0);
    EXPECT_NE(l.Hashes[size_t(a)], 0);
    Integer t = l.NewVar(varDouble);
    EXPECT_EQ(l.GetVar(t).VType(), varDouble);
    EXPECT_EQ(l.GetVar(t).AsDouble(), 0.0);
    EXPECT_TRUE(l.GetVar(-1).IsEmpty());
    EXPECT_TRUE(l.GetVar(l.Count).IsEmpty());
    l.SetVar(l.Count, Variant(1));  // ignored
    l.SetVar(0, Variant(8));
    EXPECT_EQ(l.GetVar(0).AsInteger(), 8);
}

// Sharing finds the first equal constant across growth, and starts afresh after Reset.
TEST(ZARCommon, PoolSharingAtScale) {
    TVarList l;
    // The first hundred calls add the values 0 to 99 at the index equal to the value; the other
    // nine hundred must find those entries again.
    for (Integer i = 0; i < 1000; ++i) EXPECT_EQ(l.NewConst(Variant(i % 100)), i % 100);
    EXPECT_EQ(l.Count, 100);
    EXPECT_EQ(l.NewConst(Variant("x")), 100);
    l.Reset();
    EXPECT_EQ(l.NewConst(Variant("x")), 0);
    EXPECT_EQ(l.NewConst(Variant(99)), 1);
    EXPECT_EQ(l.NewConst(Variant("x")), 0);
    EXPECT_EQ(l.Count, 2);
}

// Room grows ahead of Count: the fifth item lifts it from 4 to 8, the 65th from 64 to 76. Hashes
// follows the capacity, not Count.
TEST(ZARCommon, PoolGrowth) {
    struct {
        Integer Items, Capacity;
    } cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {32, 32}, {33, 40}, {64, 64}, {65, 76}};
    for (auto& c : cases) {
        TVarList l;
        for (Integer i = 0; i < c.Items; ++i) l.NewItem();
        EXPECT_EQ(l.Capacity(), c.Capacity) << c.Items;
        EXPECT_EQ(l.Count, c.Items);
        EXPECT_EQ(Integer(l.Hashes.size()), c.Capacity);
    }
}

TEST(ZARCommon, PoolStream) {
    TVarList l;
    l.NewConst(Variant(7));
    l.NewConst(Variant("x"));
    l.NewItem();  // capacity 4, count 3
    TMemoryStream s;
    l.Save(&s);
    // The count takes 4 bytes and each record starts with a 2-byte type: 2 + 4 for the integer, 2
    // + 4 + 1 for the text with its length, 2 for Empty. Only Count records are written, so the
    // spare fourth place adds nothing.
    EXPECT_EQ(s.Size(), 4 + 6 + 7 + 2);
    TVarList m;
    m.NewConst(Variant(1));
    s.SetPosition(0);
    // Load appends: the entry already in m keeps index 0 and the loaded ones follow from 1.
    m.Load(&s);
    ASSERT_EQ(m.Count, 4);
    EXPECT_EQ(m.GetVar(1).AsInteger(), 7);
    EXPECT_EQ(m.GetVar(2).AsString(), "x");
    EXPECT_TRUE(m.GetVar(3).IsEmpty());
    // Loaded values are not shared by a later NewConst.
    EXPECT_EQ(m.NewConst(Variant(7)), 4);

    TMemoryStream e;
    TVarList empty;
    empty.Save(&e);
    EXPECT_EQ(e.Size(), 4);
}

// The count in the stream is not taken at its word. With six bytes left and at least two per
// record, the huge count shrinks to three: the value 1 and two entries with nothing to read. A
// record that cannot be read still leaves its entry behind.
TEST(ZARCommon, LoadVarsShortStreams) {
    struct Case {
        const char* Name;
        std::string Bytes;
        size_t Added;
    };
    auto rec = [](Integer v) {
        TMemoryStream s;
        StmWriteVar(&s, Variant(v));
        return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
    };
    auto count = [](Integer n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    Case cases[] = {
        {"no count", "", 0},
        {"short count", std::string("\x01\x00", 2), 0},
        {"zero count", count(0), 0},
        {"negative count", count(-3), 0},
        {"three of two records", count(3) + rec(1) + rec(2), 3},
        {"huge count is cut to the stream", count(0x7FFFFFFF) + rec(1), 3},
        {"damaged record stops", count(2) + rec(1) + std::string("\x08\x00\xff\xff\xff\x7f", 6), 2},
    };
    for (const Case& c : cases) {
        TMemoryStream s;
        if (!c.Bytes.empty()) s.WriteBuffer(c.Bytes.data(), Integer(c.Bytes.size()));
        s.SetPosition(0);
        // The element already present must survive, which shows that LoadVars appends to the
        // vector.
        std::vector<Variant> a(1, Variant(9));
        LoadVars(&s, a);
        EXPECT_EQ(a.size(), 1 + c.Added) << c.Name;
        EXPECT_EQ(a[0].AsInteger(), 9) << c.Name;
        if (c.Added >= 2) {
            EXPECT_EQ(a[1].AsInteger(), 1) << c.Name;
        }
    }
}

namespace {
class TPlainDisp : public TDispatchObject {
public:
    ZV_CLASS(TPlainDisp, TDispatchObject)
};
}  // namespace

// A number becomes a COM reference only when it names an interface the table has seen.
TEST(ZARCommon, NumbersBecomeInterfacesOnlyForInterfaces) {
    int plain = 0;
    // The cast enters the address of a plain int in the table, so the handle is valid but names no
    // interface. Treating it as one would call through memory that holds no method table.
    Integer hp = VCast(ToVar(&plain), varInteger).AsInteger();
    for (Integer target : {varDispatch, varUnknown}) {
        Variant r = VCast(Variant(hp), target);
        EXPECT_EQ(r.VType(), target);
        EXPECT_EQ(ToPtr(r), nullptr) << target;
        EXPECT_EQ(ToPtr(VCast(Variant("$" + IntToHex(hp, 8)), target)), nullptr) << target;
    }
    EXPECT_EQ(ToPtr(VCast(Variant(hp), varAny)), &plain);  // a raw pointer stays one

    auto* obj = new TPlainDisp;
    ComPtr<IDispatch> d(obj);
    Variant dv = Variant::OfDispatch(d.Get());
    Integer hd = VCast(dv, varInteger).AsInteger();
    // The two references belong to d and dv. The number hd holds none, so a handle alone does not
    // keep its object alive.
    EXPECT_EQ(obj->RefCount(), 2);
    {
        Variant back = VCast(Variant(hd), varDispatch);
        EXPECT_EQ(ToPtr(back), static_cast<void*>(d.Get()));
        EXPECT_EQ(obj->RefCount(), 3);  // the new value holds its own reference
        Variant raw = VCast(dv, varAny);
        EXPECT_EQ(obj->RefCount(), 3);  // a raw pointer takes none
    }
    EXPECT_EQ(obj->RefCount(), 2);
}
