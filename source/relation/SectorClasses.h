// The sector classes: the typed columns of a relation, and the unit routines they share.
//
// A sector holds no data: it knows where its value sits in a record, how wide it is and
// what type it has, and it reads and writes the value of its relation's current record
// (the record in TempBuffer when that is set, else the record at the cursor) with
// conversions between types. Every stored value is followed by one status byte.
#pragma once

#include <cstring>
#include <vector>

#include "core/zvSysStr.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/VarRec.h"
#include "platform/variant/Variant.h"
#include "relation/SectorsX.h"

class TRelation;
class TSector;

// Sector data type codes (16-bit Variant type codes with flag bits).
enum : Word {
    sdtInteger = 3,
    sdtFloat = 5,
    sdtCurrency = 6,
    sdtDateTime = 7,
    sdtBoolean = 11,
    sdtVariant = 12,
    sdtInterface = 13,
    sdtInt64 = 20,
    sdtString = 0x100,
    sdtPointer = 0x101,
    sdtDate = 0x118,
    sdtTime = 0x119,
    sdtLongString = 0x4100,
    sdtBlob = 0x6011,
    sdtByteArray = 0x2011,  // the base type of a BLOB
    sdtArrayFlag = 0x2000,
    sdtIndirectFlag = 0x4000,
    sdtCalculatedFlag = 0x8000,  // only as an argument of TRelation::AddSector
    sdtBaseTypeMask = 0x2FFF,    // the code without the indirect and calculated bits
};

// The status byte after every value.
enum : Byte {
    ssPresent = 1,   // the value is not null
    ssModified = 2,  // written since the record's status was last set to 1
    ssWritten = ssPresent | ssModified,
};

// Sector offsets: bit 31 places the value in the calculation buffer; -1 is no place.
constexpr Cardinal kCalcOffsetFlag = 0x80000000u;
constexpr Integer kNoOffset = -1;

enum TNullOrder : Byte { nulNone, nulLow, nulHigh };

// ---- unit routines -----------------------------------------------------------------------

// The name from the 1-based Pos up to the next ";" or the end, trimmed; Pos moves past ";".
// One routine serves the relation and the data-access classes: it is defined with them
// (platform/db/Fields.h declares it the same way).
AnsiString ExtractFieldName(const AnsiString& Text, Integer& Pos);
// True when every name of the ";"-list Fields equals (without case, "+"/"-" removed) the
// name at the same position of Index; an empty Fields gives True.
bool IsSeekIndex(const AnsiString& Index, const AnsiString& Fields);
TClass DefaultSectorClass(Word DataType);
Integer DefaultSectorSize(Word DataType);

// Number-aware compare of leading digit runs; -999 when the texts do not compare as
// numbers. A length of -1 means zero-terminated.
Integer CompareNumberStr(const char* P1, const char* P2, Integer L1, Integer L2);

// ---- sectors -----------------------------------------------------------------------------

// A raw compare of two value addresses: code and object.
struct TDataCompare {
    Integer (*Code)(void* Obj, const void* P1, const void* P2);
    void* Obj;
};

