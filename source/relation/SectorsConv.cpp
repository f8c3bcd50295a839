// Sectors: the conversion matrix of every sector class.
#include <algorithm>
#include <cstring>

#include "core/zvSysConv.h"
#include "core/zvSysDate.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

using sectors_detail::At;
using sectors_detail::RawInt;
using sectors_detail::TTempBufferScope;

namespace {

// Converts sector values between their stored slot form and integers, floats, currency, booleans,
// pointers, strings and Variants. Each getter switches on DataType and reads the slot, and each
// setter either writes its own type or passes the value to the setter of the stored type. Text,
// date-time and reference-holding sectors override these methods, and base methods that meet an
// unfamiliar type fall back on the overridden ones. Indirect text and Variant or interface slots
// own what they refer to, so DoneData, InitData, SetSectorData, MoveData and Clear must be used in
// the right order to keep one owner per slot.
const char* const kBlobSectorData = "Нельзя использовать SetSectorData для BLOB"_z;

// True when the text begins with T, Y, t, y, Д or д.
bool FirstCharTrue(const AnsiString& s) {
    if (s.empty()) return false;
    switch (Byte(s[0])) {
        case 'T':
        case 'Y':
        case 't':
        case 'y':
        // The bytes are tested in a single-byte Cyrillic code page. Digits are not recognised, so
        // "1" reads as false.
        case 0xC4:  // Д
        case 0xE4:  // д
            return true;
        default:
            return false;
    }
}

// Nearest integer of a currency value, halves to even.
Int64 RoundCurr(Currency c) {
    // Raw holds ten-thousandths. 2.5 is 25000, giving q = 2 and r = 5000, and stays 2 because q is
    // even; 3.5 has q = 3 and becomes 4. Remainders carry the sign of the amount, hence the
    // mirrored branch for negative values.
    Int64 raw = c.Raw();
    Int64 q = raw / 10000, r = raw % 10000;
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    else if (r < -5000 || (r == -5000 && (q & 1)))
        --q;
    return q;
}

// Drops the fraction toward zero: -1.9 is -19000 raw and gives -1.
Int64 TruncCurr(Currency c) {
    return c.Raw() / 10000;
}

// "$" and 8 hex digits; a negative 32-bit integer written as a pointer shows its 32 bits, a
// wider pointer all its digits.
AnsiString PointerText(Pointer p) {
    Int64 v = Int64(reinterpret_cast<intptr_t>(p));
    AnsiString text(1, '$');
    // -1 becomes "$FFFFFFFF" instead of sixteen digits, while 0x100000000 keeps its nine.
    text += IntToHex(v < 0 && v >= INT32_MIN ? Int64(Cardinal(v)) : v, 8);
    return text;
}

Pointer PointerOf(Int64 v) {
    return reinterpret_cast<Pointer>(intptr_t(v));
}

// A 32-bit integer as a pointer keeps its sign, so that it reads back, converts and sorts as
// the same signed integer in a pointer-sized slot.
Pointer PointerOfInt(Integer v) {
    return reinterpret_cast<Pointer>(intptr_t(v));
}

// Date-time values outside years 1 to 9999 (and NaN) have no stored form.
void CheckDateTime(double Value) {
    // The test is written as a negated range because every comparison with NaN is false, so NaN
    // ends up in the exception too.
    if (!(Value >= MinDateTime && Value <= MaxDateTime))
        throw EConvertError(Format(SInvalidDateTime, {FloatToStr(Value)}));
}

// A Variant view of 16 slot bytes that holds no reference of its own.
struct BorrowedVariant {
    Variant v;
    explicit BorrowedVariant(const void* slot) { std::memcpy(&v.Data(), slot, sizeof(TVarData)); }
    ~BorrowedVariant() { v.Data().VType = varEmpty; }
};

}  // namespace

// ---- TSector (codes 3, 5, 6, 11, 20, 257) ------------------------------------------------

Integer TSector::ReadIntegerRaw() {
    Byte* p = Present();
    // Size and Signed decide how the stored bytes widen to 32 bits; a null value reads as 0.
    return p ? RawInt(p, Size, Signed) : 0;
}

