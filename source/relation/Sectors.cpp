// Sectors: unit routines and the sector base (layout, raw access, buffer accessors, value
// assignment checks).
#include "relation/Sectors.h"

#include <cmath>
#include <cstdlib>

#include "core/zvSysConv.h"
#include "core/zvSysStr.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrBasics.h"
#include "relation/SectorsInline.h"

using sectors_detail::TTempBufferScope;

namespace {

// A name without a sign comes back untouched, spaces included; only a signed one is trimmed after
// the sign is cut, so "+ Name" gives "Name". The sign is looked for in the very first character.
AnsiString StripOrderPrefix(const AnsiString& name) {
    if (!name.empty() && (name[0] == '+' || name[0] == '-')) return Trim(name.substr(1));
    return name;
}

}  // namespace

// ---- unit routines -----------------------------------------------------------------------

bool IsSeekIndex(const AnsiString& Index, const AnsiString& Fields) {
    // Walks both lists in step; ExtractFieldName moves the 1-based positions fi and ii past each
    // name. The answer is true when Fields, in order, forms the leading part of Index, whatever
    // the sort signs. Fields A, B match an index on +A, -B, C, but B alone does not. An empty
    // Fields matches any index.
    Integer fi = 1, ii = 1;
    while (fi <= Integer(Fields.size())) {
        AnsiString f = StripOrderPrefix(ExtractFieldName(Fields, fi));
        // Index ran out while Fields still has names, so the index is too short to cover them.
        if (ii > Integer(Index.size())) return false;
        AnsiString k = StripOrderPrefix(ExtractFieldName(Index, ii));
        if (!TextEqual(f, k)) return false;
    }
    return true;
}

// The mask drops the flag bits first, so a flagged type gets the same class as its base type. The
// class chosen here must accept the type in its own CheckDataType, or InitSector raises.
TClass DefaultSectorClass(Word DataType) {
    switch (DataType & sdtBaseTypeMask) {
        case sdtDateTime:
        case sdtDate:
        case sdtTime:
            return TDBSector::StaticClass();
        case sdtVariant:
        case sdtInterface:
            return TVarSector::StaticClass();
        case sdtString:
        case sdtByteArray:
            return TStrSector::StaticClass();
        default:
            return TSector::StaticClass();
    }
}

Integer DefaultSectorSize(Word DataType) {
    // The BLOB code is compared whole, ahead of the mask, so this test has to stay before the
    // switch.
    if (DataType == sdtBlob) return 0;
    switch (DataType & sdtBaseTypeMask) {
        case sdtInteger:
            return 4;
        case sdtFloat:
        case sdtCurrency:
        case sdtDateTime:
            return 8;
        case sdtBoolean:
            return 2;
        case sdtInt64:
            return 8;
        case sdtString:
            // CanAcceptVar wants a text shorter than Size, so the default width holds at most 255
            // characters.
            return 256;
        case sdtPointer:
            return Integer(sizeof(Pointer));
        case sdtDate:
        case sdtTime:
            return 4;
        default:
            // Variants land here too; TVarSector::CheckDataType later replaces the 8 with
            // sizeof(Variant).
            return 8;
    }
}

// ---- TSector: creation and layout --------------------------------------------------------

namespace {
Integer CmpStubCode(void*, const void*, const void*) {
    return 0;
}
const char* const kBadDataType = "Неверный тип данных %d для сектора %s"_z;
const char* const kBadCalcType = "Тип данных %d не допустим для вычислимого сектора"_z;
}  // namespace

// The argument is cast from an untyped pointer with no check, so the caller must pass the address
// of a TRelation itself. The same holds for the other factories below.
TObject* TSector::Factory(const void* relation) {
    return new TSector(static_cast<TRelation*>(const_cast<void*>(relation)));
}
TObject* TMapSector::Factory(const void* relation) {
    return new TMapSector(static_cast<TRelation*>(const_cast<void*>(relation)));
}
TObject* TStrSector::Factory(const void* relation) {
    return new TStrSector(static_cast<TRelation*>(const_cast<void*>(relation)));
}
TObject* TDBSector::Factory(const void* relation) {
    return new TDBSector(static_cast<TRelation*>(const_cast<void*>(relation)));
}
TObject* TVarSector::Factory(const void* relation) {
    return new TVarSector(static_cast<TRelation*>(const_cast<void*>(relation)));
}

