// TParam/TParams: the parameters of a statement or a provider call.
//
// A parameter holds a Variant value with a declared DataType and ParamType. Setting a value
// through a typed accessor (AsInteger, AsString ...) also sets DataType; setting Value keeps
// it. Where DataType is ftUnknown, GetData, GetDataSize and EffectiveType use the type the
// value implies (ftInteger for an integer Variant, ftString for text ...), so a parameter
// made with an unknown type still has a binary form; a null or empty value has none (size 0).
//
// The binary form (GetData/SetData):
//   ftString, ftFixedChar, ftMemo  the text's bytes and a NUL (size = length + 1)
//   ftWideString                   UTF-16LE and a NUL unit (size = (length + 1) * 2)
//   ftSmallint 2, ftWord 2, ftInteger/ftAutoInc 4, ftLargeint 8 (signed, unsigned for ftWord)
//   ftBoolean                      int16, -1 true, 0 false
//   ftFloat, ftCurrency            IEEE double
//   ftBCD                          the 34-byte TBcd (SetData with Size 8 also takes an int64
//                                  Currency)
//   ftDate                         int32 day number, 01.01.0001 = 1
//   ftTime                         int32 milliseconds since midnight
//   ftDateTime                     double, day number * 86 400 000 + milliseconds
//   ftBytes, ftVarBytes            the bytes of the value's byte array
//   blob kinds                     the bytes of the value
// A collection owns its parameters.
#pragma once

#include "platform/classes/Components.h"
#include "platform/db/DBCommon.h"
#include "platform/variant/Variant.h"

class TDataSet;
class TField;
class TParams;

class TParam : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TParam, TCollectionItem)
    // Streamed: DataType, Name, ParamType and Value (the value as its text).
    ZV_PUBLISHED()
    explicit TParam(TCollection* ACollection);
    TParam(TParams* AParams, TParamType AParamType);

    void Assign(const TPersistent* Source) override;
    // Type, name and value of the field.
    void AssignField(const TField* Field);
    // The field's type with the given value.
    void AssignFieldValue(const TField* Field, const Variant& Value);
    void Clear();
    // REQUIRES: Buffer holds GetDataSize() bytes.
    void GetData(void* Buffer) const;
    Integer GetDataSize() const;
    // Reads the binary form of DataType from Buffer; Size, when given (>= 0), bounds the read:
    // text stops at Size bytes, a fixed form shorter than its size is refused. A nil Buffer
    // makes the value Null.
    void SetData(const void* Buffer, Integer Size = -1);
    void SetBlobData(const void* Buffer, Integer Size);
    TFieldType EffectiveType() const;
    bool IsNull() const { return VarIsNull(Data_) || VarIsEmpty(Data_); }
    bool IsEqual(const TParam* Value) const;

    const AnsiString& Name() const { return Name_; }
    void SetName(const AnsiString& Value) {
        Name_ = Value;
        Changed(false);
    }
    TFieldType DataType() const { return DataType_; }
    void SetDataType(TFieldType Value);
    TParamType ParamType() const { return ParamType_; }
    void SetParamType(TParamType Value) { ParamType_ = Value; }
    bool Bound() const { return Bound_; }
    void SetBound(bool Value) { Bound_ = Value; }
    Integer Size() const { return Size_; }
    void SetSize(Integer Value) { Size_ = Value; }
    Integer Precision() const { return Precision_; }
    void SetPrecision(Integer Value) { Precision_ = Value; }
    Integer NumericScale() const { return NumericScale_; }
    void SetNumericScale(Integer Value) { NumericScale_ = Value; }

    const Variant& Value() const { return Data_; }
    void SetValue(const Variant& Value);

    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    Currency AsBCD() const { return AsCurrency(); }
    void SetAsBCD(Currency v);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency v);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime v);
    void SetAsDate(TDateTime v);
    void SetAsTime(TDateTime v);
    double AsFloat() const;
    void SetAsFloat(double v);
    Integer AsInteger() const;
    void SetAsInteger(Integer v);
    void SetAsSmallInt(Integer v);
    void SetAsWord(Integer v);
    Int64 AsLargeInt() const;
    void SetAsLargeInt(Int64 v);
    AnsiString AsString() const;
    void SetAsString(const AnsiString& v);
    AnsiString AsMemo() const { return AsString(); }
    void SetAsMemo(const AnsiString& v);
    AnsiString AsBlob() const { return AsString(); }
    void SetAsBlob(const AnsiString& v);
    TDataSet* DataSet() const;

protected:
    AnsiString GetDisplayName() const override;

private:
    void SetTyped(TFieldType t, const Variant& v);
    AnsiString Name_;
    Variant Data_;
    TFieldType DataType_ = ftUnknown;
    TParamType ParamType_ = ptUnknown;
    bool Bound_ = false;
    Integer Size_ = 0;
    Integer Precision_ = 0;
    Integer NumericScale_ = 0;
};

class TParams : public TCollection {
public:
    ZV_CLASS(TParams, TCollection)
    explicit TParams(TPersistent* Owner = nullptr);

    void AssignValues(const TParams* Value);
    void AddParam(TParam* Value);
    void RemoveParam(TParam* Value);
    TParam* CreateParam(TFieldType FldType, const AnsiString& ParamName, TParamType ParamType);
    TParam* FindParam(const AnsiString& Value) const;
    // Raises "Parameter 'X' not found".
    TParam* ParamByName(const AnsiString& Value) const;
    bool IsEqual(const TParams* Value) const;
    // The text with each parameter reference (":name", or ':"name"' for a name with blanks)
    // replaced by "?"; with DoCreate one parameter per reference is added, in order. Quoted
    // literals ('...', "...", `...`) are left alone; "::" stands for one ":".
    AnsiString ParseSQL(const AnsiString& SQL, bool DoCreate);
    TParam* Items(Integer Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }
    TParam* operator[](Integer Index) const { return Items(Index); }
    TPersistent* Owner() const { return GetOwner(); }

protected:
    TPersistent* GetOwner() const override { return Owner_; }

private:
    TPersistent* Owner_;
};
