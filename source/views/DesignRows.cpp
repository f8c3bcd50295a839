// The rows of the property grid: values, conversions, check states, marks, the tree by
// Level, tabs, pick lists and the row interface.
#include <algorithm>
#include <vector>

#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "core/zvSysText.h"
#include "core/zvUtils.h"
#include "platform/gui/MaskEdit.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "views/Design.h"
#include "views/DesignIntf.h"

namespace {

// Interface objects whose rows are gone: kept (inert) until the unit ends, so a host that
// still holds one gets an error instead of reaching freed memory.
std::vector<std::unique_ptr<TPropertyIntf>>& FreedIntfs() {
    // Built on first use and filled by the row destructor. The pointers in it own the interface
    // objects, so an object stays addressable until FreeRowInterfaces clears the list.
    static std::vector<std::unique_ptr<TPropertyIntf>> list;
    return list;
}

// True is -1, all bits set, which is how COM automation writes it. The setters of the row
// interface accept any non-zero value as true.
WordBool AsWordBool(bool Value) {
    return Value ? WordBool(-1) : WordBool(0);
}

// Restores a flag when the scope ends, also on an exception.
class TFlagGuard {
public:
    // Take the guard only while the flag is still false. On leaving it writes false rather than
    // the earlier value, so a nested guard on the same flag would clear it too early for the outer
    // one. The callers here test the flag first.
    explicit TFlagGuard(bool& Flag) : flag_(Flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = false; }
    // A copy would clear the flag a second time, when its own scope ends.
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

// Destroys the retired interface objects for good. A pointer that a host still holds dangles from
// here on, so this belongs at the very end, after the last row and the last caller are gone. A row
// destroyed later would start filling the list again.
void FreeRowInterfaces() {
    FreedIntfs().clear();
}

// ---- TProperty ----

// ---- the published table ----

namespace {
// In these tables a name's position is the ordinal, or the bit of a set, that it stands for: the
// EditOptions default 0x7 covers the first three entries of kEditOptionNames. Reorder or extend a
// table only together with its enumeration, and keep the count passed in StaticPropTable in step.
const char* const kEditStyleNames[] = {
    "ebsCheck",         "ebsPickList", "ebsEllipsis", "ebsUpDown",   "ebsCheckList",
    "ebsAutoSearch",    "ebsEditList", "ebsCalendar", "ebsColorBox", "ebsDrawList",
    "ebsFixedPickList", "ebsMoveList", "ebsNameList"};
const char* const kEditOptionNames[] = {"eoValidate", "eoSelectAll", "eoSelectPart", "eoUpCase"};
const char* const kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
const char* const kCheckStateNames[] = {
    "mcsUnchecked",  "mcsChecked",   "mcsLeftArrow", "mcsUpArrow",  "mcsHorizontal", "mcsVertical",
    "mcsRightArrow", "mcsDownArrow", "mcsBullet",    "mcsRequired", "mcsCancel"};
const char* const kValueTypeNames[] = {"ptString", "ptInteger", "ptFloat", "ptMemo", "ptDate"};
const char* const kPropOptionNames[] = {"poUseDefault", "poCheckType", "poGroupChilds",
                                        "poMarkable",   "poLocked",    "poAccumulating",
                                        "poAutoExpand"};

}  // namespace

namespace {
// The cast is unchecked, so the object must really be a TProperty. Dropping const lets the getters
// and setters of the table share one helper.
TProperty& Row(const TObject* Obj) {
    return *const_cast<TProperty*>(static_cast<const TProperty*>(Obj));
}
// A character property as streams keep it: a one-character string, empty for #0.
AnsiString CharText(char C) {
    return C ? AnsiString(1, C) : AnsiString();
}
// Inverse of CharText: empty text gives #0 and one character gives itself. Longer text raises an
// error instead of being cut, and the row keeps its former character.
void SetCharText(TProperty& R, const AnsiString& S) {
    if (S.size() > 1) PropertyError(SInvalidPropertyValue);
    R.SetPasswordChar(S.empty() ? '\0' : S[0]);
}
TPropInfo PasswordCharProp() {
    // Borrows the complete entry of a string property, DefaultValue, and then replaces its
    // accessors one by one. An accessor left unreplaced would go on reading or writing
    // DefaultValue under the name PasswordChar, so one added to TPropInfo has to be replaced here
    // as well.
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
    p.Kind = tkChar;
    p.GetOrd = [](const TObject* obj) {
        // Goes through unsigned char so that a character above 127 gives a positive ordinal: byte
        // 0xE9 yields 233, where a signed char would yield -23.
        return Int64(static_cast<unsigned char>(Row(obj).PasswordChar()));
    };
    p.Default = 0;
    return p;
}
// Colours are written by their names where they have one (clWindow), as TColor is.
TPropInfo AsColor(TPropInfo p) {
    p.IntegerType = "TColor";
    return p;
}
}  // namespace

// Defaults given here repeat what a new row holds, for example ImageIndex -1, MarkColor 0xFF0000
// and Visible 1. Change the constructor or JoinGrid and this table together.
const TPropTable& TProperty::StaticPropTable() {
    using C = TProperty;
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&C::EditStyle, &C::SetEditStyle>("EditStyle", 0, nullptr, kEditStyleNames,
                                                        13),
         PublishedProp<&C::EditOptions, &C::SetEditOptions>(
             "EditOptions", 0x7 /* eoValidate, eoSelectAll, eoSelectPart */, nullptr,
             kEditOptionNames, 4),
         PublishedProp<&C::Name, &C::SetName>("Name"),
         AsColor(PublishedProp<&C::Color, &C::SetColor>("Color")),
         PublishedProp<&C::PublishedValue, &C::SetValue>("Value"),
         PublishedProp<&C::PickList, &C::SetPickList>(
             "PickList", NoDefault,
             [](const TObject* o) { return static_cast<const C*>(o)->pickList_->Count() > 0; }),
         PublishedProp<&C::NameStyle, &C::SetNameStyle>("NameStyle", 0, nullptr, kFontStyleNames,
                                                        4),
         AsColor(PublishedProp<&C::NameColor, &C::SetNameColor>("NameColor", clWindowText)),
         PublishedProp<&C::ValueStyle, &C::SetValueStyle>("ValueStyle", 0, nullptr, kFontStyleNames,
                                                          4),
         AsColor(PublishedProp<&C::ValueColor, &C::SetValueColor>("ValueColor", clHighlight)),
         PublishedProp<&C::Visible, &C::SetVisible>("Visible", 1),
         PublishedProp<&C::Disabled, &C::SetDisabled>("Disabled", 0),
         PublishedProp<&C::Level, &C::SetLevel>("Level", 0),
         PublishedProp<&C::Collapsed, &C::SetCollapsed>("Collapsed", 0),
         PublishedProp<&C::EditMask, &C::SetEditMask>("EditMask"),
         PublishedProp<&C::Tag, &C::SetTag>("Tag", 0), PublishedProp<&C::Tab, &C::SetTab>("Tab"),
         PublishedProp<&C::PublishedCheckState, &C::SetCheckState>("CheckState", 0, nullptr,
                                                                   kCheckStateNames, 11),
         PublishedProp<&C::MultiCheckSet, &C::SetMultiCheckSet>(
             "MultiCheckSet", 0x3 /* mcsUnchecked, mcsChecked */, nullptr, kCheckStateNames, 11),
         // Checked follows from CheckState; storing both would let a loaded Checked
         // overwrite a check state of more than two values.
         PublishedProp<&C::PublishedChecked, &C::SetChecked>("Checked", 0,
                                                             [](const TObject*) { return false; }),
         PublishedProp<&C::PublishedMarked, &C::SetMarked>("Marked", 0),
         // The row's own flag: a grid that cannot be modified does not make its rows
         // read-only for good.
         PublishedProp<&C::ReadOnly, &C::SetReadOnly>(
             "ReadOnly", 0, [](const TObject* o) { return static_cast<const C*>(o)->readOnly_; }),
         PublishedProp<&C::DropDownRows, &C::SetDropDownRows>("DropDownRows", 7),
         PublishedProp<&C::DefaultValue, &C::SetDefaultValue>("DefaultValue"),
         PublishedProp<&C::ValueType, &C::SetValueType>("ValueType", 0, nullptr, kValueTypeNames,
                                                        5),
         PublishedProp<&C::Options, &C::SetOptions>("Options", 0, nullptr, kPropOptionNames, 7),
         PublishedProp<&C::PublishedEditHints, &C::SetEditHints>(
             "EditHints", NoDefault,
             [](const TObject* o) {
                 // Looks at the field itself, because EditHints() would create the list merely by
                 // being asked.
                 const auto* r = static_cast<const C*>(o);
                 return r->editHints_ && r->editHints_->Count() > 0;
             }),
         PublishedProp<&C::ImageIndex, &C::SetImageIndex>("ImageIndex", -1),
         AsColor(PublishedProp<&C::MarkColor, &C::SetMarkColor>("MarkColor", 0xFF0000)),
         PublishedProp<&C::MaxTextLength, &C::SetMaxTextLength>("MaxTextLength", 0),
         PublishedProp<&C::DrawImages, &C::SetDrawImages>("DrawImages"), PasswordCharProp(),
         PublishedEvent<&C::OnDropDownList>("OnDropDownList"),
         PublishedEvent<&C::OnCloseUpList>("OnCloseUpList"),
         PublishedEvent<&C::OnGetCheckState>("OnGetCheckState"),
         PublishedEvent<&C::OnSetCheckState>("OnSetCheckState"),
         PublishedEvent<&C::OnGetMarked>("OnGetMarked"),
         PublishedEvent<&C::OnSetMarked>("OnSetMarked"),
         PublishedEvent<&C::OnGetValue>("OnGetValue"), PublishedEvent<&C::OnSetValue>("OnSetValue"),
         PublishedEvent<&C::OnEditButtonClick>("OnEditButtonClick"),
         PublishedEvent<&C::OnEditing>("OnEditing"),
         PublishedEvent<&C::OnUpDownButtonClick>("OnUpDownButtonClick"),
         PublishedEvent<&C::OnGetListCheckState>("OnGetListCheckState"),
         PublishedEvent<&C::OnSetListCheckState>("OnSetListCheckState"),
         PublishedEvent<&C::OnCheckBoxColor>("OnCheckBoxColor"),
         PublishedEvent<&C::OnPropOperation>("OnPropOperation"),
         PublishedEvent<&C::OnDrawImage>("OnDrawImage")}};
    return t;
}

