// The accounting field classes of FormatFields.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "controls/Calctext.h"
#include "controls/DBTools.h"
#include "core/zvDateUtils.h"
#include "core/zvSysText.h"
#include "data/zvDBUtils.h"
#include "platform/classes/Filer.h"
#include "platform/classes/IntConsts.h"
#include "platform/classes/TypInfo.h"
#include "platform/db/DataSet.h"
#include "platform/gui/MaskEdit.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"
#include "views/FormatFields.h"

namespace {

// Turns stored dataset values into accounting texts and typed text back into values: classifier
// codes, dates, expressions and taxpayer numbers. ConfigHbkField copies the mask and character set
// of a classifier into a field, and the GetText and SetTextImpl overrides later read that
// EditMask, so a field has to be configured before its codes appear masked. Typed text ends in a
// SetAs call, where a class may still round or refuse the value. Master fields hold no such
// formatting of their own but resolve a kind to a field name and then to a dataset field. The
// property tables describe the classes to component streams, which can create them by name once
// FormatFields_Init has run.
const char* const kAutoSetNames[] = {"asTitle", "asMask", "asRange"};
const char* const kAccModeNames[] = {"amDFAcc", "amTreasury", "amCombined", "amAll"};
const char* const kNatureNames[] = {"natNone", "natNormal", "natMale", "natNeuter", "natFemale"};
const char* const kFakeDateNames[] = {"fdPermit", "fdConvert", "fdError", "fdLimit"};

constexpr const char* kClsTypeName = "TClsType";

bool IsBlank(const AnsiString& s) {
    return Trim(s).empty();
}

// The classifier code texts of TFormatedField and its kin.
void ClsCodeText(const TField& Field, AnsiString& Text) {
    // Null has to be told apart from a stored 0: null shows as empty text, while 0 goes on to
    // FormatCLS and is shown through the mask.
    if (Field.IsNull()) {
        Text.clear();
        return;
    }
    Text = FormatCLS(Int64(Field.AsInteger()), Field.EditMask(), true);
}

// Reads a code with the same EditMask that ClsCodeText shows it with, so a mask changed between
// showing and reading changes how the digits are understood. Text of blanks alone gives null, not
// 0.
void SetClsCodeText(TField& Field, const AnsiString& Value) {
    if (IsBlank(Value))
        Field.Clear();
    else
        Field.SetAsInteger(UnFormatCLS(Value, Field.EditMask()));
}

// Walks all 256 byte values with an int counter, because a char counter would never reach 256 and,
// where char is signed, would give negative indexes from 128 up. ToCharSet is the exact inverse.
TFieldChars ToFieldChars(const TCharSet& s) {
    TFieldChars r;
    for (int c = 0; c < 256; ++c)
        if (s.Contains(char(c))) r.set(size_t(c));
    return r;
}

TCharSet ToCharSet(const TFieldChars& s) {
    TCharSet r;
    for (int c = 0; c < 256; ++c)
        if (s[size_t(c)]) r.Include(char(c));
    return r;
}

}  // namespace

// ---- configuration ---------------------------------------------------------------------

AnsiString ConfigHbkField(TField* Field, const Variant& Classifier, TAutoSets AutoSet) {
    // The empty answer is also a signal: InitHbkField takes it as "nothing was configured" and
    // leaves the category alone.
    if (!Field || AutoSet.Empty()) return AnsiString();
    THbkDescr* d = GlobalHbkDescr()->FindBy(Classifier);
    if (!d) return AnsiString();
    // The mask is assigned without a test for emptiness, so an entry whose mask is empty clears
    // the field's EditMask. The characters below are touched only when the entry has some.
    if (AutoSet.Contains(asMask)) Field->SetEditMask(d->GetValue("Mask"));
    if (AutoSet.Contains(asRange) && !d->GetValue("Chars").empty())
        if (auto* s = dynamic_cast<TStringField*>(Field)) {
            // GetValidChars starts from the field's present characters, not from an empty set, and
            // works on a copy that is put back in one step.
            TCharSet chars = ToCharSet(s->ValidChars());
            d->GetValidChars(chars);
            s->SetValidChars(ToFieldChars(chars));
        }
    // Directly, not through SetClsType: the field is being configured already.
    if (auto* f = dynamic_cast<TFormatedField*>(Field)) f->clsType_ = TClsType(d->Id);
    return d->Name;
}