class TSector : public TObject, public ISector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TSector, TObject, &TSector::Factory)

    explicit TSector(TRelation* ARelation);
    ~TSector() override = default;
    TSector(const TSector&) = delete;
    TSector& operator=(const TSector&) = delete;

    AnsiString Name;
    TRelation* Relation;
    Integer CompareFlags;  // CmpChars flags; bit 31 = ordinal compare
    TDataCompare DataCompare;
    Integer (TSector::*SectorCompare)(const void* Rec1, const void* Rec2);
    bool NumberCompare = false;
    bool Desc = false;
    TNullOrder NullOrder = nulNone;
    Pointer Data = nullptr;
    // Offset of the value in the record; kCalcOffsetFlag: in the calculation buffer.
    Integer Offset = kNoOffset;
    Integer SlotSize = 0;
    Integer Size = 0;
    Word DataType = 0;
    bool Indirect = false;
    char OrderPrefix = 0;
    // An integer sector of 1 to 3 bytes bound to a signed value (a SMALLINT field): read,
    // compared and summed sign-extended. The stored bytes are the same either way.
    bool Signed = false;
    void SetSigned(bool Value);

    // Typed accessors of the current record (virtual slots 0..17).
    virtual double GetAsFloat();
    virtual void SetAsFloat(double Value);
    virtual Currency GetAsCurrency();
    virtual void SetAsCurrency(Currency Value);
    virtual AnsiString GetAsString();
    virtual void SetAsString(const AnsiString& Value);
    virtual Integer GetAsInteger();
    virtual void SetAsInteger(Integer Value);
    virtual Int64 GetAsInt64();
    virtual void SetAsInt64(Int64 Value);
    virtual bool GetAsBoolean();
    virtual void SetAsBoolean(bool Value);
    virtual Pointer GetAsPointer();
    virtual void SetAsPointer(Pointer Value);
    virtual Variant GetAsVariant();
    virtual void SetAsVariant(const Variant& Value);
    virtual bool GetStatus(Byte Mask);
    virtual void SetStatus(Byte Mask, bool On);
    // Indirect sectors only: release / copy the value of the current record.
    virtual void DoneData() {}
    virtual void MoveData(Pointer Source, Pointer Dest);
    virtual void CheckDataType();
    virtual void InitSector();
    virtual void InitData(const void* Value, Integer ASize);

    // SlotSize bytes of the value (nil = only test); returns whether it is present.
    virtual bool GetData(void* Buffer);
    // Stores SlotSize bytes with status 3; nil zero-fills with status 2.
    virtual void SetData(const void* Buffer);
    virtual bool GetSectorData(void* Buffer);
    virtual Integer GetSectorDataSize();
    virtual void SetSectorData(const void* Buffer);
    virtual void SetSectorDataSize(const void* Buffer, Integer ASize);
    virtual AnsiString Get_AsString() { return GetAsString(); }
    // Folds Value into the current record's value (the sector is the accumulator).
    virtual void AggrVal(TAggregation Aggregation, const Variant& Value);
    virtual bool IsNull();
    virtual void Clear();
    virtual Integer CompareData(const void* Rec1, const void* Rec2);
    virtual Integer CompareDataCalc(const void* Rec1, const void* Rec2);

    // The same on a given record buffer; TempBuffer is restored afterwards.
    AnsiString GetBufString(Pointer Rec);
    Integer GetBufInteger(Pointer Rec);
    Int64 GetBufInt64(Pointer Rec);
    double GetBufFloat(Pointer Rec);
    Currency GetBufCurrency(Pointer Rec);
    bool GetBufBoolean(Pointer Rec);
    Pointer GetBufPointer(Pointer Rec);
    Variant GetBufVariant(Pointer Rec);
    void SetBufString(Pointer Rec, const AnsiString& Value);
    void SetBufInteger(Pointer Rec, Integer Value);
    void SetBufInt64(Pointer Rec, Int64 Value);
    void SetBufFloat(Pointer Rec, double Value);
    void SetBufBoolean(Pointer Rec, bool Value);
    void SetBufPointer(Pointer Rec, Pointer Value);
    void SetBufVariant(Pointer Rec, const Variant& Value);
    bool BufIsNull(Pointer Rec);
    void BufClear(Pointer Rec);
    bool GetBufStatus(Pointer Rec, Byte Mask);
    void SetBufStatus(Pointer Rec, Byte Mask, bool On);

    void AssignValue(const TVarRec& V);
    bool CanAcceptVal(const TVarRec& V);
    bool CanAcceptVar(const Variant& V);

    bool IsCharSector() const {
        Word b = GetBaseType();
        return b == sdtString || b == sdtByteArray;
    }
    bool IsCalculated() const { return calculated_; }
    Word GetBaseType() const { return DataType & sdtBaseTypeMask; }
    Integer GetIndex() const;
    void SetDesc(bool Value);
    // The counter as the offset (bit 31 for a calculated sector); advances it by SlotSize + 1.
    Integer SetupOfs(Integer& Counter);

    // Comparison.
    virtual void InitCompares();
    Integer Compare(const void* Rec1, const void* Rec2);
    Integer CompareExternal(const void* Rec1, const void* Rec2);
    Integer CompareStatus(const void* Rec1, const void* Rec2);
    Integer CompareDataEx(const void* Rec1, const void* Rec2, Integer Flags);
    Integer CmpChars(const char* P1, const char* P2, Integer L1, Integer L2);
    Integer CmpPChar(const void* A, const void* B);
    Integer CmpPLongStr(const void* A, const void* B);
    Integer CmpPLongBuf(const void* A, const void* B);
    Integer CmpCalcPChar(const void* Rec1, const void* Rec2);
    Integer CmpStubRec(const void* Rec1, const void* Rec2);  // always 0
    Integer SortCompare(const void* Rec1, const void* Rec2) {
        return (this->*SectorCompare)(Rec1, Rec2);
    }

    // Releases an indirect value held at the slot address P (a calculation buffer slot).
    virtual void ReleaseSlot(Byte* P) { (void)P; }

    // ---- ISector (SectorsX.cpp): references are counted on the relation ----------------
    HRESULT QueryInterface(const TIID& iid, void** obj) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    int32_t SafeCallException(const TObject* exceptObject) override;
    HRESULT raw_Get_AsInteger(Integer* Value) override;
    HRESULT raw_Set_AsInteger(Integer Value) override;
    HRESULT raw_Get_AsFloat(double* Value) override;
    HRESULT raw_Set_AsFloat(double Value) override;
    HRESULT raw_Get_AsString(WideString* Value) override;
    HRESULT raw_Set_AsString(const WideString& Value) override;
    HRESULT raw_Get_AsBoolean(WordBool* Value) override;
    HRESULT raw_Set_AsBoolean(WordBool Value) override;
    HRESULT raw_Get_AsVariant(Variant* Value) override;
    HRESULT raw_Set_AsVariant(const Variant& Value) override;
    HRESULT raw_Get_BufInteger(Pointer Buffer, Integer* Value) override;
    HRESULT raw_Set_BufInteger(Pointer Buffer, Integer Value) override;
    HRESULT raw_Get_BufFloat(Pointer Buffer, double* Value) override;
    HRESULT raw_Set_BufFloat(Pointer Buffer, double Value) override;
    HRESULT raw_Get_BufString(Pointer Buffer, WideString* Value) override;
    HRESULT raw_Set_BufString(Pointer Buffer, const WideString& Value) override;
    HRESULT raw_Get_BufBoolean(Pointer Buffer, WordBool* Value) override;
    HRESULT raw_Set_BufBoolean(Pointer Buffer, WordBool Value) override;
    HRESULT raw_Get_BufVariant(Pointer Buffer, Variant* Value) override;
    HRESULT raw_Set_BufVariant(Pointer Buffer, const Variant& Value) override;
    HRESULT raw_Get_Relation(IRelation** Value) override;
    HRESULT raw_IsNull(WordBool* Value) override;
    HRESULT raw_Clear() override;
    HRESULT raw_BufIsNull(Pointer Buffer, WordBool* Value) override;
    HRESULT raw_BufClear(Pointer Buffer) override;
    HRESULT raw_Get_Name(WideString* Value) override;
    HRESULT raw_Get_Size(Integer* Value) override;
    HRESULT raw_Get_DataType(Integer* Value) override;
    HRESULT raw_LoadFromStream(IStream* Stream) override;
    HRESULT raw_SaveToStream(IStream* Stream) override;
    HRESULT raw_Get_AsInt64(Int64* Value) override;
    HRESULT raw_Set_AsInt64(Int64 Value) override;
    HRESULT raw_Get_BufInt64(Pointer Buffer, Int64* Value) override;
    HRESULT raw_Set_BufInt64(Pointer Buffer, Int64 Value) override;
    HRESULT raw_Get_Index(Integer* Value) override;
    HRESULT raw_GetSectorData(Pointer Buffer, WordBool* Value) override;

