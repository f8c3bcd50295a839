// Sectors: comparing two records on one sector (order, search and matching).
#include <cstring>

#include "core/zvCmp.h"
#include "core/zvSysConv.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/StrBasics.h"
#include "relation/Sectors.h"
#include "relation/SectorsInline.h"

using sectors_detail::HandleAt;

namespace {

// Compares two records on one sector and folds values into a sector for aggregation. InitCompares
// picks a routine for the data type, size, sign and direction and keeps it in DataCompare, while
// SectorCompare leads either to Compare or to the relation's own handler. Compare settles nulls
// first and then goes to CompareData for stored slots or CompareDataCalc for calculated values.
// Direction is applied once on each path, by the chosen routine or by the method itself, so a
// caller must not negate again. A nil record stands for the relation's current one throughout.
Integer Sign(Integer v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// DataCompare holds a plain function and an object pointer; these thunks turn that pair back into
// a method call on the sector, which the text compares need for Size, Desc and the compare flags.
Integer ThunkPChar(void* obj, const void* a, const void* b) {
    return static_cast<TSector*>(obj)->CmpPChar(a, b);
}
Integer ThunkPLongStr(void* obj, const void* a, const void* b) {
    return static_cast<TSector*>(obj)->CmpPLongStr(a, b);
}
Integer ThunkPLongBuf(void* obj, const void* a, const void* b) {
    return static_cast<TSector*>(obj)->CmpPLongBuf(a, b);
}

// Pointer-sized slots of code 0x101 on this platform.
Integer CmpPIntPtrObj(void*, const void* a, const void* b) {
    // The values are copied out with memcpy because a slot may start at an address not aligned for
    // the type.
    intptr_t x, y;
    std::memcpy(&x, a, sizeof(x));
    std::memcpy(&y, b, sizeof(y));
    return x < y ? -1 : (x > y ? 1 : 0);
}
Integer CmpPIntPtrDescObj(void* o, const void* a, const void* b) {
    return -CmpPIntPtrObj(o, a, b);
}

}  // namespace

// Compares the leading digits of two texts and returns -999 when numbers cannot decide. "12a"
// against "7b" gives 1, as 12 and 7 differ; "5a" against "5b" gives -999, as the numbers tie and
// text remains. A negative length means zero-terminated text.
Integer CompareNumberStr(const char* P1, const char* P2, Integer L1, Integer L2) {
    auto scan = [](const char* p, Integer len, Int64& value, bool& rest) -> bool {
        Integer i = 0;
        value = 0;
        while ((len < 0 ? p[i] != 0 : i < len) && p[i] >= '0' && p[i] <= '9') {
            value = value * 10 + (p[i] - '0');
            // The test after each digit keeps value far from Int64 overflow. 2147483648 is already
            // rejected, and the caller compares as text.
            if (value > INT32_MAX) return false;
            ++i;
        }
        // No leading digit, as in an empty text, " 5" or "-5", means the text is not taken as a
        // number.
        if (i == 0) return false;
        rest = len < 0 ? p[i] != 0 : i < len;
        return true;
    };
    Int64 v1, v2;
    bool rest1 = false, rest2 = false;
    if (!P1 || !P2 || !scan(P1, L1, v1, rest1) || !scan(P2, L2, v2, rest2)) return -999;
    if (v1 != v2) return v1 < v2 ? -1 : 1;
    if (rest1 || rest2) return -999;
    // Equal numbers are separated by length: "007" with length 3 follows "7" with length 1. When
    // both lengths are -1 the result is 0.
    return L1 < L2 ? -1 : (L1 > L2 ? 1 : 0);
}

Integer CompareLongStr(const void* P1, const void* P2, Integer Flags) {
    Integer l1 = LongBufLength(P1), l2 = LongBufLength(P2);
    // An empty buffer sorts before a filled one, and two empty ones are equal, so CmpChars sees
    // only buffers with content.
    if (l1 == 0 || l2 == 0) return l1 == l2 ? 0 : (l1 == 0 ? -1 : 1);
    return ::CmpChars(static_cast<const char*>(P1), static_cast<const char*>(P2), l1, l2, Flags);
}

namespace {
// The signed compares of the short integer sectors bound to signed values.
template <class T>
Integer CmpSigned(const void* P1, const void* P2) {
    // Comparing instead of subtracting gives exactly -1, 0 or 1. The descending variants below
    // pass the records in swapped order.
    T a, b;
    std::memcpy(&a, P1, sizeof(T));
    std::memcpy(&b, P2, sizeof(T));
    return a < b ? -1 : (a > b ? 1 : 0);
}
Integer CmpPShortIntObj(void*, const void* P1, const void* P2) {
    return CmpSigned<int8_t>(P1, P2);
}
Integer CmpPShortIntDescObj(void*, const void* P1, const void* P2) {
    return CmpSigned<int8_t>(P2, P1);
}
Integer CmpPSmallIntObj(void*, const void* P1, const void* P2) {
    return CmpSigned<int16_t>(P1, P2);
}
Integer CmpPSmallIntDescObj(void*, const void* P1, const void* P2) {
    return CmpSigned<int16_t>(P2, P1);
}
}  // namespace

// ---- TSector ---------------------------------------------------------------------------

void TSector::SetSigned(bool Value) {
    if (Signed == Value) return;
    Signed = Value;
    // The routines for 1 and 2 byte values depend on Signed, so the choice must be made again.
    InitCompares();
}

// A nil record means the current record (TempBuffer during an edit), for the stored value,
// its status and the calculated values alike.
Pointer TSector::CurrentIfNil(const void* Rec) {
    return Rec ? const_cast<void*>(Rec) : Relation->GetRecord();
}

// Desc, Size, DataType, Signed and the presence of OnCompareSectors are read here and fixed into
// the two pointers. After a change to one of them, this has to run again before the numeric
// compares reflect it.
void TSector::InitCompares() {
    struct Pair {
        Integer (*asc)(void*, const void*, const void*);
        Integer (*desc)(void*, const void*, const void*);
    };
    // A type or size with no case below keeps the CmpStubObj pair, so DataCompare.Code is always
    // callable.
    Pair pair{&CmpStubObj, &CmpStubObj};
    void* obj = nullptr;
    switch (DataType) {
        case sdtInteger:
        case sdtPointer:
        case sdtDate:
        case sdtTime:
            switch (Size) {
                case 1:
                    pair = Signed ? Pair{&CmpPShortIntObj, &CmpPShortIntDescObj}
                                  : Pair{&CmpPByteObj, &CmpPByteDescObj};
                    break;
                case 2:
                    pair = Signed ? Pair{&CmpPSmallIntObj, &CmpPSmallIntDescObj}
                                  : Pair{&CmpPWordObj, &CmpPWordDescObj};
                    break;
                case 4:
                    pair = {&CmpPIntObj, &CmpPIntDescObj};
                    break;
                case 8:
                    if (DataType == sdtPointer) pair = {&CmpPIntPtrObj, &CmpPIntPtrDescObj};
                    break;
                default:
                    break;
            }
            break;
        case sdtFloat:
        case sdtDateTime:
            pair = {&CmpPDblObj, &CmpPDblDescObj};
            break;
        case sdtCurrency:
            pair = {&CmpPCurObj, &CmpPCurDescObj};
            break;
        case sdtBoolean:
            pair = {&CmpPWordBoolObj, &CmpPWordBoolDescObj};
            break;
        case sdtInt64:
            pair = {&CmpPInt64Obj, &CmpPInt64DescObj};
            break;
        // The text compares negate by Desc themselves.
        case sdtString:
            // Both directions use the same thunk, and obj carries the sector that the thunk calls
            // back.
            pair = {&ThunkPChar, &ThunkPChar}, obj = this;
            break;
        case sdtLongString:
            pair = {&ThunkPLongStr, &ThunkPLongStr}, obj = this;
            break;
        case sdtBlob:
            pair = {&ThunkPLongBuf, &ThunkPLongBuf}, obj = this;
            break;
        default:
            break;
    }
    DataCompare = {Desc ? pair.desc : pair.asc, obj};
    SectorCompare =
        Relation && Relation->OnCompareSectors ? &TSector::CompareExternal : &TSector::Compare;
}

Integer TSector::CmpChars(const char* P1, const char* P2, Integer L1, Integer L2) {
    if (NumberCompare) {
        // Texts that do not compare as numbers fall through to the character compare with the
        // sector's flags.
        Integer r = CompareNumberStr(P1, P2, L1, L2);
        if (r != -999) return r;
    }
    return ::CmpChars(P1, P2, L1, L2, CompareFlags);
}

Integer TSector::CmpPChar(const void* A, const void* B) {
    // Fixed strings compare as zero-terminated texts (so "007" equals "7" by number); one that
    // fills its Size bytes ends there.
    const char* a = static_cast<const char*>(A);
    const char* b = static_cast<const char*>(B);
    // ta and tb must live until the compare is done, because a and b may point into them.
    AnsiString ta, tb;
    if (!std::memchr(a, 0, size_t(Size))) a = ta.assign(a, size_t(Size)).c_str();
    if (!std::memchr(b, 0, size_t(Size))) b = tb.assign(b, size_t(Size)).c_str();
    Integer r = CmpChars(a, b, -1, -1);
    return Desc ? -r : r;
}

Integer TSector::CmpPLongStr(const void* A, const void* B) {
    Pointer ha = HandleAt(A), hb = HandleAt(B);
    // The length of a long string counts its terminating zero.
    Integer la = ha ? LongBufLength(ha) - 1 : 0, lb = hb ? LongBufLength(hb) - 1 : 0;
    if (la < 0) la = 0;
    if (lb < 0) lb = 0;
    // Real lengths are passed here, so under NumberCompare "007" and "7" do not tie as they do for
    // fixed strings.
    Integer r = CmpChars(ha ? static_cast<const char*>(ha) : "",
                         hb ? static_cast<const char*>(hb) : "", la, lb);
    return Desc ? -r : r;
}

Integer TSector::CmpPLongBuf(const void* A, const void* B) {
    // Blobs are compared over their whole stored length, with no terminating zero deducted and
    // without NumberCompare.
    Integer r = CompareLongStr(HandleAt(A), HandleAt(B), CompareFlags);
    return Desc ? -r : r;
}

// Leaves direction to CompareDataCalc, which negates the result itself.
Integer TSector::CmpCalcPChar(const void* Rec1, const void* Rec2) {
    AnsiString a = GetBufString(const_cast<void*>(Rec1));
    AnsiString b = GetBufString(const_cast<void*>(Rec2));
    // The texts are cut to what the slot can hold, so a calculated text compares like a stored
    // one: a SlotSize of 10 leaves 9 characters.
    if (Integer(a.size()) >= SlotSize) a.resize(size_t(std::max(SlotSize - 1, 0)));
    if (Integer(b.size()) >= SlotSize) b.resize(size_t(std::max(SlotSize - 1, 0)));
    return CmpChars(a.c_str(), b.c_str(), -1, -1);
}

Integer TSector::CompareData(const void* Rec1, const void* Rec2) {
    // Without a place in the record there is nothing to compare, so the records count as equal.
    if (Offset < 0) return 0;
    const Byte* r1 = static_cast<const Byte*>(Rec1 ? Rec1 : Relation->GetRecord());
    const Byte* r2 = static_cast<const Byte*>(Rec2 ? Rec2 : Relation->GetRecord());
    return DataCompare.Code(DataCompare.Obj, r1 + Offset, r2 + Offset);
}

// Fetches both values through the typed buffer getters instead of reading slots. Types without a
// case, such as long strings and blobs, compare as equal.
Integer TSector::CompareDataCalc(const void* Rec1, const void* Rec2) {
    Pointer r1 = CurrentIfNil(Rec1), r2 = CurrentIfNil(Rec2);
    Integer r;
    switch (DataType) {
        case sdtInteger:
        case sdtTime:
            r = CompareInteger(GetBufInteger(r1), GetBufInteger(r2));
            break;
        case sdtFloat:
        case sdtDateTime:
        case sdtDate:
            r = CompareFloat(GetBufFloat(r1), GetBufFloat(r2));
            break;
        case sdtCurrency: {
            Currency a = GetBufCurrency(r1), b = GetBufCurrency(r2);
            r = a < b ? -1 : (a > b ? 1 : 0);
            break;
        }
        case sdtBoolean:
            r = CompareBool(GetBufBoolean(r1), GetBufBoolean(r2));
            break;
        case sdtInt64:
            r = CompareInt64(GetBufInt64(r1), GetBufInt64(r2));
            break;
        case sdtString:
            r = CmpCalcPChar(r1, r2);
            break;
        case sdtPointer:
            r = CompareInt64(Int64(reinterpret_cast<intptr_t>(GetBufPointer(r1))),
                             Int64(reinterpret_cast<intptr_t>(GetBufPointer(r2))));
            break;
        default:
            r = 0;
            break;
    }
    return Desc ? -r : r;
}

// Orders by presence alone and returns 0 when both values are present or both are null. The
// direction is already worked in: with nulLow a null first record gives -1 ascending and 1 when
// Desc is set.
Integer TSector::CompareStatus(const void* Rec1, const void* Rec2) {
    bool p1 = !BufIsNull(CurrentIfNil(Rec1));
    bool p2 = !BufIsNull(CurrentIfNil(Rec2));
    if (p1 == p2) return 0;
    bool nullsLast = (NullOrder == nulHigh && !Desc) || (NullOrder == nulLow && Desc);
    // Rec1 null: before (or after) the present Rec2.
    if (!p1) return nullsLast ? 1 : -1;
    return nullsLast ? -1 : 1;
}

Integer TSector::Compare(const void* Rec1, const void* Rec2) {
    // With nulNone presence is ignored, and null values take part by whatever their data reads as.
    if (NullOrder != nulNone) {
        Integer r = CompareStatus(Rec1, Rec2);
        if (r != 0) return r;
    }
    return calculated_ ? CompareDataCalc(Rec1, Rec2) : CompareData(Rec1, Rec2);
}

Integer TSector::CompareExternal(const void* Rec1, const void* Rec2) {
    // InitCompares binds this method only when a handler is assigned, which is why the handler is
    // not tested here.
    return Relation->OnCompareSectors(this, Rec1, Rec2);
}

// Serves searching and matching as well as order. Bit 1 of Flags ignores case and bit 2 asks
// whether the text of Rec1 occurs in that of Rec2; both affect character sectors only.
Integer TSector::CompareDataEx(const void* Rec1, const void* Rec2, Integer Flags) {
    Pointer r1 = CurrentIfNil(Rec1), r2 = CurrentIfNil(Rec2);
    if (!IsCharSector()) {
        // The '&' prefix matches on shared bits: 6 and 3 share bit 2 and give 0, while 4 and 3
        // share none and give -1.
        if (OrderPrefix == '&') return (GetBufInt64(r1) & GetBufInt64(r2)) != 0 ? 0 : -1;
        return (this->*SectorCompare)(Rec1, Rec2);
    }
    if (NullOrder != nulNone) {
        Integer r = CompareStatus(Rec1, Rec2);
        if (r != 0) return r;
    }
    AnsiString a = GetBufString(r1), b = GetBufString(r2);
    if (Flags & 1) {
        a = AnsiUpperCase(a);
        b = AnsiUpperCase(b);
    }
    // This result only tells match from no match, so Desc is not applied. An empty text in Rec1
    // matches everything.
    if (Flags & 2) return Pos(a, b) > 0 || a.empty() ? 0 : -1;
    Integer r = CompareFlags < 0 ? CompareStr(a, b) : AnsiCompareStr(a, b);
    // Text compares may return a difference of any size; callers get -1, 0 or 1.
    r = Sign(r);
    return Desc ? -r : r;
}

// Appends to the long buffer in place; a long string keeps at most Size - 1 characters.
void TStrSector::AppendValue(const char* P, Integer N) {
    // The handle is used only while the value is present; otherwise appending starts from no
    // buffer.
    Pointer h = Present() ? GetHandle() : nullptr;
    if (DataType != sdtLongString) {
        AppendLongBuf(h, LongBufLength(h), P, N);
        SetData(&h);
        return;
    }
    Integer chars = std::max(LongBufLength(h) - 1, 0);
    // One byte stays reserved for the zero. With Size 10 and 6 characters stored, appending 5
    // keeps 10 - 1 - 6 = 3 of them.
    Integer n = std::min(N, std::max(std::max(Size, 1) - 1 - chars, 0));
    if (n > 0) {
        // Writing starts at chars, over the old terminating zero; a new zero is appended
        // afterwards.
        AppendLongBuf(h, chars, P, n);
        SetData(&h);  // the slot holds the grown buffer before anything else can fail
        const char zero = 0;
        AppendLongBuf(h, chars + n, &zero, 1);
    }
    SetData(&h);
}

// ---- TMapSector ------------------------------------------------------------------------

Integer TMapSector::Rank(Integer Value) const {
    for (size_t i = 0; i < OrderMap.size(); ++i)
        if (OrderMap[i] == Value) return 0x70000000 + Integer(i);
    return Value;
}

// Replaces the compare chosen by InitCompares with one on ranks, so Desc has to be applied here.
Integer TMapSector::CompareData(const void* Rec1, const void* Rec2) {
    Integer a = Rank(GetBufInteger(const_cast<void*>(Rec1 ? Rec1 : Relation->GetRecord())));
    Integer b = Rank(GetBufInteger(const_cast<void*>(Rec2 ? Rec2 : Relation->GetRecord())));
    Integer r = CompareInteger(a, b);
    return Desc ? -r : r;
}

Integer TMapSector::CompareDataCalc(const void* Rec1, const void* Rec2) {
    return CompareData(Rec1, Rec2);
}

// ---- aggregation -----------------------------------------------------------------------

// A Null Value adds nothing to a sum, product, minimum or maximum.
void TSector::AggrVal(TAggregation Aggregation, const Variant& Value) {
    // A null sector has nothing to compare with, so the first value is simply taken over.
    if ((Aggregation == agMin || Aggregation == agMax) && IsNull()) Aggregation = agNone;
    bool isCurrency = DataType == sdtCurrency;
    switch (Aggregation) {
        case agNone:
            SetAsVariant(Value);
            break;
        case agSum:
            if (Value.IsNull()) break;
            if (isCurrency) {
                // The currency sum is formed in a Variant from the raw amount, which avoids
                // passing the running total through a double.
                Variant sum = Variant::OfCurrencyRaw(GetAsCurrency().Raw()) + Value;
                SetAsCurrency(Currency::FromRaw(sum.AsCurrencyRaw()));
            } else {
                SetAsFloat(GetAsFloat() + Value.AsDouble());
            }
            break;
        case agMin:
        case agMax: {
            if (Value.IsNull()) break;
            bool wantMin = Aggregation == agMin;
            if (isCurrency) {
                Currency a = GetAsCurrency(), b = Currency::FromRaw(Value.AsCurrencyRaw());
                if (wantMin ? b < a : b > a) SetAsCurrency(b);
            } else {
                double a = GetAsFloat(), b = Value.AsDouble();
                if (wantMin ? b < a : b > a) SetAsFloat(b);
            }
            break;
        }
        case agCount:
            // Each call counts, even one with a Null Value.
            SetAsInteger(GetAsInteger() + 1);
            break;
        case agMul:
            if (Value.IsNull()) break;
            SetAsFloat((Variant(GetAsFloat()) * Value).AsDouble());
            break;
        default:
            break;  // agAvg, agList, agUList
    }
}

void TStrSector::AggrVal(TAggregation Aggregation, const Variant& Value) {
    bool isText = Value.VType() == varString || Value.VType() == varOleStr;
    // Lists accept values of any type as text, while a sum joins only text. No separator is added.
    if (Aggregation == agList || (isText && Aggregation == agSum)) {
        AnsiString text = VarToStr(Value);
        // An empty text changes nothing, so a null sector stays null.
        if (text.empty()) return;
        if (Indirect)
            AppendValue(text.data(), Integer(text.size()));
        else
            SetAsString(GetAsString() + text);
        return;
    }
    // Numbers, dates and Null follow the base rules, which read and write this sector through its
    // own converting methods.
    if (!isText) {
        TSector::AggrVal(Aggregation, Value);
        return;
    }
    if ((Aggregation == agMin || Aggregation == agMax) && IsNull()) Aggregation = agNone;
    switch (Aggregation) {
        case agNone:
            SetAsVariant(Value);
            break;
        case agMin:
        case agMax: {
            AnsiString a = GetAsString(), b = Value.AsString();
            // Minimum and maximum of texts use CompareStr, whatever CompareFlags says about
            // ordering.
            Integer r = CompareStr(b, a);
            if (Aggregation == agMin ? r < 0 : r > 0) SetAsString(b);
            break;
        }
        case agCount:
        case agMul:
            TSector::AggrVal(Aggregation, Value);
            break;
        default:
            break;
    }
}