AnsiString ConfigHbkField(TField* Field) {
    if (!Field) return AnsiString();
    AnsiString cls;
    // Both branches pass the classifier on as text, the numeric type included: type 41 is looked
    // up as "41". A field that is no TFormatedField and has no category has nothing to look up and
    // stays unchanged.
    if (auto* f = dynamic_cast<TFormatedField*>(Field)) {
        cls = IntToStr(f->ClsType());
    } else {
        cls = FieldGetCat(Field);
        if (cls.empty()) return AnsiString();
    }
    TAutoSets autoSet{asMask, asRange};
    // AutoSet is read through the published properties because TFormatedField and
    // TStrFormatedField each have their own and share no base class declaring it. The tkSet test
    // keeps a property of the same name but another type from being read as a set.
    if (const TPropInfo* p = GetPropInfo(Field, "AutoSet"); p && p->Kind == tkSet)
        autoSet = TAutoSets::FromBits(uint64_t(GetOrdProp(Field, *p)));
    return ConfigHbkField(Field, Variant(cls), autoSet);
}

// TFormatedField calls this from both Loaded and SetClsType, so it may run repeatedly on one
// field; the FieldIsCat test keeps a category that already fits from being written again.
void InitHbkField(TField* Field, const Variant& Classifier, TAutoSets AutoSet) {
    AnsiString name = ConfigHbkField(Field, Classifier, AutoSet);
    if (!name.empty() && !FieldIsCat(Field, name)) FieldSetCat(Field, name);
}

// ---- linked-field holders ----------------------------------------------------------------

void TFacialClsLinkedFields::Assign(const TPersistent* Source) {
    // A source of another class, or nil, makes the cast give nil and is left to the inherited
    // Assign. A link added to this class has to be added here, in the property table and in
    // TFacialAccClsField::LinksList, or it is lost in copying, streaming or listing.
    if (auto* s = dynamic_cast<const TFacialClsLinkedFields*>(Source)) {
        KFSR = s->KFSR;
        KVSR = s->KVSR;
        KVR = s->KVR;
        KCSR = s->KCSR;
        KESR = s->KESR;
        FinType = s->FinType;
        Region = s->Region;
        return;
    }
    TPersistent::Assign(Source);
}

const TPropTable& TFacialClsLinkedFields::StaticPropTable() {
    using C = TFacialClsLinkedFields;
    // Built at the first call and shared from then on. The quoted names are what component streams
    // contain, so renaming one breaks the reading of existing streams, even if the C++ member
    // keeps its name.
    static const TPropTable t{&TPersistent::StaticPropTable(),
                              {
                                  PublishedProp<&C::GetKFSR, &C::SetKFSR>("KFSR"),
                                  PublishedProp<&C::GetKVSR, &C::SetKVSR>("KVSR"),
                                  PublishedProp<&C::GetKVR, &C::SetKVR>("KVR"),
                                  PublishedProp<&C::GetKCSR, &C::SetKCSR>("KCSR"),
                                  PublishedProp<&C::GetKESR, &C::SetKESR>("KESR"),
                                  PublishedProp<&C::GetFinType, &C::SetFinType>("FinType"),
                                  PublishedProp<&C::GetRegion, &C::SetRegion>("Region"),
                              }};
    return t;
}

void TFullINNLinkedField::Assign(const TPersistent* Source) {
    if (auto* s = dynamic_cast<const TFullINNLinkedField*>(Source)) {
        INNField = s->INNField;
        KPPField = s->KPPField;
        return;
    }
    TPersistent::Assign(Source);
}

const TPropTable& TFullINNLinkedField::StaticPropTable() {
    using C = TFullINNLinkedField;
    static const TPropTable t{&TPersistent::StaticPropTable(),
                              {
                                  PublishedProp<&C::GetINNField, &C::SetINNField>("INNField"),
                                  PublishedProp<&C::GetKPPField, &C::SetKPPField>("KPPField"),
                              }};
    return t;
}

// ---- TFormatedField ----------------------------------------------------------------------

TFormatedField::TFormatedField(TComponent* AOwner) : TIntegerField(AOwner), autoSet_{asMask} {}

// Configuring waits until here because a stream sets ClsType and AutoSet one after the other, and
// both must have arrived. For a known classifier with asMask set, the classifier's mask then
// replaces an EditMask that came from the stream.
void TFormatedField::Loaded() {
    TIntegerField::Loaded();
    InitHbkField(this, Variant(IntToStr(clsType_)), autoSet_);
}

// The value is stored before the lookup, so for an unknown type it stays as given, together with
// the previous mask. For a known one ConfigHbkField overwrites it with the Id of the entry found.
void TFormatedField::SetClsType(TClsType Value) {
    clsType_ = Value;
    if (!ComponentState().Contains(csLoading))
        InitHbkField(this, Variant(IntToStr(Value)), autoSet_);
}

void TFormatedField::GetText(AnsiString& Text, bool) const {
    ClsCodeText(*this, Text);
}

void TFormatedField::SetTextImpl(const AnsiString& Value) {
    SetClsCodeText(*this, Value);
}

