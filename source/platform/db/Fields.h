// TField and its classes, TFields (a dataset's field list) and the native buffer forms.
//
// A field reads and writes its value through its dataset: GetData asks the dataset's
// GetFieldData for the field's bytes in the native form below, SetData hands bytes to
// SetFieldData, and the typed accessors (AsInteger, AsString, Value ...) convert. A field
// with no dataset raises "Field 'X' has no dataset". GetData with a nil buffer only answers
// whether the field has a value (IsNull is its negation).
//
// The native buffer forms, fixed once (stored packets and the relation's raw copies rely on
// them; NativeDataSize gives the byte counts):
//
//   type                   bytes        form
//   ftString, ftFixedChar  Size + 1     code page 1251 text, NUL-terminated
//   ftWideString           (Size+1)*2   UTF-16LE text, NUL-terminated
//   ftGuid                 39           "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" + NUL
//   ftSmallint             2            int16
//   ftWord                 2            uint16
//   ftInteger, ftAutoInc   4            int32
//   ftLargeint             8            int64
//   ftBoolean              2            int16, -1 true, 0 false
//   ftFloat, ftCurrency    8            IEEE double
//   ftBCD                  8            int64 Currency (the amount times 10 000)
//   ftDate                 4            int32 day number, 01.01.0001 = 1
//   ftTime                 4            int32 milliseconds since midnight
//   ftDateTime             8            double, day number * 86 400 000 + milliseconds
//   ftBytes                Size         the bytes
//   ftVarBytes             Size + 2     uint16 length, then Size bytes
//   ftVariant              16           a constructed Variant (the dataset assigns into it)
//   ftInterface, ftIDispatch 8          IUnknown*; a read adds a reference for the reader
//   blob kinds             0            through the dataset's CreateBlobStream only
//
// The external form (GetData/SetData with NativeFormat false) differs only for ftDate,
// ftTime and ftDateTime: a TDateTime; the dataset's DataConvert translates.
//
// Ownership: a field belongs to its owner component; a field attached to a dataset is also
// freed by the dataset's DestroyFields. Properties that shape the record (FieldName, Size,
// FieldKind, lookup keys) change only while the dataset is closed.
#pragma once

#include <bitset>

#include "platform/classes/Components.h"
#include "platform/db/DBCommon.h"
#include "platform/variant/Variant.h"

class TDataSet;
class TField;
class TStream;

using TFieldChars = std::bitset<256>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const AnsiString& Text)>;
using TFieldClass = TClass;

// The native byte count of a value of type t declared with Size (0 for blobs and ftUnknown).
Integer NativeDataSize(TFieldType t, Integer Size);

class TField : public TComponent {
public:
    ZV_COMPONENT(TField, TComponent)
    explicit TField(TComponent* AOwner);
    ~TField() override;

