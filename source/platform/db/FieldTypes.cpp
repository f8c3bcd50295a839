// The field classes: conversions between each native buffer form (Fields.h) and the typed
// accessors, texts and Variants.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"

namespace {

constexpr Integer MaxStringSize = 8192;

// The "(Name)" text that grids show for values without a text form.
AnsiString TypeTag(const TField* f, bool upper) {
    // Callers pass whether the field holds a value, so capitals mark a value and small letters a
    // null.
    AnsiString s = FieldTypeNames[f->DataType()];
    return "(" + (upper ? UpperCase(s) : LowerCase(s)) + ")";
}

}  // namespace

// ---- TStringField -----------------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftString);
    SetSize(20);
}

// CheckInactive comes before both changes, so if it raises, the flag and the data type still
// agree.
void TStringField::SetFixedChar(bool Value) {
    CheckInactive();
    FixedChar_ = Value;
    SetDataType(Value ? ftFixedChar : ftString);
}

// Both ends are accepted: a Size of 0 passes, and so does 8192.
void TStringField::CheckTypeSize(Integer Value) {
    if (Value < 0 || Value > MaxStringSize) DatabaseError(SInvalidFieldSize);
}

namespace {
// A string field's bytes while they become text: on the stack when the field is short
// (most are), on the heap only for long ones.
class TTextBuffer {
public:
    // Callers pass DataSize() + 1, so a field of up to 255 data bytes stays in local_ and one of
    // 256 goes to the heap. The initializer of data_ also assigns heap_, which therefore has to be
    // constructed already.
    explicit TTextBuffer(size_t n)
        : data_(n <= sizeof local_ ? local_ : (heap_ = std::make_unique<char[]>(n)).get()) {}
    char* Data() { return data_; }

private:
    // The declaration order matters: members are initialized from top to bottom, and data_ has to
    // come after heap_. Since data_ may point into local_, the object has to stay where it was
    // built.
    char local_[256];
    std::unique_ptr<char[]> heap_;
    char* data_;
};
}  // namespace

// Reads the field into Buf and returns the text length, or -1 when GetData delivers nothing; an
// empty string gives 0, so callers can tell the two apart. Buf needs room for DataBytes + 1 bytes.
Integer TStringField::ReadText(char* Buf, size_t DataBytes) const {
    if (!GetData(Buf)) return -1;
    // The first terminator bounds whatever the dataset copied, so strlen cannot run past the
    // buffer; the second cuts the text at the declared Size.
    Buf[DataBytes] = '\0';
    Buf[Size()] = '\0';
    // Translation works in place, and its return value replaces strlen as the length. The flag is
    // false for reading; SetAsStringImpl passes true for the opposite direction.
    if (Transliterate() && Buf[0] != '\0')
        return const_cast<TDataSet*>(DataSet())->Translate(Buf, Buf, false);
    return Integer(std::strlen(Buf));
}

// Value is left untouched when the result is false.
bool TStringField::GetValue(AnsiString& Value) const {
    size_t size = size_t(DataSize());
    TTextBuffer buf(size + 1);
    Integer n = ReadText(buf.Data(), size);
    if (n < 0) return false;
    Value.assign(buf.Data(), size_t(n));
    return true;
}

// Null and an empty string both come back as an empty text here; GetValue and GetAsVariant keep
// them apart.
AnsiString TStringField::GetAsString() const {
    size_t size = size_t(DataSize());
    TTextBuffer buf(size + 1);
    Integer n = ReadText(buf.Data(), size);
    return n < 0 ? AnsiString() : AnsiString(buf.Data(), size_t(n));
}

Variant TStringField::GetAsVariant() const {
    AnsiString s;
    if (!GetValue(s)) return Null;
    return Variant(s);
}