// The base class gets no collection. The row joins it from the body instead, when its own members
// are constructed, since joining can run row code such as JoinGrid.
TProperty::TProperty(TCollection* Collection) : TCollectionItem(nullptr) {
    visible_ = true;
    // Joining may already set looks and a tab through JoinGrid. None of the assignments below
    // touches those fields, so they survive the rest of the constructor.
    SetCollection(Collection);
    intf_ = new TPropertyIntf(this);
    editOptions_ = DefaultEditOptions;
    valueType_ = ptString;
    imageIndex_ = -1;
    markColor_ = TColor(0xFF0000);
    pickList_ = std::make_unique<TStringList>();
    pickList_->OnChange = [this](TObject* Sender) { PickListChange(Sender); };
    // A negative number means "not set"; DropDownRows() then answers with the general default.
    dropDownRows_ = -1;
    multiCheckSet_ = DefaultMultiCheckSet;
    // This pair caches what the check set means by checked and unchecked. SetMultiCheckSet
    // recomputes both, so change the set through it and not through the field.
    checkedState_ = mcsChecked;
    uncheckedState_ = mcsUnchecked;
    imageLink_ = std::make_unique<TChangeLink>();
    imageLink_->OnChange = [this](TObject* Sender) { ImageListChange(Sender); };
}

// The grid's looks and a default tab, when the row first joins a grid's collection (the
// platform's collection makes an item first and adds it afterwards).
void TProperty::JoinGrid() {
    // Happens once in a row's life: a row moved to another grid later keeps its looks and tab.
    // While there is no grid the flag stays false, so a row that first sits in no collection is
    // still set up when it reaches one.
    if (joined_) return;
    TObjectInspector* grid = GetInspector();
    if (!grid) return;
    joined_ = true;
    nameStyle_ = grid->Font()->Style();
    valueStyle_ = grid->Font()->Style();
    nameColor_ = grid->Font()->Color();
    valueColor_ = clHighlight;
    color_ = grid->Color();
    if (!grid->Options().Contains(ioUsePropertyID)) {
        // The counter is raised before use and is not lowered when a row goes, so a deleted row's
        // number does not come back this way. With the counter at 4 the row asks for the tab "@5".
        ++grid->nextTabID_;
        SetTab("@" + IntToStr(grid->nextTabID_));
    }
}