    void Assign(const TPersistent* Source) override;
    // Copies the value of another field (Null when it has none).
    virtual void AssignValue(const Variant& Value) { SetAsVariant(Value); }
    virtual void Clear() { SetData(nullptr); }
    void FocusControl();
    bool GetData(void* Buffer, bool NativeFormat = true) const;
    void SetData(const void* Buffer, bool NativeFormat = true);
    virtual bool IsValidChar(char InputChar) const { return ValidChars_[Byte(InputChar)]; }
    virtual bool IsBlob() const { return false; }
    // Runs OnValidate with Buffer as the field's value while the handler reads it.
    void Validate(const void* Buffer);
    // Called by the dataset when the field's value changed (deFieldChange).
    virtual void Change();
    bool IsNull() const { return !GetData(nullptr); }

    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool v) { SetAsBooleanImpl(v); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(Currency v) { SetAsCurrencyImpl(v); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime v) { SetAsDateTimeImpl(v); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double v) { SetAsFloatImpl(v); }
    Integer AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(Integer v) { SetAsIntegerImpl(v); }
    Int64 AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(Int64 v) { SetAsLargeIntImpl(v); }
    AnsiString AsString() const { return GetAsString(); }
    void SetAsString(const AnsiString& v) { SetAsStringImpl(v); }
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& v);
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& v) { SetAsVariant(v); }
    // Values of the record as it was, as it is being edited and as stored now.
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& v);
    Variant CurValue() const;

    // Text: the edit text (OnGetText with DisplayText false, else GetText); writing goes
    // through OnSetText or SetText. DisplayText is the text shown in browse mode.
    AnsiString Text() const;
    void SetText(const AnsiString& Value);
    AnsiString DisplayText() const;

    TDataSet* DataSet() const { return DataSet_; }
    virtual void SetDataSet(TDataSet* ADataSet);
    const AnsiString& FieldName() const { return FieldName_; }
    void SetFieldName(const AnsiString& Value);
    Integer FieldNo() const { return FieldNo_; }
    TFieldType DataType() const { return DataType_; }
    Integer DataSize() const { return GetDataSize(); }
    Integer Size() const { return Size_; }
    void SetSize(Integer Value);
    TFieldKind FieldKind() const { return FieldKind_; }
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const { return FieldKind_ == fkCalculated; }
    bool Lookup() const { return FieldKind_ == fkLookup; }
    // The field's place in the calculated-fields area (calculated and lookup fields) or its
    // number among the blob fields; set by BindFields.
    Integer Offset() const { return Offset_; }
    Integer Index() const;
    void SetIndex(Integer Value);
    bool CanModify() const { return GetCanModify(); }

    TAlignment Alignment() const { return Alignment_; }
    void SetAlignment(TAlignment Value);
    AnsiString DisplayLabel() const { return DisplayLabel_.empty() ? FieldName_ : DisplayLabel_; }
    void SetDisplayLabel(const AnsiString& Value);
    AnsiString DisplayName() const { return DisplayLabel(); }
    Integer DisplayWidth() const { return DisplayWidth_ > 0 ? DisplayWidth_ : GetDefaultWidth(); }
    void SetDisplayWidth(Integer Value);
    const AnsiString& EditMask() const { return EditMask_; }
    void SetEditMask(const AnsiString& Value);
    bool Required() const { return Required_; }
    void SetRequired(bool Value) { Required_ = Value; }
    bool ReadOnly() const { return ReadOnly_; }
    void SetReadOnly(bool Value);
    bool Visible() const { return Visible_; }
    void SetVisible(bool Value);
    TProviderFlags ProviderFlags() const { return ProviderFlags_; }
    void SetProviderFlags(TProviderFlags Value) { ProviderFlags_ = Value; }
    const AnsiString& Origin() const { return Origin_; }
    void SetOrigin(const AnsiString& Value) { Origin_ = Value; }
    // The data dictionary's attribute-set name the field was created from.
    const AnsiString& AttributeSet() const { return AttributeSet_; }
    void SetAttributeSet(const AnsiString& Value) { AttributeSet_ = Value; }
    const AnsiString& DefaultExpression() const { return DefaultExpression_; }
    void SetDefaultExpression(const AnsiString& Value) { DefaultExpression_ = Value; }
    const AnsiString& CustomConstraint() const { return CustomConstraint_; }
    void SetCustomConstraint(const AnsiString& Value) { CustomConstraint_ = Value; }
    const AnsiString& ImportedConstraint() const { return ImportedConstraint_; }
    void SetImportedConstraint(const AnsiString& Value) { ImportedConstraint_ = Value; }
    const AnsiString& ConstraintErrorMessage() const { return ConstraintErrorMessage_; }
    void SetConstraintErrorMessage(const AnsiString& Value) { ConstraintErrorMessage_ = Value; }
    bool HasConstraints() const {
        return !CustomConstraint_.empty() || !ImportedConstraint_.empty();
    }
    bool Transliterate() const { return Transliterate_; }
    void SetTransliterate(bool Value) { Transliterate_ = Value; }
    const TFieldChars& ValidChars() const { return ValidChars_; }
    void SetValidChars(const TFieldChars& Value) { ValidChars_ = Value; }

    // Lookup fields: the value of LookupResultField in the record of LookupDataSet whose
    // LookupKeyFields equal this dataset's KeyFields (names separated by ';').
    TDataSet* LookupDataSet() const { return LookupDataSet_; }
    void SetLookupDataSet(TDataSet* Value);
    const AnsiString& KeyFields() const { return KeyFields_; }
    void SetKeyFields(const AnsiString& Value);
    const AnsiString& LookupKeyFields() const { return LookupKeyFields_; }
    void SetLookupKeyFields(const AnsiString& Value);
    const AnsiString& LookupResultField() const { return LookupResultField_; }
    void SetLookupResultField(const AnsiString& Value);
    // With LookupCache the pairs (LookupKeyFields, LookupResultField) of the whole lookup
    // dataset are read once (RefreshLookupList, also at binding) and looked up in memory.
    bool LookupCache() const { return LookupCache_; }
    void SetLookupCache(bool Value);
    void RefreshLookupList();

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    friend class TDataSet;
    friend class TFields;
    friend class TFieldDef;

    [[noreturn]] void AccessError(const AnsiString& TypeName) const;
    void CheckInactive() const;
    void SetDataType(TFieldType Value) { DataType_ = Value; }
    // Called by BindFields: the field is bound to (or released from) its dataset's record.
    virtual void Bind(bool Binding);
    virtual void CheckTypeSize(Integer Value);
    virtual Integer GetDataSize() const { return NativeDataSize(DataType_, Size_); }
    virtual Integer GetDefaultWidth() const { return 10; }
    virtual bool GetCanModify() const;
    // Calculates a lookup field's value through its lookup dataset.
    void CalcLookupValue();
    void PropertyChanged(bool LayoutAffected);
    virtual void FreeBuffers() {}

    virtual bool GetAsBoolean() const { AccessError("Boolean"); }
    virtual Currency GetAsCurrency() const { return Currency(GetAsFloat()); }
    virtual TDateTime GetAsDateTime() const { AccessError("DateTime"); }
    virtual double GetAsFloat() const { AccessError("Float"); }
    virtual Integer GetAsInteger() const { AccessError("Integer"); }
    virtual Int64 GetAsLargeInt() const { return GetAsInteger(); }
    virtual AnsiString GetAsString() const { return ClassName(); }
    virtual Variant GetAsVariant() const { AccessError("Variant"); }
    virtual void SetAsBooleanImpl(bool) { AccessError("Boolean"); }
    virtual void SetAsCurrencyImpl(Currency v) { SetAsFloatImpl(v.ToDouble()); }
    virtual void SetAsDateTimeImpl(TDateTime) { AccessError("DateTime"); }
    virtual void SetAsFloatImpl(double) { AccessError("Float"); }
    virtual void SetAsIntegerImpl(Integer) { AccessError("Integer"); }
    virtual void SetAsLargeIntImpl(Int64 v);
    virtual void SetAsStringImpl(const AnsiString&) { AccessError("String"); }
    // A non-null, non-empty Variant value; Null and Unassigned clear the field first.
    virtual void SetVarValue(const Variant&) { AccessError("Variant"); }
    virtual void GetText(AnsiString& Text, bool DisplayText) const;
    virtual void SetTextImpl(const AnsiString& Value) { SetAsStringImpl(Value); }
    // The stored value in place when the dataset lets its fields read it there (see
    // TDataSet::TDirectSlot): 1 with its Size bytes at Data, 0 when it is null, -1 when it is
    // read through the dataset's GetFieldData. Defined in DataSet.h.
    inline int ReadInPlace(const Byte*& Data, Integer& Size) const;

