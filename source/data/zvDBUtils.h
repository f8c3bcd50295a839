// zvDBUtils: dataset adapters and the parameter stream.
//
// The library never asks a dataset's class what it can do: it asks the dataset's adapter.
// An adapter is one TDSUtil object per dataset class, without state of its own; its virtual
// operations take the dataset as their first argument. Adapters are registered per dataset
// class and DsUtil answers the adapter of the nearest registered ancestor, so every dataset
// has at least the base adapter, which works through the dataset's provider-support (PS...)
// operations. The registry does not own the adapters (they are their units' statics); it is
// created by the first registration and freed when the unit unloads. The unit's start
// registers TDSUtil.
//
// The parameter stream is the binary form of a TParams (layout beside StmWriteParams in
// zvDBUtilsParams.cpp). Collections that a routine creates belong to the caller.
#pragma once

#include <vector>

#include "core/zvUtilsAggr.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

class TStrings;

class TDSUtil : public TObject {
public:
    ZV_CLASS(TDSUtil, TObject)
    // The base adapter object (registered at the unit's start).
    static TDSUtil* Instance();

    // The dataset class this adapter serves (the platform's TDataSet: every dataset).
    virtual TClass DSClass() const;
    virtual Integer ApplyUpdates(TDataSet* DataSet, Integer MaxErrors) const;
    virtual void CommitUpdates(TDataSet* DataSet) const;
    virtual void CancelUpdates(TDataSet* DataSet) const;
    virtual void RevertRecord(TDataSet* DataSet) const;
    virtual bool UpdatesPending(TDataSet* DataSet) const;
    virtual bool CachedUpdates(TDataSet* DataSet) const;
    // {rtModified, rtInserted, rtUnmodified}.
    virtual TUpdateRecordTypes GetUpdateRecordTypes(TDataSet* DataSet) const;
    virtual void SetUpdateRecordTypes(TDataSet* DataSet, TUpdateRecordTypes Value) const;
    virtual AnsiString GetCommandText(TDataSet* DataSet) const;
    virtual void SetCommandText(TDataSet* DataSet, const AnsiString& Text) const;
    virtual void ExecSql(TDataSet* DataSet) const;
    virtual void SetIndexFields(TDataSet* DataSet, const AnsiString& Fields) const;
    virtual void StartTransaction(TDataSet* DataSet) const;
    virtual void EndTransaction(TDataSet* DataSet, bool Commit) const;
    virtual bool InTransaction(TDataSet* DataSet) const;
    virtual void SetParams(TDataSet* DataSet, TParams* Params) const;
    virtual TParams* GetParams(TDataSet* DataSet) const;
    // Brackets a run of row writes into (Detach true) or reads from one dataset; EndBatch
    // takes what BeginBatch answered. The base disables and enables the controls.
    virtual Variant BeginBatch(TDataSet* DataSet, bool Detach) const;
    virtual void EndBatch(TDataSet* DataSet, const Variant& State) const;

protected:
    TDSUtil() = default;
};

// Inserts the adapter before the first registered one whose DSClass is an ancestor of, or
// the same as, its own (a more derived adapter comes first), else appends it.
void RegisterDSUtil(TDSUtil* Adapter);
void UnRegisterDSUtil(TDSUtil* Adapter);
// The first adapter whose DSClass is DataSetClass or an ancestor of it; nil when none (a
// class that is not a dataset, or an empty registry).
TDSUtil* DsUtil(TClass DataSetClass);

// The adapter's operation for the dataset's class; without an adapter nothing, 0 or false.
// REQUIRES: DataSet is not nil.
Integer ApplyUpdates(TDataSet* DataSet, Integer MaxErrors);
void CommitUpdates(TDataSet* DataSet);
void CancelUpdates(TDataSet* DataSet);
void SetCommandText(TDataSet* DataSet, const AnsiString& Text);
void ExecSql(TDataSet* DataSet);
void RevertRecord(TDataSet* DataSet);
bool UpdatesPending(TDataSet* DataSet);
bool CachedUpdates(TDataSet* DataSet);

// Writes the parameter stream at the stream's position; nil Params writes a count of 0. A
// nil Stream makes a memory stream, returned to the caller (freed again when writing
// fails). Raises EWriteError for 65 536 or more parameters, whose count the stream cannot
// hold, and for a value longer than the 32-bit size. Answers the stream written to.
TStream* StmWriteParams(const TParams* Params, TStream* Stream);
// Reads a parameter stream from the stream's position into Params (cleared first), or into
// a new collection, returned to the caller, when Params is nil. A nil stream, or one with
// fewer than 2 bytes left, gives an empty collection. A damaged stream (a size, name or
// value running past its end, an unknown type ordinal) raises EReadError; a value the type
// refuses raises the parameter's own error. On any error Params is left as it was and a
// collection made here is freed. Answers the collection.
TParams* StmReadParams(TStream* Stream, TParams* Params);