protected:
    friend class TRelation;
    // The hot paths below are defined in SectorsInline.h, for the unit's own sources and for
    // descendants that include it.
    Integer ReadIntegerRaw();  // the stored bytes of code 3, zero-extended
    // The address of the current record's present value, or nil when it is null.
    inline Byte* Present();
    Byte* PresentSlow();  // calculated sectors, no place, list errors and overridden access
    // Writes N bytes of Src as the value and zero-fills the rest of the slot (status 3).
    inline void PutValue(const void* Src, size_t N);
    void PutValueSlow(const void* Src, size_t N);
    // The slot of the current record, present or not (nil for no place).
    inline Byte* SlotOf();
    template <typename T>
    T ReadAs() {
        T v{};
        if (Byte* p = Present()) std::memcpy(&v, p, sizeof(T));
        return v;
    }
    template <typename T>
    void WriteAs(T v) {
        PutValue(&v, sizeof(T));
    }
    Pointer CurrentIfNil(const void* Rec);
    // Whether this class keeps TSector's GetData and SetData (set by InitSector).
    bool KeepsDataAccess() const;
    bool calculated_ = false;
    // Neither GetData nor SetData is overridden: the hot paths may reach the slot directly.
    bool directData_ = false;
    // How the common typed getters read this sector: set by the relation's Open for a stored
    // sector whose reads reach the slot directly (directData_ and the relation's own value
    // access), so that the getter of its own type goes from the current record straight to
    // the slot; General (the checked path) otherwise and while the relation is closed.
    enum class TReadKind : Byte { General, Int32, Float, Currency, LongString };
    TReadKind readKind_ = TReadKind::General;
    // The current record of a direct read (TempBuffer, else the cursor's list record); nil
    // when there is none, and the checked path then answers as it always does.
    inline const Byte* DirectRecord() const;
    // The getters' checked paths: every type, overridden access, no current record.
    [[gnu::noinline]] Integer GetIntegerChecked();
    [[gnu::noinline]] double GetFloatChecked();
    [[gnu::noinline]] Currency GetCurrencyChecked();
    // The value read through an overridden GetData.
    std::vector<Byte> scratch_;
};

