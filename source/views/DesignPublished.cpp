// The published properties and events of a property row, in their order of declaration:
// what a row stream holds and what streams and state texts set by name.
#include "views/Design.h"

namespace {

// Builds the table through which a property row's values and events are read and set by name.
// PublishedProp and PublishedEvent make the ordinary entries from a getter and setter or an event
// member. Where the getter is not const, Rerouted swaps the entry's readers for ones that call a
// small Read function, leaving its setter in place; the password character gets readers and
// setters of its own. StaticPropTable joins these entries to the parent class's table once and
// returns that same table afterwards. The name arrays give enumeration and set values their text,
// and their lengths are repeated by hand in the table.
const char* const kEditStyleNames[] = {
    "ebsCheck",         "ebsPickList", "ebsEllipsis", "ebsUpDown",   "ebsCheckList",
    "ebsAutoSearch",    "ebsEditList", "ebsCalendar", "ebsColorBox", "ebsDrawList",
    "ebsFixedPickList", "ebsMoveList", "ebsNameList"};
const char* const kEditOptionNames[] = {"eoValidate", "eoSelectAll", "eoSelectPart", "eoUpCase"};
const char* const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
// Serves two entries: CheckState, which holds one of these values, and MultiCheckSet, which holds
// a set of them. A new name needs the count of 11 raised in both.
const char* const kCheckStateNames[] = {
    "mcsUnchecked",  "mcsChecked",   "mcsLeftArrow", "mcsUpArrow",  "mcsHorizontal", "mcsVertical",
    "mcsRightArrow", "mcsDownArrow", "mcsBullet",    "mcsRequired", "mcsCancel"};
const char* const kValueTypeNames[] = {"ptString", "ptInteger", "ptFloat", "ptMemo", "ptDate"};
const char* const kPropOptionNames[] = {"poUseDefault", "poCheckType", "poGroupChilds",
                                        "poMarkable",   "poLocked",    "poAccumulating",
                                        "poAutoExpand"};

template <class S>
Int64 Bits(S Set) {
    // Widens the set's bit mask to the Int64 that a property default is given in, so the
    // EditOptions and MultiCheckSet defaults come from the shared constants and not from repeated
    // numbers.
    return Int64(Set.Bits());
}

// The cast is unchecked, so Obj must really be a TProperty. Const is dropped because the getters
// called through here are not const; a read may therefore change the row.
TProperty& Row(const TObject* Obj) {
    return *const_cast<TProperty*>(static_cast<const TProperty*>(Obj));
}

// Points a property's readers at a getter that is not const (values computed through the
// row's virtual operations or made on first use).
template <class T, T (*Read)(TProperty&)>
TPropInfo Rerouted(TPropInfo p) {
    using namespace typinfo_detail;
    // Read is a template argument, so the lambda captures nothing and each getter gets its own
    // instantiation.
    p.GetVariant = [](const TObject* obj, const TPropInfo& i) {
        return ToVariant<T>(Read(Row(obj)), i);
    };
    p.GetText = [](const TObject* obj, const TPropInfo& i) { return ToText<T>(Read(Row(obj)), i); };
    // Only bool and enumeration types have their ordinal reader replaced here, true reading as 1
    // and false as 0. For other types GetOrd stays as PublishedProp left it.
    if constexpr (std::is_same_v<T, bool>)
        p.GetOrd = [](const TObject* obj) { return Int64(Read(Row(obj)) ? 1 : 0); };
    else if constexpr (std::is_enum_v<T>)
        p.GetOrd = [](const TObject* obj) { return Int64(Read(Row(obj))); };
    return p;
}

// Rerouted takes a plain function on a TProperty&, which a member function pointer is not, hence
// this wrapper and the ones below.
AnsiString ReadValue(TProperty& R) {
    return R.GetValue();
}
TMultiCheckState ReadCheckState(TProperty& R) {
    return R.CheckState();
}
bool ReadChecked(TProperty& R) {
    return R.Checked();
}
bool ReadMarked(TProperty& R) {
    return R.Marked();
}
TStrings* ReadEditHints(TProperty& R) {
    return R.EditHints();
}

// A character property as streams keep it: a one-character string, empty for #0.
AnsiString CharText(char C) {
    // The #0 test matters: without it an unset character would become a string of length one
    // holding a zero byte.
    return C ? AnsiString(1, C) : AnsiString();
}
void SetCharText(TProperty& R, const AnsiString& S) {
    // Length is checked before the row is touched: "*" sets that character, an empty string sets
    // #0, and "ab" goes to PropertyError.
    if (S.size() > 1) PropertyError(SInvalidPropertyValue);
    R.SetPasswordChar(S.empty() ? '\0' : S[0]);
}
TPropInfo PasswordCharProp() {
    // The DefaultValue accessors only give the entry a string-typed start. The variant and text
    // readers and setters are all replaced below, so PasswordChar does not read or write
    // DefaultValue through them.
    TPropInfo p =
        PublishedProp<&TProperty::DefaultValue, &TProperty::SetDefaultValue>("PasswordChar");
    p.GetVariant = [](const TObject* obj, const TPropInfo&) {
        return Variant(CharText(Row(obj).PasswordChar()));
    };
    p.GetText = [](const TObject* obj, const TPropInfo&) {
        return CharText(Row(obj).PasswordChar());
    };
    p.SetVariant = [](TObject* obj, const TPropInfo&, const Variant& v) {
        SetCharText(Row(obj), v.AsString());
    };
    p.SetText = [](TObject* obj, const TPropInfo&, const AnsiString& s) {
        SetCharText(Row(obj), s);
    };
    // Set by hand because the entry was made from a string property, while the value is a single
    // character.
    p.Kind = tkChar;
    p.GetOrd = [](const TObject* obj) {
        // Going through unsigned char keeps the ordinal within 0 to 255. Where char is signed,
        // byte 0xE9 would otherwise give -23 instead of 233.
        return Int64(static_cast<unsigned char>(Row(obj).PasswordChar()));
    };
    p.Default = 0;
    return p;
}

}  // namespace