// Only the first character counts: "Yes" and "true" are true, while "1", an empty text and null
// are false.
bool TStringField::GetAsBoolean() const {
    AnsiString s = GetAsString();
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

TDateTime TStringField::GetAsDateTime() const {
    return StrToDateTime(GetAsString());
}

double TStringField::GetAsFloat() const {
    return double(StrToFloat(GetAsString()));
}

// Null gets no special treatment in the numeric and date accessors: the conversion receives the
// empty string that GetAsString returns.
Integer TStringField::GetAsInteger() const {
    return StrToInt(GetAsString());
}

Int64 TStringField::GetAsLargeInt() const {
    return StrToInt64(GetAsString());
}

// The text is cut to Size, so a field of Size 1 stores just the first letter, which is all that
// GetAsBoolean looks at.
void TStringField::SetAsBooleanImpl(bool v) {
    SetAsStringImpl(Copy(v ? STextTrue : STextFalse, 1, Size()));
}

void TStringField::SetAsDateTimeImpl(TDateTime v) {
    SetAsStringImpl(DateTimeToStr(v));
}

void TStringField::SetAsFloatImpl(double v) {
    SetAsStringImpl(FloatToStr(v));
}

// The numeric and date setters go through the string setter, so text longer than Size is cut
// rather than refused: 12345 in a field of Size 3 is stored as 123.
void TStringField::SetAsIntegerImpl(Integer v) {
    SetAsStringImpl(IntToStr(v));
}

void TStringField::SetAsLargeIntImpl(Int64 v) {
    SetAsStringImpl(IntToStr(v));
}

// Builds a complete native buffer of DataSize() bytes plus one. At most Size() bytes of v go in;
// the rest of a longer string is dropped without an error.
void TStringField::SetAsStringImpl(const AnsiString& v) {
    char local[256];
    std::vector<char> heap;
    size_t size = size_t(DataSize());
    char* buf = local;
    // The same split as in TTextBuffer: up to 255 data bytes fit on the stack with their
    // terminator.
    if (size + 1 > sizeof local) {
        heap.resize(size + 1);
        buf = heap.data();
    }
    // Zeroing the whole buffer supplies the terminator, which the memcpy below does not write, and
    // keeps stale stack bytes out of the record.
    std::memset(buf, 0, size + 1);
    std::memcpy(buf, v.data(), std::min(v.size(), size_t(Size())));
    if (Transliterate() && buf[0] != '\0') DataSet()->Translate(buf, buf, true);
    SetData(buf);
}

void TStringField::SetVarValue(const Variant& v) {
    SetAsStringImpl(VarToStr(v));
}

// ---- TWideStringField -------------------------------------------------------------------

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) {
    // The base constructor has already set a Size of 20; for this class Size counts 16-bit units,
    // not bytes.
    SetDataType(ftWideString);
}

WideString TWideStringField::AsWideString() const {
    // The buffer starts as zeros and is larger than Size, and the scan below stops at the first
    // zero or at Size, so text that fills the field needs no terminator.
    std::vector<char16_t> buf(size_t(Size()) + 2, u'\0');
    if (!GetData(buf.data())) return WideString();
    size_t n = 0;
    while (n < size_t(Size()) && buf[n] != u'\0') ++n;
    return WideString(buf.data(), n);
}

// Cuts v to Size units; the factor 2 turns units into bytes for memcpy. The one extra unit stays
// zero and ends the text.
void TWideStringField::SetAsWideString(const WideString& v) {
    std::vector<char16_t> buf(size_t(Size()) + 1, u'\0');
    std::memcpy(buf.data(), v.data(), std::min(v.size(), size_t(Size())) * 2);
    SetData(buf.data());
}

// The numeric, date and boolean accessors inherited from TStringField read through GetAsString, so
// converting here lets them work on wide text too.
AnsiString TWideStringField::GetAsString() const {
    return AnsiOf(AsWideString());
}

Variant TWideStringField::GetAsVariant() const {
    // Null has to be tested separately, because AsWideString returns an empty string for a null as
    // well as for an empty text.
    if (IsNull()) return Null;
    return Variant(AsWideString());
}

void TWideStringField::SetAsStringImpl(const AnsiString& v) {
    SetAsWideString(WideOf(v));
}

void TWideStringField::SetVarValue(const Variant& v) {
    SetAsWideString(VarToWideStr(v));
}

// ---- TGuidField -------------------------------------------------------------------------

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftGuid);
    // The base constructor runs first with a Size of 20. The object is still a TStringField at
    // that point, so the rule below that admits only 38 cannot be reached until this call.
    SetSize(38);
}

// A GUID in text form has a fixed length: 32 hex digits, 4 hyphens and 2 braces make 38.
void TGuidField::CheckTypeSize(Integer Value) {
    if (Value != 38) DatabaseError(SInvalidFieldSize);
}

// Null and empty text both give GUID_NULL; any other text goes to StringToGUID.
TGUID TGuidField::AsGuid() const {
    AnsiString s = GetAsString();
    return s.empty() ? GUID_NULL : StringToGUID(s);
}

void TGuidField::SetAsGuid(const TGUID& v) {
    SetAsStringImpl(GUIDToString(v));
}

// ---- TNumericField ----------------------------------------------------------------------

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) {
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const AnsiString& Value) {
    DisplayFormat_ = Value;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& Value) {
    EditFormat_ = Value;
    PropertyChanged(false);
}

// ---- TIntegerField and kin --------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftInteger);
    // An integer's text takes a sign and digits only.
    TFieldChars chars;
    for (char c : AnsiString("+-0123456789")) chars.set(Byte(c));
    SetValidChars(chars);
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftSmallint);
    // MinRange_ and MaxRange_ are the limits of the storage type. MinValue_ and MaxValue_, which
    // SetAsIntegerImpl looks at first, are the field's own limits.
    MinRange_ = INT16_MIN;
    MaxRange_ = INT16_MAX;
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftWord);
    MinRange_ = 0;
    MaxRange_ = UINT16_MAX;
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftAutoInc);
}

// The width of the native buffer follows DataType, not the C++ class. Two-byte types are read into
// a variable of their own width and then widened, so a smallint keeps its sign and a word of 65535
// does not turn into -1.
bool TIntegerField::GetValue(Integer& Value) const {
    switch (DataType()) {
        case ftSmallint: {
            int16_t v;
            if (!GetData(&v)) return false;
            Value = v;
            return true;
        }
        case ftWord: {
            uint16_t v;
            if (!GetData(&v)) return false;
            Value = v;
            return true;
        }
        default:
            return GetData(&Value);
    }
}