const TPropTable& TFormatedField::StaticPropTable() {
    using C = TFormatedField;
    // A lambda builds the table because the ClsType entry must be amended before it goes in:
    // IntegerType ties it to the identifiers that FormatFields_Init registers under the same name,
    // which is how a stream can give the type as a word.
    static const TPropTable t = [] {
        TPropInfo cls = PublishedProp<&C::ClsType, &C::SetClsType>("ClsType", 0);
        cls.IntegerType = kClsTypeName;
        return TPropTable{
            &TComponent::StaticPropTable(),
            {
                PublishedProp<&C::AutoSet, &C::SetAutoSet>("AutoSet", TAutoSets{asMask}.Bits(),
                                                           nullptr, kAutoSetNames, 3),
                PublishedProp<&TField::EditMask, &TField::SetEditMask>("EditMask"),
                cls,
                PublishedProp<&C::ValidateAfterHandBook, &C::SetValidateAfterHandBook>(
                    "ValidateAfterHandBook", 1, [](const TObject*) { return false; }),
            }};
    }();
    return t;
}

// ---- TFacialAccClsField -----------------------------------------------------------------

TFacialAccClsField::TFacialAccClsField(TComponent* AOwner)
    : TClsField(AOwner), linkedFields_(std::make_unique<TFacialClsLinkedFields>()) {
    // Uses the setter and not the bare member so that mask and category follow the type. This
    // relies on the base constructor having put asMask into autoSet_ already; with an empty set
    // nothing would be configured.
    SetClsType(41);
}

TFacialAccClsField::~TFacialAccClsField() = default;

// The field owns the list and refills the same object on each call, so a caller must not free it
// and sees earlier contents vanish at the next call. With KFSR naming "A", KVR naming "B" and the
// rest empty, the lines are "KFSR=A" and "KVR=B".
TStringList* TFacialAccClsField::LinksList() {
    if (!linksList_) linksList_ = std::make_unique<TStringList>();
    linksList_->Clear();
    const TFacialClsLinkedFields& l = *linkedFields_;
    const std::pair<const char*, const AnsiString*> links[] = {
        {"KFSR", &l.KFSR}, {"KCSR", &l.KCSR},       {"KESR", &l.KESR},     {"KVSR", &l.KVSR},
        {"KVR", &l.KVR},   {"FINTYPE", &l.FinType}, {"Region", &l.Region},
    };
    for (const auto& [name, field] : links)
        if (!field->empty()) linksList_->Add(AnsiString(name) + "=" + *field);
    return linksList_.get();
}

const TPropTable& TFacialAccClsField::StaticPropTable() {
    using C = TFacialAccClsField;
    static const TPropTable t{
        &TFormatedField::StaticPropTable(),
        {
            PublishedProp<&C::LinkedFields, &C::SetLinkedFields>("LinkedFields"),
        }};
    return t;
}

// ---- TFltFormatedField ------------------------------------------------------------------

void TFltFormatedField::GetText(AnsiString& Text, bool DisplayText) const {
    if (IsNull()) {
        Text.clear();
        return;
    }
    if (EditMask().empty()) {
        TFloatField::GetText(Text, DisplayText);
        return;
    }
    // A double holds whole numbers exactly up to 2^53, so codes too long for the 32-bit integer
    // fields can be shown here without losing digits.
    Text = FormatCLS(AsFloat(), EditMask(), true);
}

void TFltFormatedField::SetTextImpl(const AnsiString& Value) {
    // UnMaskNumber keeps the digits, turns each blank into 0 and drops the mask's delimiters, so
    // gaps keep later digits in place: "12.3 4" is read as 12304.
    if (IsBlank(Value))
        Clear();
    else
        SetAsFloat(double(StrToFloat(UnMaskNumber(Value, '0'))));
}

const TPropTable& TFltFormatedField::StaticPropTable() {
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {PublishedProp<&TField::EditMask, &TField::SetEditMask>("EditMask")}};
    return t;
}

// ---- TStrFormatedField ------------------------------------------------------------------

TStrFormatedField::TStrFormatedField(TComponent* AOwner)
    : TStringField(AOwner), autoSet_{asMask, asRange} {
    // This default set is what ConfigHbkField later hands to GetValidChars as its starting point,
    // so it has to be in place before Loaded runs.
    SetValidChars(ToFieldChars(ClsDefaultChars()));
    SetAlignment(taRightJustify);
}

void TStrFormatedField::Loaded() {
    TStringField::Loaded();
    // The category is the input here, so ConfigHbkField is called directly and the category is not
    // written back, unlike in TFormatedField::Loaded.
    ConfigHbkField(this, Variant(FieldGetCat(this)), autoSet_);
}