// The short path applies when readKind_ says the slot is a plain 32-bit integer and DirectRecord
// yields a record. All other cases go to GetIntegerChecked.
Integer TSector::GetAsInteger() {
    if (readKind_ == TReadKind::Int32)
        if (const Byte* rec = DirectRecord()) {
            const Byte* v = rec + Offset;
            // The status byte follows the value directly, at offset 4 here, and its ssPresent bit
            // tells a stored value from null.
            return (v[sizeof(Integer)] & ssPresent) ? At<Integer>(v) : 0;
        }
    return GetIntegerChecked();
}

Integer TSector::GetIntegerChecked() {
    const Byte* p = Present();
    if (!p) return 0;
    if (DataType == sdtInteger) return RawInt(p, Size, Signed);
    switch (DataType) {
        case sdtInteger:
            return RawInt(p, Size, Signed);
        case sdtFloat:
            return Integer(Round(At<double>(p)));
        case sdtCurrency:
            return Integer(RoundCurr(Currency::FromRaw(At<Int64>(p))));
        case sdtBoolean:
            return At<Word>(p) != 0 ? 1 : 0;
        case sdtInt64:
            // Narrowing keeps the low 32 bits, so 4294967297 reads as 1; GetAsInt64 returns such
            // values whole.
            return Integer(At<Int64>(p));
        case sdtPointer:
            return Integer(At<intptr_t>(p));
        default:
            return 0;
    }
}

// Only integer sectors are written here. Other types go to the setter that knows their stored
// form, and setters for other values come back here for integer sectors.
void TSector::SetAsInteger(Integer Value) {
    switch (DataType) {
        case sdtInteger:
            PutValue(&Value, sizeof(Value));
            break;
        case sdtFloat:
        case sdtCurrency:
            SetAsFloat(Value);
            break;
        case sdtBoolean:
            SetAsBoolean(Value != 0);
            break;
        case sdtInt64:
            SetAsInt64(Value);
            break;
        case sdtPointer:
            SetAsPointer(PointerOfInt(Value));
            break;
        default:
            break;
    }
}

Int64 TSector::GetAsInt64() {
    switch (DataType) {
        case sdtInteger:
            return ReadIntegerRaw();
        case sdtFloat:
            return Round(ReadAs<double>());
        case sdtCurrency:
            return RoundCurr(Currency::FromRaw(ReadAs<Int64>()));
        case sdtBoolean:
            return ReadAs<Word>() != 0 ? 1 : 0;
        case sdtInt64:
            return ReadAs<Int64>();
        case sdtPointer:
            return ReadAs<intptr_t>();
        default:
            // Types outside this list are served by GetAsInteger, which derived sectors override.
            return GetAsInteger();
    }
}

void TSector::SetAsInt64(Int64 Value) {
    switch (DataType) {
        case sdtInteger:
            // An integer sector keeps only the low 32 bits of a larger value.
            SetAsInteger(Integer(Value));
            break;
        case sdtFloat:
        case sdtCurrency:
            SetAsFloat(double(Value));
            break;
        case sdtBoolean:
            SetAsBoolean(Value != 0);
            break;
        case sdtInt64:
            WriteAs<Int64>(Value);
            break;
        case sdtPointer:
            SetAsPointer(PointerOf(Value));
            break;
        default:
            break;
    }
}

double TSector::GetAsFloat() {
    if (readKind_ == TReadKind::Float)
        if (const Byte* rec = DirectRecord()) {
            const Byte* v = rec + Offset;
            // Same slot pattern as for integers, with the status byte after the 8 bytes of the
            // double.
            return (v[sizeof(double)] & ssPresent) ? At<double>(v) : 0;
        }
    return GetFloatChecked();
}

double TSector::GetFloatChecked() {
    const Byte* p = Present();
    if (!p) return 0;
    switch (DataType) {
        case sdtInteger:
            return RawInt(p, Size, Signed);
        case sdtFloat:
            return At<double>(p);
        case sdtCurrency:
            return double(Currency::FromRaw(At<Int64>(p)).ToExtended());
        case sdtBoolean:
            return At<Word>(p) != 0 ? 1 : 0;
        case sdtInt64:
            return double(At<Int64>(p));
        case sdtPointer:
            return double(At<intptr_t>(p));
        default:
            return 0;
    }
}

void TSector::SetAsFloat(double Value) {
    switch (DataType) {
        case sdtInteger:
        case sdtBoolean:
        case sdtPointer:
            // Fractions are rounded, not cut, before they reach an integer, boolean or pointer
            // sector.
            SetAsInteger(Integer(Round(Value)));
            break;
        case sdtFloat:
            WriteAs<double>(Value);
            break;
        case sdtCurrency:
            SetAsCurrency(Currency(Value));
            break;
        case sdtInt64:
            SetAsInt64(Round(Value));
            break;
        default:
            break;
    }
}