namespace {
// The vtable entries of a sector's GetData and SetData.
struct TDataSlots {
    const void* get;
    const void* set;
    bool operator==(const TDataSlots&) const = default;
};
// Looks the entries up through the object's own vtable, so the result reflects its run-time class:
// a class that overrides either method yields a different pair.
TDataSlots DataSlotsOf(const TSector* s) {
    return {sectors_detail::VtableEntry(s, &TSector::GetData),
            sectors_detail::VtableEntry(s, &TSector::SetData)};
}
}  // namespace

// Only stores the relation and does not touch it, which is what lets the probes below be built on
// a null relation. Both compare hooks start as stubs that answer 0, so any two values count as
// equal until the hooks are replaced.
TSector::TSector(TRelation* ARelation)
    : Relation(ARelation),
      CompareFlags(Integer(NORM_IGNORECASE)),
      DataCompare{&CmpStubCode, nullptr},
      SectorCompare(&TSector::CmpStubRec) {}

// True when neither GetData nor SetData is overridden. The reference pair is taken once from a
// throwaway plain TSector and kept. Don't call this from a constructor: there the vtable is still
// that of the class being built, so an override further down would be missed.
bool TSector::KeepsDataAccess() const {
    static const TDataSlots base = [] {
        TSector probe(nullptr);
        return DataSlotsOf(&probe);
    }();
    return DataSlotsOf(this) == base;
}

Integer TSector::CmpStubRec(const void*, const void*) {
    return 0;
}

[[noreturn]] static void RaiseBadType(TSector* s) {
    throw Exception(Format(kBadDataType, {Integer(s->DataType), s->ClassName()}));
}

// DataType is compared whole, flags included, so a combination not listed raises. The accepted
// fixed-width types have any declared Size overwritten.
void TSector::CheckDataType() {
    switch (DataType) {
        // An integer keeps its declared Size, because RawInt reads it by width and sign.
        case sdtInteger:
            break;
        case sdtFloat:
        case sdtCurrency:
        case sdtBoolean:
        case sdtInt64:
        case sdtPointer:
            Size = DefaultSectorSize(DataType);
            break;
        default:
            RaiseBadType(this);
    }
}

void TMapSector::CheckDataType() {
    if (DataType != sdtInteger) RaiseBadType(this);
}

void TStrSector::CheckDataType() {
    switch (DataType) {
        case sdtString:
            break;
        case sdtLongString:
        case sdtBlob:
            // These two types are refused for a calculated sector; a fixed-width sdtString passes
            // and keeps its declared Size.
            if (calculated_) throw Exception(Format(kBadCalcType, {Integer(DataType)}));
            break;
        default:
            RaiseBadType(this);
    }
}

void TDBSector::CheckDataType() {
    switch (DataType) {
        case sdtDateTime:
        case sdtDate:
        case sdtTime:
            Size = DefaultSectorSize(DataType);
            break;
        default:
            RaiseBadType(this);
    }
}

void TVarSector::CheckDataType() {
    switch (DataType) {
        case sdtVariant:
            Size = Integer(sizeof(Variant));
            break;
        case sdtInterface:
            Size = Integer(sizeof(Pointer));
            break;
        default:
            RaiseBadType(this);
    }
    // Set even when the type carries no indirect flag. InitSector then still takes SlotSize from
    // Size, so the whole Variant or pointer sits in the slot.
    Indirect = true;
}