void TStrFormatedField::GetText(AnsiString& Text, bool DisplayText) const {
    AnsiString value;
    if (!GetValue(value)) {
        Text.clear();
        return;
    }
    const AnsiString& mask = EditMask();
    // Display text gets the delimiters, and so does edit text when the mask keeps its literals in
    // the value. For other masks the editor supplies the literals itself, so it receives the bare
    // value fitted to the mask's length.
    if (mask.empty())
        Text = value;
    else if (DisplayText || MaskGetMaskSave(mask))
        Text = FormatClsStr(value, mask, TClsFormats{cfDelim});
    else
        Text = AdjustMaskValue(value, mask, "0!");
}

void TStrFormatedField::SetTextImpl(const AnsiString& Value) {
    // Only text without any visible character counts as blank. A masked text with its delimiters
    // left in, such as "  .  ", still holds the "." and therefore goes to UnFormatClsStr instead
    // of clearing the field.
    if (IsBlank(Value))
        Clear();
    else if (!EditMask().empty())
        SetAsString(UnFormatClsStr(Value, EditMask()));
    else
        SetAsString(Value);
}

const TPropTable& TStrFormatedField::StaticPropTable() {
    using C = TStrFormatedField;
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&C::AutoSet, &C::SetAutoSet>("AutoSet", TAutoSets{asMask, asRange}.Bits(),
                                                       nullptr, kAutoSetNames, 3),
        }};
    return t;
}

// ---- TClsNameField ----------------------------------------------------------------------

void TClsNameField::SetGetClsText(const TGetClsText& Value) {
    // Passing an empty handler removes the old one but leaves the field kind as it is; the field
    // does not turn back into a data field.
    onGetClsText_ = Value;
    if (Value) SetFieldKind(fkCalculated);
}

void TClsNameField::GetText(AnsiString& Text, bool) const {
    TField* source = DataSet() ? DataSet()->FindField(sourceField_) : nullptr;
    auto* formated = dynamic_cast<TFormatedField*>(source);
    // No dataset, no such field, a field that is not a TFormatedField and a missing handler all
    // end in the same text. Descendants of TFormatedField are accepted as the source.
    if (!formated || !onGetClsText_) {
        Text = SClsFieldNotSet;
        return;
    }
    // Cleared first so that a handler that sets nothing yields empty text and not whatever the
    // caller's string held before.
    Text.clear();
    onGetClsText_(const_cast<TClsNameField*>(this), formated, Text);
}

const TPropTable& TClsNameField::StaticPropTable() {
    using C = TClsNameField;
    static const TPropTable t = [] {
        TPropInfo event = PublishedEvent<&C::onGetClsText_>("OnGetClsText");
        // Through the writer, so that a bound handler also makes the field calculated.
        event.SetMethod = [](TObject* obj, const TBoundMethod& m) {
            // An unbound method is passed on as nullptr, because a thunk wrapped around it would
            // still count as a set handler and make SetGetClsText change the field kind.
            auto* f = static_cast<C*>(obj);
            if (m.Code)
                f->SetGetClsText(
                    typinfo_detail::MethodThunk<void(TClsNameField*, TFormatedField*, AnsiString&)>{
                        m});
            else
                f->SetGetClsText(nullptr);
        };
        return TPropTable{
            &TComponent::StaticPropTable(),
            {PublishedProp<&C::SourceField, &C::SetSourceField>("SourceField"), event}};
    }();
    return t;
}

// ---- TNamedClsField ---------------------------------------------------------------------

void TNamedClsField::SetClsName(const AnsiString& Value) {
    // Only the name changes here. The text conversions of this class depend on EditMask, which is
    // published separately and must be set on its own.
    clsName_ = Trim(Value);
}

void TNamedClsField::GetText(AnsiString& Text, bool) const {
    ClsCodeText(*this, Text);
}

void TNamedClsField::SetTextImpl(const AnsiString& Value) {
    SetClsCodeText(*this, Value);
}

const TPropTable& TNamedClsField::StaticPropTable() {
    using C = TNamedClsField;
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&TField::EditMask, &TField::SetEditMask>("EditMask"),
            PublishedProp<&C::ClsName, &C::SetClsName>("ClsName"),
        }};
    return t;
}

// ---- TNewDateField ----------------------------------------------------------------------

namespace {

constexpr Integer kFirstDateEx = 10101;    // 0001-01-01
constexpr Integer kLastDateEx = 99991231;  // 9999-12-31
constexpr Integer kBeforeDateEx = 10100;   // 0001-01-00

// The DateEx brought into the calendar (day and month overflows carried, the ends clamped).
Integer NormalDateEx(Integer De) {
    // The limits are tested twice because carrying can leave the calendar again. 20240230 becomes
    // 20240301, and 0 becomes 10101 at once. 99991199 passes the first tests, but day 99 of
    // November runs into the year 10000, and only the tests after the conversion bring it back to
    // 99991231.
    if (De < kBeforeDateEx) return kFirstDateEx;
    if (De > kLastDateEx) return kLastDateEx;
    TDateTime d = DateExToDate(De, 0);
    Integer n = DateToDateEx(d);
    if (n < kFirstDateEx) return kFirstDateEx;
    if (n > kLastDateEx) return kLastDateEx;
    return n;
}

}  // namespace

