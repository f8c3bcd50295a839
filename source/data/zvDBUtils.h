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

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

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
constexpr Byte diCutText = 1;      // cut non-blob text to 64 characters
constexpr Byte diShowBlob = 2;     // show blob contents, quoted
constexpr Byte diFullBlob = 4;     // do not cut shown blob contents
// The log text of a parameter's or a field's value ("NULL" when null); "" for other objects.
AnsiString DBObj2Info(const TObject* Obj, Byte Flags);

void zvDBUtils_Init();
void zvDBUtils_Done();