Currency TSector::GetAsCurrency() {
    if (readKind_ == TReadKind::Currency)
        if (const Byte* rec = DirectRecord()) {
            const Byte* v = rec + Offset;
            return (v[sizeof(Int64)] & ssPresent) ? Currency::FromRaw(At<Int64>(v)) : Currency();
        }
    return GetCurrencyChecked();
}

Currency TSector::GetCurrencyChecked() {
    if (DataType == sdtCurrency) {
        const Byte* p = Present();
        return p ? Currency::FromRaw(At<Int64>(p)) : Currency();
    }
    // Sorts out the types that can be read straight from the slot. For the others the slot's bytes
    // are no number, so the value comes from GetAsFloat, which text and date sectors override.
    switch (DataType) {
        case sdtInteger:
        case sdtFloat:
        case sdtCurrency:
        case sdtBoolean:
        case sdtInt64:
        case sdtPointer:
            break;
        default:
            return Currency(GetAsFloat());
    }
    const Byte* p = Present();
    if (!p) return Currency();
    switch (DataType) {
        case sdtInteger:
            return Currency(RawInt(p, Size, Signed));
        case sdtFloat:
            return Currency(At<double>(p));
        // The raw amount is taken unchanged, so no rounding can occur.
        case sdtCurrency:
            return Currency::FromRaw(At<Int64>(p));
        case sdtBoolean:
            return Currency(At<Word>(p) != 0 ? 1 : 0);
        case sdtInt64:
            return Currency(At<Int64>(p));
        default:
            return Currency(Int64(At<intptr_t>(p)));
    }
}

void TSector::SetAsCurrency(Currency Value) {
    switch (DataType) {
        case sdtInteger:
        case sdtBoolean:
        case sdtPointer:
            // Rounds halves to even: an amount of 2.5 is stored as 2 and 3.5 as 4.
            SetAsInteger(Integer(RoundCurr(Value)));
            break;
        case sdtFloat:
            SetAsFloat(Value.ToDouble());
            break;
        case sdtCurrency:
            WriteAs<Int64>(Value.Raw());
            break;
        case sdtInt64:
            SetAsInt64(RoundCurr(Value));
            break;
        default:
            // Sectors of other types receive the amount through their own SetAsFloat, for example
            // as text.
            SetAsFloat(Value.ToDouble());
            break;
    }
}

bool TSector::GetAsBoolean() {
    switch (DataType) {
        case sdtInteger:
            return ReadIntegerRaw() != 0;
        case sdtFloat:
            return ReadAs<double>() != 0;
        case sdtCurrency:
        case sdtInt64:
            return ReadAs<Int64>() != 0;
        case sdtBoolean:
            return ReadAs<Word>() != 0;
        case sdtPointer:
            return ReadAs<intptr_t>() != 0;
        default:
            return false;
    }
}

void TSector::SetAsBoolean(bool Value) {
    switch (DataType) {
        case sdtBoolean:
            // True is stored with all 16 bits set; the getters test for nonzero and report 1 or
            // true.
            WriteAs<Word>(Value ? Word(0xFFFF) : Word(0));
            break;
        case sdtPointer:
            // A pointer has no form for true, so only false has an effect and stores nil.
            if (!Value) SetAsPointer(nullptr);
            break;
        default:
            SetAsInteger(Value ? 1 : 0);
            break;
    }
}

// Fractions are cut here, whereas GetAsInteger rounds: a float of 2.7 gives address 2 but integer
// 3. Types not listed give nil.
Pointer TSector::GetAsPointer() {
    switch (DataType) {
        case sdtInteger:
            return PointerOfInt(ReadIntegerRaw());
        case sdtFloat:
            return PointerOf(Int64(ReadAs<double>()));
        case sdtCurrency:
            return PointerOf(TruncCurr(Currency::FromRaw(ReadAs<Int64>())));
        case sdtInt64:
            return PointerOf(ReadAs<Int64>());
        case sdtPointer:
            return ReadAs<Pointer>();
        default:
            return nullptr;
    }
}