// Both bounds are inclusive. The error text receives the numbers as doubles, which hold every
// 32-bit value exactly.
void TIntegerField::CheckRange(Int64 Value, Int64 Min, Int64 Max) {
    if (Value < Min || Value > Max)
        DatabaseErrorFmt(SFieldRangeError,
                         {double(Value), DisplayName(), double(Min), double(Max)});
}

// Every other setter of this class ends here, so the limits and the choice of buffer width are
// applied in one place.
void TIntegerField::SetAsIntegerImpl(Integer v) {
    // Two zeros mean that no limits were set. If either is nonzero, the pair is used instead of
    // the type's range: with 0 and 100, the values 0 and 100 pass and -1 is refused.
    if (MinValue_ != 0 || MaxValue_ != 0)
        CheckRange(v, MinValue_, MaxValue_);
    else
        CheckRange(v, MinRange_, MaxRange_);
    // The buffer has to have the width that GetValue reads back for the same DataType.
    switch (DataType()) {
        case ftSmallint: {
            int16_t x = int16_t(v);
            SetData(&x);
            break;
        }
        case ftWord: {
            uint16_t x = uint16_t(v);
            SetData(&x);
            break;
        }
        default:
            SetData(&v);
            break;
    }
}

Integer TIntegerField::GetAsInteger() const {
    // A plain integer the dataset lets its fields read in place: no GetValue and GetData.
    const Byte* p;
    Integer size;
    // A result of 0 is answered with 0, the value this accessor gives for null. A result of 1
    // means p and size describe the stored bytes. Anything else takes the ordinary route through
    // GetValue.
    switch (ReadInPlace(p, size)) {
        case 0:
            return 0;
        case 1:
            // Only four-byte integers can be taken as they are; smallint and word fields need the
            // widening in GetValue.
            if (size == 4 && (DataType() == ftInteger || DataType() == ftAutoInc)) {
                Integer v;
                // memcpy is used because p points into a record buffer and need not be aligned for
                // an Integer.
                std::memcpy(&v, p, 4);
                return v;
            }
            break;
        default:
            break;
    }
    // The starting 0 is what a null field returns.
    Integer v = 0;
    GetValue(v);
    return v;
}

double TIntegerField::GetAsFloat() const {
    return GetAsInteger();
}

AnsiString TIntegerField::GetAsString() const {
    Integer v;
    return GetValue(v) ? IntToStr(v) : AnsiString();
}

Variant TIntegerField::GetAsVariant() const {
    Integer v;
    if (!GetValue(v)) return Null;
    return Variant(v);
}

void TIntegerField::GetText(AnsiString& Text, bool DisplayText) const {
    Integer v;
    if (!GetValue(v)) {
        Text.clear();
        return;
    }
    // Edit text falls back to DisplayFormat when there is no EditFormat: with DisplayFormat "0000"
    // and no EditFormat, 42 is both shown and edited as 0042.
    const AnsiString& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    Text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, v);
}

void TIntegerField::SetAsFloatImpl(double v) {
    double r = double(Round(v));
    // The range is tested while the value is still a double, because casting a double outside the
    // Integer range is undefined in C++. The narrower limits of the field follow in
    // SetAsIntegerImpl.
    if (r < double(INT32_MIN) || r > double(INT32_MAX))
        DatabaseErrorFmt(SFieldRangeError,
                         {v, DisplayName(), double(MinRange_), double(MaxRange_)});
    SetAsIntegerImpl(Integer(r));
}

// Empty text clears the field to null instead of storing 0.
void TIntegerField::SetAsStringImpl(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    Int64 x;
    // Parsing as Int64 separates two errors: "abc" is reported as an invalid integer, while
    // "3000000000" parses, exceeds 2147483647 and is reported as out of range.
    if (!TryStrToInt64(v, x)) DatabaseErrorFmt(SInvalidIntegerValue, {v, DisplayName()});
    if (x < INT32_MIN || x > INT32_MAX)
        DatabaseErrorFmt(SFieldRangeError,
                         {double(x), DisplayName(), double(MinRange_), double(MaxRange_)});
    SetAsIntegerImpl(Integer(x));
}

void TIntegerField::SetVarValue(const Variant& v) {
    SetAsIntegerImpl(v.AsInteger());
}

// ---- TLargeintField ---------------------------------------------------------------------

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftLargeint);
}

bool TLargeintField::GetValue(Int64& Value) const {
    return GetData(&Value);
}

// Null reads as 0; GetValue tells a null from a stored 0.
Int64 TLargeintField::GetAsLargeInt() const {
    Int64 v = 0;
    GetValue(v);
    return v;
}

Integer TLargeintField::GetAsInteger() const {
    Int64 v = GetAsLargeInt();
    // A value that does not fit raises an error instead of losing its upper bits.
    if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
    return Integer(v);
}