const TPropTable& TProperty::StaticPropTable() {
    using C = TProperty;
    // The lambda runs once, on the first call; the language makes this initialization thread-safe.
    static const TPropTable t = [] {
        TPropInfo color = PublishedProp<&C::Color, &C::SetColor>("Color", clWindow);
        TPropInfo nameColor =
            PublishedProp<&C::NameColor, &C::SetNameColor>("NameColor", clWindowText);
        TPropInfo valueColor =
            PublishedProp<&C::ValueColor, &C::SetValueColor>("ValueColor", clHighlight);
        TPropInfo markColor =
            PublishedProp<&C::MarkColor, &C::SetMarkColor>("MarkColor", Int64(0xFF0000));
        // Must run before the return below, which copies the four entries into the list; a type
        // name set later would not reach the table.
        for (TPropInfo* p : {&color, &nameColor, &valueColor, &markColor})
            p->IntegerType = "TColor";
        // Entries wrapped in Rerouted name a getter only for its type: Checked and Marked name
        // Visible, yet read through Checked() and Marked(). Likewise Value reads GetValue() and
        // writes SetValue, while DefaultValue has its own entry. The number after an array of
        // names must equal that array's length, such as 13 for EditStyle.
        return TPropTable{
            &TCollectionItem::StaticPropTable(),
            {
                PublishedProp<&C::EditStyle, &C::SetEditStyle>("EditStyle", 0, nullptr,
                                                               kEditStyleNames, 13),
                PublishedProp<&C::EditOptions, &C::SetEditOptions>(
                    "EditOptions", Bits(DefaultEditOptions), nullptr, kEditOptionNames, 4),
                PublishedProp<&C::Name, &C::SetName>("Name"),
                color,
                Rerouted<AnsiString, &ReadValue>(
                    PublishedProp<&C::DefaultValue, &C::SetValue>("Value")),
                PublishedProp<&C::PickList, &C::SetPickList>("PickList"),
                PublishedProp<&C::NameStyle, &C::SetNameStyle>("NameStyle", 0, nullptr,
                                                               kFontStyleNames, 4),
                nameColor,
                PublishedProp<&C::ValueStyle, &C::SetValueStyle>("ValueStyle", 0, nullptr,
                                                                 kFontStyleNames, 4),
                valueColor,
                PublishedProp<&C::Visible, &C::SetVisible>("Visible", 1),
                PublishedProp<&C::Disabled, &C::SetDisabled>("Disabled", 0),
                PublishedProp<&C::Level, &C::SetLevel>("Level", 0),
                PublishedProp<&C::Collapsed, &C::SetCollapsed>("Collapsed", 0),
                PublishedProp<&C::EditMask, &C::SetEditMask>("EditMask"),
                PublishedProp<&C::Tag, &C::SetTag>("Tag", 0),
                PublishedProp<&C::Tab, &C::SetTab>("Tab"),
                Rerouted<TMultiCheckState, &ReadCheckState>(
                    PublishedProp<&C::StoredCheckState, &C::SetCheckState>(
                        "CheckState", Int64(mcsUnchecked), nullptr, kCheckStateNames, 11)),
                PublishedProp<&C::MultiCheckSet, &C::SetMultiCheckSet>(
                    "MultiCheckSet", Bits(DefaultMultiCheckSet), nullptr, kCheckStateNames, 11),
                Rerouted<bool, &ReadChecked>(
                    PublishedProp<&C::Visible, &C::SetChecked>("Checked", 0)),
                Rerouted<bool, &ReadMarked>(PublishedProp<&C::Visible, &C::SetMarked>("Marked", 0)),
                PublishedProp<&C::ReadOnly, &C::SetReadOnly>("ReadOnly", 0),
                PublishedProp<&C::DropDownRows, &C::SetDropDownRows>("DropDownRows", 7),
                PublishedProp<&C::DefaultValue, &C::SetDefaultValue>("DefaultValue"),
                PublishedProp<&C::ValueType, &C::SetValueType>("ValueType", Int64(ptString),
                                                               nullptr, kValueTypeNames, 5),
                PublishedProp<&C::Options, &C::SetOptions>("Options", 0, nullptr, kPropOptionNames,
                                                           7),
                Rerouted<TStrings*, &ReadEditHints>(
                    PublishedProp<&C::PickList, &C::SetEditHints>("EditHints")),
                PublishedProp<&C::ImageIndex, &C::SetImageIndex>("ImageIndex", -1),
                markColor,
                PublishedProp<&C::MaxTextLength, &C::SetMaxTextLength>("MaxTextLength", 0),
                PublishedProp<&C::DrawImages, &C::SetDrawImages>("DrawImages"),
                PasswordCharProp(),
                PublishedEvent<&C::OnDropDownList>("OnDropDownList"),
                PublishedEvent<&C::OnCloseUpList>("OnCloseUpList"),
                PublishedEvent<&C::OnGetCheckState>("OnGetCheckState"),
                PublishedEvent<&C::OnSetCheckState>("OnSetCheckState"),
                PublishedEvent<&C::OnGetMarked>("OnGetMarked"),
                PublishedEvent<&C::OnSetMarked>("OnSetMarked"),
                PublishedEvent<&C::OnGetValue>("OnGetValue"),
                PublishedEvent<&C::OnSetValue>("OnSetValue"),
                PublishedEvent<&C::OnEditButtonClick>("OnEditButtonClick"),
                PublishedEvent<&C::OnEditing>("OnEditing"),
                PublishedEvent<&C::OnUpDownButtonClick>("OnUpDownButtonClick"),
                PublishedEvent<&C::OnGetListCheckState>("OnGetListCheckState"),
                PublishedEvent<&C::OnSetListCheckState>("OnSetListCheckState"),
                PublishedEvent<&C::OnCheckBoxColor>("OnCheckBoxColor"),
                PublishedEvent<&C::OnPropOperation>("OnPropOperation"),
                PublishedEvent<&C::OnDrawImage>("OnDrawImage"),
            }};
    }();
    return t;
}

void TObjectInspector::ReplaceProperties() {
    // The new collection is made before the old one is deleted, so if CreateProperties throws, the
    // inspector keeps its present rows. Afterwards, pointers to the old collection are no longer
    // valid.
    TProperties* own = CreateProperties();
    delete properties_;
    properties_ = own;
}
