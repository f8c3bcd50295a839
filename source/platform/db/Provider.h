// TDataSetProvider: serves a dataset to client datasets (records read forward in packets,
// execution through the dataset's PS... virtuals, a delta resolved onto the dataset), and
// TLocalAppServer, an IAppServer in this process over one provider (provider names are
// ignored).
//
// Records: a request with grReset (unless poNoReset) closes the dataset first; a closed
// dataset is opened after the command text (poAllowCommandText only) and the parameters
// are handed to PSSetCommandText and PSSetParams; then up to Count rows (-1 all) are read
// from the cursor on, with Eof once it is past the last.
//
// Resolving: each delta row is applied in the delta's order: an insert appends and posts,
// a modify or delete first finds the row by the dataset's key fields (PSGetKeyFields),
// else by every original non-blob value (Null matching Null), and fails with
// "Record not found or changed by another user" when none is found. A failed row goes to
// the error packet with the dataset's current values; once more than MaxErrors rows failed
// (MaxErrors -1: no limit) the rest is not tried. When the dataset has a transaction
// (PSInTransaction after PSStartTransaction) too many errors end it with a rollback and
// the error packet says the apply was undone.
#pragma once

#include "platform/db/AppServer.h"
#include "platform/db/DataSet.h"

enum TProviderOption : Byte { poAllowCommandText, poNoReset };
using TProviderOptions = TSet<TProviderOption>;

class TDataSetProvider : public TComponent {
public:
    ZV_COMPONENT(TDataSetProvider, TComponent)
    explicit TDataSetProvider(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TDataSetProvider() override;

    TDataSet* DataSet() const { return DataSet_; }
    void SetDataSet(TDataSet* Value);
    TProviderOptions Options() const { return Options_; }
    void SetOptions(TProviderOptions Value) { Options_ = Value; }

    Variant GetRecords(Integer Count, Integer& RecsOut, Integer Options,
                       const AnsiString& CommandText, Variant& Params, Variant& OwnerData);
    void Execute(const AnsiString& CommandText, Variant& Params, Variant& OwnerData);
    Variant ApplyUpdates(const Variant& Delta, Integer MaxErrors, Integer& ErrorCount,
                         Variant& OwnerData);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void SetCommandAndParams(const AnsiString& CommandText, const Variant& Params);
    bool FindRow(const TPacket& Delta, const TDeltaRow& Row);

    TDataSet* DataSet_ = nullptr;
    TProviderOptions Options_;
};

class TLocalAppServer : public TInterfacedObject, public IAppServer {
public:
    ZV_CLASS(TLocalAppServer, TInterfacedObject)
    ZV_IUNKNOWN_IMPL
    ZV_APPSERVER_NO_DISPATCH
    // Over a provider the caller keeps alive.
    explicit TLocalAppServer(TDataSetProvider* Provider) : Provider_(Provider) {}
    // Over a dataset, through a provider of its own (command text allowed).
    explicit TLocalAppServer(TDataSet* DataSet);
    ~TLocalAppServer() override;

    bool GetInterface(const TIID& IID, void** Obj) override;
    TDataSetProvider* Provider() const { return Provider_; }

    HRESULT raw_AS_ApplyUpdates(const WideString& ProviderName, const Variant& Delta,
                                Integer MaxErrors, Integer* ErrorCount, Variant* OwnerData,
                                Variant* Result) override;
    HRESULT raw_AS_GetRecords(const WideString& ProviderName, Integer Count, Integer* RecsOut,
                              Integer Options, const WideString& CommandText, Variant* Params,
                              Variant* OwnerData, Variant* Result) override;
    HRESULT raw_AS_DataRequest(const WideString& ProviderName, const Variant& Data,
                               Variant* Result) override;
    HRESULT raw_AS_GetProviderNames(Variant* Result) override;
    HRESULT raw_AS_GetParams(const WideString& ProviderName, Variant* OwnerData,
                             Variant* Result) override;
    HRESULT raw_AS_RowRequest(const WideString& ProviderName, const Variant& Row,
                              Integer RequestType, Variant* OwnerData, Variant* Result) override;
    HRESULT raw_AS_Execute(const WideString& ProviderName, const WideString& CommandText,
                           Variant* Params, Variant* OwnerData) override;
    int32_t SafeCallException(const TObject* ExceptObject) override;

private:
    TDataSetProvider* Provider_;
    bool OwnsProvider_ = false;
};