TNewDateField::TNewDateField(TComponent* AOwner) : TFloatField(AOwner) {
    SetEditMask("99/99/9999");
}

TDateTime TNewDateField::GetAsDateTime() const {
    if (IsNull()) return 0;
    // The value is normalized for this reading only; the stored number stays. A stored 20240230
    // therefore reads as 1 March 2024 as a date, while GetText works from 20240230 itself.
    return DateExToDate(NormalDateEx(Integer(AsFloat())), 0);
}

void TNewDateField::SetAsDateTimeImpl(TDateTime Value) {
    SetAsFloat(DateToDateEx(Value));
}

void TNewDateField::GetText(AnsiString& Text, bool) const {
    if (IsNull())
        Text.clear();
    else
        Text = DateToStringEx(Integer(AsFloat()));
}

void TNewDateField::SetTextImpl(const AnsiString& Value) {
    Integer de = StringToDateEx(Value);
    // The mode decides what happens to a typed date that is not in the calendar. Each raise comes
    // before the single SetAsFloat at the end, so a refused text leaves the old value in place.
    switch (fakeDate_) {
        case fdPermit:
            break;
        case fdConvert:
            de = NormalDateEx(de);
            break;
        case fdError:
            // A real date is one that normalizing leaves unchanged. 20240230 turns into 20240301
            // and is refused, and so is 0, which turns into 10101.
            if (NormalDateEx(de) != de) throw Exception(AnsiString(errDateEx));
            break;
        case fdLimit: {
            Integer year, month, day;
            DecodeDateEx(de, year, month, day);
            if (month > 12 || day > 32) throw Exception(AnsiString(errDateEx));
            break;
        }
    }
    SetAsFloat(de);
}

const TPropTable& TNewDateField::StaticPropTable() {
    using C = TNewDateField;
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&TField::EditMask, &TField::SetEditMask>("EditMask"),
            PublishedProp<&C::FakeDate, &C::SetFakeDate>("FakeDate", fdPermit, nullptr,
                                                         kFakeDateNames, 4),
        }};
    return t;
}

// ---- TExpressionField -------------------------------------------------------------------

TExpressionField::TExpressionField(TComponent* AOwner) : TFloatField(AOwner) {
    // GetViewValue takes its precision from this format: the six places after the point mean
    // rounding to 6 decimals until another DisplayFormat is set. The edit format plays no part in
    // that.
    SetDisplayFormat(",0.00####");
    SetEditFormat("0.00");
}

bool TExpressionField::IsValidChar(char InputChar) const {
    // The range tests need the unsigned value, since a signed char from 128 up would be negative
    // and fail them. Codes from 0xC0 hold the Cyrillic letters А to я in code page 1251, and 160
    // is the no-break space.
    const unsigned char c = static_cast<unsigned char>(InputChar);
    if (c == '\n' || c == '\r' || c == 160 || c >= 0xC0) return true;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    static constexpr std::string_view kSigns = " !#%&()*+,-./:<=>?[\\]^_|";
    return c != 0 && kSigns.find(char(c)) != std::string_view::npos;
}

void TExpressionField::SetAsFloatImpl(double Value) {
    // The value makes a round trip through text, so what is stored is already rounded: with the
    // mask "0.00", 2.346 is stored as 2.35. The mask must therefore produce text that StrToFloat
    // can read back. Results of typed expressions pass through here too.
    if (!inMask_.empty()) Value = double(StrToFloat(FormatFloat(inMask_, Value)));
    TFloatField::SetAsFloatImpl(Value);
}

void TExpressionField::SetTextImpl(const AnsiString& Value) {
    if (IsBlank(Value)) {
        Clear();
        return;
    }
    bool error = false;
    // Failure is reported through the flag alone, so the result must not be used before the flag
    // is tested. When a handler is set, the method returns normally after calling it, and the
    // caller gets no exception to tell it that the text was refused.
    Extended v = ExpressionToFloat(Value, error);
    if (!error) {
        SetAsFloat(double(v));
        return;
    }
    // Nothing was assigned: the field keeps its value, null included.
    if (OnExpressionError)
        OnExpressionError(this, Value);
    else
        throw Exception(AnsiString(SExpressionError));
}