TProperty::~TProperty() {
    // The grid is reached through the collection, so this block must run before the row leaves it.
    // OnDeleteProperty is called while the lists, the images and the interface of the row are
    // still whole.
    if (TObjectInspector* grid = GetInspector()) {
        grid->ReleaseTab(tab_, this);
        if (grid->hintProp_ == this) grid->hintProp_ = nullptr;
        if (grid->OnDeleteProperty) grid->OnDeleteProperty(grid, this);
    }
    // Must precede the reset of imageLink_, or the image list would keep a pointer to a destroyed
    // link.
    if (drawImages_) drawImages_->UnRegisterChanges(imageLink_.get());
    pickList_.reset();
    editHints_.reset();
    imageLink_.reset();
    // Cutting the link first makes each later property call through the interface raise in Row().
    // The object then passes to the retired list instead of being deleted, as a host may still
    // hold its address.
    intf_->row_ = nullptr;
    FreedIntfs().emplace_back(intf_);
    intf_ = nullptr;
    SetCollection(nullptr);
}

IProperty* TProperty::GetIProperty() const {
    // The pointer is lent, with no reference added here. It outlives the row as an inert object,
    // until FreeRowInterfaces.
    return intf_;
}

AnsiString TProperty::GetDisplayName() const {
    return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

TObjectInspector* TProperty::GetInspector() const {
    // Null for a row without a collection or in one of another kind. Rows can exist without a
    // grid, so callers have to test the result.
    auto* props = dynamic_cast<TProperties*>(Collection());
    return props ? props->Inspector() : nullptr;
}

TCustomButtonEdit* TProperty::GetPropEditor() const {
    TObjectInspector* grid = GetInspector();
    return grid ? grid->Editor() : nullptr;
}

bool TProperty::IsCurrentProp() const {
    TObjectInspector* grid = GetInspector();
    // The selected index is checked for validity first, so a grid with nothing selected has no
    // current row.
    return grid && grid->ValidIndex(grid->PropIndex()) && grid->PropIndex() == Index();
}

bool TProperty::InUpdate() const {
    TObjectInspector* grid = GetInspector();
    return grid && grid->UpdateCount() > 0;
}

// ---- value ----

AnsiString TProperty::GetValue() {
    TObjectInspector* grid = GetInspector();
    // Text still pending in the editor of the current row is handed to the grid first, so that a
    // reader does not get an outdated value. This is skipped while a value is being set, where it
    // would re-enter the setter, and GetEditText raises the same flag for that reason.
    if (!inSetValue_ && grid && IsCurrentProp() && grid->EditorModified()) grid->CheckEditor();
    AnsiString result = storedValue_;
    // The default stands in for an empty value only when reading; storedValue_ stays empty. A
    // later change of DefaultValue therefore shows at once in rows that were left empty.
    if (result.empty() && options_.Contains(poUseDefault)) result = defaultValue_;
    // The handler receives the stored or default text and may replace it. If it reads the value of
    // the same row, the flag makes that inner call return the text without calling the handler
    // again.
    if (OnGetValue && !inGetValue_) {
        TFlagGuard guard(inGetValue_);
        OnGetValue(this, result);
    }
    // Comes after the handler, so text supplied by the handler is converted for display too.
    if (options_.Contains(poCheckType)) CheckOutputValue(result);
    return result;
}

void TProperty::SetValue(const AnsiString& Value) {
    // The order matters: an unfilled mask becomes empty text first, then the text is converted to
    // the row's type, and only then does OnSetValue run, so the handler meets the converted form.
    AnsiString text = Value;
    CheckEditMask(text);
    if (options_.Contains(poCheckType)) CheckInputValue(text);
    // While the handler runs, storedValue_ still holds the old value. If the handler sets the
    // value itself, that inner call stores its text without a second event, and the outer call
    // then stores its own text over it.
    if (OnSetValue && !inSetValue_) {
        TFlagGuard guard(inSetValue_);
        OnSetValue(this, text);
    }
    // Has to be compared before the assignment below; it decides at the end whether the grid hears
    // of a change.
    const bool changed = storedValue_ != text;
    storedValue_ = text;
    TObjectInspector* grid = GetInspector();
    if (grid && IsCurrentProp()) {
        // The modified mark must go before GetValue is called. Otherwise GetValue would treat the
        // old editor text as pending input and hand it to the grid over the value just stored.
        grid->SetEditorModified(false);
        // Reads the value back instead of showing the text as given, so the editor shows the
        // default, the handler's answer or the one-line memo form where these apply.
        grid->SetEditorText(GetValue());
    }
    // Remembers entered values in the row's own pick list, in their stored form. Empty text is not
    // remembered, nor are values of a calendar row.
    if (options_.Contains(poAccumulating) && editStyle_.Contains(ebsPickList) &&
        !editStyle_.Contains(ebsCalendar) && !text.empty())
        Accumulate(pickList_.get(), text, kAccumulateLimit);
    StructureChanged();
    // The grid's event is for changes by the user: it needs an open user edit, a text that really
    // differs and no loading in progress. A handler that corrects the value from inside the event
    // causes neither a second event nor a call of OnSetValue, because the flag is up.
    if (grid && !grid->Loading() && !inSetValue_ && grid->UserEditDepth() > 0 && changed) {
        TFlagGuard guard(inSetValue_);
        grid->DoOnSetProperty(this);
    }
}

void TProperty::SetText(const AnsiString& Text) {
    TObjectInspector* grid = GetInspector();
    if (!grid) {
        SetValue(Text);
        return;
    }
    // Takes the same path as SetValue but inside the grid's user edit, which SetValue looks for
    // before it reports to the grid. Use SetValue directly for changes made by the program.
    grid->UserEdit([&] { SetValue(Text); });
}

AnsiString TProperty::GetEditText() {
    TObjectInspector* grid = GetInspector();
    // For a row that is not being edited the stored value is the answer.
    if (!grid || !IsCurrentProp() || !grid->Editor()) return GetValue();
    AnsiString text = grid->EditorText();
    CheckEditMask(text);
    // Works out what GetValue would return if the editor's text were stored, without committing
    // it. The text takes the place of the stored value for one call, and both fields are put back
    // on either way out. Input conversion is not run, so "007" in an integer row is seen as typed.
    const AnsiString saved = storedValue_;
    // The flag is saved and restored by hand because this can be called from inside a setter,
    // where it is already true; TFlagGuard would leave it false.
    const bool wasInSet = inSetValue_;
    storedValue_ = text;
    inSetValue_ = true;
    try {
        AnsiString result = GetValue();
        storedValue_ = saved;
        inSetValue_ = wasInSet;
        return result;
    } catch (...) {
        storedValue_ = saved;
        inSetValue_ = wasInSet;
        throw;
    }
}

void TProperty::CheckInputValue(AnsiString& Text) const {
    // Empty text stays empty whatever the type, so a row can be cleared and poUseDefault can still
    // supply the default.
    if (Text.empty()) return;
    switch (valueType_) {
        case ptInteger:
            Text = IntToStr(AnyStrToInt(Text, 0));
            break;
        case ptFloat:
            Text = FloatToStr(AnyStrToFloat(Text, 0));
            break;
        case ptMemo:
            // Memo is the one type converted in both directions: SlashToStr on the way in, and
            // StrToSlash in CheckOutputValue on the way out. The two calls have to remain a pair.
            Text = SlashToStr(Text);
            break;
        case ptDate:
            Text = DateToStr(AnyStrToDate(Text));
            break;
        case ptString:
            break;
    }
}

void TProperty::CheckOutputValue(AnsiString& Text) const {
    if (valueType_ == ptMemo) Text = StrToSlash(Text);
}

void TProperty::CheckEditMask(AnsiString& Text) const {
    const AnsiString mask = GetEditMask();
    // An editor in which nothing was typed still returns the fixed characters and blanks of its
    // mask. Text equal to the mask formatted with no input therefore counts as empty.
    if (!mask.empty() && Text == FormatMaskText(mask, AnsiString())) Text = AnsiString();
}

bool TProperty::IsValidChar(char Ch) {
    // With poCheckType the type alone decides and OnPropOperation is not asked. Only single
    // characters are judged here, so "1-2" passes character by character in an integer row; the
    // text as a whole is dealt with in CheckInputValue.
    if (options_.Contains(poCheckType)) {
        const bool sign = Ch == '+' || Ch == '-';
        const bool digit = Ch >= '0' && Ch <= '9';
        switch (valueType_) {
            case ptInteger:
                return sign || digit;
            case ptFloat:
                return sign || digit || Ch == DecimalSeparator;
            default:
                return true;
        }
    }
    if (OnPropOperation) {
        // The handler gets the address of a copy and refuses the character by setting it to #0.
        // Putting another character there only means acceptance, as the caller keeps its own.
        char copy = Ch;
        OnPropOperation(this, poValidateChar, &copy);
        return copy != '\0';
    }
    return true;
}

bool TProperty::GetReadOnly() const {
    TObjectInspector* grid = GetInspector();
    // At design time only the row's own flag counts, so a lock or an unmodifiable grid does not
    // show up as a property of the row.
    if (grid && grid->Designing()) return readOnly_;
    return readOnly_ || options_.Contains(poLocked) || (grid && !grid->CanModify());
}

void TProperty::SetReadOnly(bool Value) {
    readOnly_ = Value;
    RowChanged();
}

AnsiString TProperty::GetEditMask() const {
    return editMask_;
}

void TProperty::SetEditMask(const AnsiString& Value) {
    if (editMask_ == Value) return;
    editMask_ = Value;
    RowChanged();
}

Integer TProperty::GetMaxTextLength() const {
    return maxTextLength_;
}

void TProperty::SetMaxTextLength(Integer Value) {
    maxTextLength_ = Value;
    RowChanged();
}

Integer TProperty::DropDownRows() const {
    return dropDownRows_ < 0 ? DefaultDropDownRows : dropDownRows_;
}

Integer TProperty::GetListIndex() {
    // Looks for the text now in the editor, not the last stored value, and gives -1 when the list
    // lacks it. The whole item must match: "Red" does not find the item "Red=255".
    return pickList_->IndexOf(GetEditText());
}

AnsiString TProperty::GetListValue() {
    // Treats the items as name=value pairs: with the item "Red=255" the text "Red" gives "255". A
    // text that is no name in the list gives an empty result.
    return pickList_->Values(GetEditText());
}

// ---- plain setters with their notices ----

void TProperty::SetEditStyle(TEditorButtonStyles Value) {
    if (editStyle_ == Value) return;
    editStyle_ = Value;
    RowChanged();
}

void TProperty::SetName(const AnsiString& Value) {
    if (name_ == Value) return;
    name_ = Value;
    RowChanged();
}

void TProperty::SetColor(TColor Value) {
    color_ = Value;
    RowChanged();
}

void TProperty::SetNameStyle(TFontStyles Value) {
    nameStyle_ = Value;
    RowChanged();
}

void TProperty::SetNameColor(TColor Value) {
    nameColor_ = Value;
    RowChanged();
}

void TProperty::SetValueStyle(TFontStyles Value) {
    valueStyle_ = Value;
    RowChanged();
}

void TProperty::SetValueColor(TColor Value) {
    valueColor_ = Value;
    RowChanged();
}

void TProperty::SetOptions(TPropOptions Value) {
    options_ = Value;
    RowChanged();
}

void TProperty::SetImageIndex(Integer Value) {
    imageIndex_ = Value;
    RowChanged();
}

void TProperty::SetMarkColor(TColor Value) {
    if (markColor_ == Value) return;
    markColor_ = Value;
    RowChanged();
}

void TProperty::SetPasswordChar(char Value) {
    if (passwordChar_ == Value) return;
    passwordChar_ = Value;
    RowChanged();
}

void TProperty::SetLevel(Integer Value) {
    // Levels below 0 become 0, so 0 is the root. The tree code depends on this: IsChildVisible
    // takes a parent level of -1 to mean that there is no parent.
    level_ = std::max(Value, 0);
    StructureChanged();
}

// ---- check box and mark ----

TMultiCheckState TProperty::CheckState() {
    TMultiCheckState state = checkState_;
    // The handler may answer with another state for this call; the stored one is left as it was.
    if (OnGetCheckState) OnGetCheckState(this, state);
    return state;
}

void TProperty::SetCheckState(TMultiCheckState Value) {
    // Stored before the event, so a handler that asks for the state already finds the new one.
    // Whether the state belongs to multiCheckSet_ is not checked.
    checkState_ = Value;
    if (OnSetCheckState) OnSetCheckState(this, Value);
    StructureChanged();
    TObjectInspector* grid = GetInspector();
    // The shown value may depend on the check state through OnGetValue, so the editor is
    // refreshed. Text the user has begun to change is left alone.
    if (grid && IsCurrentProp() && !grid->EditorModified()) grid->SetEditorText(GetValue());
}

void TProperty::StoreCheckState(Integer Ordinal) {
    // Sets the state silently, with no event and no redraw. Ordinals outside the range go to the
    // nearest end: -1 becomes mcsUnchecked and 20 becomes mcsCancel.
    checkState_ = TMultiCheckState(std::clamp(Ordinal, 0, Integer(mcsCancel)));
}

void TProperty::SetMultiCheckSet(TMultiCheckSet Value) {
    multiCheckSet_ = Value;
    checkedState_ = GetCheckedState(Value);
    uncheckedState_ = GetUncheckedState(Value);
}

bool TProperty::Checked() {
    // Every state but the unchecked one counts as checked, so in a set with several marks a bullet
    // or an arrow gives true as well.
    return CheckState() != uncheckedState_;
}

void TProperty::SetChecked(bool Value) {
    SetCheckState(Value ? checkedState_ : uncheckedState_);
}

void TProperty::SwitchCheckState(bool Backward) {
    // Steps on from the state that CheckState reports, so an answer from OnGetCheckState is the
    // starting point even where it differs from the stored state.
    SetCheckState(TrackMultiCheck(Backward, CheckState(), multiCheckSet_));
}

TMultiCheckState TProperty::GetListCheckState(Integer Index, TStrings* List) {
    if (OnGetListCheckState) return OnGetListCheckState(this, List, Index);
    return GetObjCheckState(List, Index);
}

void TProperty::SetListCheckState(Integer Index, TStrings* List, TMultiCheckState State) {
    // A handler takes over completely: neither the list nor the value of the row is touched then.
    // Without one, the state is kept in the list and the value is rebuilt from the checked items
    // through SetValue, with its conversions and events.
    if (OnSetListCheckState) {
        OnSetListCheckState(this, List, Index, State);
    } else {
        SetObjCheckState(List, Index, State);
        SetValue(GetListCheckNames(List, editStyle_.Contains(ebsNameList)));
    }
    if (OnPropOperation) OnPropOperation(this, poListCheck, &Index);
}

bool TProperty::GetListChecked(Integer Index, TStrings* List) {
    return GetListCheckState(Index, List) != uncheckedState_;
}

void TProperty::SetListChecked(Integer Index, TStrings* List, bool Checked) {
    SetListCheckState(Index, List, Checked ? checkedState_ : uncheckedState_);
}

bool TProperty::Marked() {
    bool value = marked_;
    if (OnGetMarked) OnGetMarked(this, value);
    return value;
}

void TProperty::SetMarked(bool Value) {
    // A locked row ignores the request without an error. Assign therefore copies the mark before
    // the options.
    if (options_.Contains(poLocked)) return;
    marked_ = Value;
    if (OnSetMarked) OnSetMarked(this, Value);
    StructureChanged();
}

// ---- tree ----

Integer TProperty::GetNextEnabledIndex() const {
    TCollection* c = Collection();
    if (!c) return 0;
    // Gives the count of the collection when no enabled row follows, so callers must compare the
    // result with Count before using it. With rows 4 and 5 disabled, row 3 gets 6.
    Integer i = Index() + 1;
    while (i < c->Count() && static_cast<TProperty*>(c->Items(i))->disabled_) ++i;
    return i;
}

bool TProperty::HasChildren() const {
    TCollection* c = Collection();
    if (!c) return false;
    // The tree exists only as row order plus level: descendants follow their parent directly and
    // have a higher level. So one look at the next enabled row is enough. With levels 0, 1, 1, 0
    // the first row has children and the second has none.
    const Integer i = GetNextEnabledIndex();
    return i < c->Count() && static_cast<TProperty*>(c->Items(i))->level_ > level_;
}

void TProperty::SetCollapsed(bool Value) {
    // The handler gets the address of Value before it is used, so it can turn the request round.
    if (OnPropOperation) OnPropOperation(this, poCollapse, &Value);
    collapsed_ = Value;
    // The walk begins at level_ + 1 and so reaches descendants only. They are shown only if this
    // row is itself visible, so expanding a row inside a hidden branch does not bring its children
    // up.
    if (auto* props = dynamic_cast<TProperties*>(Collection()))
        props->SetVisibleProps(GetNextEnabledIndex(), level_ + 1, visible_ && !collapsed_);
}

void TProperty::SetVisible(bool Value) {
    visible_ = Value;
    // Hiding a row collapses it as well, and visible_ is already false here, so its children go
    // with it. Showing the row again does not expand it.
    if (!Value) SetCollapsed(true);
    StructureChanged();
}

void TProperty::SetDisabled(bool Value) {
    DisableEx(Value, options_.Contains(poGroupChilds));
}

void TProperty::DisableEx(bool Value, bool Recursive) {
    // As with collapsing, the handler may change Value before it takes effect.
    if (OnPropOperation) OnPropOperation(this, poSetDisabled, &Value);
    disabled_ = Value;
    auto* props = dynamic_cast<TProperties*>(Collection());
    if (!props) return;
    if (Recursive) props->SetDisabledProps(Index() + 1, level_ + 1, Value);
    if (!disabled_) {
        // The parent may have been collapsed or hidden while this row was disabled, so its
        // visibility is worked out anew from the nearest enabled row of a lower level. A row of
        // level 0 passes -1 and comes out visible.
        visible_ = props->IsChildVisible(Index() - 1, level_ - 1);
        if (options_.Contains(poAutoExpand))
            SetCollapsed(false);
        else
            props->SetVisibleProps(GetNextEnabledIndex(), level_ + 1, visible_ && !collapsed_);
    }
}

void TProperty::GetChildren(const TPropertyProc& Proc, void* Data, bool StopAtSibling) {
    if (!Proc) return;
    TCollection* c = Collection();
    if (!c) return;
    // Reports enabled descendants of every depth, not just direct children. With this row at level
    // 1 and then levels 2, 1 (disabled), 2, both rows of level 2 are reported; with StopAtSibling
    // only the first is. Proc must not insert, delete or move rows, since the walk goes by index.
    for (Integer i = Index() + 1; i < c->Count(); ++i) {
        auto* row = static_cast<TProperty*>(c->Items(i));
        if (row->level_ > level_) {
            if (!row->disabled_) Proc(row, Data);
        } else if (!row->disabled_ || StopAtSibling) {
            break;
        }
    }
}

// ---- tab, lists, images ----

void TProperty::SetTab(const AnsiString& Value) {
    TObjectInspector* grid = GetInspector();
    if (!grid) {
        tab_ = Value;
        return;
    }
    // A tab the grid does not accept is dropped without an error, and the row keeps its old one.
    if (!grid->CanSetTab(Value, Index())) return;
    // The old name is copied because it is still needed for the release after tab_ has changed.
    const AnsiString old = tab_;
    tab_ = Value;
    grid->ReleaseTab(old, this);
    grid->UpdateTab(Value, this);
}

void TProperty::SetPickList(TStrings* Value) {
    if (Value)
        pickList_->Assign(Value);
    else
        pickList_->Clear();
}

void TProperty::PickListChange(TObject*) {
    TObjectInspector* grid = GetInspector();
    // Only the current row shares its list with the editor. Changes during an update are not
    // passed on from here.
    if (grid && !InUpdate() && IsCurrentProp()) grid->SetEditorPickList(pickList_.get());
}

TStrings* TProperty::EditHints() {
    // Created on demand, as many rows need no hints. Code that only wants to know whether there
    // are hints should test the field, as the published table does.
    if (!editHints_) {
        editHints_ = std::make_unique<TStringList>();
        editHints_->OnChange = [this](TObject* Sender) { EditHintsChange(Sender); };
    }
    return editHints_.get();
}

void TProperty::SetEditHints(TStrings* Value) {
    if (!Value || Value->Count() == 0) {
        editHints_.reset();
        // Dropping the list does not count as a change of it, so the notice is sent by hand; for
        // the current row the editor then gets a null list.
        EditHintsChange(nullptr);
    } else {
        EditHints()->Assign(Value);
    }
}

void TProperty::EditHintsChange(TObject*) {
    TObjectInspector* grid = GetInspector();
    if (grid && !InUpdate() && IsCurrentProp()) grid->SetEditorHints(editHints_.get());
}

void TProperty::SetDrawImages(TCustomImageList* Value) {
    // One link serves whichever image list is set, so it has to leave the old list before it joins
    // the new one.
    if (drawImages_) drawImages_->UnRegisterChanges(imageLink_.get());
    drawImages_ = Value;
    if (drawImages_) {
        drawImages_->RegisterChanges(imageLink_.get());
        // The row is a collection item and no component, so the grid asks for the notice of the
        // image list's destruction in its place.
        if (TObjectInspector* grid = GetInspector()) drawImages_->FreeNotification(grid);
    }
    RowChanged();
}

void TProperty::ImageListChange(TObject*) {
    RowChanged();
}

void TProperty::DoDrawImage(HDC DC, const TRect& R, Integer Index, TStrings* List) {
    if (OnDrawImage) {
        OnDrawImage(this, DC, R, List, Index);
        return;
    }
    if (!drawImages_) return;
    // A negative index means the row's current value, looked up in its own pick list. A value
    // missing from that list draws nothing.
    if (Index < 0) Index = pickList_->IndexOf(GetValue());
    if (Index < 0 || Index >= pickList_->Count()) return;
    // The image number is kept in the object slot of the pick list item, as a number and not as a
    // real pointer. An item without an object reads as image 0.
    const auto image = Integer(reinterpret_cast<intptr_t>(pickList_->Objects(Index)));
    if (image >= 0 && image < drawImages_->Count())
        Exec_ImageList_DrawEx(drawImages_, image, DC, R);
}

// ---- Assign ----

void TProperty::Assign(const TPersistent* Source) {
    const auto* src = dynamic_cast<const TProperty*>(Source);
    if (!src) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Constness is dropped because reading is not passive here: CheckState and GetValue may run
    // the source's handlers.
    auto* source = const_cast<TProperty*>(src);
    TCollection* c = Collection();
    // Holds back the collection's notices while the many setters run. Each way out, the exception
    // included, must end the update, or the collection would stay silent afterwards.
    if (c) c->BeginUpdate();
    try {
        SetCheckState(source->CheckState());
        SetCollapsed(source->collapsed_);
        SetColor(source->color_);
        SetDefaultValue(source->defaultValue_);
        // Uses this row's own options, as those of the source are copied only further down.
        DisableEx(source->disabled_, options_.Contains(poGroupChilds));
        SetDropDownRows(source->DropDownRows());
        // Passes the source's field, which may be null and then clears the hints here; the getter
        // would create an empty list in the source.
        SetEditHints(source->editHints_.get());
        SetEditMask(source->GetEditMask());
        SetEditStyle(source->editStyle_);
        SetEditOptions(source->editOptions_);
        SetDrawImages(source->drawImages_);
        SetLevel(source->level_);
        // Must stay ahead of SetOptions: once a copied poLocked is in force, SetMarked does
        // nothing.
        SetMarked(source->marked_);
        SetMultiCheckSet(source->multiCheckSet_);
        SetName(source->name_);
        SetNameColor(source->nameColor_);
        SetNameStyle(source->nameStyle_);
        SetOptions(source->options_);
        SetPasswordChar(source->passwordChar_);
        SetPickList(source->pickList_.get());
        SetReadOnly(source->GetReadOnly());
        SetTag(source->tag_);
        // Within one collection the copy keeps its own tab, because the source goes on using the
        // other.
        if (source->Collection() != c) SetTab(source->tab_);
        SetValue(source->GetValue());
        SetValueColor(source->valueColor_);
        SetValueStyle(source->valueStyle_);
        SetValueType(source->valueType_);
        SetVisible(source->visible_);
        // Handlers are copied last, so the setters above called the events this row had before.
        OnDropDownList = source->OnDropDownList;
        OnCloseUpList = source->OnCloseUpList;
        OnGetCheckState = source->OnGetCheckState;
        OnSetCheckState = source->OnSetCheckState;
        OnGetMarked = source->OnGetMarked;
        OnSetMarked = source->OnSetMarked;
        OnGetValue = source->OnGetValue;
        OnSetValue = source->OnSetValue;
        OnEditButtonClick = source->OnEditButtonClick;
        OnEditing = source->OnEditing;
        OnUpDownButtonClick = source->OnUpDownButtonClick;
        OnGetListCheckState = source->OnGetListCheckState;
        OnSetListCheckState = source->OnSetListCheckState;
        OnCheckBoxColor = source->OnCheckBoxColor;
        OnPropOperation = source->OnPropOperation;
        OnDrawImage = source->OnDrawImage;
    } catch (...) {
        if (c) c->EndUpdate();
        throw;
    }
    if (c) c->EndUpdate();
}

// ---- TProperties ----

TProperties::TProperties(TObjectInspector* Inspector, TCollectionItemClass ItemClass)
    : TCollection(ItemClass), inspector_(Inspector) {}

TPersistent* TProperties::GetOwner() const {
    return inspector_;
}

void TProperties::Update(TCollectionItem* Item) {
    // A given item means that only this row changed, and null means that rows came, went or moved.
    // Nothing is passed on while the grid is being updated.
    if (!inspector_ || inspector_->UpdateCount() > 0) return;
    if (Item)
        inspector_->UpdateProperty(static_cast<TProperty*>(Item));
    else
        inspector_->UpdateProps();
}

void TProperties::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    // The row gets its looks and tab before the base class passes on the notice of the addition.
    if (Action == cnAdded) static_cast<TProperty*>(Item)->JoinGrid();
    TCollection::Notify(Item, Action);
}