void TSector::SetAsPointer(Pointer Value) {
    Int64 v = Int64(reinterpret_cast<intptr_t>(Value));
    switch (DataType) {
        case sdtInteger:
            SetAsInteger(Integer(v));
            break;
        case sdtFloat:
        case sdtCurrency:
        case sdtInt64:
            SetAsInt64(v);
            break;
        case sdtBoolean:
            SetAsBoolean(false);
            break;
        case sdtPointer:
            WriteAs<Pointer>(Value);
            break;
        default:
            break;
    }
}

AnsiString TSector::GetAsString() {
    if (!Present()) return AnsiString();
    switch (DataType) {
        case sdtInteger:
            return IntToStr(ReadIntegerRaw());
        case sdtFloat:
            return FloatToStr(ReadAs<double>());
        case sdtCurrency:
            return CurrToStr(Currency::FromRaw(ReadAs<Int64>()));
        case sdtBoolean:
            // These words read back correctly, since SetAsString looks only at the first letter.
            return ReadAs<Word>() != 0 ? "TRUE" : "FALSE";
        case sdtInt64:
            return IntToStr(ReadAs<Int64>());
        case sdtPointer:
            return PointerText(ReadAs<Pointer>());
        default:
            return AnsiString();
    }
}

// Integer, float and pointer sectors supply 0 as the value for unreadable text. StrToCurr and
// StrToInt64 are called without such a default.
void TSector::SetAsString(const AnsiString& Value) {
    switch (DataType) {
        case sdtInteger:
            SetAsInteger(AnyStrToInt(Value, 0));
            break;
        case sdtFloat:
            SetAsFloat(AnyStrToFloat(Value, 0));
            break;
        case sdtCurrency:
            SetAsCurrency(StrToCurr(Value));
            break;
        case sdtBoolean:
            SetAsBoolean(FirstCharTrue(Value));
            break;
        case sdtInt64:
            SetAsInt64(StrToInt64(Value));
            break;
        case sdtPointer:
            SetAsPointer(PointerOf(StrToInt64Def(Value, 0)));
            break;
        default:
            break;
    }
}

Variant TSector::GetAsVariant() {
    // Null is told apart from a stored zero, unlike in the numeric getters.
    if (!Present()) return Null;
    switch (DataType) {
        case sdtInteger:
            return Variant(ReadIntegerRaw());
        case sdtFloat:
            return Variant(ReadAs<double>());
        case sdtCurrency:
            return Variant::OfCurrencyRaw(ReadAs<Int64>());
        case sdtBoolean:
            return Variant(ReadAs<Word>() != 0);
        case sdtInt64:
            return Variant(ReadAs<Int64>());
        case sdtPointer: {
            Int64 v = ReadAs<intptr_t>();
            // An address that fits 32 signed bits goes out as an Integer Variant, which matches
            // how integers are stored in pointer sectors; larger ones need Int64.
            if (v >= INT32_MIN && v <= INT32_MAX) return Variant(Integer(v));
            return Variant(v);
        }
        default:
            return Variant(GetAsString());
    }
}

// The Variant's own type picks the setter first, and only types not named there are converted by
// the sector's DataType.
void TSector::SetAsVariant(const Variant& Value) {
    if (VarIsByRef(Value)) {
        // A by-reference Variant is resolved to its value, so the switch below sees the real type
        // code.
        SetAsVariant(VarCopyInd(Value));
        return;
    }
    switch (Value.VType()) {
        case varNull:
            Clear();
            return;
        case varSmallint:
        case varInteger:
            SetAsInteger(Value.AsInteger());
            return;
        case varError:
            SetAsInteger(Value.Data().VError);
            return;
        case varSingle:
        case varDouble:
        case varDate:
            SetAsFloat(Value.AsDouble());
            return;
        case varCurrency:
            // The raw amount is passed on, so all four decimals survive.
            SetAsCurrency(Currency::FromRaw(Value.Data().VCurrency));
            return;
        case varOleStr:
        case varString:
            SetAsString(Value.AsString());
            return;
        case varDispatch:
        case varUnknown:
            SetAsPointer(Value.AsUnknown());
            return;
        case varBoolean:
            SetAsBoolean(Value.AsBoolean());
            return;
        case varDecimal:
            SetAsInt64(Value.Data().VInt64);
            return;
        default:
            break;
    }
    switch (DataType) {
        case sdtInteger:
            SetAsInteger(Value.AsInteger());
            break;
        case sdtInt64:
            // Integer Variants go whole: a double would lose digits beyond 2^53.
            if (Value.VType() >= varShortInt && Value.VType() <= varInt64)
                SetAsInt64(Value.AsInt64());
            else
                SetAsFloat(Value.AsDouble());
            break;
        case sdtFloat:
            SetAsFloat(Value.AsDouble());
            break;
        case sdtCurrency:
            SetAsCurrency(Currency::FromRaw(Value.AsCurrencyRaw()));
            break;
        case sdtBoolean:
            SetAsBoolean(Value.AsBoolean());
            break;
        default:
            SetAsString(VarToStr(Value));
            break;
    }
}