private:
    TDataSet* DataSet_ = nullptr;
    AnsiString FieldName_;
    Integer FieldNo_ = 0;
    Integer Offset_ = 0;
    TFieldType DataType_ = ftUnknown;
    Integer Size_ = 0;
    TFieldKind FieldKind_ = fkData;
    TAlignment Alignment_ = taLeftJustify;
    bool Visible_ = true;
    bool Required_ = false;
    bool ReadOnly_ = false;
    bool Transliterate_ = true;
    bool LookupCache_ = false;
    bool Validating_ = false;
    const void* ValueBuffer_ = nullptr;
    AnsiString DisplayLabel_;
    Integer DisplayWidth_ = 0;
    AnsiString EditMask_;
    AnsiString Origin_;
    AnsiString AttributeSet_;
    AnsiString DefaultExpression_;
    AnsiString CustomConstraint_;
    AnsiString ImportedConstraint_;
    AnsiString ConstraintErrorMessage_;
    TProviderFlags ProviderFlags_{pfInWhere, pfInUpdate};
    TFieldChars ValidChars_;
    TDataSet* LookupDataSet_ = nullptr;
    AnsiString KeyFields_;
    AnsiString LookupKeyFields_;
    AnsiString LookupResultField_;
    std::vector<std::pair<Variant, Variant>> LookupList_;
    bool LookupListValid_ = false;

    // GetData without a dataset (raises) or while OnValidate reads the value being set.
    bool GetDataUnbound(void* Buffer, bool NativeFormat) const;
};

// ---- text ------------------------------------------------------------------------------