double TLargeintField::GetAsFloat() const {
    return double(GetAsLargeInt());
}

AnsiString TLargeintField::GetAsString() const {
    Int64 v;
    return GetValue(v) ? IntToStr(v) : AnsiString();
}

Variant TLargeintField::GetAsVariant() const {
    Int64 v;
    if (!GetValue(v)) return Null;
    // The cast fixes which Variant constructor is chosen, whatever type Int64 is an alias of.
    return Variant(static_cast<long long>(v));
}

void TLargeintField::GetText(AnsiString& Text, bool DisplayText) const {
    Int64 v;
    if (!GetValue(v)) {
        Text.clear();
        return;
    }
    const AnsiString& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    Text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, Extended(v));
}

void TLargeintField::SetAsLargeIntImpl(Int64 v) {
    // Two zeros again mean no limits. No type range is needed as in TIntegerField, because every
    // Int64 fits the buffer.
    if ((MinValue_ != 0 || MaxValue_ != 0) && (v < MinValue_ || v > MaxValue_))
        DatabaseErrorFmt(SFieldRangeError,
                         {double(v), DisplayName(), double(MinValue_), double(MaxValue_)});
    SetData(&v);
}

void TLargeintField::SetAsFloatImpl(double v) {
    SetAsLargeIntImpl(Round(v));
}

void TLargeintField::SetAsStringImpl(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    Int64 x;
    if (!TryStrToInt64(v, x)) DatabaseErrorFmt(SInvalidIntegerValue, {v, DisplayName()});
    SetAsLargeIntImpl(x);
}

void TLargeintField::SetVarValue(const Variant& v) {
    SetAsLargeIntImpl(v.AsInt64());
}

// ---- TFloatField ------------------------------------------------------------------------

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftFloat);
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    // Despite the type name, the buffer stays the double of TFloatField; the scaled integer form
    // belongs to TBCDField. Only the data type and the default look of the text differ from the
    // base class.
    SetDataType(ftCurrency);
    SetCurrency(true);
}

void TFloatField::SetCurrency(bool Value) {
    if (Currency_ == Value) return;
    Currency_ = Value;
    PropertyChanged(false);
}

// Precision is held between 2 and 15, since a double carries 15 reliable decimal digits. The
// comparison comes after the clamping, so setting 20 on a field already at 15 reports no change.
void TFloatField::SetPrecision(Integer Value) {
    if (Value < 2) Value = 2;
    if (Value > 15) Value = 15;
    if (Precision_ == Value) return;
    Precision_ = Value;
    PropertyChanged(false);
}

double TFloatField::GetAsFloat() const {
    double v = 0;
    if (!GetData(&v)) return 0;
    return v;
}

Integer TFloatField::GetAsInteger() const {
    Int64 r = Round(GetAsFloat());
    // The test is made on the rounded value, so 2147483647.2 still fits.
    if (r < INT32_MIN || r > INT32_MAX) AccessError("Integer");
    return Integer(r);
}

AnsiString TFloatField::GetAsString() const {
    double v;
    // Always 15 digits, whatever Precision_ says: that property shapes only the text from GetText.
    return GetData(&v) ? FloatToStrF(v, ffGeneral, 15, 0) : AnsiString();
}

Variant TFloatField::GetAsVariant() const {
    double v;
    if (!GetData(&v)) return Null;
    return Variant(v);
}

// An explicit format wins, then the currency form, then the general form with Precision_ digits.
void TFloatField::GetText(AnsiString& Text, bool DisplayText) const {
    double v;
    if (!GetData(&v)) {
        Text.clear();
        return;
    }
    const AnsiString& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    if (!fmt.empty()) {
        Text = FormatFloat(fmt, v);
    } else if (Currency_) {
        // Display text gets the currency symbol and separators. Edit text uses the plain fixed
        // form, which TryStrToFloat can read back when the user commits it.
        Text = DisplayText ? FloatToStrF(v, ffCurrency, Precision_, CurrencyDecimals)
                           : FloatToStrF(v, ffFixed, Precision_, CurrencyDecimals);
    } else {
        Text = FloatToStrF(v, ffGeneral, Precision_, 0);
    }
}

void TFloatField::SetAsFloatImpl(double v) {
    // As in the integer fields, two zeros switch the limits off; otherwise both ends are allowed.
    if ((MinValue_ != 0 || MaxValue_ != 0) && (v < MinValue_ || v > MaxValue_))
        DatabaseErrorFmt(SFieldRangeError, {v, DisplayName(), MinValue_, MaxValue_});
    SetData(&v);
}

void TFloatField::SetAsStringImpl(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    double x;
    if (!TryStrToFloat(v, x)) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
    SetAsFloatImpl(x);
}

void TFloatField::SetVarValue(const Variant& v) {
    SetAsFloatImpl(v.AsDouble());
}

// ---- TBCDField --------------------------------------------------------------------------

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    // The value is held as a Currency, which has four decimal places, and CheckTypeSize allows no
    // more than that.
    SetSize(4);
}

