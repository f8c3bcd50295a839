// SectorsX: the COM faces of sectors and relations, through which hosts and scripts reach
// relations across module boundaries.
//
// TSector implements ISector with its reference count delegated to its relation; TRelation
// implements IRelation with its own count (RefCount: a relation made with RefCounted false
// is never freed by releases). Every method is safecall: each interface declares the raw
// methods (raw_..., in the contract's order after IUnknown, answering an HRESULT) that the
// classes implement, and non-virtual caller-side wrappers that raise a failed HRESULT
// through SafeCallCheck. Booleans cross as WordBool (true = -1), texts as WideString
// (converted through code page 1251 both ways), Variants as OLE Variants (an 8-bit string
// travels as an OLE string), record buffers as untyped pointers. A failing method leaves
// error information with the exception's message.
//
// The buffer methods of ISector read or write the given record through TempBuffer and put
// back the TempBuffer that was set before the call.
#pragma once

#include "platform/com/ComStream.h"
#include "platform/com/ErrorInfo.h"
#include "platform/variant/Variant.h"

struct IRelation;

struct ISector : IUnknown {
    ZV_INTERFACE_IID("{A8547217-58B7-4729-A58A-F540944B6FD0}")
    virtual HRESULT raw_Get_AsInteger(Integer* Value) = 0;
    virtual HRESULT raw_Set_AsInteger(Integer Value) = 0;
    virtual HRESULT raw_Get_AsFloat(double* Value) = 0;
    virtual HRESULT raw_Set_AsFloat(double Value) = 0;
    virtual HRESULT raw_Get_AsString(WideString* Value) = 0;
    virtual HRESULT raw_Set_AsString(const WideString& Value) = 0;
    virtual HRESULT raw_Get_AsBoolean(WordBool* Value) = 0;
    virtual HRESULT raw_Set_AsBoolean(WordBool Value) = 0;
    virtual HRESULT raw_Get_AsVariant(Variant* Value) = 0;
    virtual HRESULT raw_Set_AsVariant(const Variant& Value) = 0;
    virtual HRESULT raw_Get_BufInteger(Pointer Buffer, Integer* Value) = 0;
    virtual HRESULT raw_Set_BufInteger(Pointer Buffer, Integer Value) = 0;
    virtual HRESULT raw_Get_BufFloat(Pointer Buffer, double* Value) = 0;
    virtual HRESULT raw_Set_BufFloat(Pointer Buffer, double Value) = 0;
    virtual HRESULT raw_Get_BufString(Pointer Buffer, WideString* Value) = 0;
    virtual HRESULT raw_Set_BufString(Pointer Buffer, const WideString& Value) = 0;
    virtual HRESULT raw_Get_BufBoolean(Pointer Buffer, WordBool* Value) = 0;
    virtual HRESULT raw_Set_BufBoolean(Pointer Buffer, WordBool Value) = 0;
    virtual HRESULT raw_Get_BufVariant(Pointer Buffer, Variant* Value) = 0;
    virtual HRESULT raw_Set_BufVariant(Pointer Buffer, const Variant& Value) = 0;
    virtual HRESULT raw_Get_Relation(IRelation** Value) = 0;
    virtual HRESULT raw_IsNull(WordBool* Value) = 0;
    virtual HRESULT raw_Clear() = 0;
    virtual HRESULT raw_BufIsNull(Pointer Buffer, WordBool* Value) = 0;
    virtual HRESULT raw_BufClear(Pointer Buffer) = 0;
    virtual HRESULT raw_Get_Name(WideString* Value) = 0;
    virtual HRESULT raw_Get_Size(Integer* Value) = 0;
    virtual HRESULT raw_Get_DataType(Integer* Value) = 0;
    // BLOB sectors only (others do nothing): the whole stream from position 0 becomes the
    // current record's value; an empty stream makes it null.
    virtual HRESULT raw_LoadFromStream(IStream* Stream) = 0;
    // BLOB sectors only: a present value is written at the stream's position.
    virtual HRESULT raw_SaveToStream(IStream* Stream) = 0;
    virtual HRESULT raw_Get_AsInt64(Int64* Value) = 0;
    virtual HRESULT raw_Set_AsInt64(Int64 Value) = 0;
    virtual HRESULT raw_Get_BufInt64(Pointer Buffer, Int64* Value) = 0;
    virtual HRESULT raw_Set_BufInt64(Pointer Buffer, Int64 Value) = 0;
    virtual HRESULT raw_Get_Index(Integer* Value) = 0;
    virtual HRESULT raw_GetSectorData(Pointer Buffer, WordBool* Value) = 0;

