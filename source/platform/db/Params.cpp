/*
 * Keeps named, typed statement parameters and moves their values between Variants, dataset fields
 * and raw native buffers. The typed setters of TParam funnel through SetTyped into SetValue, which
 * stores the value and decides whether the parameter counts as bound. GetDataSize and GetData
 * describe and write the native form of the value, and SetData reads such a buffer back according
 * to the declared type. TParams is the owning collection: it finds parameters by name without
 * regard to case. Its ParseSQL replaces named markers with '?' and can create one parameter per
 * marker, in the order of the text.
 */
#include "platform/db/Params.h"

#include <cstring>

#include "platform/classes/TypInfo.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"

namespace {

TFieldType TypeOfVariant(const Variant& v) {
    switch (v.VType() & varTypeMask) {
        case varSmallint:
        case varShortInt:
        case varByte:
            // A signed 16-bit type holds the full range of all three: -32768..32767, -128..127 and
            // 0..255.
            return ftSmallint;
        case varWord:
            return ftWord;
        case varInteger:
        case varLongWord:
            return ftInteger;
        case varInt64:
            return ftLargeint;
        case varCurrency:
            // An undeclared currency value is therefore written by GetData as a TBcd and not as a
            // double, which keeps its decimal digits exact.
            return ftBCD;
        case varSingle:
        case varDouble:
            return ftFloat;
        case varDate:
            return ftDateTime;
        case varBoolean:
            return ftBoolean;
        case varString:
            return ftString;
        case varOleStr:
            return ftWideString;
        case varByte | varArray:
            return ftBytes;
        default:
            return (v.VType() == (varArray | varByte)) ? ftBytes : ftUnknown;
    }
}

// Walks an array from its own lower bound, so it need not start at 0. Anything else is taken as
// its string form.
AnsiString BytesOf(const Variant& v) {
    if (VarIsArray(v)) {
        AnsiString r;
        Integer lo = VarArrayLowBound(v, 1);
        Integer hi = VarArrayHighBound(v, 1);
        for (Integer i = lo; i <= hi; ++i) r += char(Byte(VarArrayGet(v, {i}).AsInteger()));
        return r;
    }
    return VarToStr(v);
}

// Builds a byte array with bounds 0..n-1. For n = 0 the upper bound is -1 and the copy is skipped.
Variant ByteArray(const char* p, Integer n) {
    Variant v = VarArrayCreate({0, n - 1}, varByte);
    if (n > 0) {
        void* d = VarArrayLock(v);
        std::memcpy(d, p, size_t(n));
        VarArrayUnlock(v);
    }
    return v;
}

[[noreturn]] void BadSize() {
    DatabaseError(SInvalidFieldSize);
}

}  // namespace

TParam::TParam(TCollection* ACollection) : TCollectionItem(ACollection) {}

TParam::TParam(TParams* AParams, TParamType AParamType)
    : TCollectionItem(AParams), ParamType_(AParamType) {}

// Gives null when the parameter is in no TParams, or when that collection's owner is not a
// dataset, so callers have to test the result.
TDataSet* TParam::DataSet() const {
    TParams* p = dynamic_cast<TParams*>(Collection());
    return p ? dynamic_cast<TDataSet*>(p->Owner()) : nullptr;
}

AnsiString TParam::GetDisplayName() const {
    return Name_.empty() ? TCollectionItem::GetDisplayName() : Name_;
}

void TParam::Assign(const TPersistent* Source) {
    if (const TParam* p = dynamic_cast<const TParam*>(Source)) {
        Name_ = p->Name_;
        DataType_ = p->DataType_;
        ParamType_ = p->ParamType_;
        Data_ = p->Data_;
        // Copied directly rather than through SetValue, so that the copy is bound exactly when the
        // source is.
        Bound_ = p->Bound_;
        Size_ = p->Size_;
        Precision_ = p->Precision_;
        NumericScale_ = p->NumericScale_;
        Changed(false);
        return;
    }
    if (const TField* f = dynamic_cast<const TField*>(Source)) {
        AssignField(f);
        return;
    }
    TCollectionItem::Assign(Source);
}

