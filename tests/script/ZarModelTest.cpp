// The host object model lists: members, types with aliases and constants, modules, type
// chains and the translation list.
#include <gtest/gtest.h>

#include "platform/rtl/CodePage.h"
#include "script/ZARCommon.h"

namespace {

// A type with three members; Items (number 2) is the default property.
struct ZarModelType : ::testing::Test {
    // The number has 1 in its high word and 8 in its low word, the packing that Declare builds
    // further down.
    TABLTypeDef Type{"Ledger", 0x10008};
    // Members go in as Items, Баланс, Count with numbers 2, 3, 1, so insertion order is neither
    // the name order nor the number order. A lookup that leaned on it would fail the tests below.
    void SetUp() override {
        const struct {
            const char* Name;
            Integer Value;
        } members[] = {{"Items", 2}, {"Баланс"_z, 3}, {"Count", 1}};
        for (const auto& m : members) {
            TABLMemberDef* d = nullptr;
            ASSERT_TRUE(Type.NewMember(m.Name, d));
            // NewMember is given only the name. The number is filled in afterwards through the
            // returned pointer, so a lookup by number must read Value as it stands when it is
            // called.
            d->Value = m.Value;
        }
        Type.DefaultProp = 2;
    }
};

TEST_F(ZarModelType, MembersByNameAndNumber) {
    struct Case {
        const char* Label;
        AnsiString Name;
        const char* Found;  // nullptr: none
    } cases[] = {
        {"empty name is the default property", "", "Items"},
        {"other case", "COUNT", "Count"},
        {"Cyrillic other case", "БАЛАНС"_a, "Баланс"_z},
        {"unknown", "Missing", nullptr},
        {"prefix only", "Coun", nullptr},
    };
    for (const Case& c : cases) {
        // The AnsiString argument selects the overload that searches by name; the Integer in the
        // second loop selects the one that searches by number.
        TABLMemberDef* m = Type.FindBy(c.Name);
        if (!c.Found) {
            EXPECT_EQ(m, nullptr) << c.Label;
        } else {
            // This must be an ASSERT: it leaves the test before the next line would dereference a
            // null member.
            ASSERT_NE(m, nullptr) << c.Label;
            EXPECT_EQ(m->Name, c.Found) << c.Label;
        }
    }
    struct NumCase {
        Integer Number;
        // The declared numbers are 1 to 3, so 0 and 4 lie just outside on either side.
        const char* Found;
    } nums[] = {{1, "Count"}, {3, "Баланс"_z}, {0, nullptr}, {4, nullptr}, {-1, nullptr}};
    for (const NumCase& c : nums) {
        TABLMemberDef* m = Type.FindBy(c.Number);
        EXPECT_EQ(m ? m->Name : AnsiString("<none>"), c.Found ? c.Found : "<none>") << c.Number;
    }
    EXPECT_EQ(Type.DefPropName(), "Items");
}

TEST_F(ZarModelType, SortedByNameAndNewMemberReuses) {
    ASSERT_EQ(Type.Count(), 3);
    EXPECT_EQ(Type.Get(0)->Name, "Count");
    EXPECT_EQ(Type.Get(1)->Name, "Items");
    EXPECT_EQ(Type.Get(2)->Name, "Баланс"_a);  // 1251 letters sort after Latin ones

    TABLMemberDef* before = Type.FindBy(AnsiString("count"));
    TABLMemberDef* again = nullptr;
    // For a name already present in another case, NewMember answers false and still sets the out
    // parameter, to the member that exists. A caller can use the pointer either way and needs the
    // result only to tell new from old.
    EXPECT_FALSE(Type.NewMember("COUNT", again));
    EXPECT_EQ(again, before);
    EXPECT_EQ(Type.Count(), 3);

    // A renamed member is found again after Sort.
    before->Name = "Zeta";
    // Renaming Count to Zeta moves it from place 0 to place 1, behind Items and still before the
    // Cyrillic name. The pointer taken before the rename still identifies the member after Sort.
    Type.Sort();
    EXPECT_EQ(Type.Get(0)->Name, "Items");
    EXPECT_EQ(Type.Get(1)->Name, "Zeta");
    EXPECT_EQ(Type.FindBy(AnsiString("zeta")), before);
}

TEST_F(ZarModelType, NoDefaultProperty) {
    for (Integer prop : {-1, 7}) {  // none declared; a number no member has
        // With -1 and with the unmatched 7 the outcome is the same: the empty name finds no member
        // and the property name is empty, so callers need not tell the two apart.
        Type.DefaultProp = prop;
        EXPECT_EQ(Type.FindBy(AnsiString()), nullptr) << prop;
        EXPECT_EQ(Type.DefPropName(), "") << prop;
    }
}

TEST(ZarModel, NewTypeAndAliases) {
    TABLUnitDef unit("Books", 1);
    TABLTypeDef* t = nullptr;
    ASSERT_TRUE(unit.NewType(0x10008, "Ledger", t));
    // Keep a separate pointer to the first type, because every NewType call below overwrites t.
    TABLTypeDef* ledger = t;
    EXPECT_EQ(ledger->Id, 0x10008);
    EXPECT_EQ(ledger->DefaultProp, -1);

    struct Case {
        const char* Label;
        Integer Number;
        AnsiString Name;
        bool New;
        Integer Id;  // of the type returned
    } cases[] = {
        {"known name, other number", 0x10009, "LEDGER", false, 0x10008},
        {"known number, new name: alias", 0x10008, "Книга"_a, false, 0x10008},
        {"alias name again", 0x1000A, "книга"_a, false, 0x10008},
        {"new number and name", 0x10009, "Posting", true, 0x10009},
        {"default type", 0x10000, "", true, 0x10000},
    };
    // The rows share one unit and must run in this order. Row 1 matches LEDGER by name and does
    // not register 0x10009, so row 4 can still declare Posting under that number; row 3 finds its
    // name only because row 2 added it as an alias.
    for (const Case& c : cases) {
        EXPECT_EQ(unit.NewType(c.Number, c.Name, t), c.New) << c.Label;
        ASSERT_NE(t, nullptr) << c.Label;
        EXPECT_EQ(t->Id, c.Id) << c.Label;
    }
    // The three types are Ledger, Posting and the unnamed one. The alias is held in its own list
    // and does not add to this count.
    EXPECT_EQ(unit.Count(), 3);
    ASSERT_EQ(unit.Aliases.Count(), 1);
    EXPECT_EQ(unit.Aliases.Get(0)->Name, "Книга"_a);
    // An alias refers to its type by number: Position holds 0x10008, the Id of Ledger.
    EXPECT_EQ(unit.Aliases.Get(0)->Position, 0x10008);

    EXPECT_EQ(unit.FindBy("КНИГА"_a), ledger);
    EXPECT_EQ(unit.FindBy(AnsiString("posting"))->Id, 0x10009);
    EXPECT_EQ(unit.FindBy(AnsiString("Nothing")), nullptr);
    EXPECT_EQ(unit.FindBy(0x10009)->Name, "Posting");
    // 0x20009 has the low word of Posting, 0x10009, but another module part, so matching the low
    // word alone is not enough here.
    EXPECT_EQ(unit.FindBy(0x20009), nullptr);
    ASSERT_NE(unit.DefaultType(), nullptr);
    EXPECT_EQ(unit.DefaultType()->Id, 0x10000);

    unit.Clear();
    EXPECT_EQ(unit.Count(), 0);
    EXPECT_EQ(unit.Aliases.Count(), 0);
    EXPECT_EQ(unit.FindBy("Книга"_a), nullptr);
    EXPECT_EQ(unit.DefaultType(), nullptr);
}

TEST(ZarModel, DefaultTypeOnlyWhenFirstIsUnnamed) {
    TABLUnitDef unit("Sys", 0);
    TABLTypeDef* t = nullptr;
    EXPECT_EQ(unit.DefaultType(), nullptr);
    unit.NewType(8, "A", t);
    EXPECT_EQ(unit.DefaultType(), nullptr);
    // The unnamed type is declared after A and is still the default type, so the order of
    // declaration does not decide it.
    unit.NewType(0, "", t);
    EXPECT_EQ(unit.DefaultType(), t);
}

TEST(ZarModel, ConstantsKeepTheirFirstValue) {
    TABLUnitDef unit("Sys", 0);
    struct Case {
        const char* Label;
        AnsiString Name;
        Variant Value;
        bool Added;
    } cases[] = {
        {"new", "Rate", Variant(Integer(20)), true},
        {"same name other case", "RATE", Variant(Integer(30)), false},
        {"text", "Счёт"_a, Variant(AnsiString("60")), true},
        {"same value as Rate", "Twenty", Variant(Integer(20)), true},
    };
    // The rows build on each other: the second is refused only because the first has already
    // stored Rate, whose value then stays 20 and not 30.
    for (const Case& c : cases) EXPECT_EQ(unit.AddConst(c.Name, c.Value), c.Added) << c.Label;

    // A constant is read in two steps: the name gives a reference, and the reference's Position is
    // the index of the value in the Consts pool.
    auto valueOf = [&](const AnsiString& name) {
        TABLConstRef* r = unit.ConstNames.FindBy(name);
        return r ? unit.Consts.GetVar(r->Position) : Variant(AnsiString("<none>"));
    };
    EXPECT_EQ(VarToStr(valueOf("rate")), "20");
    EXPECT_EQ(VarToStr(valueOf("СЧЁТ"_a)), "60");
    EXPECT_EQ(VarToStr(valueOf("Missing")), "<none>");
    EXPECT_EQ(unit.ConstNames.Count(), 3);
    // Equal values share one pool entry.
    EXPECT_EQ(unit.ConstNames.FindBy(AnsiString("Twenty"))->Position,
              unit.ConstNames.FindBy(AnsiString("Rate"))->Position);
    // Three names need only two pool entries, 20 and "60". Position is therefore no unique key for
    // a name.
    EXPECT_EQ(unit.Consts.Count, 2);
}

TEST(ZarModel, ConstListInBothOrders) {
    TABLConstList list;
    const struct {
        const char* Name;
        Integer Pos;
    } refs[] = {{"b", 5}, {"a", 9}, {"c", 5}, {"d", 1}};
    for (const auto& r : refs) list.Add(r.Name, r.Pos);
    auto names = [&] {
        AnsiString s;
        for (Integer i = 0; i < list.Count(); ++i) s += list.Get(i)->Name;
        return s;
    };
    EXPECT_EQ(names(), "abcd");
    EXPECT_EQ(list.FindBy(AnsiString("C"))->Position, 5);
    EXPECT_EQ(list.FindBy(9)->Name, "a");  // found while in name order too

    // By position the order is d (1), then b and c (both 5), then a (9). Only the two ends are
    // checked, since the order of b and c between them is not fixed by their positions.
    list.SortByPosition();
    EXPECT_EQ(list.Get(0)->Name, "d");
    EXPECT_EQ(list.Get(3)->Name, "a");
    struct Case {
        Integer Pos;
        const char* Found;
    } cases[] = {{1, "d"}, {9, "a"}, {0, nullptr}, {10, nullptr}, {6, nullptr}};
    // 0 and 10 lie outside the stored positions and 6 falls in the gap between 5 and 9, so a
    // search that stops at the nearest entry would be caught.
    for (const Case& c : cases) {
        TABLConstRef* r = list.FindBy(c.Pos);
        EXPECT_EQ(r ? r->Name : AnsiString("<none>"), c.Found ? c.Found : "<none>") << c.Pos;
    }
    // A position two names share gives one of them.
    ASSERT_NE(list.FindBy(5), nullptr);
    EXPECT_EQ(list.FindBy(5)->Position, 5);
    // Lookup by name has to work while the list is still in position order.
    EXPECT_EQ(list.FindBy(AnsiString("b"))->Position, 5);

    list.SortByName();
    EXPECT_EQ(names(), "abcd");
}

// Two modules that both declare a type "Doc"; types chain through Base.
struct ZarModelUnits : ::testing::Test {
    TABLUnitList Units;
    // The module must already exist, because the result of FindUnit is used unchecked. The type
    // number is the module in the high word plus the local number: module 2, local 10 gives 2 *
    // 65536 + 10 = 0x2000A.
    TABLTypeDef* Declare(Integer module, Integer local, const char* name, Integer base) {
        TABLUnitDef* u = Units.FindUnit(module);
        TABLTypeDef* t = nullptr;
        u->NewType(module * 65536 + local, name, t);
        // Base is a plain number that is not looked up here, which lets Loop1 name 0x2000B before
        // that type exists and Lost name one that never will.
        t->Base = base;
        return t;
    }
    void SetUp() override {
        TABLUnitDef* u = nullptr;
        ASSERT_TRUE(Units.NewUnit(1, "Books", u));
        ASSERT_TRUE(Units.NewUnit(2, "Bank", u));
        Declare(1, 8, "Doc", 3);           // 0x10008 -> string
        Declare(1, 9, "Entry", 0x10008);   // 0x10009 -> 0x10008 -> 3
        Declare(2, 8, "Doc", 0x10009);     // 0x20008 -> 0x10009 -> ... -> 3
        Declare(2, 9, "Lost", 0x20077);    // broken: 0x20077 is not declared
        Declare(2, 10, "Loop1", 0x2000B);  // 0x2000A <-> 0x2000B
        Declare(2, 11, "Loop2", 0x2000A);
        Declare(2, 12, "Self", 0x2000C);
        Declare(2, 13, "Neg", -5);
        Declare(2, 14, "With", 7);
    }
};

TEST_F(ZarModelUnits, ModulesByNumberAndName) {
    TABLUnitDef* u = nullptr;
    EXPECT_FALSE(Units.NewUnit(1, "Other", u));
    EXPECT_EQ(u->Name, "Books");  // an existing number keeps its name
    EXPECT_EQ(Units.Count(), 2);
    EXPECT_EQ(Units.FindUnit(AnsiString("BANK"))->Id, 2);
    EXPECT_EQ(Units.FindUnit(AnsiString("Bankx")), nullptr);
    EXPECT_EQ(Units.FindUnit(3), nullptr);
    // Declaration order is kept.
    EXPECT_EQ(Units.Get(0)->Id, 1);
    EXPECT_EQ(Units.Get(1)->Id, 2);
    // Of two modules with one name the later one.
    ASSERT_TRUE(Units.NewUnit(5, "books", u));
    // The module names "Books" and "books" differ only in case and count as the same name, so
    // number 5 hides number 1 in a search by name.
    EXPECT_EQ(Units.FindUnit(AnsiString("Books")), u);
}

TEST_F(ZarModelUnits, FindType) {
    struct Case {
        const char* Label;
        Integer Number;  // 0: by name
        AnsiString Name;
        Integer Id;  // 0: none
    } cases[] = {
        {"name in both modules: the last declared", 0, "doc", 0x20008},
        {"name in the first module only", 0, "ENTRY", 0x10009},
        {"unknown name", 0, "Nothing", 0},
        {"number of module 1", 0x10008, "", 0x10008},
        {"number of module 2", 0x20008, "", 0x20008},
        {"local number of a missing module", 0x30008, "", 0},
        {"number not declared", 0x10077, "", 0},
        {"module part zero", 8, "", 0},
    };
    for (const Case& c : cases) {
        // A zero Number switches to the search by name, so the table cannot test the number 0
        // itself.
        TABLTypeDef* t = c.Number ? Units.FindType(c.Number) : Units.FindType(c.Name);
        EXPECT_EQ(t ? t->Id : 0, c.Id) << c.Label;
    }
    // A later module declaring an alias of that name wins as well.
    TABLUnitDef* u = nullptr;
    Units.NewUnit(3, "Late", u);
    TABLTypeDef* t = nullptr;
    u->NewType(0x30008, "Late", t);
    // The number 0x30008 is already declared, so this call makes "Entry" an alias of the type
    // Late. The type Entry in module 1 is then hidden by it.
    u->NewType(0x30008, "Entry", t);
    EXPECT_EQ(Units.FindType(AnsiString("entry"))->Id, 0x30008);
}

TEST_F(ZarModelUnits, BaseTypeOf) {
    struct Case {
        const char* Label;
        Integer Number;
        Integer Base;
    } cases[] = {
        {"script type itself", 3, 3},
        {"lowest", 0, 0},
        {"with-object", 7, 7},
        {"one step", 0x10008, 3},
        {"two steps", 0x10009, 3},
        {"across modules", 0x20008, 3},
        {"to the with-object", 0x2000E, 7},
        {"undeclared", 0x20077, 0},
        {"broken chain", 0x20009, 0},
        {"cycle of two", 0x2000A, 0},
        {"base is itself", 0x2000C, 0},
        {"negative base", 0x2000D, 0},
        {"negative number", -1, 0},
    };
    // Each chain is followed through Base until it reaches a script type: 0x20008 goes to 0x10009,
    // then 0x10008, then 3. Undeclared links, cycles and negative numbers end in 0, which is also
    // the answer for type 0, so a result of 0 alone does not show a failure.
    for (const Case& c : cases) EXPECT_EQ(Units.BaseTypeOf(c.Number), c.Base) << c.Label;
    Units.Clear();
    EXPECT_EQ(Units.Count(), 0);
    EXPECT_EQ(Units.BaseTypeOf(0x10008), 0);
    EXPECT_EQ(Units.FindUnit(AnsiString("Books")), nullptr);
}

TEST(ZarModel, TransTypesReplaceByLow16Bits) {
    TTransTypeList list;
    // 0x10008 and 0x20008 both have the low word 8, so four additions leave three entries.
    for (Integer v : {0x10008, 0x10009, 0x20008, 0x3FFFF}) list.Add(v);
    EXPECT_EQ(list.Count(), 3);
    struct Case {
        Integer Key;
        bool Found;
        Integer Value;
    } cases[] = {
        {8, true, 0x20008},        // the later entry replaced the first
        {0x70008, true, 0x20008},  // only the low 16 bits of the key count
        {9, true, 0x10009},       {0xFFFF, true, 0x3FFFF}, {10, false, 0}, {0, false, 0},
    };
    for (const Case& c : cases) {
        // Starting from 0 shows that a miss leaves the out parameter alone: the rows for 10 and 0
        // expect v to be 0 still.
        Integer v = 0;
        EXPECT_EQ(list.FindBy(c.Key, v), c.Found) << c.Key;
        EXPECT_EQ(v, c.Value) << c.Key;
    }
    list.Clear();
    Integer v = 0;
    EXPECT_FALSE(list.FindBy(8, v));
}

}  // namespace