double TExpressionField::GetViewValue() const {
    double v = AsFloat();
    if (v == 0) return 0;
    Integer n = 0;
    const AnsiString& fmt = DisplayFormat();
    size_t dot = fmt.find('.');
    // Counting stops at the first other character, so in "0.00##;-0.00" only the first section
    // counts and gives 4. A format such as "#,##0" has no point and falls back to 2.
    if (dot != AnsiString::npos)
        for (size_t i = dot + 1; i < fmt.size() && (fmt[i] == '#' || fmt[i] == '0'); ++i) ++n;
    if (n == 0) n = 2;
    // Rounds the shortest decimal text of the value, so that 1.005 gives 1.01.
    char buf[64];
    // Works on the absolute value, so the rounding below need not care about the sign, which is
    // put back at the end. If the text does not fit the buffer, the value is returned unrounded.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    if (r.ec != std::errc()) return v;
    std::string digits(buf, r.ptr);
    size_t point = digits.find('.');
    if (point == std::string::npos) return v;
    // Besides saving work, this guarantees that at least one digit follows the kept ones; the next
    // line reads that digit without a further bounds check.
    if (digits.size() - point - 1 <= size_t(n)) return v;
    // The first dropped digit alone decides, and it has to be read before resize cuts it off. For
    // -1.005 and 2 decimals the text is "1.005", the digit is 5, "1.00" goes up to "1.01" and the
    // result is -1.01.
    const bool up = digits[point + 1 + size_t(n)] >= '5';
    digits.resize(point + 1 + size_t(n));
    if (up) {
        // Adds one unit in the last kept place, carrying to the left.
        Integer i = Integer(digits.size()) - 1;
        // Nines turn to 0 and pass the carry on, and the point is stepped over. For 9.996 with 2
        // decimals, "9.99" becomes "0.00" and the loop runs off the left end.
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '.') continue;
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
                continue;
            }
            ++digits[size_t(i)];
            break;
        }
        // A negative index means that every kept digit was a nine, so the carry needs a new
        // leading digit: "0.00" becomes "10.00".
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    double out = 0;
    // from_chars expects a "." whatever the locale, which matches the text written by to_chars; a
    // locale-dependent conversion could stop at the point.
    std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return v < 0 ? -out : out;
}

const TPropTable& TExpressionField::StaticPropTable() {
    using C = TExpressionField;
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {
                                  PublishedProp<&C::InMask, &C::SetInMask>("InMask"),
                                  PublishedEvent<&C::OnExpressionError>("OnExpressionError"),
                                  PublishedProp<&C::ShowDenominination, &C::SetShowDenominination>(
                                      "ShowDenominination", natNormal, nullptr, kNatureNames, 5),
                              }};
    return t;
}

// ---- TINNField --------------------------------------------------------------------------

TINNField::TINNField(TComponent* AOwner) : TFloatField(AOwner) {}

// Judges the stored number whatever ValidateCheckSum says, so a field that accepts unchecked
// numbers can still be asked afterwards.
bool TINNField::IsValid() const {
    return ValidateINN(AsFloat());
}

void TINNField::GetText(AnsiString& Text, bool) const {
    // A number cannot keep leading zeros, so FormatINN restores them: 123456789 shows as
    // "0123456789" and 12345678901 as "012345678901". Null is tested first, or it could appear as
    // a row of zeros.
    if (IsNull())
        Text.clear();
    else
        Text = FormatINN(AsFloat());
}

void TINNField::SetAsFloatImpl(double Value) {
    // The test stands before the inherited call, so a refused number leaves the previous value
    // untouched.
    if (validateCheckSum_ && !ValidateINN(Value))
        throw Exception(Format(AnsiString(SINNCheckSum), {DisplayName()}));
    TFloatField::SetAsFloatImpl(Value);
}

const TPropTable& TINNField::StaticPropTable() {
    using C = TINNField;
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&C::ValidateCheckSum, &C::SetValidateCheckSum>("ValidateCheckSum", 0),
            PublishedProp<&TField::EditMask, &TField::SetEditMask>(
                "EditMask", NoDefault, [](const TObject*) { return false; }),
        }};
    return t;
}

// ---- TFullINNCalcField ------------------------------------------------------------------

TFullINNCalcField::TFullINNCalcField(TComponent* AOwner)
    : TStringField(AOwner), linkedFields_(std::make_unique<TFullINNLinkedField>()) {
    SetFieldKind(fkCalculated);
    // A 12-digit INN, the default "/" and a 9-digit KPP take 22 of these characters; a longer
    // Delimiter has to fit into the rest.
    SetSize(30);
}

TFullINNCalcField::~TFullINNCalcField() = default;