class TStringField : public TField {
public:
    ZV_COMPONENT(TStringField, TField)
    explicit TStringField(TComponent* AOwner);
    bool FixedChar() const { return FixedChar_; }
    void SetFixedChar(bool Value);
    // The value with the bytes as stored (no transliteration); false when null.
    bool GetValue(AnsiString& Value) const;

protected:
    Integer GetDefaultWidth() const override { return Size(); }
    void CheckTypeSize(Integer Value) override;
    bool GetAsBoolean() const override;
    TDateTime GetAsDateTime() const override;
    double GetAsFloat() const override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void SetAsBooleanImpl(bool v) override;
    void SetAsDateTimeImpl(TDateTime v) override;
    void SetAsFloatImpl(double v) override;
    void SetAsIntegerImpl(Integer v) override;
    void SetAsLargeIntImpl(Int64 v) override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    // Reads the value into Buf (DataBytes + 1 bytes, DataBytes = DataSize()) and answers the
    // text's length; -1 when null.
    Integer ReadText(char* Buf, size_t DataBytes) const;

    bool FixedChar_ = false;
};

class TWideStringField : public TStringField {
public:
    ZV_COMPONENT(TWideStringField, TStringField)
    explicit TWideStringField(TComponent* AOwner);
    WideString AsWideString() const;
    void SetAsWideString(const WideString& v);

protected:
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;
};

class TGuidField : public TStringField {
public:
    ZV_COMPONENT(TGuidField, TStringField)
    explicit TGuidField(TComponent* AOwner);
    TGUID AsGuid() const;
    void SetAsGuid(const TGUID& v);

protected:
    void CheckTypeSize(Integer Value) override;
    Integer GetDefaultWidth() const override { return 38; }
};

// ---- numbers ---------------------------------------------------------------------------

class TNumericField : public TField {
public:
    ZV_COMPONENT(TNumericField, TField)
    explicit TNumericField(TComponent* AOwner);
    const AnsiString& DisplayFormat() const { return DisplayFormat_; }
    void SetDisplayFormat(const AnsiString& Value);
    const AnsiString& EditFormat() const { return EditFormat_; }
    void SetEditFormat(const AnsiString& Value);

private:
    AnsiString DisplayFormat_;
    AnsiString EditFormat_;
};

class TIntegerField : public TNumericField {
public:
    ZV_COMPONENT(TIntegerField, TNumericField)
    explicit TIntegerField(TComponent* AOwner);
    Integer MinValue() const { return MinValue_; }
    Integer MaxValue() const { return MaxValue_; }
    void SetMinValue(Integer v) { MinValue_ = v; }
    void SetMaxValue(Integer v) { MaxValue_ = v; }

protected:
    void CheckRange(Int64 Value, Int64 Min, Int64 Max);
    bool GetValue(Integer& Value) const;
    double GetAsFloat() const override;
    Integer GetAsInteger() const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsFloatImpl(double v) override;
    void SetAsIntegerImpl(Integer v) override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;
    Integer MinRange_ = INT32_MIN;
    Integer MaxRange_ = INT32_MAX;

private:
    Integer MinValue_ = 0;
    Integer MaxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    ZV_COMPONENT(TSmallintField, TIntegerField)
    explicit TSmallintField(TComponent* AOwner);
};

class TWordField : public TIntegerField {
public:
    ZV_COMPONENT(TWordField, TIntegerField)
    explicit TWordField(TComponent* AOwner);
};

