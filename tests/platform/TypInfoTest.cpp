/*
 * Exercises access to published properties by name, using a small component that publishes
 * properties of several types. Its static table links to the ancestor's table, and the lookup
 * functions walk that chain to find an entry, through which values are read and written as
 * variants or text. Further tests cover refused writes and the two separate questions a property
 * answers, whether it has its default value and whether it is stored.
 */
#include <string>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The ordinals run from 0 to 3 and serve as indexes into the name array, so both must keep the
// same order and count. The cases below rely on this: 1 is alTop and 4 is out of range.
enum TAlign { alNone, alTop, alBottom, alClient };
const char* const kAlignNames[] = {"alNone", "alTop", "alBottom", "alClient"};
// As a set, each option is the bit at its ordinal: opBold is 1, opItalic 2 and opUnder 4.
enum TOption { opBold, opItalic, opUnder };
using TOptions = TSet<TOption>;
const char* const kOptionNames[] = {"opBold", "opItalic", "opUnder"};

// The fields are public so that a test can set or inspect them directly, without passing through
// the property functions being tested.
class TWidget : public TComponent {
public:
    ZV_COMPONENT(TWidget, TComponent)
    ZV_PUBLISHED()
    using TComponent::TComponent;

    Integer Count() const { return count; }
    void SetCount(Integer v) { count = v; }
    const AnsiString& Caption() const { return caption; }
    void SetCaption(const AnsiString& v) { caption = v; }
    bool Visible() const { return visible; }
    void SetVisible(bool v) { visible = v; }
    TAlign Align() const { return align; }
    void SetAlign(TAlign v) { align = v; }
    TOptions Options() const { return options; }
    void SetOptions(TOptions v) { options = v; }
    double Ratio() const { return ratio; }
    void SetRatio(double v) { ratio = v; }
    Int64 Big() const { return big; }
    void SetBig(Int64 v) { big = v; }
    Integer Version() const { return 7; }
    const Variant& Data() const { return data; }
    void SetData(const Variant& v) { data = v; }
    // A plain reference: the widget does not free the component it points to.
    TComponent* Buddy() const { return buddy; }
    void SetBuddy(TComponent* v) { buddy = v; }

    Integer count = 0;
    AnsiString caption;
    bool visible = true;
    TAlign align = alNone;
    TOptions options;
    double ratio = 0;
    Int64 big = 0;
    Variant data;
    TComponent* buddy = nullptr;
};

const TPropTable& TWidget::StaticPropTable() {
    // Built on the first call and shared by all widgets afterwards. An enumeration or set entry
    // carries its names with their number, which has to match the array. Caption has a stored test
    // that depends on count, Version has no setter and is therefore read-only, and Tag repeats an
    // inherited property to change its default.
    static const TPropTable table{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&TWidget::Count, &TWidget::SetCount>("Count", 0),
            PublishedProp<&TWidget::Caption, &TWidget::SetCaption>(
                "Caption", NoDefault,
                [](const TObject* o) { return static_cast<const TWidget*>(o)->count > 0; }),
            PublishedProp<&TWidget::Visible, &TWidget::SetVisible>("Visible", 1),
            PublishedProp<&TWidget::Align, &TWidget::SetAlign>("Align", alNone, nullptr,
                                                               kAlignNames, 4),
            PublishedProp<&TWidget::Options, &TWidget::SetOptions>("Options", 0, nullptr,
                                                                   kOptionNames, 3),
            PublishedProp<&TWidget::Ratio, &TWidget::SetRatio>("Ratio"),
            PublishedProp<&TWidget::Big, &TWidget::SetBig>("Big", NoDefault),
            PublishedProp<&TWidget::Version, nullptr>("Version"),
            PublishedProp<&TWidget::Data, &TWidget::SetData>("Data"),
            PublishedProp<&TWidget::Buddy, &TWidget::SetBuddy>("Buddy"),
            PublishedProp<&TWidget::Tag, &TWidget::SetTag>("Tag",
                                                           5),  // republished with a new default
        }};
    return table;
}