void TFullINNCalcField::GetText(AnsiString& Text, bool DisplayText) const {
    TDataSet* ds = DataSet();
    TField* inn = ds ? ds->FindField(linkedFields_->INNField) : nullptr;
    TField* kpp = ds ? ds->FindField(linkedFields_->KPPField) : nullptr;
    // Both linked fields must exist in the dataset; if either is missing, the field falls back to
    // its own text and shows no half of the pair.
    if (!inn || !kpp) {
        TStringField::GetText(Text, DisplayText);
        return;
    }
    // The delimiter goes with the KPP: an INN alone is shown without it, and a KPP alone as "/"
    // followed by the KPP. The INN is formatted from its number whatever the class of the linked
    // field, while the KPP comes as that field's own text.
    Text = inn->IsNull() ? AnsiString() : FormatINN(inn->AsFloat());
    if (!kpp->IsNull()) {
        AnsiString k = kpp->Text();
        if (!k.empty()) Text += delimiter_ + k;
    }
}

const TPropTable& TFullINNCalcField::StaticPropTable() {
    using C = TFullINNCalcField;
    static const TPropTable t{
        &TComponent::StaticPropTable(),
        {
            PublishedProp<&C::Delimiter, &C::SetDelimiter>("Delimiter"),
            PublishedProp<&C::LinkedFields, &C::SetLinkedFields>("LinkedFields"),
        }};
    return t;
}

// ---- TMasterField -----------------------------------------------------------------------

TMasterField::TMasterField(TComponent* AOwner)
    : TIntegerField(AOwner), links_(std::make_unique<TStringList>()) {}

TMasterField::~TMasterField() = default;

AnsiString TMasterField::GetLinksStr() const {
    return links_->CommaText();
}

// Replaces the whole list. SetLinksList writes to the same list, so when both are used the later
// call decides its contents.
void TMasterField::SetLinksStr(const AnsiString& Value) {
    links_->SetCommaText(Trim(Value));
}

void TMasterField::SetLinksList(TStrings* Value) {
    links_->Assign(Value);
}

Integer TMasterField::LinksCount() const {
    return links_->Count();
}

namespace {
// The parts of a link line at its first '='.
bool SplitLink(const AnsiString& Line, AnsiString& Name, AnsiString& Value) {
    // Only the first "=" splits, so "a=b=c" gives "a" and "b=c". A line without one becomes all
    // name and answers false, which is why KindByIndex returns such a line whole and
    // FieldNameByIndex returns an empty text for it.
    size_t eq = Line.find('=');
    if (eq == AnsiString::npos) {
        Name = Line;
        Value.clear();
        return false;
    }
    Name = Line.substr(0, eq);
    Value = Line.substr(eq + 1);
    return true;
}
}  // namespace

bool TMasterField::IsValidLink(Integer Index) const {
    if (Index < 0 || Index >= links_->Count()) return false;
    AnsiString name, value;
    return SplitLink(links_->Strings(Index), name, value) && !IsBlank(name) && !IsBlank(value);
}

// The part comes back as written, blanks included, and an index outside the list gives an empty
// text. For the line " org =Field" this answers " org ", although NameByKind finds the line by
// "ORG".
AnsiString TMasterField::KindByIndex(Integer Index) const {
    if (Index < 0 || Index >= links_->Count()) return AnsiString();
    AnsiString name, value;
    SplitLink(links_->Strings(Index), name, value);
    return name;
}

AnsiString TMasterField::FieldNameByIndex(Integer Index) const {
    if (Index < 0 || Index >= links_->Count()) return AnsiString();
    AnsiString name, value;
    SplitLink(links_->Strings(Index), name, value);
    return value;
}

AnsiString TMasterField::NameByKind(const AnsiString& Kind) const {
    const AnsiString kind = Trim(Kind);
    // The first line of a kind decides and later duplicates are not reached. If its value is blank
    // the search still ends there with an empty name, which FindByKind treats as not found.
    for (Integer i = 0; i < links_->Count(); ++i) {
        AnsiString name, value;
        if (SplitLink(links_->Strings(i), name, value) && SameText(Trim(name), kind))
            return Trim(value);
    }
    return AnsiString();
}

TField* TMasterField::FindByKind(const AnsiString& Kind) const {
    if (!DataSet()) return nullptr;
    AnsiString name = NameByKind(Kind);
    return name.empty() ? nullptr : DataSet()->FindField(name);
}

const TPropTable& TMasterField::StaticPropTable() {
    using C = TMasterField;
    static const TPropTable t{&TComponent::StaticPropTable(),
                              {
                                  PublishedProp<&C::GetLinksStr, &C::SetLinksStr>("Links"),
                                  PublishedProp<&C::LinksList, &C::SetLinksList>(
                                      "LinksList", NoDefault, [](const TObject*) { return false; }),
                              }};
    return t;
}

const TPropTable& TAccMasterField::StaticPropTable() {
    using C = TAccMasterField;
    static const TPropTable t{&TMasterField::StaticPropTable(),
                              {PublishedProp<&C::LockMode, &C::SetLockMode>("LockMode", 0)}};
    return t;
}

TDFAccMasterField::TDFAccMasterField(TComponent* AOwner) : TMasterField(AOwner) {
    accMode_ = amDFAcc;
    lockMode_ = false;
}

