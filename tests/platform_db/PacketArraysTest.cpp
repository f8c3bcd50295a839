// The nested Variant arrays the application server's calls carry: owner-data pairs and
// parameter packets, read and written where they are, against every shape a caller may
// send (other low bounds, other element types, short or foreign elements).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/AppServer.h"
#include "platform/db/Params.h"

namespace {

// "lo[a,b,...]" for a one-dimensional array (nested ones alike), "2d" for more dimensions,
// "null" for Null, else the value's text.
std::string Dump(const Variant& v) {
    if (VarIsNull(v)) return "null";
    if (!VarIsArray(v)) return VarToStr(v);
    if (VarArrayDimCount(v) != 1) return "2d";
    const Integer lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
    std::string r = std::to_string(lo) + "[";
    for (Integer i = lo; i <= hi; ++i) r += (i > lo ? "," : "") + Dump(VarArrayGet(v, {i}));
    return r + "]";
}

// An array of Variants from Low holding Items.
Variant ArrayFrom(Integer Low, const std::vector<Variant>& Items) {
    Variant a = VarArrayCreate({Low, Low + Integer(Items.size()) - 1}, varVariant);
    for (size_t i = 0; i < Items.size(); ++i) VarArrayPut(a, Items[i], {Low + Integer(i)});
    return a;
}

Variant Pair(const char* Name, const Variant& Value, Integer Low = 0) {
    return ArrayFrom(Low, {Variant(Name), Value});
}

// A pair whose elements are wide strings, not Variants: read through the general path.
Variant WidePair(const char* Name, const char* Value) {
    Variant a = VarArrayCreate({0, 1}, varOleStr);
    VarArrayPut(a, Variant(WideOf(Name)), {0});
    VarArrayPut(a, Variant(WideOf(Value)), {1});
    return a;
}

}  // namespace