void TProperties::SetVisibleProps(Integer StartIndex, Integer MinLevel, bool Show) {
    // Holds the deepest level that may be shown, with 255 for no limit. Showing levels 1
    // (collapsed), 2, 1 sets the limit to 1 at the first row, hides the second because 2 exceeds
    // it, and shows the third, which lifts the limit again.
    Integer limit = 255;
    Integer last = StartIndex - 1;
    for (Integer i = std::max(StartIndex, 0); i < Count(); ++i) {
        TProperty* row = Items(i);
        if (row->level_ < MinLevel) {
            // A disabled row of a lower level does not end the branch, in line with
            // GetNextEnabledIndex; the first enabled one does.
            if (row->disabled_) continue;
            break;
        }
        if (Show && limit >= row->level_) {
            row->visible_ = true;
            limit = row->collapsed_ ? row->level_ : 255;
        } else {
            row->visible_ = false;
        }
        last = i;
    }
    TObjectInspector* grid = inspector_;
    // During an update only the flags are set; scrolling and redrawing are left out.
    if (!grid || grid->UpdateCount() > 0) return;
    if (Show) {
        const Integer first = grid->GetDrawIndex(StartIndex - 1);
        const Integer lastDraw = grid->GetDrawIndex(last);
        const Integer h = grid->PropHeight();
        // Scrolls just far enough to show the last child, but not so far that the row above
        // StartIndex leaves at the top. With height 16, scroll position 0, client height 160, that
        // row at 5 and the last child at 11, the distances are 80 and 32, so it moves by 32. With
        // the last child at 20 they are 80 and 176, so it moves by 80.
        const Integer d = std::min(first * h - grid->ScrollPos(),
                                   lastDraw * h - grid->ScrollPos() + h - grid->ClientHeight());
        if (d > 0) grid->SetScrollPosition(grid->ScrollPos() + d);
    }
    grid->UpdateScrollBar();
    grid->MoveEditor(false);
    grid->Invalidate();
}