// The kinds whose values travel as raw bytes held in a string: ftBlob, ftGraphic,
// ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob (not the memos).
bool IsRawBlobType(TFieldType t);

// Fills Param from a field (its value; a Boolean value of an ftSmallint field as its number,
// an empty blob as null; then type, value and name by AssignFieldValue) or from another
// parameter (Assign).
void SetParamData(TParam* Param, const TPersistent* Source);
// Fills Param of a known DataType from Size bytes: null for nil Data or Size <= 0; a string
// value for the blob kinds; ftBCD of 8 bytes as a Currency (int64 amount * 10 000); else the
// parameter's binary form.
void SetParamData(TParam* Param, const void* Data, Integer Size);

// The SQL with every ":name" parameter replaced by "?"; when Params is given it is cleared
// and gets one parameter (ftUnknown, ptUnknown) per occurrence, in order. A colon inside
// quotes ('...' or "..."), a block comment or a "--" line comment is left alone, and so is
// "::". A name ends at NUL, LF, CR, a blank, ")", "," or ";".
AnsiString ParamsParse(const AnsiString& SQL, TParams* Params);
// One line per parameter, "p<i>(<name>): <type name> = <value>", joined by CR LF.
AnsiString Params2Info(const TParams* Params);

// Flags of DBObj2Info.
constexpr Byte diCutText = 1;   // cut non-blob text to 64 characters
constexpr Byte diShowBlob = 2;  // show blob contents, quoted
constexpr Byte diFullBlob = 4;  // do not cut shown blob contents
// The log text of a parameter's or a field's value ("NULL" when null); "" for other objects.
AnsiString DBObj2Info(const TObject* Obj, Byte Flags);

// ---- fields, records, Variants and SQL literals ------------------------------------------
//
// A map is a comma text read by CommaMap and looked up by SeekMap (Name=Target renames,
// Name keeps, * decides for names not listed; letter case ignored). Fields a routine creates
// belong to the dataset they are attached to.

using TFieldArray = std::vector<TField*>;

enum TFieldCopy : Byte {
    fcClass,
    fcCalc,
    fcRequired,
    fcVisual,
    fcAnsiStr,
    fcOnChange,
    fcOnValidate,
    fcOnText
};
using TFieldCopies = TSet<TFieldCopy>;

enum TSetValOption : Byte {
    svoCheckEq,
    svoNoValidate,
    svoNoChange,
    svoOverNull,
    svoByNotNull,
    svoEdit,
    svoIgnoreCopy,
    svoIgnoreDefault
};
using TSetValOptions = TSet<TSetValOption>;
using TParamTypes = TSet<TParamType>;
using TUpdateStatusSet = TSet<TUpdateStatus>;

// Size, name, data type, key fields and lookup key fields always; then the chosen groups.
void FieldCopyAtrs(TField* Source, TField* Dest, TFieldCopies Copies);
// A new field like Source attached to DataSet (nil: not attached); nil for a nil source or
// when no class serves the type. The new field has no owner: the dataset frees it.
TField* CopyField(TDataSet* DataSet, TField* Source, const AnsiString& NewName,
                  TFieldCopies Copies);
// Dest is closed; every Source field with a non-empty mapped name is copied under it.
void CopyFields(TDataSet* Source, TDataSet* Dest, const AnsiString& Map, TFieldCopies Copies);
// As CopyFields after Dest's fields are destroyed.
void AssignFields(TDataSet* Source, TDataSet* Dest, const AnsiString& Map, TFieldCopies Copies);
// Dest's fields rebuilt from the field definitions of the sources' mapped fields; a name met
// again widens a string definition to the larger size and is otherwise kept as first met.
void AddFields(TDataSet* Dest, const std::vector<TDataSet*>& Sources, const AnsiString& Map);
TField* AddField(TDataSet* DataSet, TFieldClass FieldClass, const AnsiString& Name, Integer Size);
TField* AddField(TDataSet* DataSet, TFieldType DataType, const AnsiString& Name, Integer Size);
TField* AddIntField(TDataSet* DataSet, const AnsiString& Name);
TField* AddStrField(TDataSet* DataSet, const AnsiString& Name, Integer Size);
TFieldDef* FieldDefsAdd(TFieldDefs* Defs, const AnsiString& Name, TFieldType DataType, Integer Size,
                        bool Required);