class TAutoIncField : public TIntegerField {
public:
    ZV_COMPONENT(TAutoIncField, TIntegerField)
    explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TNumericField {
public:
    ZV_COMPONENT(TLargeintField, TNumericField)
    explicit TLargeintField(TComponent* AOwner);
    Int64 MinValue() const { return MinValue_; }
    Int64 MaxValue() const { return MaxValue_; }
    void SetMinValue(Int64 v) { MinValue_ = v; }
    void SetMaxValue(Int64 v) { MaxValue_ = v; }

protected:
    bool GetValue(Int64& Value) const;
    double GetAsFloat() const override;
    Integer GetAsInteger() const override;
    Int64 GetAsLargeInt() const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsFloatImpl(double v) override;
    void SetAsIntegerImpl(Integer v) override { SetAsLargeIntImpl(v); }
    void SetAsLargeIntImpl(Int64 v) override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    Int64 MinValue_ = 0;
    Int64 MaxValue_ = 0;
};

class TFloatField : public TNumericField {
public:
    ZV_COMPONENT(TFloatField, TNumericField)
    explicit TFloatField(TComponent* AOwner);
    bool IsCurrency() const { return Currency_; }
    void SetCurrency(bool Value);
    Integer Precision() const { return Precision_; }
    void SetPrecision(Integer Value);
    double MinValue() const { return MinValue_; }
    double MaxValue() const { return MaxValue_; }
    void SetMinValue(double v) { MinValue_ = v; }
    void SetMaxValue(double v) { MaxValue_ = v; }

protected:
    double GetAsFloat() const override;
    Integer GetAsInteger() const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsFloatImpl(double v) override;
    void SetAsIntegerImpl(Integer v) override { SetAsFloatImpl(v); }
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    bool Currency_ = false;
    Integer Precision_ = 15;
    double MinValue_ = 0;
    double MaxValue_ = 0;
};

class TCurrencyField : public TFloatField {
public:
    ZV_COMPONENT(TCurrencyField, TFloatField)
    explicit TCurrencyField(TComponent* AOwner);
};

// A fixed-point value held natively as a Currency; Size is the number of decimals.
class TBCDField : public TNumericField {
public:
    ZV_COMPONENT(TBCDField, TNumericField)
    explicit TBCDField(TComponent* AOwner);
    bool IsCurrency() const { return Currency_; }
    void SetCurrency(bool Value);
    Integer Precision() const { return Precision_; }
    void SetPrecision(Integer Value);

protected:
    void CheckTypeSize(Integer Value) override;
    bool GetValue(Currency& Value) const;
    Currency GetAsCurrency() const override;
    double GetAsFloat() const override;
    Integer GetAsInteger() const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsCurrencyImpl(Currency v) override;
    void SetAsFloatImpl(double v) override { SetAsCurrencyImpl(Currency(v)); }
    void SetAsIntegerImpl(Integer v) override { SetAsCurrencyImpl(Currency(v)); }
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    bool Currency_ = false;
    Integer Precision_ = 0;
};

// ---- Boolean, dates --------------------------------------------------------------------

class TBooleanField : public TField {
public:
    ZV_COMPONENT(TBooleanField, TField)
    explicit TBooleanField(TComponent* AOwner);
    // "TrueText;FalseText"; either part may be empty.
    const AnsiString& DisplayValues() const { return DisplayValues_; }
    void SetDisplayValues(const AnsiString& Value);

protected:
    Integer GetDefaultWidth() const override;
    bool GetAsBoolean() const override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void SetAsBooleanImpl(bool v) override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    AnsiString DisplayValues_;
    AnsiString TrueText_;
    AnsiString FalseText_;
};

class TDateTimeField : public TField {
public:
    ZV_COMPONENT(TDateTimeField, TField)
    explicit TDateTimeField(TComponent* AOwner);
    const AnsiString& DisplayFormat() const { return DisplayFormat_; }
    void SetDisplayFormat(const AnsiString& Value);

protected:
    Integer GetDefaultWidth() const override { return 18; }
    TDateTime GetAsDateTime() const override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsDateTimeImpl(TDateTime v) override;
    void SetAsFloatImpl(double v) override { SetAsDateTimeImpl(v); }
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    AnsiString DisplayFormat_;
};

class TDateField : public TDateTimeField {
public:
    ZV_COMPONENT(TDateField, TDateTimeField)
    explicit TDateField(TComponent* AOwner);

protected:
    Integer GetDefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
public:
    ZV_COMPONENT(TTimeField, TDateTimeField)
    explicit TTimeField(TComponent* AOwner);

protected:
    Integer GetDefaultWidth() const override { return 10; }
};

// ---- bytes and blobs -------------------------------------------------------------------

class TBinaryField : public TField {
public:
    ZV_COMPONENT(TBinaryField, TField)
    explicit TBinaryField(TComponent* AOwner);

protected:
    void CheckTypeSize(Integer Value) override;
    Integer GetDefaultWidth() const override { return 10; }
    // The bytes of the value ("" when null).
    virtual AnsiString GetBytes() const;
    virtual void SetBytes(const AnsiString& Bytes);
    AnsiString GetAsString() const override { return GetBytes(); }
    Variant GetAsVariant() const override;
    void SetAsStringImpl(const AnsiString& v) override { SetBytes(v); }
    void SetVarValue(const Variant& v) override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
};

class TBytesField : public TBinaryField {
public:
    ZV_COMPONENT(TBytesField, TBinaryField)
    explicit TBytesField(TComponent* AOwner);
};

class TVarBytesField : public TBytesField {
public:
    ZV_COMPONENT(TVarBytesField, TBytesField)
    explicit TVarBytesField(TComponent* AOwner);

protected:
    AnsiString GetBytes() const override;
    void SetBytes(const AnsiString& Bytes) override;
};

class TBlobField : public TField {
public:
    ZV_COMPONENT(TBlobField, TField)
    explicit TBlobField(TComponent* AOwner);
    bool IsBlob() const override { return true; }
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType Value);
    // The byte count of the value, read through a blob stream.
    Integer BlobSize() const;
    bool Modified() const { return Modified_; }
    void SetModified(bool Value) { Modified_ = Value; }
    void Clear() override;
    void LoadFromStream(TStream* Stream);
    void SaveToStream(TStream* Stream) const;

protected:
    void CheckTypeSize(Integer Value) override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;

private:
    bool Modified_ = false;
};