void TProperties::SetDisabledProps(Integer StartIndex, Integer MinLevel, bool Value) {
    // Ends at the first row of a lower level, disabled or not, which is stricter than
    // SetVisibleProps. The flags are written directly, with no event per row and no new
    // visibility; DisableEx sees to that after enabling.
    for (Integer i = std::max(StartIndex, 0); i < Count() && Items(i)->level_ >= MinLevel; ++i)
        Items(i)->disabled_ = Value;
    if (inspector_) inspector_->UpdateProps();
}

bool TProperties::IsChildVisible(Integer Index, Integer Level) const {
    if (Level < 0) return true;
    // Walks up to the nearest enabled row of at most the given level, which is the parent. For a
    // row of level 2 at index 3 the call passes index 2 and level 1. A child shows if that parent
    // is visible and not collapsed; with no parent found it stays hidden.
    for (Integer i = std::min(Index, Count() - 1); i >= 0; --i) {
        TProperty* row = Items(i);
        if (!row->disabled_ && row->level_ <= Level) return row->visible_ && !row->collapsed_;
    }
    return false;
}

// ---- the row interface ----

TProperty* TPropertyIntf::Row() const {
    // The property methods below reach the row through here, so after its destruction each of them
    // raises this error.
    if (!row_) throw EInvalidOperation("Свойство уже удалено"_a);
    return row_;
}