bool IsEmptyDataSet(const TDataSet* DataSet);
bool IsFirstInsert(const TDataSet* DataSet);
Integer DSGetActiveRecord(const TDataSet* DataSet);
// Scrolls so that the current record shows at buffer position Index; answers the old one.
Integer DSSetActiveRecord(TDataSet* DataSet, Integer Index);
void ReopenDataSet(TDataSet* DataSet, const AnsiString& KeyField);
AnsiString AllFieldNames(const TDataSet* DataSet, char Delim);
// The ';'-separated fields (raising "Field 'X' not found"), or all for a blank list.
void GetFieldList(const TDataSet* DataSet, const AnsiString& Names, TFieldArray& Fields);
Variant GetFieldValues(const std::vector<TField*>& Fields);
// The greatest non-null value of the listed fields over all records; Null when none. Values
// that do not compare with each other (a text beside a number) are compared as texts.
Variant MaxOfField(TDataSet* DataSet, const AnsiString& Names);
void PushFilter(TDataSet* DataSet, Variant& Stack, const AnsiString& Filter, bool Filtered);
void PopFilter(TDataSet* DataSet, Variant& Stack);

void Var2Param(const Variant& V, TParam* Param);
void Var2Params(const Variant& V, TParams* Params);
// The packed parameter array: [name, value, data type ordinal, parameter type ordinal] per
// parameter whose type is in Types; Null when there is none.
Variant Params2Var(const TParams* Params, TParamTypes Types);
Variant Blob2Var(const Variant& V);
// A byte array (0..n-1) of the bytes; the empty array (0..-1) for none.
Variant Bytes2Var(const AnsiString& Bytes);
// The bytes of a byte array; "" for anything else.
AnsiString Var2Bytes(const Variant& V);
Variant Field2Var(TField* Field, bool AsStream);
void Var2Field(TField* Field, const Variant& V);
Variant VarParamsGet(const Variant& Pairs, const AnsiString& Name);
bool VarParamsSet(Variant& Pairs, const AnsiString& Name, const Variant& Value);

[[noreturn]] void FieldError(TField* Field, const AnsiString& Text);
[[noreturn]] void FieldErrorRequired(TField* Field);
void FieldCheckRequired(TField* Field, bool CheckText);
void FieldsCheckRequired(TDataSet* DataSet);

Variant CopyRecord(TDataSet* DataSet, const AnsiString& Map);
void PasteRecord(TDataSet* DataSet, const Variant& Values, const AnsiString& Map,
                 TSetValOptions Options);
void FieldSetValue(TField* Field, const Variant& Value, TSetValOptions Options);
void FieldSetWOEvent(TField* Field, const Variant& Value, TSetValOptions Options);
Integer ProcessMap(const AnsiString& Map, TDataSet* Dest, TDataSet* Source, TFieldArray& Fields);
void AssignFieldValues(TDataSet* DataSet, const TFieldArray& Fields);
void AppendRecord(TDataSet* DataSet, const TFieldArray& Fields);
Integer AppendRecords(TDataSet* Dest, TDataSet* Source, const AnsiString& Map, Integer Count);

// Bit 31 of FieldGetBuf's answer: the field is null.
constexpr Integer FieldBufNull = Integer(0x80000000u);
// The field's data (native form; a blob's bytes) into Buffer, allocated with new[] and grown
// (old one freed) when Capacity is too small; the caller frees it with delete[].
Integer FieldGetBuf(TField* Field, void*& Buffer, Integer Capacity);
void FieldGetBufInc(TField* Field, void*& Buffer, Integer& Capacity);
constexpr Byte fatReadOnly = 2;
constexpr Byte fatRequired = 4;
constexpr Byte fatFixed = 0x20;
Byte FieldGetAttr(const TField* Field);
void FieldSetAttr(TField* Field, Byte Attributes);
TField* Field2KeyField(const TField* Field);
AnsiString FieldGetCat(const TField* Field);
bool FieldIsCat(const TField* Field, const AnsiString& Cat);
void FieldSetCat(TField* Field, const AnsiString& Cat);

// The field's value as an SQL literal: texts quoted with apostrophes doubled, numbers with
// '.', dates 'YYYY-MM-DD', times 'HH:MM:SS.ssss', timestamps 'YYYY-MM-DD HH:MM:SS.ssss'.
AnsiString FieldToSQL(TField* Field, bool& IsNull);
// "Prefix is null" or "Prefix = literal".
AnsiString FieldToSQL(TField* Field, const AnsiString& Prefix);
AnsiString DataSet2CSV(TDataSet* DataSet, Integer Count);
Integer DataSet2CSV(TDataSet* DataSet, const AnsiString& FileName, Integer Count);
AnsiString ListField(TDataSet* DataSet, const AnsiString& FieldSpec, Integer Count,
                     TUpdateStatusSet Statuses);