// Settles the layout from DataType and Size, and must run before SetupOfs, which needs SlotSize.
// The order inside matters: Indirect is reset before CheckDataType because TVarSector turns it on
// there, and SlotSize is set after it because CheckDataType may change Size.
void TSector::InitSector() {
    // Cached here, once the object is fully built, so the fast paths test a flag instead of
    // comparing vtable entries on each read.
    directData_ = KeepsDataAccess();
    readKind_ = TReadKind::General;
    Indirect = false;
    CheckDataType();
    if (Size < 0) Size = 0;
    if (DataType & sdtIndirectFlag) {
        // The slot holds just a pointer, so Size and SlotSize may differ from here on; offsets and
        // raw access go by SlotSize.
        SlotSize = Integer(sizeof(Pointer));
        Indirect = true;
    } else {
        SlotSize = Size;
    }
    InitCompares();
}

// A linear search by identity, so the cost grows with the number of sectors; -1 means the relation
// does not list this sector.
Integer TSector::GetIndex() const {
    const auto& items = Relation->SectorItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == this) return Integer(i);
    return -1;
}

void TSector::SetDesc(bool Value) {
    if (Desc == Value) return;
    Desc = Value;
    // The compare setup is redone whenever the direction really changes; setting Desc directly
    // would skip it.
    InitCompares();
}

// Reserves the slot plus one status byte behind it. With Counter 10 and SlotSize 4 the value takes
// bytes 10 to 13, the status byte is 14 and Counter becomes 15. For a calculated sector the
// returned offset carries kCalcOffsetFlag, while Counter moves on without it.
Integer TSector::SetupOfs(Integer& Counter) {
    Integer ofs = Counter;
    if (calculated_) ofs = Integer(Cardinal(ofs) | kCalcOffsetFlag);
    Counter += SlotSize + 1;
    return ofs;
}

// ---- raw access ------------------------------------------------------------------------

bool TSector::GetData(void* Buffer) {
    return Relation->ReadSector(Buffer, Offset, SlotSize);
}
void TSector::SetData(const void* Buffer) {
    Relation->WriteSector(Buffer, Offset, SlotSize);
}

// Returns the value's bytes, or null when there is no value. With no override and direct slots the
// pointer comes from PresentSlot; otherwise the value is read through the virtual GetData into
// scratch_. That pointer lasts only until the next call, which may overwrite or reallocate the
// buffer.
Byte* TSector::PresentSlow() {
    if (directData_ && Relation->directSlots_) return Relation->PresentSlot(Offset, SlotSize);
    if (scratch_.size() < size_t(SlotSize) + 1) scratch_.resize(size_t(SlotSize) + 1);
    return GetData(scratch_.data()) ? scratch_.data() : nullptr;
}

void TSector::PutValueSlow(const void* Src, size_t N) {
    // N must not exceed SlotSize + 1, the length of this buffer. Bytes beyond N stay zero, so a
    // 2-byte value in a 4-byte slot is written with a zeroed upper part. Going through SetData
    // keeps overrides in force.
    std::vector<Byte> value(size_t(SlotSize) + 1, 0);
    std::memcpy(value.data(), Src, N);
    SetData(value.data());
}

bool TSector::GetSectorData(void* Buffer) {
    return GetData(Buffer);
}
Integer TSector::GetSectorDataSize() {
    // This is the declared width, not SlotSize: for a type with the indirect flag the slot itself
    // is only pointer-sized.
    return Size;
}
void TSector::SetSectorData(const void* Buffer) {
    SetData(Buffer);
}
// The length is ignored at this level; SetData passes SlotSize as the width, so Buffer must supply
// that many bytes.
void TSector::SetSectorDataSize(const void* Buffer, Integer) {
    SetData(Buffer);
}
void TSector::InitData(const void* Value, Integer) {
    SetData(Value);
}

// Does nothing at this level; both record pointers are left alone.
void TSector::MoveData(Pointer Source, Pointer Dest) {
    (void)Source;
    (void)Dest;
}

bool TSector::GetStatus(Byte Mask) {
    // True when at least one bit of Mask is set, not necessarily all of them.
    return (Relation->ReadSectorStatus(Offset, SlotSize) & Mask) != 0;
}