// ---- TStrSector (0x100, 0x4100, 0x6011) ------------------------------------------------

Pointer TStrSector::GetHandle() {
    // A fixed string keeps its characters in the slot itself, so there is no handle to read.
    if (!Indirect) return nullptr;
    Byte* p = SlotOf();
    return p ? sectors_detail::HandleAt(p) : nullptr;
}

// Long strings take the short path when the record is directly reachable. The slot holds a handle
// followed by the status byte, and the text behind the handle has a length that includes its zero:
// 4 for "abc".
AnsiString TStrSector::GetAsString() {
    if (readKind_ == TReadKind::LongString)
        if (const Byte* rec = DirectRecord()) {
            const Byte* v = rec + Offset;
            if (!(v[sizeof(Pointer)] & ssPresent)) return AnsiString();
            const char* h = At<const char*>(v);
            Integer len = LongBufLength(h);
            return len < 1 ? AnsiString() : AnsiString(h, size_t(len - 1));
        }
    Byte* p = Present();
    if (!p) return AnsiString();
    if (DataType == sdtLongString) {
        const char* h;
        std::memcpy(&h, p, sizeof(h));
        Integer len = LongBufLength(h);
        return len < 1 ? AnsiString() : AnsiString(h, size_t(len - 1));
    }
    if (DataType == sdtString) {
        const char* c = reinterpret_cast<const char*>(p);
        // A text that fills all Size bytes has no zero, so the scan is limited to Size.
        return AnsiString(c, strnlen(c, size_t(Size)));
    }
    Pointer h;
    std::memcpy(&h, p, sizeof(h));
    // Blobs return every stored byte, zeros included.
    return AnsiString(static_cast<const char*>(h), size_t(LongBufLength(h)));
}

void TStrSector::SetAsString(const AnsiString& Value) {
    switch (DataType) {
        case sdtString:
            // One byte is kept for the terminating zero: with Size 10 at most 9 characters are
            // stored.
            PutValue(Value.data(), std::min(Value.size(), size_t(std::max(Size - 1, 0))));
            break;
        case sdtLongString:
            if (Value.empty())
                SetSectorDataSize(Value.data(), 0);
            else
                SetSectorDataSize(Value.data(), Integer(Value.size()) + 1);
            break;
        default:
            SetSectorDataSize(Value.data(), Integer(Value.size()));
            break;
    }
}

// Replaces the content of an indirect slot and reuses its handle. A nil Buffer makes the value
// null, while a size of 0 leaves a present, empty value with a null handle.
void TStrSector::SetSectorDataSize(const void* Buffer, Integer ASize) {
    if (!Indirect) {
        SetData(Buffer);
        return;
    }
    if (!Buffer) {
        Clear();
        return;
    }
    Pointer h = GetHandle();
    if (ASize <= 0) {
        FreeLongBuf(h);
        // The handle is reset so that SetData does not store the freed address again.
        h = nullptr;
    } else if (DataType == sdtLongString) {
        // Size limits the whole buffer with its zero: for Size 10, a text of 15 characters asks
        // for 16 bytes and gets 10.
        NewLongStr(Buffer, std::min(ASize, std::max(Size, 1)), h);
    } else {
        NewLongBuf(Buffer, ASize, h);
    }
    SetData(&h);
}

// Fills a slot that owns nothing yet. Unlike SetSectorDataSize it neither frees nor reuses a
// handle found there, so an old buffer must be released beforehand.
void TStrSector::InitData(const void* Value, Integer ASize) {
    if (!Indirect) {
        SetData(Value);
        return;
    }
    Pointer h = nullptr;
    if (Value && ASize > 0) {
        if (DataType == sdtLongString)
            NewLongStr(Value, std::min(ASize, std::max(Size, 1)), h);
        else
            NewLongBuf(Value, ASize, h);
    }
    SetData(&h);
}