// An integer sector whose listed values sort by their place in OrderMap.
class TMapSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TMapSector, TSector, &TMapSector::Factory)
    using TSector::TSector;

    std::vector<Integer> OrderMap;

    void CheckDataType() override;
    Integer CompareData(const void* Rec1, const void* Rec2) override;
    Integer CompareDataCalc(const void* Rec1, const void* Rec2) override;
    Integer Rank(Integer Value) const;
};

// Fixed strings (0x100), long strings (0x4100) and BLOBs (0x6011).
class TStrSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TStrSector, TSector, &TStrSector::Factory)
    using TSector::TSector;

    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    AnsiString GetAsString() override;
    void SetAsString(const AnsiString& Value) override;
    Integer GetAsInteger() override;
    void SetAsInteger(Integer Value) override;
    Int64 GetAsInt64() override;
    void SetAsInt64(Int64 Value) override;
    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    Pointer GetAsPointer() override;
    void SetAsPointer(Pointer Value) override;
    void DoneData() override;
    void MoveData(Pointer Source, Pointer Dest) override;
    void CheckDataType() override;
    void InitData(const void* Value, Integer ASize) override;
    bool GetSectorData(void* Buffer) override;
    Integer GetSectorDataSize() override;
    void SetSectorData(const void* Buffer) override;
    void SetSectorDataSize(const void* Buffer, Integer ASize) override;
    void Clear() override;
    void AggrVal(TAggregation Aggregation, const Variant& Value) override;

    // The long-buffer handle of the current record (nil when none or not indirect).
    Pointer GetHandle();

protected:
    void AppendValue(const char* P, Integer N);
};

// Date-time (7, double milliseconds since 01.01.0001), date (0x118, int32 days since
// 01.01.0001) and time (0x119, int32 milliseconds since midnight).
class TDBSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TDBSector, TSector, &TDBSector::Factory)
    using TSector::TSector;

    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    AnsiString GetAsString() override;
    void SetAsString(const AnsiString& Value) override;
    Integer GetAsInteger() override;
    void SetAsInteger(Integer Value) override;
    Int64 GetAsInt64() override;
    void SetAsInt64(Int64 Value) override;
    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    Pointer GetAsPointer() override;
    void SetAsPointer(Pointer Value) override;
    Variant GetAsVariant() override;
    void CheckDataType() override;
};

// Variant (12, one Variant) and interface (13, one IUnknown*); each slot holds a reference.
class TVarSector : public TSector {
public:
    static TObject* Factory(const void* relation);
    ZV_CLASS_F(TVarSector, TSector, &TVarSector::Factory)
    using TSector::TSector;

    double GetAsFloat() override;
    void SetAsFloat(double Value) override;
    AnsiString GetAsString() override;
    void SetAsString(const AnsiString& Value) override;
    Integer GetAsInteger() override;
    void SetAsInteger(Integer Value) override;
    Int64 GetAsInt64() override;
    void SetAsInt64(Int64 Value) override;
    bool GetAsBoolean() override;
    void SetAsBoolean(bool Value) override;
    Pointer GetAsPointer() override;
    void SetAsPointer(Pointer Value) override;
    Variant GetAsVariant() override;
    void SetAsVariant(const Variant& Value) override;
    void DoneData() override;
    void MoveData(Pointer Source, Pointer Dest) override;
    void CheckDataType() override;
    void InitData(const void* Value, Integer ASize) override;
    bool GetSectorData(void* Buffer) override;
    void SetSectorData(const void* Buffer) override;
    void Clear() override;
    void ReleaseSlot(Byte* P) override;
};