HRESULT TPropertyIntf::QueryInterface(const TIID& iid, void** obj) {
    return QueryInterfaceOf<IProperty>(this, iid, obj);
}

TProperty* PropertyOf(IProperty* Intf) {
    // Null for a null or foreign interface, but an error for one whose row is gone, since Row()
    // raises.
    auto* intf = dynamic_cast<TPropertyIntf*>(Intf);
    return intf ? intf->Row() : nullptr;
}

Integer TPropertyIntf::Get_Index() {
    return Row()->Index();
}
void TPropertyIntf::Set_Index(Integer Value) {
    Row()->SetIndex(Value);
}
WideString TPropertyIntf::Get_Name() {
    return WideOf(Row()->Name());
}
void TPropertyIntf::Set_Name(const WideString& Value) {
    Row()->SetName(AnsiOf(Value));
}
WideString TPropertyIntf::Get_Value() {
    return WideOf(Row()->GetValue());
}
void TPropertyIntf::Set_Value(const WideString& Value) {
    // Goes to SetValue and not SetText: a value set by a host is not a user edit, so by itself it
    // does not raise the grid's event.
    Row()->SetValue(AnsiOf(Value));
}
WordBool TPropertyIntf::Get_Checked() {
    return AsWordBool(Row()->Checked());
}
void TPropertyIntf::Set_Checked(WordBool Value) {
    Row()->SetChecked(Value != 0);
}
WideString TPropertyIntf::Get_DefaultValue() {
    return WideOf(Row()->DefaultValue());
}
void TPropertyIntf::Set_DefaultValue(const WideString& Value) {
    Row()->SetDefaultValue(AnsiOf(Value));
}
Integer TPropertyIntf::Get_Tag() {
    return Row()->Tag();
}
void TPropertyIntf::Set_Tag(Integer Value) {
    Row()->SetTag(Value);
}
WordBool TPropertyIntf::Get_Collapsed() {
    return AsWordBool(Row()->Collapsed());
}
void TPropertyIntf::Set_Collapsed(WordBool Value) {
    Row()->SetCollapsed(Value != 0);
}
WordBool TPropertyIntf::Get_ReadOnly() {
    return AsWordBool(Row()->GetReadOnly());
}
void TPropertyIntf::Set_ReadOnly(WordBool Value) {
    Row()->SetReadOnly(Value != 0);
}
WordBool TPropertyIntf::Get_Enabled() {
    return AsWordBool(!Row()->Disabled());
}
void TPropertyIntf::Set_Enabled(WordBool Value) {
    TProperty* row = Row();
    row->DisableEx(Value == 0, row->Options().Contains(poGroupChilds));
    // Needed because disabling a single row in DisableEx only sets the flag and notifies nobody.
    row->StructureChanged();
}
Integer TPropertyIntf::Get_Level() {
    return Row()->Level();
}
void TPropertyIntf::Set_Level(Integer Value) {
    Row()->SetLevel(Value);
}