void TParam::AssignField(const TField* Field) {
    if (!Field) return;
    AssignFieldValue(Field, Field->AsVariant());
    // Only this route takes over the field's name; AssignFieldValue leaves the parameter's own
    // name alone.
    Name_ = Field->FieldName();
}

void TParam::AssignFieldValue(const TField* Field, const Variant& Value) {
    if (!Field) return;
    // Auto-increment describes how a column gets its values, not the value itself, so the
    // parameter becomes a plain integer.
    DataType_ = Field->DataType() == ftAutoInc ? ftInteger : Field->DataType();
    if (VarIsNull(Value))
        Clear();
    else
        SetValue(Value);
    // Set here because Clear does not touch Bound_: a Null taken from a field still counts as an
    // assigned value.
    Bound_ = true;
}

// Drops the value but keeps the declared type and the bound state.
void TParam::Clear() {
    Data_ = Null;
}

namespace {
// The streamed names of the field types ("ftString"...).
const char* const* StreamedFieldTypeNames() {
    // Built once, on the first call. The pointers lead into the strings of texts, so both arrays
    // are static and the strings must not change afterwards.
    static const auto names = [] {
        static AnsiString texts[FieldTypeCount];
        static const char* ptrs[FieldTypeCount];
        for (Integer i = 0; i < FieldTypeCount; ++i) {
            texts[i] = AnsiString("ft") + FieldTypeNames[i];
            ptrs[i] = texts[i].c_str();
        }
        return ptrs;
    }();
    return names;
}
const char* const kParamTypeNames[] = {"ptUnknown", "ptInput", "ptOutput", "ptInputOutput",
                                       "ptResult"};
}  // namespace

const TPropTable& TParam::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TParam::DataType, &TParam::SetDataType>(
             "DataType", ftUnknown, nullptr, StreamedFieldTypeNames(), FieldTypeCount),
         PublishedProp<&TParam::Name, &TParam::SetName>("Name"),
         PublishedProp<&TParam::ParamType, &TParam::SetParamType>(
             "ParamType", ptUnknown, nullptr, kParamTypeNames, Integer(std::size(kParamTypeNames))),
         // A null value has no text form: it is left out and reads back unassigned.
         PublishedProp<&TParam::Value, &TParam::SetValue>("Value", NoDefault, [](const TObject* p) {
             return !static_cast<const TParam*>(p)->IsNull();
         })}};
    return t;
}

// Changes the declaration only; a value already stored in Data_ is not converted.
void TParam::SetDataType(TFieldType Value) {
    DataType_ = Value;
    Changed(false);
}

void TParam::SetValue(const Variant& Value) {
    Data_ = Value;
    // An empty Variant unbinds the parameter, while Null binds it: "no value given" and "the value
    // is Null" are different states.
    Bound_ = !VarIsEmpty(Value);
}

// The type of the setter replaces the declared one, so calling SetAsInteger on an ftString
// parameter makes it ftInteger.
void TParam::SetTyped(TFieldType t, const Variant& v) {
    DataType_ = t;
    SetValue(v);
}

// A declared type wins. The type is worked out from the stored value just while DataType_ is
// ftUnknown.
TFieldType TParam::EffectiveType() const {
    return DataType_ != ftUnknown ? DataType_ : TypeOfVariant(Data_);
}

// Compares name, types, bound state and value; Size_, Precision_ and NumericScale_ take no part.
bool TParam::IsEqual(const TParam* Value) const {
    return Value && Name_ == Value->Name_ && DataType_ == Value->DataType_ &&
           ParamType_ == Value->ParamType_ && Bound_ == Value->Bound_ &&
           VarSameValue(Data_, Value->Data_);
}