// Returns whether a value is present; a nil Buffer asks just that. Otherwise Buffer must have room
// for the whole content.
bool TStrSector::GetSectorData(void* Buffer) {
    if (!Indirect) return GetData(Buffer);
    Byte* p = Present();
    if (!p) return false;
    if (Buffer) {
        Pointer h;
        std::memcpy(&h, p, sizeof(h));
        if (h)
            std::memcpy(Buffer, h, size_t(LongBufLength(h)));
        else if (DataType == sdtLongString)
            *static_cast<char*>(Buffer) = 0;
    }
    return true;
}

Integer TStrSector::GetSectorDataSize() {
    if (!Indirect) return Size;
    return Present() ? LongBufLength(GetHandle()) : 0;
}

void TStrSector::SetSectorData(const void* Buffer) {
    switch (DataType) {
        case sdtBlob:
            // A bare pointer carries no length, and a blob may contain zeros, so its end cannot be
            // found. SetSectorDataSize takes the length explicitly.
            throw Exception(kBlobSectorData);
        case sdtLongString: {
            if (!Buffer) {
                Clear();
                return;
            }
            Integer n = Integer(std::strlen(static_cast<const char*>(Buffer)));
            // Counts the terminating zero for a filled text but passes 0 for an empty one, which
            // then needs no buffer.
            SetSectorDataSize(Buffer, n == 0 ? 0 : n + 1);
            break;
        }
        default:
            SetData(Buffer);
            break;
    }
}

void TStrSector::DoneData() {
    // The freed address stays in the slot, so the slot must be overwritten or its record discarded
    // next.
    if (Indirect) FreeLongBuf(GetHandle());
}

// Gives Dest a copy of the buffer and leaves Source as it was. Without this, records copied byte
// by byte would share one handle and free it twice.
void TStrSector::MoveData(Pointer Source, Pointer Dest) {
    if (!Indirect || Offset < 0) return;
    Pointer h = sectors_detail::HandleAt(static_cast<Byte*>(Source) + Offset);
    // InitData takes no record argument; the scope directs its writes to Dest until the method
    // ends.
    TTempBufferScope scope(Relation, Dest);
    InitData(h, LongBufLength(h));
}

void TStrSector::Clear() {
    if (Indirect) {
        // A sector without a slot has neither a buffer to free nor a status to reset.
        if (Offset == kNoOffset) return;
        DoneData();
    }
    SetData(nullptr);
}

Integer TStrSector::GetAsInteger() {
    return AnyStrToInt(GetAsString(), 0);
}

// A text holding a 64-bit number reads whole; any other text as GetAsInteger reads it.
Int64 TStrSector::GetAsInt64() {
    AnsiString text = GetAsString();
    Int64 v;
    // Surrounding blanks are trimmed first, so " 9000000000 " keeps its full value instead of
    // passing through a 32-bit integer.
    if (TryStrToInt64(Trim(text), v)) return v;
    return AnyStrToInt(text, 0);
}
// The base currency getter also arrives here for text sectors.
double TStrSector::GetAsFloat() {
    return AnyStrToFloat(GetAsString(), 0);
}
Pointer TStrSector::GetAsPointer() {
    // The "$" form written by SetAsPointer is accepted as hexadecimal; other unreadable text gives
    // nil.
    return PointerOf(StrToInt64Def(GetAsString(), 0));
}
bool TStrSector::GetAsBoolean() {
    return FirstCharTrue(GetAsString());
}
void TStrSector::SetAsInteger(Integer Value) {
    SetAsString(IntToStr(Value));
}
void TStrSector::SetAsInt64(Int64 Value) {
    SetAsString(IntToStr(Value));
}
void TStrSector::SetAsFloat(double Value) {
    SetAsString(FloatToStr(Value));
}
void TStrSector::SetAsPointer(Pointer Value) {
    SetAsString(PointerText(Value));
}
void TStrSector::SetAsBoolean(bool Value) {
    SetAsString(Value ? "TRUE" : "FALSE");
}

// ---- TDBSector (7, 0x118, 0x119) -------------------------------------------------------

double TDBSector::GetAsFloat() {
    if (!Present()) return 0;
    switch (DataType) {
        case sdtDateTime:
            return MSecs2Date(Round(ReadAs<double>()));
        case sdtDate:
            return TimeStampToDateTime(TTimeStamp{0, ReadAs<Integer>()});
        default:
            // DateDelta as the day cancels out the date part, leaving the fraction: 43200000 ms
            // reads as 0.5.
            return TimeStampToDateTime(TTimeStamp{ReadAs<Integer>(), DateDelta});
    }
}