void TPropertyIntf::ChangeFontStyle(WordBool ForValue, WordBool Include, Integer Styles) {
    TProperty* row = Row();
    // Styles is a bit mask: 1 bold, 2 italic, 4 underline, 8 strikeout, so 5 means bold and
    // underline. The named styles are added or removed and the others stay as they were; higher
    // bits are ignored.
    TFontStyles bits;
    if (Styles & 1) bits << fsBold;
    if (Styles & 2) bits << fsItalic;
    if (Styles & 4) bits << fsUnderline;
    if (Styles & 8) bits << fsStrikeOut;
    TFontStyles current = ForValue ? row->ValueStyle() : row->NameStyle();
    current = Include ? current + bits : current - bits;
    if (ForValue)
        row->SetValueStyle(current);
    else
        row->SetNameStyle(current);
}

void TPropertyIntf::ChangeFontColor(WordBool ForValue, Integer Color) {
    if (ForValue)
        Row()->SetValueColor(Color);
    else
        Row()->SetNameColor(Color);
}

Integer TPropertyIntf::Get_EditStyle() {
    return EditStyleToInt(Row()->EditStyle());
}
void TPropertyIntf::Set_EditStyle(Integer Value) {
    Row()->SetEditStyle(IntToEditStyle(Value));
}
Integer TPropertyIntf::Get_ListIndex() {
    return Row()->GetListIndex();
}
WideString TPropertyIntf::Get_ListValue() {
    return WideOf(Row()->GetListValue());
}
WideString TPropertyIntf::Get_Tab() {
    return WideOf(Row()->Tab());
}
void TPropertyIntf::Set_Tab(const WideString& Value) {
    Row()->SetTab(AnsiOf(Value));
}
WordBool TPropertyIntf::Get_Marked() {
    return AsWordBool(Row()->Marked());
}
void TPropertyIntf::Set_Marked(WordBool Value) {
    Row()->SetMarked(Value != 0);
}
WordBool TPropertyIntf::Get_Locked() {
    return AsWordBool(Row()->Options().Contains(poLocked));
}
void TPropertyIntf::Set_Locked(WordBool Value) {
    TProperty* row = Row();
    // Changes the one flag in a copy and writes the whole set back through SetOptions, so the
    // other options survive and the row is notified.
    TPropOptions options = row->Options();
    if (Value)
        options << poLocked;
    else
        options >> poLocked;
    row->SetOptions(options);
}
Integer TPropertyIntf::Get_Data() {
    return Row()->Data();
}
void TPropertyIntf::Set_Data(Integer Value) {
    Row()->SetData(Value);
}
WideString TPropertyIntf::Get_EditMask() {
    return WideOf(Row()->GetEditMask());
}
void TPropertyIntf::Set_EditMask(const WideString& Value) {
    Row()->SetEditMask(AnsiOf(Value));
}

