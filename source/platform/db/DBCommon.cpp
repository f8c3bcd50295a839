/*
 * Supports the data-access classes with field type names, a blob test, error raising, and
 * conversions of native date values and packed decimals. DatabaseErrorFmt formats its text and
 * hands it to DatabaseError, which puts a named component's name in front. CurrToBCD and BCDToCurr
 * work on the raw Int64, the amount times 10000, and negate it as unsigned so that the lowest
 * value survives.
 */
#include "platform/db/DBCommon.h"

#include "platform/classes/Components.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ResStrings.h"

// Entries follow the order of TFieldType; a missing one would shift later names and leave a null
// pointer at the end without a compile error.
const char* const FieldTypeNames[FieldTypeCount] = {
    "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
    "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
    "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
    "FmtMemo",    "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor",    "FixedChar",
    "WideString", "LargeInt",   "ADT",      "Array",       "Reference", "DataSet",
    "OraBlob",    "OraClob",    "Variant",  "Interface",   "IDispatch", "Guid",
};

bool IsBlobType(TFieldType t) {
    return (t >= ftBlob && t <= ftTypedBinary) || t == ftOraBlob || t == ftOraClob;
}

void DatabaseError(const AnsiString& Message, const TComponent* Component) {
    if (Component && !Component->Name().empty())
        throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const AnsiString& Message, TVarRecs Args, const TComponent* Component) {
    DatabaseError(Format(Message, Args), Component);
}

TTimeStamp NativeMSecsToTimeStamp(double MSecs) {
    // 01.01.0001 is day 1; 31.12.9999 ends before day 3 652 060.
    constexpr double kFirst = double(MSecsPerDay);
    constexpr double kEnd = 3652060.0 * double(MSecsPerDay);
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(MSecs >= kFirst && MSecs < kEnd)) throw EConvertError(SDateEncodeError);
    return MSecsToTimeStamp(Int64(MSecs));
}

TBcd CurrToBCD(Currency value) {
    TBcd r;
    Int64 raw = value.Raw();
    bool negative = raw < 0;
    UInt64 mag = negative ? UInt64(0) - UInt64(raw) : UInt64(raw);
    char digits[24];
    Integer n = 0;
    do {
        digits[n++] = char(mag % 10);
        mag /= 10;
    } while (mag != 0);
    while (n < 5) digits[n++] = 0;  // at least one integer digit before the four places
    // For -0.5 the raw -5000 is padded to 05000: Precision 5, SignSpecialPlaces 0x84, Fraction 05
    // 00 00.
    r.Precision = Byte(n);
    r.SignSpecialPlaces = Byte(4 | (negative ? 0x80 : 0));
    for (Integer i = 0; i < n; ++i) {
        Byte d = Byte(digits[n - 1 - i]);
        if (i % 2 == 0)
            r.Fraction[i / 2] = Byte(d << 4);
        else
            r.Fraction[i / 2] |= d;
    }
    return r;
}

bool BCDToCurr(const TBcd& bcd, Currency& value) {
    Integer precision = bcd.Precision;
    Integer places = bcd.SignSpecialPlaces & 0x3F;
    // Keeps the reads below within the 32 Fraction bytes and keep from going negative.
    if (precision > 64 || places > precision) return false;
    if (bcd.SignSpecialPlaces & 0x40) {  // blank
        value = Currency();
        return true;
    }
    // The integer digits and up to four places make the raw value; a fifth place rounds.
    Integer keep = precision - places + (places < 4 ? places : 4);
    unsigned __int128 acc = 0;
    const unsigned __int128 limit = (unsigned __int128)(UInt64(INT64_MAX)) + 1;
    // 1.23456 has precision 6, places 5 and keep 5: 12345 accumulates, then the 6 rounds it to
    // 12346, that is 1.2346.
    for (Integer i = 0; i < precision; ++i) {
        Byte b = bcd.Fraction[i / 2];
        Byte d = (i % 2 == 0) ? Byte(b >> 4) : Byte(b & 0x0F);
        if (d > 9) return false;
        if (i < keep) {
            acc = acc * 10 + d;
            // Stops long inputs before they overflow 128 bits; the exact range is tested at the
            // end.
            if (acc > limit * 10) return false;
        } else if (i == keep && d >= 5) {
            acc += 1;
        }
    }
    for (Integer p = places; p < 4; ++p) {
        acc *= 10;
        if (acc > limit * 10) return false;
    }
    bool negative = (bcd.SignSpecialPlaces & 0x80) != 0;
    // A negative value may reach 2^63, a positive one only 2^63 - 1.
    if (negative ? acc > limit : acc >= limit) return false;
    Int64 raw = negative ? Int64(UInt64(0) - UInt64(acc)) : Int64(acc);
    value = Currency::FromRaw(raw);
    return true;
}