TEST(TypInfoTest, TableListsAncestorsFirstOnce) {
    TWidget w(nullptr);
    std::vector<std::string> names;
    // Inherited properties come first, in declaration order. Tag is declared twice but listed
    // once, at its ancestor's place.
    for (const TPropInfo* p : GetPropList(&w)) names.push_back(p->Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Name", "Tag", "Count", "Caption", "Visible", "Align",
                                        "Options", "Ratio", "Big", "Version", "Data", "Buddy"}));
    // Names are found without regard to case, here and in the next line.
    EXPECT_EQ(GetPropInfo(&w, "tag")->Default, 5);  // the descendant's entry
    EXPECT_EQ(GetPropInfo(&w, "ALIGN")->Kind, tkEnumeration);
    EXPECT_EQ(GetPropInfo(&w, "Options")->Kind, tkSet);
    EXPECT_EQ(GetPropInfo(&w, "Caption")->Kind, tkLString);
    EXPECT_EQ(GetPropInfo(&w, "Buddy")->PropClass, TComponent::StaticClass());
    EXPECT_FALSE(IsPublishedProp(&w, "count_"));
    TComponent plain(nullptr);
    // A plain component has just Name and Tag, so the widget's entries do not leak into its
    // ancestor.
    EXPECT_EQ(GetPropList(&plain).size(), 2u);
}