const TPropTable& TDFAccMasterField::StaticPropTable() {
    using C = TDFAccMasterField;
    static const TPropTable t{&TMasterField::StaticPropTable(),
                              {
                                  PublishedProp<&C::AccMode, &C::SetAccMode>(
                                      "AccMode", amDFAcc, nullptr, kAccModeNames, 4),
                                  PublishedProp<&C::LockMode, &C::SetLockMode>("LockMode", 0),
                              }};
    return t;
}

// ---- TLinkedMasterField -----------------------------------------------------------------

TLinkedMasterField::TLinkedMasterField(TComponent* AOwner)
    : TMasterField(AOwner),
      linkedData_(std::make_unique<TLinkedData>(TLinkedDataItem::StaticClass(), this)) {}

// Defined here and not in the header, where TLinkedData is only forward-declared: unique_ptr needs
// the complete type to delete it.
TLinkedMasterField::~TLinkedMasterField() = default;

void TLinkedMasterField::SetLinkedData(TLinkedData* Value) {
    // Copies into the field's own collection, so the pointer given by LinkedData stays valid and
    // the caller keeps its object.
    linkedData_->Assign(Value);
}

TField* TLinkedMasterField::FindByKind(const AnsiString& Kind) const {
    if (TField* f = TMasterField::FindByKind(Kind)) return f;
    // The inherited search answers nil both for an unknown kind and for a name its dataset lacks,
    // so the name is looked up again to tell the two apart. The search then goes on even if this
    // field has no dataset itself.
    AnsiString name = NameByKind(Kind);
    if (name.empty()) return nullptr;
    for (Integer i = 0; i < linkedData_->Count(); ++i) {
        // The unchecked cast relies on the constructor having created the collection with
        // TLinkedDataItem as its item class. Items without a dataset are passed over, and the
        // first dataset that has the field wins.
        auto* item = static_cast<TLinkedDataItem*>(linkedData_->Items(i));
        if (TDataSet* ds = item->DataSet())
            if (TField* f = ds->FindField(name)) return f;
    }
    return nullptr;
}

const TPropTable& TLinkedMasterField::StaticPropTable() {
    using C = TLinkedMasterField;
    static const TPropTable t{&TMasterField::StaticPropTable(),
                              {PublishedProp<&C::LinkedData, &C::SetLinkedData>("LinkedData")}};
    return t;
}

TBuhOpMasterField::TBuhOpMasterField(TComponent* AOwner) : TLinkedMasterField(AOwner) {
    // Fetched once per field, so later changes of the classifier table do not reach fields that
    // already exist. The class is not a TFormatedField: ConfigHbkField would go by its category,
    // and a TClsNameField does not accept it as its source.
    SetEditMask(GetEditMask(Variant(71)));
}

void TBuhOpMasterField::GetText(AnsiString& Text, bool) const {
    ClsCodeText(*this, Text);
}

void TBuhOpMasterField::SetTextImpl(const AnsiString& Value) {
    SetClsCodeText(*this, Value);
}

// ---- unit ---------------------------------------------------------------------------------

namespace {
// Registration and removal both walk this list, so a new field class needs only an entry here;
// without one it is not registered for component streams.
const TPersistentClass kFieldClasses[] = {
    TFormatedField::StaticClass(),        TClsField::StaticClass(),
    TFacialAccClsField::StaticClass(),    TFltFormatedField::StaticClass(),
    TStrFormatedField::StaticClass(),     TClsNameField::StaticClass(),
    TNamedClsField::StaticClass(),        TNewDateField::StaticClass(),
    TExpressionField::StaticClass(),      TINNField::StaticClass(),
    TFullINNCalcField::StaticClass(),     TNumDocField::StaticClass(),
    TMasterField::StaticClass(),          TOrgMasterField::StaticClass(),
    TFacialAccMasterField::StaticClass(), TKDMasterField::StaticClass(),
    TFinMasterField::StaticClass(),       TAccMasterField::StaticClass(),
    TDFAccMasterField::StaticClass(),     TLinkedMasterField::StaticClass(),
    TBuhOpMasterField::StaticClass(),
};
}  // namespace

// The name registered here must be the one TFormatedField puts into IntegerType of ClsType, which
// is why both use the same constant.
void FormatFields_Init() {
    // Reading only: a stream may name a classifier type, and it is written as a number.
    RegisterIntegerConsts(kClsTypeName, &IdentToClsType, nullptr);
    for (TPersistentClass c : kFieldClasses) RegisterClass(c);
}

// Undoes the registration in reverse order, so the type identifiers remain available as long as
// the classes that use them are registered.
void FormatFields_Done() {
    for (TPersistentClass c : kFieldClasses) UnRegisterClass(c);
    UnRegisterIntegerConsts(kClsTypeName);
}
