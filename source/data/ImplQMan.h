// ImplQMan: TImplQueryManager, a query manager that serves the COM contract IQueryManager
// (QueryX) over its own virtual operations, so that a client in another module runs its
// statements through it (TOleQueryManager, OleClnt).
//
// The interface face is part of the component and does no reference counting: interface
// references do not keep it alive, its owner frees it, and a client still holding the
// interface after that holds a dangling pointer. Exceptions leave the interface's methods
// as COM error information (the exception's message, the IUnknown IID, no source; E_UNEXPECTED
// unless the exception is an OLE error with a code of its own): an EAbort raised inside
// reaches the client as an ordinary COM error carrying its message, not as a silent abort.
//
// ProcessQueryResult from COM: reads the parameter stream (from position 0) into the
// manager's parameters, holds the caller's IErrorHandler for the call (each failed statement
// sends the exception's message to it; the answer 1 skips, 2 fails, 3 retries, any other
// aborts), runs the manager's own ProcessQueryResult, and drops the handler, also when the
// call fails. Without a caller's handler failures go to RunQueryHandler (QueryMan).
//
// Cmd: code 3 answers 1 when P is the address of this library's TDataSet class (the caller
// runs in this process on this build), else 0; code 2 stores GetSource at P (a TDataSet**)
// and answers 0, -1 for a nil P; any other code -1. No state beyond the call in progress.
#pragma once

#include <functional>

#include "data/QueryMan.h"
#include "data/QueryX.h"

// The query manager's key generator. The static set's own event of that name (Statics.h)
// takes the set, so this one is qualified by its unit: ImplQMan::TGenerateKeyEvent.
namespace ImplQMan {
using TGenerateKeyEvent = std::function<Integer(TObject* Sender, const AnsiString& Ident)>;
}

// The in-process token of Cmd 3: the address of this library's TDataSet class.
const void* InProcClassToken();

class TImplQueryManager : public TQueryManager {
public:
    ZV_CLASS(TImplQueryManager, TQueryManager)
    explicit TImplQueryManager(TComponent* AOwner);

    // The manager's IQueryManager face (no reference counting).
    IQueryManager* GetItf() { return &Face_; }
    bool GetInterface(const TIID& IID, void** Obj) override;
    int32_t SafeCallException(const TObject* ExceptObject) override;

    // OnGenerateKey's answer when assigned, else 0.
    Integer GenerateKey(const AnsiString& Generator) override;

    // ---- operations of the COM face
    // Reads the parameter stream of Params (from position 0) into the parameters; nothing
    // for nil.
    virtual void CreateParams(IStream* Params);
    // The result object of the last opening statement and its kind (qdo...).
    virtual void GetDataObject(ComPtr<IUnknown>& Obj, Integer& Kind) = 0;
    virtual void Cmd(Integer Code, void* P, Integer& R);
    virtual void SetOnPacket(TNotifyEvent Value) { OnPacket_ = std::move(Value); }
    const TNotifyEvent& OnPacket() const { return OnPacket_; }

    // True while a ProcessQueryResult call from COM runs.
    bool Busy() const { return Busy_; }

    ImplQMan::TGenerateKeyEvent OnGenerateKey;

protected:
    // Asks the caller's handler of the call in progress.
    TQueryAction InternalErrorHandler(Exception& E);

private:
    struct TFace : IQueryManager {
        explicit TFace(TImplQueryManager* Owner) : Owner_(Owner) {}
        HRESULT QueryInterface(const TIID& iid, void** obj) override;
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        HRESULT raw_StartTransaction(WordBool* Started) override;
        HRESULT raw_EndTransaction(WordBool Commit, WordBool* Ended) override;
        HRESULT raw_InTransaction(WordBool* Active) override;
        HRESULT raw_ProcessQueryResult(WordBool Open, const WideString& SQL, IStream* Params,
                                       IErrorHandler* Handler, WordBool* Done) override;
        HRESULT raw_GetDataObject(IUnknown** Obj, Integer* Kind) override;
        HRESULT raw_GenerateKey(const WideString& Generator, Integer* Key) override;
        HRESULT raw_Cmd(Integer Code, void* P, Integer* R) override;
        HRESULT raw_BeginUpdates(WordBool* Result) override;
        HRESULT raw_EndUpdates(WordBool* Result) override;
        HRESULT raw_Get_UpdateError(WordBool* Value) override;
        HRESULT raw_Set_UpdateError(WordBool Value) override;
        HRESULT raw_RowsAffected(Integer* Count) override;
        HRESULT raw_PrepareQuery(const WideString& SQL, Integer* Handle) override;
        HRESULT raw_UnPrepareQuery(Integer Handle) override;
        HRESULT raw_BeginExec(Integer Status, Integer Handle) override;
        HRESULT raw_EndExec(Integer Status, Integer Handle) override;
        TImplQueryManager* Owner_;
    };

    TFace Face_{this};
    ComPtr<IErrorHandler> Handler_;
    bool Busy_ = false;
    TNotifyEvent OnPacket_;
};