void TSector::SetStatus(Byte Mask, bool On) {
    // A sector without a place in the record has no status byte to change.
    if (Offset == kNoOffset) return;
    Byte st = Relation->ReadSectorStatus(Offset, SlotSize);
    // Reading first and changing only the Mask bits keeps the others: status 5 with mask 4
    // switched off becomes 1.
    st = On ? Byte(st | Mask) : Byte(st & ~Mask);
    Relation->WriteSectorStatus(Offset, SlotSize, st);
}

bool TSector::IsNull() {
    return !GetData(nullptr);
}
void TSector::Clear() {
    SetData(nullptr);
}

// ---- buffer accessors ------------------------------------------------------------------

AnsiString TSector::GetBufString(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return GetAsString();
}
namespace {
// Supplies the vtable entry of the base getter, against which the direct reads test a sector: a
// different entry means the getter is overridden and the slot must not be read behind its back.
[[gnu::noinline]] const void* ComputeBaseGetter(bool Float) {
    TSector probe(nullptr);
    return Float ? sectors_detail::VtableEntry(&probe, &TSector::GetAsFloat)
                 : sectors_detail::VtableEntry(&probe, &TSector::GetAsInteger);
}
inline const void* BaseGetAsIntegerEntry() {
    static const void* const entry = ComputeBaseGetter(false);
    return entry;
}
inline const void* BaseGetAsFloatEntry() {
    static const void* const entry = ComputeBaseGetter(true);
    return entry;
}
template <typename T, T (TSector::*Getter)()>
[[gnu::noinline]] T GetOnBuffer(TSector* Sector, Pointer Rec) {
    TTempBufferScope s(Sector->Relation, Rec);
    return (Sector->*Getter)();
}
}  // namespace

Integer TSector::GetBufInteger(Pointer Rec) {
    // A stored integer whose reads nothing overrides: the slot of Rec, as GetAsInteger reads it.
    if (Rec && DataType == sdtInteger && Offset >= 0 && directData_ && Relation->directSlots_ &&
        sectors_detail::VtableEntry(this, &TSector::GetAsInteger) == BaseGetAsIntegerEntry()) {
        const Byte* p = static_cast<const Byte*>(Rec) + Offset;
        // The status byte follows the slot: with Offset 10 and SlotSize 4 the value starts at byte
        // 10 and the present bit is in byte 14. An absent value reads as 0.
        return (p[SlotSize] & ssPresent) ? sectors_detail::RawInt(p, Size, Signed) : 0;
    }
    return GetOnBuffer<Integer, &TSector::GetAsInteger>(this, Rec);
}
Int64 TSector::GetBufInt64(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return GetAsInt64();
}
// The same conditions as the direct path of GetBufFloat, except for the null test on the record,
// which is left to the caller. Keep the two in step: if one accepts a sector the other rejects, a
// direct read could bypass an override.
bool TRelation::ReadsNumberSlot(const TSector* Sector) const {
    return (Sector->DataType == sdtInteger || Sector->DataType == sdtFloat) &&
           Sector->Offset >= 0 && Sector->directData_ && Sector->Relation->directSlots_ &&
           sectors_detail::VtableEntry(Sector, &TSector::GetAsFloat) == BaseGetAsFloatEntry();
}
double TSector::GetBufFloat(Pointer Rec) {
    // A stored number whose reads nothing overrides: the slot of Rec, as GetAsFloat reads it.
    if (Rec && (DataType == sdtInteger || DataType == sdtFloat) && Offset >= 0 && directData_ &&
        Relation->directSlots_ &&
        sectors_detail::VtableEntry(this, &TSector::GetAsFloat) == BaseGetAsFloatEntry()) {
        const Byte* p = static_cast<const Byte*>(Rec) + Offset;
        if (!(p[SlotSize] & ssPresent)) return 0;
        // A float slot can be read as a full double because CheckDataType forces its Size to the
        // default of 8; an integer goes by its own width and sign first.
        return DataType == sdtFloat ? sectors_detail::At<double>(p)
                                    : double(sectors_detail::RawInt(p, Size, Signed));
    }
    return GetOnBuffer<double, &TSector::GetAsFloat>(this, Rec);
}
Currency TSector::GetBufCurrency(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return GetAsCurrency();
}
bool TSector::GetBufBoolean(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return GetAsBoolean();
}
Pointer TSector::GetBufPointer(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return GetAsPointer();
}
Variant TSector::GetBufVariant(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return GetAsVariant();
}
// Buffer writes have no direct route: each goes through the virtual setter, so an override sees
// writes to Rec as well.
void TSector::SetBufString(Pointer Rec, const AnsiString& Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsString(Value);
}
void TSector::SetBufInteger(Pointer Rec, Integer Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsInteger(Value);
}
void TSector::SetBufInt64(Pointer Rec, Int64 Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsInt64(Value);
}
void TSector::SetBufFloat(Pointer Rec, double Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsFloat(Value);
}
void TSector::SetBufBoolean(Pointer Rec, bool Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsBoolean(Value);
}
void TSector::SetBufPointer(Pointer Rec, Pointer Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsPointer(Value);
}
void TSector::SetBufVariant(Pointer Rec, const Variant& Value) {
    TTempBufferScope s(Relation, Rec);
    SetAsVariant(Value);
}
bool TSector::BufIsNull(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    return IsNull();
}
void TSector::BufClear(Pointer Rec) {
    TTempBufferScope s(Relation, Rec);
    Clear();
}
bool TSector::GetBufStatus(Pointer Rec, Byte Mask) {
    TTempBufferScope s(Relation, Rec);
    return GetStatus(Mask);
}
void TSector::SetBufStatus(Pointer Rec, Byte Mask, bool On) {
    TTempBufferScope s(Relation, Rec);
    SetStatus(Mask, On);
}