AnsiString ListField(TDataSet* DataSet, const AnsiString& FieldSpec, const AnsiString& Filter,
                     Integer Count, TUpdateStatusSet Statuses);
Integer ListField(TDataSet* DataSet, const AnsiString& FieldSpec, const AnsiString& Filter,
                  TStrings* List, Integer Count, TUpdateStatusSet Statuses);

// ---- the library's field classes --------------------------------------------------------

// A string field without a size limit; reads and writes go through a NUL-terminated buffer
// of the field's size, a longer text being cut to the size.
class TLongStringField : public TStringField {
public:
    ZV_COMPONENT(TLongStringField, TStringField)
    explicit TLongStringField(TComponent* AOwner) : TStringField(AOwner) {}

protected:
    void CheckTypeSize(Integer Value) override;
    AnsiString GetAsString() const override;
    Variant GetAsVariant() const override;
    void SetAsStringImpl(const AnsiString& v) override;
};

// A Boolean field whose stored 16-bit value is an integer: True for any value but 0. An
// integer outside the 16-bit range is stored as the nearest 16-bit value, so it keeps its
// truth.
class TBoolField : public TBooleanField {
public:
    ZV_COMPONENT(TBoolField, TBooleanField)
    explicit TBoolField(TComponent* AOwner) : TBooleanField(AOwner) {}

protected:
    bool GetAsBoolean() const override;
    Integer GetAsInteger() const override;
    double GetAsFloat() const override { return GetAsInteger(); }
    void SetAsIntegerImpl(Integer v) override;
    void SetAsFloatImpl(double v) override;
    void SetAsStringImpl(const AnsiString& v) override;
    void SetVarValue(const Variant& v) override;
};

// TBoolField over an ftSmallint column.
class TWordBoolField : public TBoolField {
public:
    ZV_COMPONENT(TWordBoolField, TBoolField)
    explicit TWordBoolField(TComponent* AOwner);
};

// A BCD field whose 8 data bytes hold a Currency.
class TCurrField : public TBCDField {
public:
    ZV_COMPONENT(TCurrField, TBCDField)
    explicit TCurrField(TComponent* AOwner) : TBCDField(AOwner) {}

protected:
    Integer GetDataSize() const override { return 8; }
};

// An integer field shown and entered through an item list. Without ValueList item i stands
// for i + OffsetItems; with ValueList each line is Number=Text and stands for Number +
// OffsetItems. With BitList the integer is a set: bit v chooses the item of value v (values
// outside 0..31 choose nothing).
class TStringsField : public TIntegerField {
public:
    ZV_COMPONENT(TStringsField, TIntegerField)
    explicit TStringsField(TComponent* AOwner);
    ~TStringsField() override;

    TStrings* Items() const { return Items_; }
    // Copies the lines; nil clears them.
    void SetItems(const TStrings* Value);
    Integer OffsetItems() const { return OffsetItems_; }
    void SetOffsetItems(Integer Value) { OffsetItems_ = Value; }
    bool ValueList() const { return ValueList_; }
    void SetValueList(bool Value) { ValueList_ = Value; }
    bool BitList() const { return BitList_; }
    void SetBitList(bool Value) { BitList_ = Value; }

    Integer ItemValue(Integer Index) const;
    AnsiString ItemName(Integer Index) const;
    bool FindValue(const AnsiString& Text, Integer& Value) const;
    Integer CheckValue(Integer Value, AnsiString& Text) const;
    bool IsValidValue(Integer Value) const;
    // The item values in the order of their texts (without case); False with BitList.
    bool GetOrderMap(TList* List) const;

    // Fires (Sender = the field) whenever the item list changes.
    TNotifyEvent OnItemsChange;

protected:
    void GetText(AnsiString& Text, bool DisplayText) const override;
    void SetTextImpl(const AnsiString& Value) override;

private:
    TStringList* Items_;
    Integer OffsetItems_ = 0;
    bool ValueList_ = false;
    bool BitList_ = false;
};

// ---- export and import ------------------------------------------------------------------

using TExportProgress = std::function<void(TDataSet* DataSet, Integer Rows)>;

class TDBExport : public TObject {
public:
    ZV_CLASS(TDBExport, TObject)
    TDBExport(TDataSet* DataSet, bool OwnsStream, TStream* Stream);
    ~TDBExport() override;
    TDBExport(const TDBExport&) = delete;
    TDBExport& operator=(const TDBExport&) = delete;