void TDBSector::SetAsFloat(double Value) {
    // The range is checked before anything is written, so a rejected value leaves the slot
    // unchanged.
    CheckDateTime(Value);
    switch (DataType) {
        case sdtDateTime:
            WriteAs<double>(double(Date2MSecs(Value)));
            break;
        case sdtDate:
            WriteAs<Integer>(DateTimeToTimeStamp(Value).Date);
            break;
        default:
            WriteAs<Integer>(TimeOfDayMSecs(Value));
            break;
    }
}

Integer TDBSector::GetAsInteger() {
    // A time is returned as its stored milliseconds. The other types give the whole day number
    // with the time of day cut off.
    if (DataType == sdtTime) return ReadAs<Integer>();
    return Integer(Trunc(GetAsFloat()));
}

void TDBSector::SetAsInteger(Integer Value) {
    if (DataType == sdtTime)
        WriteAs<Integer>(Value);
    else
        SetAsFloat(Value);
}

void TDBSector::SetAsInt64(Int64 Value) {
    SetAsFloat(double(Value));
}

Int64 TDBSector::GetAsInt64() {
    if (DataType == sdtTime) return ReadAs<Integer>();
    return Trunc(GetAsFloat());
}

bool TDBSector::GetAsBoolean() {
    if (DataType == sdtTime) return ReadAs<Integer>() != 0;
    return Round(GetAsFloat()) != 0;
}

void TDBSector::SetAsBoolean(bool Value) {
    // False stores day zero, or midnight for a time; true has no date form and leaves the value
    // alone.
    if (!Value) SetAsFloat(0);
}

AnsiString TDBSector::GetAsString() {
    if (!Present()) return AnsiString();
    // The text is the plain day number, not a formatted date, and SetAsString expects the same
    // form.
    return FloatToStr(GetAsFloat());
}

void TDBSector::SetAsString(const AnsiString& Value) {
    SetAsFloat(AnyStrToFloat(Value, 0));
}

Variant TDBSector::GetAsVariant() {
    if (!Present()) return Null;
    return Variant(GetAsFloat());
}

Pointer TDBSector::GetAsPointer() {
    return nullptr;
}
// A date has no pointer form, so the call is accepted without effect and the getter returns nil.
void TDBSector::SetAsPointer(Pointer) {}

// ---- TVarSector (12, 13) ---------------------------------------------------------------

void TVarSector::ReleaseSlot(Byte* P) {
    if (DataType == sdtVariant) {
        Variant owned;
        std::memcpy(&owned.Data(), P, sizeof(TVarData));
        std::memset(P, 0, sizeof(TVarData));
    } else {
        IUnknown* u;
        std::memcpy(&u, P, sizeof(u));
        std::memset(P, 0, sizeof(u));
        if (u) u->Release();
    }
}

void TVarSector::DoneData() {
    Byte* p = SlotOf();
    if (!p) return;
    // The slot is left as it is: the record is being freed or overwritten.
    if (DataType == sdtVariant) {
        Variant owned;
        // The local Variant takes over the slot's bits and releases them in its destructor. The
        // slot still shows the old bits, so it must not be released a second time.
        std::memcpy(&owned.Data(), p, sizeof(TVarData));
    } else {
        IUnknown* u;
        std::memcpy(&u, p, sizeof(u));
        if (u) u->Release();
    }
}

// Expects a slot that owns nothing: it adds a reference for the new value but releases no old one.
// Value points to a Variant or to an interface pointer, depending on DataType.
void TVarSector::InitData(const void* Value, Integer) {
    if (!Value) {
        SetData(nullptr);
        return;
    }
    if (DataType == sdtVariant) {
        // The copy acquires its own reference, and the raw bits carry that reference into the
        // slot.
        Variant copy(*static_cast<const Variant*>(Value));
        Byte bits[sizeof(TVarData)];
        std::memcpy(bits, &copy.Data(), sizeof(bits));
        copy.Data().VType = varEmpty;  // the reference now belongs to the slot
        SetData(bits);
    } else {
        IUnknown* u = *static_cast<IUnknown* const*>(Value);
        if (u) u->AddRef();
        SetData(&u);
    }
}