// ---- assignment from open-array elements -------------------------------------------------

void TSector::AssignValue(const TVarRec& V) {
    switch (V.VType) {
        case vtInteger:
            SetAsInteger(V.VInteger);
            break;
        case vtBoolean:
            SetAsBoolean(V.VBoolean);
            break;
        case vtChar:
            SetAsString(AnsiString(1, V.VChar));
            break;
        case vtString:
        // Both kinds are read through VPChar, so the text ends at its first zero character.
        case vtPChar:
            SetAsString(V.VPChar ? AnsiString(V.VPChar) : AnsiString());
            break;
        case vtAnsiString:
            SetAsString(V.VAnsiString ? *V.VAnsiString : AnsiString());
            break;
        case vtWideString:
            SetAsString(V.VWideString ? AnsiOf(*V.VWideString) : AnsiString());
            break;
        case vtExtended:
            SetAsFloat(double(V.VExtended));
            break;
        case vtPointer:
            SetAsPointer(const_cast<void*>(V.VPointer));
            break;
        case vtObject:
            SetAsPointer(V.VObject);
            break;
        case vtInterface:
            SetAsPointer(V.VInterface);
            break;
        case vtCurrency:
            SetAsCurrency(V.VCurrency ? *V.VCurrency : Currency());
            break;
        case vtVariant:
            SetAsVariant(V.VVariant ? *V.VVariant : Unassigned);
            break;
        case vtInt64:
            SetAsInt64(V.VInt64);
            break;
        default:
            // The sector keeps its old value for these kinds; nothing is raised.
            break;  // class, wide character, PWideChar
    }
}

namespace {

bool IsStringVar(const Variant& v) {
    TVarType t = v.VType();
    return t == varString || t == varOleStr;
}

// The fraction is x - Int(x), as the platform's Frac takes it: NaN and the infinities have
// none that is 0.
bool FractionIsZero(const Variant& v, Extended& x) {
    // Currency is stored as an integer scaled by 10000: raw 25000 gives 2.5 and fails, raw 20000
    // gives 2 and passes. The value is left in x even when the answer is false, so callers can go
    // on to a range test.
    x = v.VType() == varCurrency ? Extended(v.Data().VCurrency) / 10000.0L : Extended(v.AsDouble());
    // For an infinity the subtraction gives NaN, which is not equal to 0, so it is refused along
    // with NaN.
    return x - std::trunc(x) == 0;
}

// Turns an open-array element into a Variant so that CanAcceptVal can reuse the rules of
// CanAcceptVar. Kinds not listed give Unassigned, so add a case here before routing another kind
// this way.
Variant VarOfRec(const TVarRec& V) {
    switch (V.VType) {
        case vtExtended:
            return Variant(double(V.VExtended));
        case vtPChar:
            return Variant(AnsiString(V.VPChar ? V.VPChar : ""));
        case vtAnsiString:
            return Variant(V.VAnsiString ? *V.VAnsiString : AnsiString());
        case vtWideString:
            return Variant(V.VWideString ? *V.VWideString : WideString());
        case vtCurrency:
            // The scaled raw value is passed on as it is, so no rounding through a double takes
            // place.
            return Variant::OfCurrencyRaw(V.VCurrency ? V.VCurrency->Raw() : 0);
        case vtVariant:
            return V.VVariant ? *V.VVariant : Unassigned;
        default:
            return Unassigned;
    }
}

}  // namespace