WideString TPropertyIntf::Get_PickList() {
    TStrings* list = Row()->PickList();
    AnsiString text;
    // Each item, the last one included, is followed by a line break, the form Set_PickList splits
    // again. An item that itself contains a line break would come back as two.
    for (Integer i = 0; i < list->Count(); ++i) text += list->Strings(i) + "\r\n";
    return WideOf(text);
}

void TPropertyIntf::Set_PickList(const WideString& Value) {
    Row()->PickList()->SetText(AnsiOf(Value));
}

Integer TPropertyIntf::Get_MultiCheckSet() {
    // Bit i stands for the state with ordinal i, so the set of mcsUnchecked and mcsChecked gives
    // 3, the same number as the default in the published table.
    Integer bits = 0;
    const TMultiCheckSet set = Row()->MultiCheckSet();
    for (Integer i = 0; i <= Integer(mcsCancel); ++i)
        if (set.Contains(TMultiCheckState(i))) bits |= 1 << i;
    return bits;
}

void TPropertyIntf::Set_MultiCheckSet(Integer Value) {
    TMultiCheckSet set;
    // Bits beyond mcsCancel are ignored, and 0 gives an empty set.
    for (Integer i = 0; i <= Integer(mcsCancel); ++i)
        if (Value & (1 << i)) set << TMultiCheckState(i);
    Row()->SetMultiCheckSet(set);
}

Integer TPropertyIntf::Get_CheckState() {
    // One bit in the numbering of Get_MultiCheckSet, not the ordinal: mcsLeftArrow, with ordinal
    // 2, gives 4.
    return 1 << Integer(Row()->CheckState());
}

void TPropertyIntf::Set_CheckState(Integer Value) {
    TProperty* row = Row();
    // The lowest set bit wins: 6 has bits 1 and 2 and selects mcsChecked. With no bit in range the
    // state stays as it is and no event is raised.
    for (Integer i = 0; i <= Integer(mcsCancel); ++i)
        if (Value & (1 << i)) {
            row->SetCheckState(TMultiCheckState(i));
            return;
        }
}
