// OleClnt: TOleQueryManager, a query manager that forwards every operation to a query
// manager of another module through the COM contract IQueryManager (QueryX), and its
// factory NewOleQueryManager, the first of the registered query-manager factories.
//
// Parameters cross as a parameter stream (StmWriteParams) in an IStream; the caller's error
// handler crosses as a TErrorHandler callback object made for the call. The rows of an
// opening statement arrive as the server's result object (GetDataObject): Kind 1 an IStream
// holding an IMD packet and Kind 3 an IMemory block holding one (both read by a
// TTransporter; the block is held for as long as the transporter reads it), Kind 2 an
// IAppServer (read by a client dataset, whose provider name is its address in decimal
// unless it has one); any other kind leaves the result dataset closed.
// The result dataset is replaced by one of the class a result needs, keeping its AfterOpen
// event. In the same process and build the server's own result dataset is used directly
// (GetSource answers it; Cmd 3 and Cmd 2 of the contract). Without a server every operation
// answers False, 0 or -1 or does nothing. Booleans cross as WordBool; CheckRowsAffected is
// not sent (the server answers RowsAffected by its own means).
#pragma once

#include "data/QueryMan.h"
#include "data/QueryX.h"

class TAutoStream;

// The caller's handler as an IErrorHandler: HandleError gives the handler an exception
// carrying the message (an empty one when the message is empty) and answers the ordinal of
// its action; 0 (qaAbort) without a handler. An exception of the handler goes back to the
// server as COM error information.
ComPtr<IErrorHandler> NewErrorHandler(const TErrorHandlerProc& Handler);

class TOleQueryManager : public TQueryManager {
public:
    ZV_CLASS(TOleQueryManager, TQueryManager)
    explicit TOleQueryManager(TComponent* AOwner);
    ~TOleQueryManager() override;

    const ComPtr<IQueryManager>& Server() const { return Server_; }
    void SetServer(const ComPtr<IQueryManager>& Value) { Server_ = Value; }
    // Kept for the host.
    Integer ServerID() const { return ServerID_; }
    void SetServerID(Integer Value) { ServerID_ = Value; }

    TDataSet* GetSource() override;
    TParams* GetParams() override { return Params_; }
    bool GetUpdateError() override;
    void SetUpdateError(bool Value) override;
    bool StartTransaction() override;
    bool EndTransaction(bool Commit) override;
    bool InTransaction() override;
    bool ProcessQueryResult(bool Open, const AnsiString& SQL,
                            const TErrorHandlerProc& Handler) override;
    Integer GenerateKey(const AnsiString& Generator) override;
    bool BeginUpdates() override;
    bool EndUpdates() override;
    Integer PrepareQuery(const AnsiString& SQL) override;
    void UnPrepareQuery(Integer Handle) override;
    void BeginExec(TUpdateStatus Status, Integer Handle) override;
    void EndExec(TUpdateStatus Status, Integer Handle) override;
    Integer RowsAffected() override;

    // The parameters written into the parameter stream buffer, from position 0.
    IStream* GetParamsStm();
    // Whether the in-process shortcut applies; DataSet gets the server's result dataset.
    bool GetInProcSource(TDataSet*& DataSet);
    // The own result dataset (the shortcut aside).
    TDataSet* ResultDataSet() const { return Result_; }

private:
    void EnsureResult(TClass Class, const TDataSetNotifyEvent& AfterOpen);

    ComPtr<IQueryManager> Server_;
    TDataSet* Result_;
    TAutoStream* ParamStm_;
    TParams* Params_;
    Integer ServerID_ = 0;
};

// A TOleQueryManager owned by Owner for a Variant holding an interface (varDispatch or
// varUnknown) that supports IMainQueryManager (preferred) or IQueryManager; nil otherwise.
TQueryManager* NewOleQueryManager(const Variant& Connection, TComponent* Owner);

void OleClnt_Init();
void OleClnt_Done();