    Integer Get_AsInteger() { return Out<Integer>(&ISector::raw_Get_AsInteger); }
    void Set_AsInteger(Integer Value) { SafeCallCheck(raw_Set_AsInteger(Value)); }
    double Get_AsFloat() { return Out<double>(&ISector::raw_Get_AsFloat); }
    void Set_AsFloat(double Value) { SafeCallCheck(raw_Set_AsFloat(Value)); }
    WideString Get_AsString() { return Out<WideString>(&ISector::raw_Get_AsString); }
    void Set_AsString(const WideString& Value) { SafeCallCheck(raw_Set_AsString(Value)); }
    bool Get_AsBoolean() { return Out<WordBool>(&ISector::raw_Get_AsBoolean) != 0; }
    void Set_AsBoolean(bool Value) { SafeCallCheck(raw_Set_AsBoolean(Value ? -1 : 0)); }
    Variant Get_AsVariant() { return Out<Variant>(&ISector::raw_Get_AsVariant); }
    void Set_AsVariant(const Variant& Value) { SafeCallCheck(raw_Set_AsVariant(Value)); }
    Integer Get_BufInteger(Pointer Buffer) {
        return BufOut<Integer>(&ISector::raw_Get_BufInteger, Buffer);
    }
    void Set_BufInteger(Pointer Buffer, Integer Value) {
        SafeCallCheck(raw_Set_BufInteger(Buffer, Value));
    }
    double Get_BufFloat(Pointer Buffer) {
        return BufOut<double>(&ISector::raw_Get_BufFloat, Buffer);
    }
    void Set_BufFloat(Pointer Buffer, double Value) {
        SafeCallCheck(raw_Set_BufFloat(Buffer, Value));
    }
    WideString Get_BufString(Pointer Buffer) {
        return BufOut<WideString>(&ISector::raw_Get_BufString, Buffer);
    }
    void Set_BufString(Pointer Buffer, const WideString& Value) {
        SafeCallCheck(raw_Set_BufString(Buffer, Value));
    }
    bool Get_BufBoolean(Pointer Buffer) {
        return BufOut<WordBool>(&ISector::raw_Get_BufBoolean, Buffer) != 0;
    }
    void Set_BufBoolean(Pointer Buffer, bool Value) {
        SafeCallCheck(raw_Set_BufBoolean(Buffer, Value ? -1 : 0));
    }
    Variant Get_BufVariant(Pointer Buffer) {
        return BufOut<Variant>(&ISector::raw_Get_BufVariant, Buffer);
    }
    void Set_BufVariant(Pointer Buffer, const Variant& Value) {
        SafeCallCheck(raw_Set_BufVariant(Buffer, Value));
    }
    ComPtr<IRelation> Get_Relation();
    bool IsNull() { return Out<WordBool>(&ISector::raw_IsNull) != 0; }
    void Clear() { SafeCallCheck(raw_Clear()); }
    bool BufIsNull(Pointer Buffer) {
        return BufOut<WordBool>(&ISector::raw_BufIsNull, Buffer) != 0;
    }
    void BufClear(Pointer Buffer) { SafeCallCheck(raw_BufClear(Buffer)); }
    WideString Get_Name() { return Out<WideString>(&ISector::raw_Get_Name); }
    Integer Get_Size() { return Out<Integer>(&ISector::raw_Get_Size); }
    Integer Get_DataType() { return Out<Integer>(&ISector::raw_Get_DataType); }
    void LoadFromStream(IStream* Stream) { SafeCallCheck(raw_LoadFromStream(Stream)); }
    void SaveToStream(IStream* Stream) { SafeCallCheck(raw_SaveToStream(Stream)); }
    Int64 Get_AsInt64() { return Out<Int64>(&ISector::raw_Get_AsInt64); }
    void Set_AsInt64(Int64 Value) { SafeCallCheck(raw_Set_AsInt64(Value)); }
    Int64 Get_BufInt64(Pointer Buffer) { return BufOut<Int64>(&ISector::raw_Get_BufInt64, Buffer); }
    void Set_BufInt64(Pointer Buffer, Int64 Value) {
        SafeCallCheck(raw_Set_BufInt64(Buffer, Value));
    }
    Integer Get_Index() { return Out<Integer>(&ISector::raw_Get_Index); }
    bool GetSectorData(Pointer Buffer) {
        return BufOut<WordBool>(&ISector::raw_GetSectorData, Buffer) != 0;
    }

private:
    template <typename T>
    T Out(HRESULT (ISector::*Method)(T*)) {
        T v{};
        SafeCallCheck((this->*Method)(&v));
        return v;
    }
    template <typename T>
    T BufOut(HRESULT (ISector::*Method)(Pointer, T*), Pointer Buffer) {
        T v{};
        SafeCallCheck((this->*Method)(Buffer, &v));
        return v;
    }
};

