/*
 * Exercises property bags laid over a Variant, and a separate list of text pairs. A bag reads a
 * flat array of alternating names and values, an array of two-element pairs, or a single value,
 * and it works either on a copy or directly on the caller's Variant. The tests build such data,
 * reach the bag through its interfaces, read or write by name or index, and compare the names and
 * values that come back. Where a bag works in place, the caller's Variant is examined afterwards
 * too. Names are matched without regard to case in the bags and in the text pairs.
 */
#include "core/zvUtils.h"
#include "core/zvUtilsProps.h"

namespace {

// One array holds names and values in turn, so two properties take four elements. An odd number of
// items leaves a last name without a value.
Variant Flat(std::initializer_list<Variant> items) {
    return VarArrayOf(items);
}

// Each property is an array of its own, so the outer array has one element per property.
Variant Nested(std::initializer_list<std::pair<Variant, Variant>> pairs) {
    std::vector<Variant> items;
    for (const auto& p : pairs) items.push_back(VarArrayOf({p.first, p.second}));
    return VarArrayOf(items);
}

ComPtr<ISysPropList> ListOf(const ComPtr<ISysProps>& p) {
    return QueryTo<ISysPropList>(p);
}

// Borrows the pointer without adding a reference, so the caller must keep the bag alive during the
// call. Passing ListOf(props).Get() works because the temporary lives until the whole expression
// ends.
std::vector<AnsiString> NamesOf(ISysPropList* list) {
    std::vector<AnsiString> out;
    for (Integer i = 0; i < list->GetCount(); ++i) out.push_back(AnsiOf(list->GetNames(i)));
    return out;
}

TEST(SysProps, InterfaceTable) {
    ComPtr<ISysProps> props = SysPropsOf({u"A", 1});
    ComPtr<IUnknown> unk = QueryTo<IUnknown>(props);
    ComPtr<ISysPropList> list = QueryTo<ISysPropList>(props);
    ComPtr<ISysPropEnum> en = QueryTo<ISysPropEnum>(props);
    ASSERT_TRUE(unk && list && en);
    // Every interface of the bag leads back to one identity.
    EXPECT_EQ(QueryTo<IUnknown>(en).Get(), unk.Get());
    EXPECT_EQ(QueryTo<IUnknown>(list).Get(), unk.Get());
    // An interface that the bag does not support gives an empty pointer.
    EXPECT_FALSE(QueryTo<IMemory>(props));
    // Hosts ask by these IIDs.
    EXPECT_EQ(GUIDToString(ISysProps::IID()), "{516A90E9-56F4-418B-9873-80F95FABC404}");
    EXPECT_EQ(GUIDToString(ISysPropList::IID()), "{4936927D-6367-43C9-9DD0-781B97FD2B02}");
    EXPECT_EQ(GUIDToString(ISysPropEnum::IID()), "{B90B1F24-AA96-4BC7-8DCD-A2F6C0DA2F03}");
    // ISysPropsStore's IID is ISysPropList's: asking for it yields the property list.
    EXPECT_EQ(IID_ISysPropsStore, ISysPropList::IID());
    void* obj = nullptr;
    ASSERT_EQ(props->QueryInterface(IID_ISysPropsStore, &obj), S_OK);
    // Comparing the raw addresses shows that the caller gets the ISysPropList pointer itself, not
    // just some interface of the same object.
    EXPECT_EQ(obj, static_cast<void*>(list.Get()));
    // QueryInterface returned a counted reference in a plain pointer, so it has to be released by
    // hand or the bag would stay alive.
    static_cast<IUnknown*>(obj)->Release();
    EXPECT_EQ(en->GetCount(), 1);
}

// Reading the three shapes by name, index and enumeration.
TEST(SysProps, ReadShapes) {
    // A single value counts as one property with an empty name, and it answers both "any" and ""
    // with 42.
    struct Case {
        const char* name;
        Variant data;
        Integer count;
        std::vector<AnsiString> names;
        std::vector<std::pair<const char16_t*, Variant>> lookups;  // Empty = absent
        // The shape depends on what the array holds, not on its length: {u"A", 1} is flat with one
        // property, while {1, 2} is not flat and counts as two items without names.
        bool flat;
    } cases[] = {
        {"flat",
         Flat({u"A", 1, u"B", 2}),
         2,
         {"A", "B"},
         {{u"b", 2}, {u"A", 1}, {u"C", Variant()}},
         true},
        {"nested",
         Nested({{u"A", 1}, {u"B", u"x"}}),
         2,
         {"A", "B"},
         {{u"B", u"x"}, {u"a", 1}, {u"", Variant()}},
         false},
        {"scalar", Variant(42), 1, {""}, {{u"any", 42}, {u"", 42}}, false},
        {"empty", Variant(), 0, {}, {{u"A", Variant()}}, false},
        {"cyrillic names without case",
         Flat({u"Имя", 5, u"ЁЖ", 6}),
         2,
         {"Имя"_a, "ЁЖ"_a},
         {{u"иМЯ", 5}, {u"ёж", 6}},
         true},
        // An odd trailing name has no value slot and is not a pair.
        {"flat with a trailing name", Flat({u"A", 1, u"B"}), 1, {"A"}, {{u"B", Variant()}}, true},
        // An array whose elements are not pairs: its items cannot be read.
        {"nested without pairs", Flat({1, 2}), 2, {"", ""}, {{u"1", Variant()}}, false},
        {"nested with names as numbers",
         Nested({{7, u"seven"}}),
         1,
         {"7"},
         {{u"7", u"seven"}},
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made directly because Flat() is called on the class and not through an interface.
        // `props` holds the bag; `pairs` only borrows it and must not be deleted.
        auto* pairs = new TVarPairs(c.data, true);
        ComPtr<ISysProps> props(pairs);
        EXPECT_EQ(pairs->Flat(), c.flat);
        ComPtr<ISysPropList> list = ListOf(props);
        EXPECT_EQ(list->GetCount(), c.count);
        EXPECT_EQ(NamesOf(list.Get()), c.names);
        for (const auto& [name, value] : c.lookups) {
            Variant got = props->GetProp(name);
            EXPECT_EQ(got.VType(), value.VType()) << AnsiOf(name);
            // For an absent name the Empty type is the whole answer, so there is no value left to
            // compare.
            if (!value.IsEmpty()) {
                EXPECT_TRUE(VarSameValue(got, value)) << AnsiOf(name);
            }
        }
        // Valid indexes run from 0 to the count less one, and others give an empty result instead
        // of raising. Flat data {A, 1, B, 2} has four elements but two properties, so index 2 is
        // already outside.
        EXPECT_TRUE(list->GetIProp(c.count).IsEmpty());
        EXPECT_TRUE(list->GetIProp(-1).IsEmpty());
        EXPECT_EQ(list->GetNames(c.count), u"");
    }
}

TEST(SysProps, EnumerationFillsWhatIsGiven) {
    ComPtr<ISysProps> props = SysPropsOf({u"A", 1, u"B", u"two"});
    ComPtr<ISysPropEnum> en = QueryTo<ISysPropEnum>(props);
    Variant v;
    WideString name;
    // The result is -1 when the item exists and 0 when the index is past the end.
    EXPECT_EQ(en->GetItem(1, &v, &name), -1);
    EXPECT_EQ(name, u"B");
    EXPECT_EQ(v.AsString(), "two");
    name = u"kept";
    // Either output pointer may be null, and that part is then left out. The marker text in `name`
    // shows that nothing wrote to it.
    EXPECT_EQ(en->GetItem(0, &v, nullptr), -1);
    EXPECT_EQ(v.AsInteger(), 1);
    EXPECT_EQ(name, u"kept");
    EXPECT_EQ(en->GetItem(0, nullptr, nullptr), -1);
    EXPECT_EQ(en->GetItem(2, &v, &name), 0);
}

// Writes, and where they land in the Variant.
TEST(SysProps, WriteShapes) {
    struct Case {
        const char* name;
        Variant data;
        std::function<void(ISysPropList*)> write;
        // Counts elements of the outer array, not properties: three flat properties make 6, two
        // nested ones make 2.
        Integer elements;  // of the resulting array (-1: not an array)
        // Writing to an existing name also takes over the new spelling, so setting u"b" over "B"
        // leaves "b".
        std::vector<AnsiString> names;
        std::vector<std::pair<const char16_t*, Variant>> lookups;
    } cases[] = {
        {"flat new name grows by a pair",
         Flat({u"A", 1, u"B", 2}),
         [](ISysPropList* l) { l->SetProp(u"C", 3); },
         6,
         {"A", "B", "C"},
         {{u"c", 3}, {u"B", 2}}},
        {"flat existing name in place",
         Flat({u"A", 1, u"B", 2}),
         [](ISysPropList* l) { l->SetProp(u"b", u"x"); },
         4,
         {"A", "b"},
         {{u"B", u"x"}}},
        {"flat by index keeps the name",
         Flat({u"A", 1}),
         [](ISysPropList* l) {
             // The index counts properties, not array elements. Index 0 is the value of A; index 1
             // would be that same value's place in the array, but as a property it does not exist,
             // so the second call changes nothing.
             l->SetIProp(0, 9);
             l->SetIProp(1, 10);
         },
         2,
         {"A"},
         {{u"A", 9}}},
        {"flat after a trailing name",
         Flat({u"A", 1, u"B"}),
         [](ISysPropList* l) {
             // The array {A, 1, B} has three elements. B first needs a value slot, which makes
             // four, and C with its value makes six. B then becomes a listed property with an
             // Empty value, and the second call finds C and overwrites it.
             l->SetProp(u"C", 3);
             l->SetProp(u"C", 4);
         },
         6,
         {"A", "B", "C"},
         {{u"C", 4}, {u"B", Variant()}}},
        {"nested new name appends a pair",
         Nested({{u"A", 1}}),
         [](ISysPropList* l) { l->SetProp(u"B", 2); },
         2,
         {"A", "B"},
         {{u"B", 2}, {u"A", 1}}},
        {"nested existing name",
         Nested({{u"A", 1}, {u"B", 2}}),
         [](ISysPropList* l) { l->SetProp(u"a", 5); },
         2,
         {"a", "B"},
         {{u"A", 5}}},
        {"empty bag takes pairs",
         Variant(),
         [](ISysPropList* l) {
             // An empty bag grows in the nested shape, so X and Y take two elements. The third
             // write matches X without case and replaces both its name and its value.
             l->SetProp(u"X", 1);
             l->SetProp(u"Y", 2);
             l->SetProp(u"x", 3);
         },
         2,
         {"x", "Y"},
         {{u"X", 3}, {u"Y", 2}}},
        // A single value gives way to a pair holding the new value.
        {"scalar by name",
         Variant(42),
         [](ISysPropList* l) { l->SetProp(u"N", 7); },
         1,
         {"N"},
         {{u"N", 7}}},
        {"scalar by index",
         Variant(42),
         [](ISysPropList* l) { l->SetIProp(0, 8); },
         1,
         {""},
         {{u"", 8}}},
        {"index past the end does nothing",
         Flat({u"A", 1}),
         [](ISysPropList* l) {
             l->SetIProp(1, 2);
             l->SetIProp(5, 2);
         },
         2,
         {"A"},
         {{u"A", 1}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant data = c.data;
        {
            // With false the bag works on `data` itself, so `data` must outlive it. The inner
            // block releases the bag before the array is examined.
            ComPtr<ISysProps> props = SysPropsOf(data, false);
            ComPtr<ISysPropList> list = ListOf(props);
            c.write(list.Get());
            EXPECT_EQ(NamesOf(list.Get()), c.names);
            for (const auto& [name, value] : c.lookups) {
                Variant got = props->GetProp(name);
                EXPECT_EQ(got.VType(), value.VType()) << AnsiOf(name);
                if (!value.IsEmpty()) {
                    EXPECT_TRUE(VarSameValue(got, value)) << AnsiOf(name);
                }
            }
        }
        // The bag wrote through to the caller's Variant.
        if (c.elements < 0) {
            EXPECT_FALSE(VarIsArray(data));
        } else {
            ASSERT_TRUE(VarIsArray(data));
            // Both bounds are inclusive, hence the + 1: bounds 0 and 5 mean 6 elements.
            EXPECT_EQ(VarArrayHighBound(data, 1) - VarArrayLowBound(data, 1) + 1, c.elements);
        }
    }
}

TEST(SysProps, NestedAppendIsATwoElementArray) {
    Variant data = Nested({{u"A", 1}});
    // The bag is a temporary that is gone after this statement, yet its write stays in `data`.
    SysPropsOf(data, false)->SetProp(u"B", 2);
    Variant pair = VarArrayGet(data, {1});
    ASSERT_TRUE(VarIsArray(pair));
    EXPECT_EQ(VarArrayHighBound(pair, 1), 1);
    // The name is stored as a wide string, the form in which SetProp received it.
    EXPECT_EQ(VarArrayGet(pair, {0}).VType(), varOleStr);
    EXPECT_EQ(VarArrayGet(pair, {1}).AsInteger(), 2);
}

TEST(SysPropsOf, CopiesAndOwnBags) {
    Variant data = Flat({u"A", 1});
    SysPropsOf(data, true)->SetProp(u"B", 2);
    EXPECT_EQ(VarArrayHighBound(data, 1), 1);  // the copy grew, not the caller's array
    // Constants and temporaries are always copied.
    ComPtr<ISysProps> fromNull = SysPropsOf(Null, false);
    // Null is a value, so the bag returns it for a name; Unassigned, further down, makes a bag
    // with no properties at all.
    EXPECT_TRUE(fromNull->GetProp(u"x").IsNull());
    fromNull->SetProp(u"x", 1);
    EXPECT_TRUE(Null.IsNull());
    ComPtr<ISysProps> fromEmpty = SysPropsOf(Unassigned, false);
    EXPECT_EQ(ListOf(fromEmpty)->GetCount(), 0);
    fromEmpty->SetProp(u"x", 1);
    EXPECT_TRUE(Unassigned.IsEmpty());

    // A Variant holding a bag gives that bag back.
    ComPtr<ISysProps> bag = SysPropsOf({u"K", 5});
    Variant holder(bag);
    ComPtr<ISysProps> again = SysPropsOf(holder, false);
    // No second bag is wrapped around the first: both pointers are the same object, so a write
    // through one is seen through the other.
    EXPECT_EQ(again.Get(), bag.Get());
    again->SetProp(u"L", 6);
    EXPECT_EQ(bag->GetProp(u"L").AsInteger(), 6);
    // An object without a bag is held as a single value.
    ComPtr<ISysProps> other = SysPropsOf(Variant(static_cast<IUnknown*>(nullptr)), true);
    // Even a null interface pointer counts as a value, so the count is 1 and not 0 as for an Empty
    // Variant.
    EXPECT_EQ(ListOf(other)->GetCount(), 1);
}

TEST(SysPropsOf, FromArguments) {
    struct Case {
        const char* name;
        // A function rather than a finished bag, so each bag is built inside the loop under its
        // own trace.
        std::function<ComPtr<ISysProps>()> make;
        std::vector<AnsiString> names;
    } cases[] = {
        {"pairs",
         [] {
             return SysPropsOf({u"a", 1, "b", 2.5});
         },
         {"a", "b"}},
        {"trailing odd one ignored",
         [] {
             return SysPropsOf({u"a", 1, u"b"});
         },
         {"a"}},
        {"names as text",
         [] {
             // Names are turned into text: 12 becomes "12" and Null becomes an empty name.
             return SysPropsOf({12, u"x", Null, u"y"});
         },
         {"12", ""}},
        {"a repeated name is set again",
         [] {
             return SysPropsOf({u"a", 1, u"A", 2});
         },
         {"A"}},
        {"none", [] { return SysPropsOf(std::initializer_list<Variant>{}); }, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<ISysProps> props = c.make();
        EXPECT_EQ(NamesOf(ListOf(props).Get()), c.names);
    }
    // The second pair replaced the first, so one property is left, now spelled "A", and it is
    // found by either spelling.
    EXPECT_EQ(SysPropsOf({u"a", 1, u"A", 2})->GetProp(u"a").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(SysPropsOf({u"a", 1, "b", 2.5})->GetProp(u"B").AsDouble(), 2.5);
}

TEST(StrPairs, NamesWithoutCase) {
    TStrPairs p;
    p.Add("Mask", "99");
    p.Add("Имя"_a, "1");
    p.Add("mask", "dup");  // Add always appends
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.IndexOf("MASK"), 0);
    EXPECT_EQ(p.IndexOf("иМЯ"_a), 1);
    EXPECT_EQ(p.IndexOf("none"), -1);
    EXPECT_EQ(p.GetValue("mAsK"), "99");
    EXPECT_EQ(p.GetValue("none"), "");
    // SetValue changes the first match and keeps its stored spelling "Mask", unlike a bag's
    // SetProp. A name that is not found, such as "Chars", is appended.
    p.SetValue("MASK", "00");
    p.SetValue("Chars", "0-9");
    EXPECT_EQ(p.Items[0].Value, "00");
    EXPECT_EQ(p.Items[0].Name, "Mask");
    EXPECT_EQ(p.Items[3].Name, "Chars");
    // Returns the index that the removed pair had. The later "mask" stays and moves down to index
    // 1.
    EXPECT_EQ(p.Remove("mask"), 0);  // the first of the two
    EXPECT_EQ(p.Items[0].Name, "Имя"_a);
    EXPECT_EQ(p.Items[1].Value, "dup");
    EXPECT_EQ(p.Remove("none"), -1);
    // Three pairs are left after the removal, so 3 is the first index out of range.
    EXPECT_THROW(p.Delete(3), EListError);
    EXPECT_THROW(p.Delete(-1), EListError);

    TStrPairs q;
    q.Add("Chars", "a-z");
    q.Add("New", "n");
    TStrPairs appended;
    // With false the pairs are appended without looking for equal names: 3 + 2 = 5.
    appended.Add(p.Items, false);
    appended.Add(q.Items, false);
    EXPECT_EQ(appended.Count(), 5);
    // With true an existing name gets the new value and only unknown names are added: "Chars" is
    // updated and "New" appended, so 3 becomes 4.
    p.Add(q.Items, true);
    EXPECT_EQ(p.Count(), 4);
    EXPECT_EQ(p.GetValue("chars"), "a-z");
    EXPECT_EQ(p.GetValue("new"), "n");
    p.Add(p.Items, false);  // a list added to itself doubles once
    EXPECT_EQ(p.Count(), 8);
}

}  // namespace