void TBCDField::CheckTypeSize(Integer Value) {
    if (Value < 0 || Value > 4) DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool Value) {
    if (Currency_ == Value) return;
    Currency_ = Value;
    PropertyChanged(false);
}

// GetText makes no use of Precision_ in this class, so unlike TFloatField no change is announced.
void TBCDField::SetPrecision(Integer Value) {
    if (Value < 0) Value = 0;
    if (Value > 32) Value = 32;
    Precision_ = Value;
}

// The native buffer is the raw Int64 of a Currency, the value times 10000: a stored 125000 reads
// as 12.5. SetAsCurrencyImpl writes the same form.
bool TBCDField::GetValue(Currency& Value) const {
    Int64 raw;
    if (!GetData(&raw)) return false;
    Value = Currency::FromRaw(raw);
    return true;
}

// The result of GetValue is ignored, so a null returns c as its default constructor left it.
Currency TBCDField::GetAsCurrency() const {
    Currency c;
    GetValue(c);
    return c;
}

double TBCDField::GetAsFloat() const {
    return GetAsCurrency().ToDouble();
}

Integer TBCDField::GetAsInteger() const {
    Int64 r = Round(GetAsCurrency().ToExtended());
    if (r < INT32_MIN || r > INT32_MAX) AccessError("Integer");
    return Integer(r);
}

AnsiString TBCDField::GetAsString() const {
    Currency c;
    return GetValue(c) ? CurrToStr(c) : AnsiString();
}

Variant TBCDField::GetAsVariant() const {
    Currency c;
    if (!GetValue(c)) return Null;
    // The raw integer is handed over, so the decimals never pass through a binary floating-point
    // value.
    return Variant::OfCurrencyRaw(c.Raw());
}

void TBCDField::GetText(AnsiString& Text, bool DisplayText) const {
    Currency c;
    if (!GetValue(c)) {
        Text.clear();
        return;
    }
    // The same choice as in the other numeric fields: edit text uses DisplayFormat when EditFormat
    // is empty.
    const AnsiString& fmt = DisplayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    if (!fmt.empty())
        Text = FormatFloat(fmt, c.ToExtended());
    else if (Currency_)
        Text = DisplayText ? CurrToStrF(c, ffCurrency, CurrencyDecimals)
                           : CurrToStrF(c, ffFixed, CurrencyDecimals);
    else
        Text = CurrToStr(c);
}

void TBCDField::SetAsCurrencyImpl(Currency v) {
    Int64 raw = v.Raw();
    SetData(&raw);
}

void TBCDField::SetAsStringImpl(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    Currency c;
    if (!TryStrToCurr(v, c)) DatabaseErrorFmt(SInvalidFloatValue, {v, DisplayName()});
    SetAsCurrencyImpl(c);
}

void TBCDField::SetVarValue(const Variant& v) {
    SetAsCurrencyImpl(Currency::FromRaw(v.AsCurrencyRaw()));
}

// ---- TBooleanField ----------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBoolean);
    TrueText_ = STextTrue;
    FalseText_ = STextFalse;
}

// Splits at the first semicolon: for "Yes;No" p is 4, so the true text is characters 1 to 3 and
// the false text starts at 5. Without a semicolon the whole value is the true text and false shows
// as empty. An empty value restores the default texts.
void TBooleanField::SetDisplayValues(const AnsiString& Value) {
    DisplayValues_ = Value;
    Integer p = Pos(";", Value);
    if (Value.empty()) {
        TrueText_ = STextTrue;
        FalseText_ = STextFalse;
    } else if (p == 0) {
        TrueText_ = Value;
        FalseText_.clear();
    } else {
        TrueText_ = Copy(Value, 1, p - 1);
        FalseText_ = Copy(Value, p + 1);
    }
    // The argument is true here, where the numeric format setters pass false: these texts also
    // decide GetDefaultWidth.
    PropertyChanged(true);
}

Integer TBooleanField::GetDefaultWidth() const {
    return Integer(std::max(TrueText_.size(), FalseText_.size()));
}

// Null counts as false, and any nonzero WordBool as true.
bool TBooleanField::GetAsBoolean() const {
    WordBool v = 0;
    return GetData(&v) && v != 0;
}

// Null gives an empty text, which looks the same as false when FalseText_ is empty.
AnsiString TBooleanField::GetAsString() const {
    WordBool v;
    if (!GetData(&v)) return AnsiString();
    return v ? TrueText_ : FalseText_;
}

Variant TBooleanField::GetAsVariant() const {
    WordBool v;
    if (!GetData(&v)) return Null;
    return Variant(v != 0);
}

void TBooleanField::SetAsBooleanImpl(bool v) {
    // True is stored with all bits set, the usual WordBool form; readers test only for nonzero.
    WordBool x = v ? -1 : 0;
    SetData(&x);
}

