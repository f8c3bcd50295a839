// QueryMan: the query manager, through which every SQL statement of the library runs, and
// RunQuery, the shared routine that runs a statement on any dataset.
//
// TQueryManager is abstract: an implementation runs statements against its data server,
// keeps the rows of the last opening statement in a dataset of its own (GetSource) and owns
// its parameter collection (GetParams). A failed statement is offered to an error handler,
// whose TQueryAction answer decides: abort silently, skip (the run answers false), fail (the
// error propagates) or retry. RunQuery has no retry limit: a handler that always answers
// qaRetry keeps the statement running until it succeeds, so a handler that retries must
// itself know when to stop.
//
// Hosts get a manager for a connection from the factory registry (NewQueryManager); the
// factories are functions that answer nil for a connection they cannot serve. The registry
// is created at the unit's start and freed at its end; the factory units register and
// unregister their own functions. SQLLogFlags is read once at the unit's start from the
// components ini ("Zelvan.ini", section "SQLForm", key "Log"). RunQueryHandler is the hosts'
// to assign; nothing in the package sets it. Everything runs on the caller's thread.
#pragma once

#include <functional>

#include "platform/classes/Components.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

// The answer to a failed statement; the ordinals cross COM as integers.
enum TQueryAction : Byte {
    qaAbort = 0,  // stop silently: EAbort replaces the error
    qaSkip = 1,   // give up on the statement without an error: the run answers false
    qaFail = 2,   // let the caught exception propagate
    qaRetry = 3,  // run the same statement again
};

// The per-call handler.
using TErrorHandlerProc = std::function<TQueryAction(Exception& E)>;
// The global fallback handler.
using TQueryErrorEvent = std::function<TQueryAction(TDataSet* DataSet, Exception& E)>;

class TQueryManager : public TComponent {
public:
    ZV_CLASS(TQueryManager, TComponent)
    explicit TQueryManager(TComponent* AOwner);

    // ---- virtual operations (an implementation supplies the abstract ones)
    // The dataset that holds the rows of the last opening statement.
    virtual TDataSet* GetSource() = 0;
    virtual TParams* GetParams() = 0;
    // nil clears the parameters; otherwise they are assigned from Params.
    virtual void SetParams(TParams* Params);
    virtual bool GetUpdateError();
    virtual void SetUpdateError(bool Value);
    // True when this call started a transaction.
    virtual bool StartTransaction() = 0;
    // True when a transaction was ended.
    virtual bool EndTransaction(bool Commit) = 0;
    virtual bool InTransaction() = 0;
    // After a commit that raised: 1 when that transaction committed all the same (its
    // connection broke before the answer), 0 when it did not, -1 when it cannot be told.
    virtual Integer CommitOutcome();
    // Runs SQL with the current parameters; Open: the statement returns rows, which
    // GetSource holds afterwards. A failure goes to Handler (when assigned) or to
    // RunQueryHandler with the meanings of TQueryAction. True when the statement ran, false
    // when a handler answered qaSkip.
    virtual bool ProcessQueryResult(bool Open, const AnsiString& SQL,
                                    const TErrorHandlerProc& Handler) = 0;
    // The next value of the named key generator.
    virtual Integer GenerateKey(const AnsiString& Generator) = 0;
    // The outermost bracket starts a transaction and clears the update-error flag; answers
    // whether it started one (inner brackets answer false).
    virtual bool BeginUpdates();
    // Closes a bracket; the outermost one ends the transaction its BeginUpdates started,
    // committing when no update error was flagged, else rolling back. A transaction the
    // bracket did not start (the caller's) is left alone. Answers not GetUpdateError.
    virtual bool EndUpdates();
    // A new parameter (ftUnknown, ptInput, Name) in the collection; with Source, type,
    // value and name come from it (SetParamData) and then a non-empty Name is set again.
    virtual TParam* NewParam(const TPersistent* Source, const AnsiString& Name);
    // A new parameter of DataType (ptInput) filled from Size bytes at Data.
    virtual void CheckParamData(const AnsiString& Name, TFieldType DataType, Integer Size,
                                const void* Data);
    virtual void ResetParams();
    // Reads a parameter stream from the stream's position into GetParams (when not nil).
    virtual void ReadParams(TStream* Stream);
    // 0: no prepared handle.
    virtual Integer PrepareQuery(const AnsiString& SQL);
    virtual void UnPrepareQuery(Integer Handle);
    // Bracket each statement that a static dataset runs (the kind of change it serves and
    // its prepared handle, 0 for none).
    virtual void BeginExec(TUpdateStatus Status, Integer Handle);
    virtual void EndExec(TUpdateStatus Status, Integer Handle);
    // -1: no count available.
    virtual Integer RowsAffected();