class TMemoField : public TBlobField {
public:
    ZV_COMPONENT(TMemoField, TBlobField)
    explicit TMemoField(TComponent* AOwner);

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
};

class TGraphicField : public TBlobField {
public:
    ZV_COMPONENT(TGraphicField, TBlobField)
    explicit TGraphicField(TComponent* AOwner);
};

// ---- Variant and interfaces ------------------------------------------------------------

class TVariantField : public TField {
public:
    ZV_COMPONENT(TVariantField, TField)
    explicit TVariantField(TComponent* AOwner);

protected:
    void CheckTypeSize(Integer) override {}
    bool GetAsBoolean() const override { return GetAsVariant().AsBoolean(); }
    TDateTime GetAsDateTime() const override { return GetAsVariant().AsDateTime(); }
    double GetAsFloat() const override { return GetAsVariant().AsDouble(); }
    Integer GetAsInteger() const override { return GetAsVariant().AsInteger(); }
    AnsiString GetAsString() const override { return VarToStr(GetAsVariant()); }
    Variant GetAsVariant() const override;
    void SetAsBooleanImpl(bool v) override { SetVarValue(Variant(v)); }
    void SetAsDateTimeImpl(TDateTime v) override { SetVarValue(Variant::OfDate(v)); }
    void SetAsFloatImpl(double v) override { SetVarValue(Variant(v)); }
    void SetAsIntegerImpl(Integer v) override { SetVarValue(Variant(v)); }
    void SetAsStringImpl(const AnsiString& v) override { SetVarValue(Variant(v)); }
    void SetVarValue(const Variant& v) override;
};

class TInterfaceField : public TField {
public:
    ZV_COMPONENT(TInterfaceField, TField)
    explicit TInterfaceField(TComponent* AOwner);
    // The interface with one reference for the caller (nil when null).
    ComPtr<IUnknown> AsInterface() const;
    void SetAsInterface(IUnknown* Value);

protected:
    void CheckTypeSize(Integer) override {}
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
};

class TIDispatchField : public TInterfaceField {
public:
    ZV_COMPONENT(TIDispatchField, TInterfaceField)
    explicit TIDispatchField(TComponent* AOwner);

protected:
    Variant GetAsVariant() const override;
};

// The field class the platform makes for each type (nil for types without one).
TFieldClass DefaultFieldClass(TFieldType t);

// ---- TFields ---------------------------------------------------------------------------

// A dataset's fields in order. Clear frees them.
class TFields : public TObject {
public:
    ZV_CLASS(TFields, TObject)
    explicit TFields(TDataSet* ADataSet) : DataSet_(ADataSet) {}
    ~TFields() override;
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    void Add(TField* Field);
    void Remove(TField* Field);
    void Clear();
    // "Duplicate field name" when a field of that name (without case) is present.
    void CheckFieldName(const AnsiString& FieldName) const;
    void CheckFieldNames(const AnsiString& FieldNames) const;
    TField* FindField(const AnsiString& FieldName) const;
    TField* FieldByName(const AnsiString& FieldName) const;
    TField* FieldByNumber(Integer FieldNo) const;
    Integer IndexOf(const TField* Field) const;
    void SetFieldIndex(TField* Field, Integer Value);
    Integer Count() const { return Integer(List_.size()); }
    TField* Fields(Integer Index) const;
    TField* operator[](Integer Index) const { return Fields(Index); }
    TDataSet* DataSet() const { return DataSet_; }

private:
    void Changed();
    TDataSet* DataSet_;
    std::vector<TField*> List_;
};

// The name at Pos (1-based) in a ';'-separated list, blanks trimmed; Pos moves past the
// separator. At or past the end: "" (Pos still moves on).
AnsiString ExtractFieldName(const AnsiString& Fields, Integer& Pos);