void TBooleanField::SetAsStringImpl(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    // A prefix of either text chooses it, without case; the true text is tried first.
    auto matches = [&](const AnsiString& text) {
        // The text is cut to the length of v before comparing, so with "Yes;No" the input "y"
        // gives true and "NO" gives false, while "Yess" matches neither and raises. With "On;Off"
        // a lone "o" gives true.
        return !text.empty() && AnsiSameText(v, Copy(text, 1, Integer(v.size())));
    };
    if (matches(TrueText_))
        SetAsBooleanImpl(true);
    else if (matches(FalseText_))
        SetAsBooleanImpl(false);
    else
        DatabaseErrorFmt(SInvalidBoolValue, {v, DisplayName()});
}

void TBooleanField::SetVarValue(const Variant& v) {
    // Strings go through the display texts, so a Variant holding "Yes" works when that is the true
    // text; other kinds convert by value.
    if (v.VType() == varString || v.VType() == varOleStr)
        SetAsStringImpl(VarToStr(v));
    else
        SetAsBooleanImpl(v.AsBoolean());
}

// ---- date and time ----------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftDateTime);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftDate);
}

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) {
    SetDataType(ftTime);
}

void TDateTimeField::SetDisplayFormat(const AnsiString& Value) {
    DisplayFormat_ = Value;
    PropertyChanged(false);
}

TDateTime TDateTimeField::GetAsDateTime() const {
    TDateTime v = 0;
    // Each GetData and SetData call in this class passes false as the second argument, with a
    // TDateTime as the buffer. Reads and writes have to agree on this form.
    if (!GetData(&v, false)) return 0;
    return v;
}

// DisplayFormat_ applies to display text only. Edit text, and GetAsString through it, keeps the
// standard forms that SetAsStringImpl parses.
void TDateTimeField::GetText(AnsiString& Text, bool DisplayText) const {
    TDateTime v;
    if (!GetData(&v, false)) {
        Text.clear();
        return;
    }
    // An empty format makes FormatDateTime use its general date and time form, which serves
    // ftDateTime. "ddddd" is the short date and "tt" the long time of the format settings.
    AnsiString fmt;
    if (DisplayText && !DisplayFormat_.empty())
        fmt = DisplayFormat_;
    else if (DataType() == ftDate)
        fmt = "ddddd";
    else if (DataType() == ftTime)
        fmt = "tt";
    Text = FormatDateTime(fmt, v);
}

AnsiString TDateTimeField::GetAsString() const {
    AnsiString s;
    GetText(s, false);
    return s;
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime v;
    if (!GetData(&v, false)) return Null;
    return Variant::OfDate(v);
}

void TDateTimeField::SetAsDateTimeImpl(TDateTime v) {
    SetData(&v, false);
}

void TDateTimeField::SetAsStringImpl(const AnsiString& v) {
    if (v.empty()) {
        Clear();
        return;
    }
    // The parser follows the data type just as the format in GetText does, so edit text can be
    // read back.
    TDateTime d = DataType() == ftDate   ? StrToDate(v)
                  : DataType() == ftTime ? StrToTime(v)
                                         : StrToDateTime(v);
    SetAsDateTimeImpl(d);
}

void TDateTimeField::SetVarValue(const Variant& v) {
    SetAsDateTimeImpl(VarToDateTime(v));
}

// ---- bytes ------------------------------------------------------------------------------

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) {
    SetDataType(ftVarBytes);
}

// The upper limit is also the largest length that the Word in front of a TVarBytesField value can
// count.
void TBinaryField::CheckTypeSize(Integer Value) {
    if (Value < 1 || Value > 65535) DatabaseError(SInvalidFieldSize);
}

// Returns all DataSize() bytes, including the zeros that SetBytes added as padding.
AnsiString TBinaryField::GetBytes() const {
    std::vector<char> buf(static_cast<size_t>(DataSize()));
    if (!GetData(buf.data())) return AnsiString();
    return AnsiString(buf.data(), buf.size());
}

// Shorter input is padded with zeros to the fixed width, and longer input is cut.
void TBinaryField::SetBytes(const AnsiString& Bytes) {
    std::vector<char> buf(size_t(DataSize()), '\0');
    std::memcpy(buf.data(), Bytes.data(), std::min(Bytes.size(), buf.size()));
    SetData(buf.data());
}

// The buffer holds a two-byte length followed by the data, so only the bytes in use are returned,
// without padding.
AnsiString TVarBytesField::GetBytes() const {
    std::vector<char> buf(static_cast<size_t>(DataSize()));
    if (!GetData(buf.data())) return AnsiString();
    Word n;
    std::memcpy(&n, buf.data(), 2);
    // The stored length is held to Size: with a Size of 16, a length of 40 returns 16 bytes
    // instead of reading past the data.
    if (n > Size()) n = Word(Size());
    return AnsiString(buf.data() + 2, n);
}

void TVarBytesField::SetBytes(const AnsiString& Bytes) {
    std::vector<char> buf(size_t(DataSize()), '\0');
    // The length is limited before it is written, so the prefix always matches the number of bytes
    // copied behind it.
    Word n = Word(std::min(Bytes.size(), size_t(Size())));
    std::memcpy(buf.data(), &n, 2);
    std::memcpy(buf.data() + 2, Bytes.data(), n);
    SetData(buf.data());
}