// Only answers whether the value would fit; it changes nothing. Types and value kinds without a
// rule of their own are accepted.
bool TSector::CanAcceptVar(const Variant& V) {
    switch (DataType) {
        case sdtInteger: {
            if (V.VType() == varDouble || V.VType() == varCurrency) {
                Extended x;
                if (!FractionIsZero(V, x)) return false;
                // A whole number must also fit in 32 bits: 2147483647.0 passes, 2147483648.0 and
                // 3.5 do not.
                return x >= -2147483648.0L && x <= 2147483647.0L;
            }
            if (IsStringVar(V)) {
                Integer value, code;
                Val(V.AsString(), value, code);
                // Val sets code to 0 only when the whole text is a number; "12a" leaves the
                // position of the bad character there.
                return code == 0;
            }
            return true;
        }
        case sdtFloat:
            if (IsStringVar(V)) {
                Extended x;
                return TextToFloat(V.AsString(), x);
            }
            return true;
        case sdtInt64: {
            if (V.VType() == varDouble || V.VType() == varCurrency) {
                Extended x;
                return FractionIsZero(V, x);
            }
            if (IsStringVar(V)) {
                Int64 value;
                Integer code;
                Val(V.AsString(), value, code);
                return code == 0;
            }
            return true;
        }
        case sdtString:
        case sdtLongString:
            // Null is accepted before any conversion, whatever the width.
            if (V.IsNull()) return true;
            // The comparison is strict: with Size 10 a text of 9 characters passes and one of 10
            // does not.
            return Integer(VarToStr(V).size()) < Size;
        default:
            return true;
    }
}

// The counterpart of CanAcceptVar for open-array elements. Kinds with a simple test are judged in
// place, others are converted by VarOfRec, and the rest are accepted without a look at the value.
bool TSector::CanAcceptVal(const TVarRec& V) {
    switch (DataType) {
        case sdtInteger:
        case sdtInt64:
            switch (V.VType) {
                case vtExtended:
                case vtPChar:
                case vtAnsiString:
                case vtCurrency:
                case vtVariant:
                case vtWideString:
                    return CanAcceptVar(VarOfRec(V));
                case vtInt64:
                    // A 64-bit sector takes any such value; a 32-bit one refuses, for example,
                    // 2147483648, one past its top.
                    return DataType != sdtInteger ||
                           (V.VInt64 >= INT32_MIN && V.VInt64 <= INT32_MAX);
                default:
                    return true;
            }
        case sdtFloat:
            switch (V.VType) {
                case vtAnsiString:
                case vtVariant:
                case vtWideString:
                    return CanAcceptVar(VarOfRec(V));
                default:
                    return true;
            }
        case sdtString:
        case sdtLongString:
            switch (V.VType) {
                case vtAnsiString:
                    // A null string pointer counts as length 0, matching AssignValue, which stores
                    // an empty string for it.
                    return Integer(V.VAnsiString ? V.VAnsiString->size() : 0) < Size;
                case vtWideString:
                    return Integer(V.VWideString ? V.VWideString->size() : 0) < Size;
                case vtVariant:
                    return CanAcceptVar(VarOfRec(V));
                default:
                    return true;
            }
        default:
            return true;
    }
}