    virtual Integer DoExport(Integer Count) {
        (void)Count;
        return 0;
    }
    virtual Integer DoImport(Integer Count, Integer Skip) {
        (void)Count;
        (void)Skip;
        return 0;
    }
    virtual AnsiString Filter() const { return "Any files (*.*)|*.*"; }

    TDataSet* DataSet() const { return DataSet_; }
    TStream* Stream() const { return Stream_; }
    TExportProgress OnProgress;

protected:
    void CheckParams() const;
    void Progress(Integer Rows);

private:
    TDataSet* DataSet_;
    TStream* Stream_;
    bool OwnsStream_;
};

// ';'-separated text with a header line of the field names, CR LF after every line. A
// negative Count starts at the first record without limit; otherwise the work starts at the
// current record and a Count of 0 still takes one row.
class TCSVExport : public TDBExport {
public:
    ZV_CLASS(TCSVExport, TDBExport)
    using TDBExport::TDBExport;

    Integer DoExport(Integer Count) override;
    // Raises on a quote left open at the end of the input.
    Integer DoImport(Integer Count, Integer Skip) override;
    AnsiString Filter() const override;
    virtual void WriteStr(const AnsiString& S);

    char Delimiter = ';';
    bool Header = true;
};

// ---- the field buffer -------------------------------------------------------------------

struct TFieldBufRec {
    AnsiString Name;
    Integer Index = -1;  // the field's index in the dataset; -1 not known
    Variant Value;
    TObject* Owner = nullptr;           // the object the record was added for
    Byte Excluded = 0;                  // set by the users: the record is not filled
    TFieldType SourceType = ftUnknown;  // the source field's type, kept by the users
    int16_t Priority = 0;               // kept by the users
};

class TFieldsBuf : public TObject {
public:
    ZV_CLASS(TFieldsBuf, TObject)
    explicit TFieldsBuf(bool Sorted);
    ~TFieldsBuf() override;
    TFieldsBuf(const TFieldsBuf&) = delete;
    TFieldsBuf& operator=(const TFieldsBuf&) = delete;

    TFieldBufRec* NewFieldBuf(const AnsiString& Name);
    void AppendFields(TDataSet* DataSet, const AnsiString& FieldNames, TObject* Owner);
    void CopyData(TDataSet* DataSet);
    bool CanPaste(TDataSet* DataSet, const TFieldBufRec* Rec) const;
    bool PasteField(TDataSet* DataSet, Integer Index);
    Integer Count() const { return List_->Count(); }
    TFieldBufRec* GetFieldBuf(Integer Index) const;
    TFieldBufRec* FindFieldBuf(const AnsiString& Name) const;
    Integer IndexOfObject(const TObject* Owner) const;
    bool Move(Integer From, Integer To);
    void Clear();

    TDataSet* DataSet() const { return DataSet_; }
    bool HasData = false;  // a copy was taken; the users clear it after pasting
    Byte FirstMark = 0;    // kept by the users

private:
    TStringList* List_;
    TDataSet* DataSet_ = nullptr;
};

// ---- field aggregates -------------------------------------------------------------------

class TFieldLister;

// Nulls add nothing to sums, minima, maxima, lists or the count an average divides by.
class TFieldAggrValue : public TAggrValue {
public:
    ZV_CLASS(TFieldAggrValue, TAggrValue)
    TFieldAggrValue(TFieldLister* Owner, TField* Field, TAggregation Aggregation);
    TField* Field() const { return Field_; }
    TField* Second() const { return Second_; }
    void SetSecond(TField* Value) { Second_ = Value; }
    Integer ValueCount() const { return Taken; }

    void Reset() override;
    void Handle() override;

private:
    TField* Field_;
    TField* Second_ = nullptr;
};

class TFieldLister : public TAggrList {
public:
    ZV_CLASS(TFieldLister, TAggrList)
    explicit TFieldLister(TDataSet* DataSet) : DataSet_(DataSet) {}
    TFieldLister(TDataSet* DataSet, const AnsiString& FieldSpec);

    TFieldAggrValue* Add(TField* Field, TAggregation Aggregation);
    // "[+]Field[;Second]": a list, sorted without duplicates with "+".
    TFieldAggrValue* Add(const AnsiString& FieldSpec);
    Integer ListRows(const AnsiString& Filter, Integer Count, TUpdateStatusSet Statuses);
    // Handles the current row (a walk over bookmarks calls it per bookmark).
    bool HandleBmk(TBookmark Bookmark, void* Data);
    TDataSet* DataSet() const { return DataSet_; }

private:
    TDataSet* DataSet_;
};

void zvDBUtils_Init();
void zvDBUtils_Done();