// The old reference is released before the new one is taken, so the caller must keep the value
// behind Buffer alive with a reference of its own.
void TVarSector::SetSectorData(const void* Buffer) {
    DoneData();
    InitData(Buffer, Size);
}

// Dest receives a reference of its own, and Source keeps the one it has. The borrowed view reads
// Source without changing its count.
void TVarSector::MoveData(Pointer Source, Pointer Dest) {
    if (Offset < 0) return;
    const Byte* src = static_cast<Byte*>(Source) + Offset;
    TTempBufferScope scope(Relation, Dest);
    if (DataType == sdtVariant) {
        BorrowedVariant b(src);
        InitData(&b.v, Size);
    } else {
        IUnknown* u = At<IUnknown*>(src);
        InitData(&u, Size);
    }
}

// Buffer must already hold a valid Variant, or an interface pointer that is nil or owned, because
// its old content is released. With a nil Buffer the method only reports presence.
bool TVarSector::GetSectorData(void* Buffer) {
    Byte* p = Present();
    if (!p) return false;
    if (Buffer) {
        if (DataType == sdtVariant) {
            BorrowedVariant b(p);
            *static_cast<Variant*>(Buffer) = b.v;
        } else {
            IUnknown* u;
            std::memcpy(&u, p, sizeof(u));
            IUnknown*& dst = *static_cast<IUnknown**>(Buffer);
            // AddRef comes before Release, so the object survives when Buffer already holds the
            // same interface.
            if (u) u->AddRef();
            if (dst) dst->Release();
            dst = u;
        }
    }
    return true;
}

Variant TVarSector::GetAsVariant() {
    Byte* p = Present();
    if (!p) return Null;
    if (DataType == sdtVariant) {
        BorrowedVariant b(p);
        // Returning b.v makes a full copy with its own reference before the borrowed view is
        // blanked.
        return b.v;
    }
    IUnknown* u;
    std::memcpy(&u, p, sizeof(u));
    return Variant(u);
}

void TVarSector::SetAsVariant(const Variant& Value) {
    if (Value.IsNull()) {
        Clear();
        return;
    }
    if (DataType == sdtVariant) {
        SetSectorData(&Value);
    } else {
        // An interface slot takes whatever the Variant yields as an interface; InitData then adds
        // the slot's reference.
        IUnknown* u = Value.AsUnknown();
        SetSectorData(&u);
    }
}

void TVarSector::Clear() {
    // Checked before DoneData, as a sector without a slot holds no reference. The nil write
    // afterwards removes the bits that DoneData leaves behind.
    if (Offset == kNoOffset) return;
    DoneData();
    SetData(nullptr);
}

double TVarSector::GetAsFloat() {
    // Null is answered here with 0, so the Variant conversion never has to deal with it. The next
    // three getters do the same.
    return IsNull() ? 0 : GetAsVariant().AsDouble();
}
Int64 TVarSector::GetAsInt64() {
    return IsNull() ? 0 : GetAsVariant().AsInt64();
}
Integer TVarSector::GetAsInteger() {
    return IsNull() ? 0 : GetAsVariant().AsInteger();
}
bool TVarSector::GetAsBoolean() {
    return IsNull() ? false : GetAsVariant().AsBoolean();
}
AnsiString TVarSector::GetAsString() {
    return VarToStr(GetAsVariant());
}
// This setter and those after it wrap the value in a Variant, so that releasing the old content is
// handled in one place, SetAsVariant.
void TVarSector::SetAsFloat(double Value) {
    SetAsVariant(Variant(Value));
}
void TVarSector::SetAsInteger(Integer Value) {
    SetAsVariant(Variant(Value));
}
void TVarSector::SetAsInt64(Int64 Value) {
    SetAsVariant(Variant(Value));
}
void TVarSector::SetAsBoolean(bool Value) {
    SetAsVariant(Variant(Value));
}
void TVarSector::SetAsString(const AnsiString& Value) {
    SetAsVariant(Variant(Value));
}

Pointer TVarSector::GetAsPointer() {
    if (DataType != sdtInterface) return nullptr;
    // The stored address is returned as it is, with no reference added, so it is valid only while
    // the slot or another owner holds the object.
    return ReadAs<Pointer>();
}

// Stores nothing; an interface is set through SetAsVariant or SetSectorData, which do the
// reference counting.
void TVarSector::SetAsPointer(Pointer) {}