// Like the other typed getters, reads Null as the type's zero value, so use IsNull to tell a Null
// from a real false or 0.
bool TParam::AsBoolean() const {
    return IsNull() ? false : Data_.AsBoolean();
}
void TParam::SetAsBoolean(bool v) {
    SetTyped(ftBoolean, Variant(v));
}
Currency TParam::AsCurrency() const {
    // Goes through the raw scaled integer, so no digit is lost by passing through a double.
    return IsNull() ? Currency() : Currency::FromRaw(Data_.AsCurrencyRaw());
}
void TParam::SetAsCurrency(Currency v) {
    SetTyped(ftCurrency, Variant::OfCurrencyRaw(v.Raw()));
}
// Stores the same Variant as SetAsCurrency. The type makes the difference in GetData: ftBCD writes
// a TBcd, ftCurrency a double.
void TParam::SetAsBCD(Currency v) {
    SetTyped(ftBCD, Variant::OfCurrencyRaw(v.Raw()));
}
TDateTime TParam::AsDateTime() const {
    return IsNull() ? 0 : Data_.AsDateTime();
}
void TParam::SetAsDateTime(TDateTime v) {
    SetTyped(ftDateTime, Variant::OfDate(v));
}
// Date, time and date-time setters store the same kind of Variant with nothing cut off; GetData
// takes the part that the type asks for.
void TParam::SetAsDate(TDateTime v) {
    SetTyped(ftDate, Variant::OfDate(v));
}
void TParam::SetAsTime(TDateTime v) {
    SetTyped(ftTime, Variant::OfDate(v));
}
double TParam::AsFloat() const {
    return IsNull() ? 0 : Data_.AsDouble();
}
void TParam::SetAsFloat(double v) {
    SetTyped(ftFloat, Variant(v));
}
Integer TParam::AsInteger() const {
    return IsNull() ? 0 : Data_.AsInteger();
}
void TParam::SetAsInteger(Integer v) {
    SetTyped(ftInteger, Variant(v));
}
void TParam::SetAsSmallInt(Integer v) {
    SetTyped(ftSmallint, Variant(v));
}
void TParam::SetAsWord(Integer v) {
    SetTyped(ftWord, Variant(v));
}
Int64 TParam::AsLargeInt() const {
    return IsNull() ? 0 : Data_.AsInt64();
}
void TParam::SetAsLargeInt(Int64 v) {
    SetTyped(ftLargeint, Variant(static_cast<long long>(v)));
}
AnsiString TParam::AsString() const {
    if (IsNull()) return AnsiString();
    // Arrays and booleans are handled before the general conversion: an array gives its raw bytes,
    // and a boolean gives the STextTrue or STextFalse text.
    if (VarIsArray(Data_)) return BytesOf(Data_);
    if (Data_.VType() == varBoolean) return Data_.AsBoolean() ? STextTrue : STextFalse;
    return Data_.AsString();
}
void TParam::SetAsString(const AnsiString& v) {
    SetTyped(ftString, Variant(v));
}
void TParam::SetAsMemo(const AnsiString& v) {
    SetTyped(ftMemo, Variant(v));
}
void TParam::SetAsBlob(const AnsiString& v) {
    SetTyped(ftBlob, Variant(v));
}

// Gives the number of bytes of the native form, by effective type. Null needs 0 bytes, in step
// with GetData, which then writes nothing.
Integer TParam::GetDataSize() const {
    if (IsNull()) return 0;
    TFieldType t = EffectiveType();
    switch (t) {
        case ftString:
        case ftFixedChar:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid:
            // The extra byte is the closing zero, so "abc" takes 4.
            return Integer(AsString().size()) + 1;
        case ftWideString:
            // Counts two bytes per character and a two-byte zero at the end: three characters take
            // 8 bytes.
            return (Integer(Data_.AsWideString().size()) + 1) * 2;
        case ftBoolean:
        case ftSmallint:
        case ftWord:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            // A date travels as a day number and a time as milliseconds, each in a 4-byte integer.
            return 4;
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
        case ftLargeint:
            return 8;
        case ftBCD:
            return Integer(sizeof(TBcd));
        case ftBytes:
        case ftVarBytes:
            return VarIsArray(Data_) ? VarArrayHighBound(Data_, 1) - VarArrayLowBound(Data_, 1) + 1
                                     : 0;
        default:
            if (IsBlobType(t)) return Integer(BytesOf(Data_).size());
            return 0;
    }
}