    // ---- the callers' forms
    bool ProcessQuery(bool Open, const AnsiString& SQL);
    bool OpenQuery(const AnsiString& SQL) { return ProcessQuery(true, SQL); }
    bool OpenQuery(const AnsiString& SQL, TVarRecs Args);
    bool ExecQuery(const AnsiString& SQL) { return ProcessQuery(false, SQL); }
    bool ExecQuery(const AnsiString& SQL, TParams* Params);
    bool ExecQuery(const AnsiString& SQL, TVarRecs Args);
    bool Commit() { return EndTransaction(true); }
    bool RollBack() { return EndTransaction(false); }
    // Replaces the parameters by p0, p1, ... (ftUnknown, ptInput) holding the values; the
    // parameters' binary forms follow the values' types.
    void AssignParams(TVarRecs Args);
    TQueryAction FailProc(Exception& E);

    // Asks the implementation to obtain the affected-row count of the next statement.
    bool CheckRowsAffected() const { return CheckRowsAffected_; }
    void SetCheckRowsAffected(bool Value) { CheckRowsAffected_ = Value; }
    // ProcessQuery passes FailProc, so that every failure propagates.
    bool FailOnError() const { return FailOnError_; }
    void SetFailOnError(bool Value) { FailOnError_ = Value; }
    // The update nesting level: 0 when no bracket is open.
    Integer UpdateLevel() const { return UpdateLevel_; }

private:
    Integer UpdateLevel_ = 0;
    bool CheckRowsAffected_ = false;
    bool UpdateError_ = false;
    bool FailOnError_ = false;
    bool OwnsTransaction_ = false;  // the outermost BeginUpdates started the transaction
};

// Runs SQL on DataSet through its adapter: closes it, sets the command text (a text whose
// first character is NUL names a prepared statement and leaves the command text alone),
// copies Params into the dataset's parameters by name, or replaces them when the dataset
// has none, then opens it (Open) or executes it, offering each failure to Handler, else to
// RunQueryHandler, else letting it propagate. False for a nil dataset or an empty SQL, and
// when the answer is qaSkip. Each failure is logged at the error level when bit 0 of
// SQLLogFlags is set. No retry limit (see the unit's comment).
bool RunQuery(bool Open, TDataSet* DataSet, const AnsiString& SQL, const TErrorHandlerProc& Handler,
              TParams* Params);

// Bit 0: log every failed statement of RunQuery.
extern Byte SQLLogFlags;
extern TQueryErrorEvent RunQueryHandler;

// A factory: a new manager owned by Owner for the connection, or nil when it cannot serve it.
using TQMInitProc = TQueryManager* (*)(const Variant& Connection, TComponent* Owner);
// Removes Factory when present, then appends it.
void RegQMInit(TQMInitProc Factory);
void UnRegQMInit(TQMInitProc Factory);
// The first factory's answer that is not nil, in registration order; nil when none.
TQueryManager* NewQueryManager(const Variant& Connection, TComponent* Owner);

void QueryMan_Init();
void QueryMan_Done();
