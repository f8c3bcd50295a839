// Variant array elements by index arrays, and string lists to and from Variants and IStrings.
#include <gtest/gtest.h>

#include "common/TestText.h"
#include "core/WinUtils.h"

namespace {

TEST(VArray, ElementsAtBothEdgesOfEachDimension) {
    Variant a = VarArrayCreate({1, 3, -1, 0}, varInteger);  // 1..3 x -1..0
    struct Case {
        Integer i, j;
    };
    const Case cases[] = {{1, -1}, {3, -1}, {1, 0}, {3, 0}, {2, 0}};
    for (const Case& c : cases) {
        Integer idx[] = {c.i, c.j};
        // Each value encodes its own indices, so a swapped or shifted index reads back another
        // number: {3, -1} holds 29 and {2, 0} holds 20. All five are written before any is read,
        // which would show two elements sharing one place.
        VArrayPut(a, Variant(c.i * 10 + c.j), 2, idx);
    }
    for (const Case& c : cases) {
        Integer idx[] = {c.i, c.j};
        EXPECT_EQ(VArrayGet(a, 2, idx).AsInteger(), c.i * 10 + c.j);
    }
    // One past each edge fails with the bounds text.
    const Case outside[] = {{0, -1}, {4, -1}, {1, -2}, {1, 1}};
    // Each pair breaks one bound and keeps the other: 0 and 4 lie outside 1..3, -2 and 1 outside
    // -1..0.
    for (const Case& c : outside) {
        Integer idx[] = {c.i, c.j};
        EXPECT_THROW(VArrayGet(a, 2, idx), Exception);
        EXPECT_THROW(VArrayPut(a, Variant(1), 2, idx), Exception);
    }
}

TEST(VArray, WrongShapeRaisesPlainTexts) {
    Variant a = VarArrayCreate({0, 1}, varVariant);
    // Two entries although the array has one dimension, so that the case with dims 2 stays within
    // this buffer.
    Integer idx[] = {0, 0};
    struct Case {
        const char* name;
        Variant v;
        Integer dims;
        const char* text;
    };
    const Case cases[] = {
        {"not an array", Variant(5), 1, SVarNotArray},
        {"too many indices", a, 2, SVarArrayBounds},
        {"no index", a, 0, SVarArrayBounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VArrayGet(c.v, c.dims, idx);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Both kinds of failure arrive as Exception, so only the text tells a value that is no
            // array from a wrong index count.
            EXPECT_EQ(e.Message(), c.text);
        }
    }
}

// The array's element type decides what is stored. A varVariant element takes on the type of the
// value put, apart from 8-bit text; a varInteger element converts the value and throws
// EVariantError for text that is no number.
TEST(VArray, PutConvertsToTheElementType) {
    Variant vars = VarArrayCreate({0, 0}, varVariant);
    Integer idx[] = {0};
    VArrayPut(vars, Variant(AnsiString("text")), 1, idx);
    Variant got = VArrayGet(vars, 1, idx);
    EXPECT_EQ(got.VType(), varOleStr);  // 8-bit text becomes an OLE string
    EXPECT_EQ(got.AsString(), "text");
    VArrayPut(vars, Variant(7), 1, idx);
    EXPECT_EQ(VArrayGet(vars, 1, idx).VType(), varInteger);

    Variant ints = VarArrayCreate({0, 0}, varInteger);
    VArrayPut(ints, Variant(AnsiString("42")), 1, idx);
    EXPECT_EQ(VArrayGet(ints, 1, idx).VType(), varInteger);
    EXPECT_EQ(VArrayGet(ints, 1, idx).AsInteger(), 42);
    EXPECT_THROW(VArrayPut(ints, Variant(AnsiString("x")), 1, idx), EVariantError);
}

TEST(OleStrings, ListsToIStringsAndBack) {
    TStringList target;
    // A line from before the copy: if Strings2IStrings appended instead of replacing, target would
    // hold four lines and Equals would fail.
    target.Add("old");
    // The adapter works on target itself, so writes through items show up there. target is
    // declared first and therefore outlives the adapter.
    ComPtr<IStrings> items(new TStringsAdapter(&target));
    TStringList lines;
    lines.SetCommaText("one,\"two words\",три"_a);
    Strings2IStrings(&lines, items.Get());
    EXPECT_TRUE(target.Equals(&lines));
    Strings2IStrings(nullptr, items.Get());  // cleared, nothing added
    EXPECT_EQ(target.Count(), 0);
    Strings2IStrings(&lines, nullptr);  // nothing for nil target

    Strings2IStrings(&lines, items.Get());
    Variant v(static_cast<IUnknown*>(items.Get()));
    std::unique_ptr<TStringList> back = Var2Strings(v);
    EXPECT_TRUE(back->Equals(&lines));
    // The same through a dispatch Variant and by late binding.
    Variant d = Variant::OfDispatch(static_cast<IDispatch*>(items.Get()));
    EXPECT_TRUE(Var2Strings(d)->Equals(&lines));
    ComPtr<IDispatch> disp = QueryTo<IDispatch>(items);
    EXPECT_EQ(DispatchInvoke(disp.Get(), "Count", DISPATCH_PROPERTYGET).AsInteger(), 3);
    Variant arg[] = {Variant(Integer(2))};
    // Item counts from 0 as Strings does, so 2 is the third and last line.
    EXPECT_EQ(DispatchInvoke(disp.Get(), "Item", DISPATCH_PROPERTYGET, arg).AsString(),
              lines.Strings(2));
}

// Strings are read as comma text, where a blank separates as a comma does: "a,b c" gives three
// lines, while the quoted "y z" stays one. An array gives one line per element.
TEST(Var2Strings, EachKindOfValue) {
    struct Case {
        const char* name;
        Variant v;
        const char* commaText;
    };
    const Case cases[] = {
        {"8-bit string", Variant(AnsiString("a,b c")), "a,b,c"},
        {"OLE string", Variant(WideString(u"x,\"y z\"")), "x,\"y z\""},
        {"empty string", Variant(AnsiString()), ""},
        {"array", VarArrayOf({Variant(1), Variant(AnsiString("s"))}), "1,s"},
        {"empty", Variant(), ""},
        {"number", Variant(12), ""},
        {"object without IStrings", Variant(static_cast<IUnknown*>(nullptr)), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TStringList> lines = Var2Strings(c.v);
        // Values that hold no strings still give a list, an empty one, so callers need no null
        // check for them.
        ASSERT_TRUE(lines);
        EXPECT_EQ(lines->CommaText(), c.commaText);
    }
}

}  // namespace