// Writes the native form of the value. It is given no length, so the caller has to size Buffer
// beforehand. For Null the buffer stays untouched, so the caller must check IsNull to tell that
// from a written value.
void TParam::GetData(void* Buffer) const {
    if (IsNull()) return;
    char* out = static_cast<char*>(Buffer);
    TFieldType t = EffectiveType();
    switch (t) {
        case ftString:
        case ftFixedChar:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid: {
            AnsiString s = AsString();
            std::memcpy(out, s.c_str(), s.size() + 1);
            break;
        }
        case ftWideString: {
            WideString w = Data_.AsWideString();
            std::memcpy(out, w.c_str(), (w.size() + 1) * 2);
            break;
        }
        case ftBoolean: {
            // True is written as -1, that is with all 16 bits set, the usual form of a WordBool.
            WordBool b = Data_.AsBoolean() ? -1 : 0;
            // Values are copied with memcpy here and below because Buffer may have any alignment.
            std::memcpy(out, &b, 2);
            break;
        }
        case ftSmallint: {
            int16_t v = int16_t(Data_.AsInteger());
            std::memcpy(out, &v, 2);
            break;
        }
        case ftWord: {
            uint16_t v = uint16_t(Data_.AsInteger());
            std::memcpy(out, &v, 2);
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            Integer v = Data_.AsInteger();
            std::memcpy(out, &v, 4);
            break;
        }
        case ftLargeint: {
            Int64 v = Data_.AsInt64();
            std::memcpy(out, &v, 8);
            break;
        }
        case ftFloat:
        case ftCurrency: {
            double v = Data_.AsDouble();
            std::memcpy(out, &v, 8);
            break;
        }
        case ftBCD: {
            TBcd b = CurrToBCD(Currency::FromRaw(Data_.AsCurrencyRaw()));
            std::memcpy(out, &b, sizeof b);
            break;
        }
        case ftDate: {
            // Keeps the day number and drops the time of day.
            Integer d = DateTimeToTimeStamp(Data_.AsDateTime()).Date;
            std::memcpy(out, &d, 4);
            break;
        }
        case ftTime: {
            // Keeps the milliseconds since midnight and drops the day: 01:00 gives 3600000.
            Integer ms = TimeOfDayMSecs(Data_.AsDateTime());
            std::memcpy(out, &ms, 4);
            break;
        }
        case ftDateTime: {
            // Combines day and time into one count of milliseconds, carried in a double.
            double ms = double(TimeStampToMSecs(DateTimeToTimeStamp(Data_.AsDateTime())));
            std::memcpy(out, &ms, 8);
            break;
        }
        default: {
            // Binary data goes out without a closing zero, so the reader has to know its length.
            AnsiString bytes = BytesOf(Data_);
            if (t == ftBytes || t == ftVarBytes || IsBlobType(t))
                std::memcpy(out, bytes.data(), bytes.size());
            break;
        }
    }
}