// Builds a zero-based byte array through GetBytes, so a variable-length field yields only its used
// bytes.
Variant TBinaryField::GetAsVariant() const {
    if (IsNull()) return Null;
    AnsiString bytes = GetBytes();
    Variant v = VarArrayCreate({0, Integer(bytes.size()) - 1}, varByte);
    // Empty data gives the bounds 0 to -1, an array with no elements, so there is nothing to lock
    // or copy.
    if (!bytes.empty()) {
        void* p = VarArrayLock(v);
        std::memcpy(p, bytes.data(), bytes.size());
        VarArrayUnlock(v);
    }
    return v;
}

// An array is read element by element from its own lower bound, so it need not start at 0 or hold
// bytes. Anything else is stored as the bytes of its text.
void TBinaryField::SetVarValue(const Variant& v) {
    if (VarIsArray(v)) {
        Integer lo = VarArrayLowBound(v, 1);
        Integer hi = VarArrayHighBound(v, 1);
        AnsiString bytes;
        for (Integer i = lo; i <= hi; ++i) bytes += char(Byte(VarArrayGet(v, {i}).AsInteger()));
        SetBytes(bytes);
    } else {
        SetBytes(VarToStr(v));
    }
}

// Grids get only the type tag; the raw bytes go out as edit text.
void TBinaryField::GetText(AnsiString& Text, bool DisplayText) const {
    Text = DisplayText ? TypeTag(this, !IsNull()) : GetBytes();
}

// ---- blobs ------------------------------------------------------------------------------

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftBlob);
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftMemo);
}

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) {
    SetDataType(ftGraphic);
}

// There is no upper limit, unlike string and binary fields.
void TBlobField::CheckTypeSize(Integer Value) {
    if (Value < 0) DatabaseError(SInvalidFieldSize);
}

void TBlobField::SetBlobType(TFieldType Value) {
    if (!IsBlobType(Value)) DatabaseError(SInvalidFieldSize);
    SetDataType(Value);
}

namespace {

// Opens the blob through the dataset and takes ownership of the stream, which closes when the
// pointer goes out of scope. The result may be null, so callers that use the stream test it first.
// The const_cast lets const readers share this helper.
std::unique_ptr<TStream> BlobStream(const TField* f, TBlobStreamMode mode) {
    if (!f->DataSet()) DatabaseErrorFmt(SDataSetMissing, {f->DisplayName()});
    return std::unique_ptr<TStream>(f->DataSet()->CreateBlobStream(const_cast<TField*>(f), mode));
}

}  // namespace

Integer TBlobField::BlobSize() const {
    std::unique_ptr<TStream> s = BlobStream(this, bmRead);
    return s ? Integer(s->Size()) : 0;
}

AnsiString TBlobField::GetAsString() const {
    std::unique_ptr<TStream> s = BlobStream(this, bmRead);
    if (!s) return AnsiString();
    Int64 n = s->Size();
    // The size has to fit an Integer, because ReadBuffer takes its count as one.
    if (n < 0 || n > Int64(MaxInt)) DatabaseError(SInvalidFieldSize);
    AnsiString r(size_t(n), '\0');
    // Reading starts at the beginning, wherever the new stream happens to stand.
    s->SetPosition(0);
    if (n > 0) s->ReadBuffer(r.data(), Integer(n));
    return r;
}

Variant TBlobField::GetAsVariant() const {
    // Without this test a null blob would come back as an empty string.
    if (IsNull()) return Null;
    return Variant(GetAsString());
}

// The stream is destroyed on return, which ends the write. An empty string opens the stream but
// writes nothing, the same steps as Clear.
void TBlobField::SetAsStringImpl(const AnsiString& v) {
    std::unique_ptr<TStream> s = BlobStream(this, bmWrite);
    if (!s) AccessError("String");
    if (!v.empty()) s->WriteBuffer(v.data(), Integer(v.size()));
}

void TBlobField::SetVarValue(const Variant& v) {
    // Arrays are turned into bytes just as in TBinaryField::SetVarValue.
    if (VarIsArray(v)) {
        Integer lo = VarArrayLowBound(v, 1);
        Integer hi = VarArrayHighBound(v, 1);
        AnsiString bytes;
        for (Integer i = lo; i <= hi; ++i) bytes += char(Byte(VarArrayGet(v, {i}).AsInteger()));
        SetAsStringImpl(bytes);
    } else {
        SetAsStringImpl(VarToStr(v));
    }
}

void TBlobField::Clear() {
    // Clearing relies on bmWrite starting from an empty blob: the returned stream is destroyed at
    // the end of this statement without a byte written.
    BlobStream(this, bmWrite);
}

// Copies the whole source whatever its position: it is rewound first, and a count of 0 tells
// CopyFrom to take everything. The caller's stream is left moved.
void TBlobField::LoadFromStream(TStream* Stream) {
    std::unique_ptr<TStream> s = BlobStream(this, bmWrite);
    if (!s) AccessError("Stream");
    Stream->SetPosition(0);
    s->CopyFrom(Stream, 0);
}