struct IRelation : IUnknown {
    ZV_INTERFACE_IID("{C1D638CA-7FA0-4422-A9E8-5CCB49995853}")
    virtual HRESULT raw_InitRecord(Pointer* Rec) = 0;
    virtual HRESULT raw_DoneRecord(Pointer Rec) = 0;
    virtual HRESULT raw_Get_TempBuffer(Pointer* Value) = 0;
    virtual HRESULT raw_Set_TempBuffer(Pointer Value) = 0;
    virtual HRESULT raw_Get_Item(Integer Index, Pointer* Value) = 0;
    virtual HRESULT raw_Get_Count(Integer* Value) = 0;
    virtual HRESULT raw_Insert() = 0;
    virtual HRESULT raw_Append() = 0;
    virtual HRESULT raw_Edit() = 0;
    virtual HRESULT raw_Post() = 0;
    virtual HRESULT raw_Delete() = 0;
    virtual HRESULT raw_Reset() = 0;
    virtual HRESULT raw_First() = 0;
    virtual HRESULT raw_Prior() = 0;
    virtual HRESULT raw_Next() = 0;
    virtual HRESULT raw_Last() = 0;
    virtual HRESULT raw_Locate(const WideString& Fields, const Variant& Values, Integer Options,
                               WordBool* Found) = 0;
    virtual HRESULT raw_Bof(WordBool* Value) = 0;
    virtual HRESULT raw_Eof(WordBool* Value) = 0;
    virtual HRESULT raw_Get_RecordCount(Integer* Value) = 0;
    virtual HRESULT raw_Get_Sector(Integer Index, ISector** Value) = 0;
    virtual HRESULT raw_Get_Order(WideString* Value) = 0;
    virtual HRESULT raw_Set_Order(const WideString& Value) = 0;
    // Fails for an unknown name.
    virtual HRESULT raw_SectorByName(const WideString& Name, ISector** Value) = 0;
    // Nil for an unknown name.
    virtual HRESULT raw_FindSector(const WideString& Name, ISector** Value) = 0;
    virtual HRESULT raw_Get_SectorCount(Integer* Value) = 0;
    virtual HRESULT raw_Get_DataID(Integer* Value) = 0;
    // FindKeyVar(Values, loAllRecords).
    virtual HRESULT raw_FindKey(const Variant& Values, WordBool* Found) = 0;
    // A range from two Variant key lists (a single value or an array of values each).
    virtual HRESULT raw_SetRange(const Variant& StartValues, const Variant& EndValues) = 0;
    // SetRange(Values, Values), then the record count.
    virtual HRESULT raw_SetScope(const Variant& Values, Integer* Count) = 0;
    virtual HRESULT raw_ResetRange() = 0;
    virtual HRESULT raw_SaveRange() = 0;
    virtual HRESULT raw_RestoreRange() = 0;
    virtual HRESULT raw_Get_DataBuffer(Pointer* Value) = 0;