// Reads a native buffer as DataType_ says. The stored value's type is not consulted, as it tells
// nothing about the new bytes, so a parameter of type ftUnknown raises. A negative Size means that
// the length is not known.
void TParam::SetData(const void* Buffer, Integer Size) {
    // A null pointer stands for a Null value; the declared type and the bound state stay as they
    // were.
    if (!Buffer) {
        Clear();
        return;
    }
    const char* in = static_cast<const char*>(Buffer);
    auto need = [&](Integer n) {
        // A known Size that is too small raises before anything is read: 2 bytes for an ftInteger
        // fail. A larger Size is accepted and the rest ignored.
        if (Size >= 0 && Size < n) BadSize();
    };
    auto fixed = [&](void* dst, Integer n) {
        need(n);
        std::memcpy(dst, in, size_t(n));
    };
    switch (DataType_) {
        case ftString:
        case ftFixedChar:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid: {
            // Stops at the first zero or after Size bytes, whichever comes first, so a text that
            // fills its buffer needs no closing zero.
            size_t n = Size >= 0 ? strnlen(in, size_t(Size)) : std::strlen(in);
            SetValue(Variant(AnsiString(in, n)));
            break;
        }
        case ftWideString: {
            const char16_t* w = reinterpret_cast<const char16_t*>(in);
            // Counts whole characters, so with Size 5 the limit is 2 and the odd byte is not read.
            size_t limit = Size >= 0 ? size_t(Size) / 2 : SIZE_MAX;
            size_t n = 0;
            WideString s;
            while (n < limit) {
                char16_t c;
                // Copied byte by byte because the buffer need not be aligned for char16_t.
                std::memcpy(&c, w + n, 2);
                if (c == 0) break;
                s += c;
                ++n;
            }
            SetValue(Variant(s));
            break;
        }
        case ftBoolean: {
            WordBool b;
            fixed(&b, 2);
            // Any non-zero value reads as true, so both 1 and -1 are accepted.
            SetValue(Variant(b != 0));
            break;
        }
        case ftSmallint: {
            int16_t v;
            fixed(&v, 2);
            SetValue(Variant(Integer(v)));
            break;
        }
        case ftWord: {
            uint16_t v;
            fixed(&v, 2);
            SetValue(Variant(Integer(v)));
            break;
        }
        case ftInteger:
        case ftAutoInc: {
            Integer v;
            fixed(&v, 4);
            SetValue(Variant(v));
            break;
        }
        case ftLargeint: {
            Int64 v;
            fixed(&v, 8);
            SetValue(Variant(static_cast<long long>(v)));
            break;
        }
        case ftFloat:
        case ftCurrency: {
            double v;
            fixed(&v, 8);
            SetValue(Variant(v));
            break;
        }
        case ftBCD: {
            // Exactly 8 bytes are taken as a raw Currency and not as a TBcd, so this test must
            // come before the size check for TBcd.
            if (Size == 8) {
                Int64 raw;
                std::memcpy(&raw, in, 8);
                SetValue(Variant::OfCurrencyRaw(raw));
                break;
            }
            TBcd b;
            fixed(&b, Integer(sizeof b));
            Currency c;
            // A BCD value that cannot be turned into a Currency raises, naming the parameter, and
            // the old value stays.
            if (!BCDToCurr(b, c)) DatabaseErrorFmt(SInvalidBcdValue, {Name_});
            SetValue(Variant::OfCurrencyRaw(c.Raw()));
            break;
        }
        case ftDate: {
            TTimeStamp ts{0, 0};
            fixed(&ts.Date, 4);
            // The day number is checked before the conversion, so a buffer with a day of 0 or
            // less, or beyond MaxNativeDay, leaves the old value in place.
            if (ts.Date < 1 || ts.Date > MaxNativeDay) throw EConvertError(SDateEncodeError);
            SetValue(Variant::OfDate(TimeStampToDateTime(ts)));
            break;
        }
        case ftTime: {
            // DateDelta is the timestamp day that matches day 0 of TDateTime, so the result holds
            // a time of day with no date part.
            TTimeStamp ts{0, DateDelta};
            fixed(&ts.Time, 4);
            SetValue(Variant::OfDate(TimeStampToDateTime(ts)));
            break;
        }
        case ftDateTime: {
            double ms;
            fixed(&ms, 8);
            SetValue(Variant::OfDate(TimeStampToDateTime(NativeMSecsToTimeStamp(ms))));
            break;
        }
        case ftBytes:
        case ftVarBytes: {
            // Raw bytes may contain zeros and have no end mark, so the length must be given.
            if (Size < 0) DatabaseErrorFmt(SUnknownFieldType, {Name_});
            SetValue(ByteArray(in, Size));
            break;
        }
        default:
            // Blob types need an explicit length too; with a negative Size they end in the error
            // below.
            if (IsBlobType(DataType_) && Size >= 0) {
                SetValue(Variant(AnsiString(in, size_t(Size))));
                break;
            }
            DatabaseErrorFmt(SUnknownFieldType, {Name_});
    }
}

// Makes the parameter ftBlob whatever it was declared as, unlike SetData, which follows the
// declared type.
void TParam::SetBlobData(const void* Buffer, Integer Size) {
    if (Size < 0) BadSize();
    SetTyped(ftBlob, Variant(AnsiString(static_cast<const char*>(Buffer), size_t(Size))));
}

// ---- TParams ----------------------------------------------------------------------------

TParams::TParams(TPersistent* Owner) : TCollection(TParam::StaticClass()), Owner_(Owner) {}