TEST(TypInfoTest, ValuesAsVariantAndText) {
    TFormatSettingsGuard guard;
    struct Case {
        const char* name;
        const char* prop;
        Variant in;
        const char* text;  // GetPropText after setting
        Variant out;       // GetPropValue after setting
    };
    // Enumerations and sets accept names in any case or numbers, but are read back as names. Set
    // names come out in ordinal order without brackets, so "[opUnder, opBold]" returns as
    // "opBold,opUnder", and the number 2 is the bit of opItalic. 1 << 40 is 1099511627776, too
    // large for 32 bits, so a narrowing step would show.
    const Case cases[] = {
        {"integer", "Count", Variant(12), "12", Variant(12)},
        {"integer from text variant", "Count", Variant("-3"), "-3", Variant(-3)},
        {"string", "Caption", Variant("Итог"_a), "Итог", Variant("Итог"_a)},
        {"boolean", "Visible", Variant(false), "False", Variant(false)},
        {"enumeration by name", "Align", Variant("ALCLIENT"), "alClient", Variant("alClient")},
        {"enumeration by ordinal", "Align", Variant(1), "alTop", Variant("alTop")},
        {"set by names", "Options", Variant("[opUnder, opBold]"), "opBold,opUnder",
         Variant("opBold,opUnder")},
        {"set by bits", "Options", Variant(2), "opItalic", Variant("opItalic")},
        {"empty set", "Options", Variant(""), "", Variant("")},
        {"float uses the decimal separator", "Ratio", Variant(2.5), "2,5", Variant(2.5)},
        {"int64", "Big", Variant(static_cast<long long>(1) << 40), "1099511627776",
         Variant(static_cast<long long>(1) << 40)},
        {"variant", "Data", Variant(3.25), "3,25", Variant(3.25)},
        {"name", "Name", Variant("W1"), "W1", Variant("W1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWidget w(nullptr);
        SetPropValue(&w, c.prop, c.in);
        EXPECT_EQ(GetPropText(&w, c.prop), AnsiFromUtf8(c.text));
        Variant got = GetPropValue(&w, c.prop);
        // The type is compared apart from the value, so a number that came back as text is
        // noticed.
        EXPECT_EQ(got.VType(), c.out.VType());
        EXPECT_TRUE(VarSameValue(got, c.out)) << VarToStr(got);
        // Text written back gives the same value.
        TWidget v(nullptr);
        // The text goes into a second, untouched widget, so a write that did nothing could not
        // pass by finding the old value still there.
        SetPropText(&v, *GetPropInfo(&v, c.prop), GetPropText(&w, c.prop));
        EXPECT_EQ(GetPropText(&v, c.prop), GetPropText(&w, c.prop));
    }
}

TEST(TypInfoTest, Errors) {
    TWidget w(nullptr);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing and get the
        // widget as an argument.
        void (*run)(TWidget& w);
        const char* message;
    };
    // The numeric cases sit just outside the valid range: ordinal 4 follows the last alignment,
    // and 8 is 1 << 3, one bit above opUnder. In the set text one name is valid, yet the unknown
    // one rejects the whole value.
    const Case cases[] = {
        {"unknown", [](TWidget& w) { GetPropValue(&w, "Nope"); }, "Property Nope does not exist"},
        {"read-only", [](TWidget& w) { SetPropValue(&w, "Version", Variant(1)); },
         "Property is read-only"},
        {"read-only text", [](TWidget& w) { SetPropText(&w, "Version", "1"); },
         "Property is read-only"},
        {"enum name", [](TWidget& w) { SetPropValue(&w, "Align", Variant("alLeft")); },
         "Invalid property value"},
        {"enum ordinal", [](TWidget& w) { SetPropValue(&w, "Align", Variant(4)); },
         "Invalid property value"},
        {"set name", [](TWidget& w) { SetPropText(&w, "Options", "[opBold,opStrike]"); },
         "Invalid property value"},
        {"set bits", [](TWidget& w) { SetPropValue(&w, "Options", Variant(8)); },
         "Invalid property value"},
        {"integer text", [](TWidget& w) { SetPropText(&w, "Count", "12x"); },
         "Invalid property value"},
        {"float text", [](TWidget& w) { SetPropText(&w, "Ratio", "abc"); },
         "Invalid property value"},
        {"bad component name", [](TWidget& w) { SetPropText(&w, "Name", "1a"); },
         "''1a'' is not a valid component name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // All rows share one widget, so the checks after the loop show that none of the
            // refused writes left a partial change, such as opBold from the half-valid set.
            c.run(w);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(w.align, alNone);
    EXPECT_TRUE(w.options.Empty());
}

TEST(TypInfoTest, DefaultsAndStoredTests) {
    TWidget w(nullptr);
    TWidget buddy(nullptr);
    // The name is needed later, when the property text of the reference is read.
    buddy.SetName("Buddy1");
    struct Case {
        const char* prop;
        bool isDefault;
        bool stored;
    };
    // The widget is captured by reference, so the same check serves before and after its fields
    // change.
    auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.prop);
            const TPropInfo& info = *GetPropInfo(&w, c.prop);
            EXPECT_EQ(IsDefaultPropValue(&w, info), c.isDefault);
            EXPECT_EQ(IsStoredProp(&w, info), c.stored);
        }
    };
    // The two answers are independent. Caption is empty, its default, and is not stored while
    // count is 0. Big is declared with NoDefault, so even 0 does not count as default, while
    // Ratio, declared without a default argument, treats 0 as one. Tag starts at 0 but its default
    // is 5, so it differs without having been touched.
    check({{"Count", true, true},
           {"Caption", true, false},
           {"Visible", true, true},
           {"Align", true, true},
           {"Options", true, true},
           {"Ratio", true, true},
           {"Big", false, true},
           {"Data", true, true},
           {"Buddy", true, true},
           {"Tag", false, true},
           {"Name", true, false}});
    // A count above 0 also turns on the stored test of Caption.
    w.count = 2;
    w.caption = "x";
    w.visible = false;
    w.options << opItalic;
    w.ratio = 0.1;
    // Null is a value of its own, different from the unassigned variant that counts as default.
    w.data = Null;
    w.buddy = &buddy;
    // Setting 5 brings Tag to the default declared by the widget, so here a write makes the
    // property default.
    w.SetTag(5);
    check({{"Count", false, true},
           {"Caption", false, true},
           {"Visible", false, true},
           {"Options", false, true},
           {"Ratio", false, true},
           {"Data", false, true},
           {"Buddy", false, true},
           {"Tag", true, true}});
    // A component reference has the name of its target as text.
    EXPECT_EQ(GetPropText(&w, "Buddy"), "Buddy1");
    // As an ordinal the set is its bits: opItalic alone is 1 << 1 = 2.
    EXPECT_EQ(GetOrdProp(&w, *GetPropInfo(&w, "Options")), 2);
}

}  // namespace