TEST(PacketArrays, OwnerDataPairsOfEveryShape) {
    Variant twoD = VarArrayCreate({0, 1, 0, 1}, varVariant);
    struct Case {
        const char* Name;
        Variant Pairs;
        const char* Got;    // OwnerDataGet of "rowsaffected"
        bool Set;           // OwnerDataSet of 7 answers
        const char* After;  // the pairs afterwards
    };
    const Case cases[] = {
        {"the match after another pair",
         ArrayFrom(0, {Pair("A", Variant(1)), Pair("RowsAffected", Variant(0))}), "0", true,
         "0[0[A,1],0[RowsAffected,7]]"},
        {"other low bounds for the pairs and inside a pair",
         ArrayFrom(1, {Pair("RowsAffected", Variant(3), 4)}), "3", true, "1[4[RowsAffected,7]]"},
        {"short, scalar and two-dimensional entries are passed over",
         ArrayFrom(0, {ArrayFrom(0, {Variant("RowsAffected")}), Variant(5), twoD,
                       Pair("ROWSAFFECTED", Variant(2))}),
         "2", true, "0[0[RowsAffected],5,2d,0[ROWSAFFECTED,7]]"},
        {"the first of two matches",
         ArrayFrom(0, {Pair("rowsaffected", Variant(1)), Pair("RowsAffected", Variant(2))}), "1",
         true, "0[0[rowsaffected,7],0[RowsAffected,2]]"},
        {"a pair of wide strings", ArrayFrom(0, {WidePair("RowsAffected", "4")}), "4", true,
         "0[0[RowsAffected,7]]"},
        {"no match", ArrayFrom(0, {Pair("Other", Variant(1))}), "", false, "0[0[Other,1]]"},
        {"an empty array", ArrayFrom(0, {}), "", false, "0[]"},
        {"no array", Variant(9), "", false, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Variant pairs = c.Pairs;
        EXPECT_EQ(VarToStr(OwnerDataGet(pairs, "rowsaffected")), c.Got);
        EXPECT_EQ(OwnerDataSet(pairs, "rowsaffected", Variant(7)), c.Set);
        EXPECT_EQ(Dump(pairs), c.After);
        // The source the test kept is a copy: it is as it was.
        EXPECT_EQ(VarToStr(OwnerDataGet(c.Pairs, "rowsaffected")), c.Got);
    }
}

TEST(PacketArrays, ArrayOfMovedItems) {
    std::vector<Variant> items;
    items.push_back(Pair("A", Variant(1)));
    items.push_back(Variant("b"));
    Variant a = VarArrayOfMoved(std::move(items));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(Dump(a), "0[0[A,1],b]");
    Variant none = VarArrayOfMoved({});
    EXPECT_TRUE(VarIsArray(none));
    EXPECT_EQ(Dump(none), "0[]");
    Integer count = -1;
    EXPECT_EQ(VariantElements(none, count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_NE(VariantElements(a, count), nullptr);
    EXPECT_EQ(count, 2);
    Variant dummy;
    Variant* d = &dummy;  // VariantArray sets it for no element too
    Variant empty = VariantArray(0, d);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(Dump(empty), "0[]");
    Variant three = VariantArray(3, d);
    ASSERT_NE(d, nullptr);
    d[2] = Variant(5);
    EXPECT_EQ(Dump(three), "0[,,5]");
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(three, {0})));
    // Other element types and more dimensions are not read in place.
    EXPECT_EQ(VariantElements(WidePair("a", "b"), count), nullptr);
    EXPECT_EQ(VariantElements(VarArrayCreate({0, 1, 0, 1}, varVariant), count), nullptr);
    EXPECT_EQ(VariantElements(Variant(1), count), nullptr);
}

TEST(PacketArrays, ParameterPacketsRoundTripAndRefuseBadElements) {
    TParams source;
    source.CreateParam(ftInteger, "A", ptInput)->SetValue(Variant(5));
    source.CreateParam(ftString, "B", ptInputOutput)->SetValue(Variant("x"));
    source.CreateParam(ftBlob, "C", ptInput)->SetValue(Variant(AnsiString("\x01\x02", 2)));
    const Variant packed = PackageParams(&source);
    EXPECT_EQ(Dump(packed), "0[0[A,5,3,1],0[B,x,1,3],0[C,0[1,2],15,1]]");

    auto read = [](const Variant& Packet, TParams& Dest) {
        UnpackParams(Packet, &Dest);
        std::string r;
        for (Integer i = 0; i < Dest.Count(); ++i) {
            const TParam* p = Dest.Items(i);
            r += (i ? ";" : "") + p->Name() + "=" + VarToStr(p->Value()) + "/" +
                 std::to_string(Integer(p->DataType())) + "/" +
                 std::to_string(Integer(p->ParamType()));
        }
        return r;
    };
    {
        TParams dest;
        EXPECT_EQ(read(packed, dest), "A=5/3/1;B=x/1/3;C=\x01\x02/15/1");
    }
    {
        // Known names (without case) are updated in place; others are added.
        TParams dest;
        dest.CreateParam(ftInteger, "a", ptInput)->SetValue(Variant(1));
        EXPECT_EQ(read(packed, dest), "a=5/3/1;B=x/1/3;C=\x01\x02/15/1");
    }
    {
        // Elements from other low bounds, and a packet from bound 1, read alike.
        TParams dest;
        Variant p =
            ArrayFrom(1, {ArrayFrom(2, {Variant("A"), Variant(5), Variant(Integer(ftInteger)),
                                        Variant(Integer(ptInput))})});
        EXPECT_EQ(read(p, dest), "A=5/3/1");
    }
    {
        TParams dest;
        EXPECT_EQ(read(Variant(3), dest), "");  // no array: nothing read
    }
    struct Bad {
        const char* Name;
        Variant Element;
    };
    auto item = [](Integer Type, Integer PType) {
        return ArrayFrom(0, {Variant("P"), Variant(1), Variant(Type), Variant(PType)});
    };
    const Bad bad[] = {
        {"three items", ArrayFrom(0, {Variant("P"), Variant(1), Variant(Integer(ftInteger))})},
        {"no array", Variant(1)},
        {"type below the first", item(-1, ptInput)},
        {"type past the last", item(FieldTypeCount, ptInput)},
        {"kind below the first", item(ftInteger, -1)},
        {"kind past the last", item(ftInteger, Integer(ptResult) + 1)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.Name);
        TParams dest;
        EXPECT_THROW(UnpackParams(ArrayFrom(0, {b.Element}), &dest), EDatabaseError);
        EXPECT_EQ(dest.Count(), 0);
    }
    // The last type and the last kind are taken.
    TParams dest;
    UnpackParams(ArrayFrom(0, {item(FieldTypeCount - 1, ptResult)}), &dest);
    ASSERT_EQ(dest.Count(), 1);
    EXPECT_EQ(Integer(dest.Items(0)->DataType()), FieldTypeCount - 1);
    EXPECT_EQ(dest.Items(0)->ParamType(), ptResult);
}