    Pointer InitRecord() { return Out<Pointer>(&IRelation::raw_InitRecord); }
    void DoneRecord(Pointer Rec) { SafeCallCheck(raw_DoneRecord(Rec)); }
    Pointer Get_TempBuffer() { return Out<Pointer>(&IRelation::raw_Get_TempBuffer); }
    void Set_TempBuffer(Pointer Value) { SafeCallCheck(raw_Set_TempBuffer(Value)); }
    Pointer Get_Item(Integer Index) {
        Pointer p = nullptr;
        SafeCallCheck(raw_Get_Item(Index, &p));
        return p;
    }
    Integer Get_Count() { return Out<Integer>(&IRelation::raw_Get_Count); }
    void Insert() { SafeCallCheck(raw_Insert()); }
    void Append() { SafeCallCheck(raw_Append()); }
    void Edit() { SafeCallCheck(raw_Edit()); }
    void Post() { SafeCallCheck(raw_Post()); }
    void Delete() { SafeCallCheck(raw_Delete()); }
    void Reset() { SafeCallCheck(raw_Reset()); }
    void First() { SafeCallCheck(raw_First()); }
    void Prior() { SafeCallCheck(raw_Prior()); }
    void Next() { SafeCallCheck(raw_Next()); }
    void Last() { SafeCallCheck(raw_Last()); }
    bool Locate(const WideString& Fields, const Variant& Values, Integer Options) {
        WordBool v = 0;
        SafeCallCheck(raw_Locate(Fields, Values, Options, &v));
        return v != 0;
    }
    bool Bof() { return Out<WordBool>(&IRelation::raw_Bof) != 0; }
    bool Eof() { return Out<WordBool>(&IRelation::raw_Eof) != 0; }
    Integer Get_RecordCount() { return Out<Integer>(&IRelation::raw_Get_RecordCount); }
    ComPtr<ISector> Get_Sector(Integer Index) {
        ComPtr<ISector> s;
        SafeCallCheck(raw_Get_Sector(Index, s.Put()));
        return s;
    }
    WideString Get_Order() { return Out<WideString>(&IRelation::raw_Get_Order); }
    void Set_Order(const WideString& Value) { SafeCallCheck(raw_Set_Order(Value)); }
    ComPtr<ISector> SectorByName(const WideString& Name) {
        return Named(&IRelation::raw_SectorByName, Name);
    }
    ComPtr<ISector> FindSector(const WideString& Name) {
        return Named(&IRelation::raw_FindSector, Name);
    }
    Integer Get_SectorCount() { return Out<Integer>(&IRelation::raw_Get_SectorCount); }
    Integer Get_DataID() { return Out<Integer>(&IRelation::raw_Get_DataID); }
    bool FindKey(const Variant& Values) {
        WordBool v = 0;
        SafeCallCheck(raw_FindKey(Values, &v));
        return v != 0;
    }
    void SetRange(const Variant& StartValues, const Variant& EndValues) {
        SafeCallCheck(raw_SetRange(StartValues, EndValues));
    }
    Integer SetScope(const Variant& Values) {
        Integer n = 0;
        SafeCallCheck(raw_SetScope(Values, &n));
        return n;
    }
    void ResetRange() { SafeCallCheck(raw_ResetRange()); }
    void SaveRange() { SafeCallCheck(raw_SaveRange()); }
    void RestoreRange() { SafeCallCheck(raw_RestoreRange()); }
    Pointer Get_DataBuffer() { return Out<Pointer>(&IRelation::raw_Get_DataBuffer); }

private:
    template <typename T>
    T Out(HRESULT (IRelation::*Method)(T*)) {
        T v{};
        SafeCallCheck((this->*Method)(&v));
        return v;
    }
    ComPtr<ISector> Named(HRESULT (IRelation::*Method)(const WideString&, ISector**),
                          const WideString& Name) {
        ComPtr<ISector> s;
        SafeCallCheck((this->*Method)(Name, s.Put()));
        return s;
    }
};

inline ComPtr<IRelation> ISector::Get_Relation() {
    ComPtr<IRelation> r;
    SafeCallCheck(raw_Get_Relation(r.Put()));
    return r;
}

// The Variant as it crosses an OLE boundary: 8-bit strings (also inside arrays of Variants)
// become OLE strings; everything else is copied.
Variant ToOleVariant(const Variant& Value);