// The blob is written at the target's current position; the target is neither rewound nor emptied.
// With no stream or no data, the target is left as it is.
void TBlobField::SaveToStream(TStream* Stream) const {
    std::unique_ptr<TStream> s = BlobStream(this, bmRead);
    if (!s) return;
    s->SetPosition(0);
    if (s->Size() > 0) Stream->CopyFrom(s.get(), 0);
}

void TBlobField::GetText(AnsiString& Text, bool DisplayText) const {
    Text = DisplayText ? TypeTag(this, !IsNull()) : GetAsString();
}

// Memo contents are not part of the display text either; a caller that wants them asks for the
// edit text or GetAsString.
void TMemoField::GetText(AnsiString& Text, bool DisplayText) const {
    Text = DisplayText ? TypeTag(this, !IsNull()) : GetAsString();
}

// ---- Variant and interfaces -------------------------------------------------------------

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftVariant);
}

Variant TVariantField::GetAsVariant() const {
    // The buffer for this type is a constructed Variant object, not plain bytes, and SetVarValue
    // passes one as well.
    Variant v;
    if (!GetData(&v)) return Null;
    return v;
}

void TVariantField::SetVarValue(const Variant& v) {
    SetData(&v);
}

TInterfaceField::TInterfaceField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftInterface);
}

TIDispatchField::TIDispatchField(TComponent* AOwner) : TInterfaceField(AOwner) {
    SetDataType(ftIDispatch);
}

ComPtr<IUnknown> TInterfaceField::AsInterface() const {
    IUnknown* p = nullptr;
    if (!GetData(&p)) return nullptr;
    // Attach adopts the pointer without adding a reference, so the one that GetData hands out is
    // released by the returned ComPtr.
    return ComPtr<IUnknown>::Attach(p);
}

void TInterfaceField::SetAsInterface(IUnknown* Value) {
    // A null pointer is stored as a null field, which AsInterface turns back into nullptr.
    if (!Value) {
        Clear();
        return;
    }
    SetData(&Value);
}

Variant TInterfaceField::GetAsVariant() const {
    ComPtr<IUnknown> p = AsInterface();
    if (!p) return Null;
    // p gives up its reference on return, so the result depends on the Variant holding one of its
    // own.
    return Variant(p.Get());
}

// Differs from the base class only in the kind of Variant: the pointer goes out as a dispatch
// value.
Variant TIDispatchField::GetAsVariant() const {
    ComPtr<IUnknown> p = AsInterface();
    if (!p) return Null;
    return Variant::OfDispatch(p.Get());
}

void TInterfaceField::SetVarValue(const Variant& v) {
    SetAsInterface(v.AsUnknown());
}

// ---- the default classes ----------------------------------------------------------------

namespace {

// Maps a data type to its field class; nullptr means the type has none.
TClass ClassOf(TFieldType t) {
    switch (t) {
        case ftString:
        case ftFixedChar:
            // Where types share a class, a new object starts with the type its constructor sets,
            // here ftString, so ftFixedChar still has to be set on it.
            return TStringField::StaticClass();
        case ftSmallint:
            return TSmallintField::StaticClass();
        case ftInteger:
            return TIntegerField::StaticClass();
        case ftWord:
            return TWordField::StaticClass();
        case ftBoolean:
            return TBooleanField::StaticClass();
        case ftFloat:
            return TFloatField::StaticClass();
        case ftCurrency:
            return TCurrencyField::StaticClass();
        case ftBCD:
            return TBCDField::StaticClass();
        case ftDate:
            return TDateField::StaticClass();
        case ftTime:
            return TTimeField::StaticClass();
        case ftDateTime:
            return TDateTimeField::StaticClass();
        case ftBytes:
            return TBytesField::StaticClass();
        case ftVarBytes:
            return TVarBytesField::StaticClass();
        case ftAutoInc:
            return TAutoIncField::StaticClass();
        case ftBlob:
            return TBlobField::StaticClass();
        case ftMemo:
        case ftFmtMemo:
            return TMemoField::StaticClass();
        case ftGraphic:
            return TGraphicField::StaticClass();
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            // These types also start out as ftBlob; SetBlobType gives the object its exact type.
            return TBlobField::StaticClass();
        case ftWideString:
            return TWideStringField::StaticClass();
        case ftLargeint:
            return TLargeintField::StaticClass();
        case ftVariant:
            return TVariantField::StaticClass();
        case ftInterface:
            return TInterfaceField::StaticClass();
        case ftIDispatch:
            return TIDispatchField::StaticClass();
        case ftGuid:
            return TGuidField::StaticClass();
        default:
            return nullptr;
    }
}

}  // namespace

// Returns nullptr for values at or beyond FieldTypeCount and for types without a class, so callers
// have to test the result before creating a field.
TFieldClass DefaultFieldClass(TFieldType t) {
    if (Integer(t) >= FieldTypeCount) return nullptr;
    return ClassOf(t);
}