// Copies each source parameter onto every one here with the same name, so a name used several
// times in a statement is filled throughout. If the source repeats a name, its last one wins.
// Parameters without a match keep their values. Value must not be null.
void TParams::AssignValues(const TParams* Value) {
    for (Integer i = 0; i < Value->Count(); ++i) {
        const TParam* src = Value->Items(i);
        for (Integer j = 0; j < Count(); ++j) {
            TParam* dst = Items(j);
            if (AnsiSameText(dst->Name(), src->Name())) dst->Assign(src);
        }
    }
}

void TParams::AddParam(TParam* Value) {
    Value->SetCollection(this);
}

// Detaches the parameter without deleting it here.
void TParams::RemoveParam(TParam* Value) {
    Value->SetCollection(nullptr);
}

TParam* TParams::CreateParam(TFieldType FldType, const AnsiString& ParamName,
                             TParamType ParamType) {
    // The cast holds because the constructor registers TParam as the collection's item class, so
    // Add creates a TParam.
    TParam* p = static_cast<TParam*>(Add());
    p->SetName(ParamName);
    p->SetDataType(FldType);
    p->SetParamType(ParamType);
    return p;
}

// Returns the first match in collection order, or null. With repeated names the later ones are
// reached by index only.
TParam* TParams::FindParam(const AnsiString& Value) const {
    for (Integer i = 0; i < Count(); ++i)
        // The same text is the same name without asking the locale.
        if (Items(i)->Name() == Value || AnsiSameText(Items(i)->Name(), Value)) return Items(i);
    return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& Value) const {
    TParam* p = FindParam(Value);
    if (!p) {
        // The owner is passed on for the error when it is a component; otherwise this is null.
        const TComponent* owner = dynamic_cast<const TComponent*>(Owner_);
        DatabaseErrorFmt(SParameterNotFound, {Value}, owner);
    }
    return p;
}

// Compares position by position, so the same parameters in a different order are not equal.
bool TParams::IsEqual(const TParams* Value) const {
    if (!Value || Value->Count() != Count()) return false;
    for (Integer i = 0; i < Count(); ++i)
        if (!Items(i)->IsEqual(Value->Items(i))) return false;
    return true;
}

// Returns the SQL with each marker replaced by '?'. For example, "a = :id, b = ::c" becomes "a =
// ?, b = :c" and yields one parameter, id. Existing parameters are not removed, so a caller who
// wants positions to match the '?' marks has to start with an empty collection.
AnsiString TParams::ParseSQL(const AnsiString& SQL, bool DoCreate) {
    auto isLiteral = [](char c) { return c == '\'' || c == '"' || c == '`'; };
    auto isDelimiter = [](char c) {
        return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
    };
    AnsiString out;
    out.reserve(SQL.size());
    char literal = 0;  // the quote that opened the literal we are in
    size_t i = 0;
    const size_t n = SQL.size();
    while (i < n) {
        char c = SQL[i];
        if (literal) {
            // A doubled quote needs no special case: the first closes the literal and the second
            // opens it again at once, so colons inside quoted text are copied as they are.
            if (c == literal) literal = 0;
            out += c;
            ++i;
            continue;
        }
        // Must come before the single-colon case, which would otherwise take the second colon as
        // the start of a name.
        if (c == ':' && i + 1 < n && SQL[i + 1] == ':') {
            out += ':';
            i += 2;
            continue;
        }
        if (c == ':') {
            size_t j = i + 1;
            AnsiString name;
            // Quotes allow delimiters within a name: :"my id" gives the name my id, without the
            // quotes.
            if (j < n && isLiteral(SQL[j])) {
                // A quoted name runs to its closing quote.
                char q = SQL[j++];
                while (j < n && SQL[j] != q) name += SQL[j++];
                // Steps over the closing quote; if there is none, the name has taken the rest of
                // the text.
                if (j < n) ++j;
            } else {
                while (j < n && SQL[j] != '\0' && !isDelimiter(SQL[j])) name += SQL[j++];
            }
            // Runs for each marker, so :id used twice creates two parameters named id, one per
            // '?'. Type and direction stay unknown until the caller sets them.
            if (DoCreate) CreateParam(ftUnknown, name, ptUnknown);
            out += '?';
            i = j;
            continue;
        }
        // Set before the quote is copied, so the next character is already treated as part of the
        // literal.
        if (isLiteral(c)) literal = c;
        out += c;
        ++i;
    }
    return out;
}
