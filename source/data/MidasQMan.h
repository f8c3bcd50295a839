// MidasQMan: TMidasQueryManager, the query manager that runs every statement on an owned
// client dataset (TCDS) against an application server, and its factory
// NewMidasQueryManager, registered after the COM client factory.
//
// The TCDS is forward-only (only the packet last received is held) and fetches packets of
// PacketSize rows (1,000); OnPacket fires before each records request. A LocalDataSet is
// served through a provider (no reset, command text allowed) and a local application server
// that becomes the manager's application server. Transactions, the update brackets and
// the update-error flag go to the server's IDBSupport:
// - StartTransaction starts one (StartTransaction(0), then Set_TransOwner(1)) only when the
//   server's TransLock is 0 and no transaction is open; it answers whether it did.
// - EndTransaction sends Set_TransOwner(0) and then commits or rolls back whenever the
//   server reports an open transaction: it can end a transaction this manager did not start
//   (one it refused to start because TransLock was raised or one was already open).
// Without IDBSupport: no transactions (False), the base brackets and flag. GenerateKey asks
// OnGenerateKey, else the server's IDBSupport, else raises "Нет генератора". A failed
// statement goes through RunQuery's handler protocol and sets the update-error flag.
// GetDataObject answers Kind 2 with a local application server over the open TCDS (read
// forward from where it stands), else Kind -1.
#pragma once

#include "data/ImplQMan.h"
#include "data/LocalConnection.h"

class TDataSetProvider;

class TCDS : public TCDSExt {
public:
    ZV_COMPONENT(TCDS, TCDSExt)
    explicit TCDS(TComponent* AOwner = nullptr) : TCDSExt(AOwner) {}
    ~TCDS() override;

    // Fired with the TCDS as sender before each records request for rows.
    TNotifyEvent OnPacket;

protected:
    Variant DoGetRecords(Integer Count, Integer& RecsOut, Integer Options,
                         const AnsiString& CommandText, Variant Params) override;
};

class TMidasQueryManager : public TImplQueryManager {
public:
    ZV_CLASS(TMidasQueryManager, TImplQueryManager)
    explicit TMidasQueryManager(TComponent* AOwner);
    ~TMidasQueryManager() override;

    TCDS* CDS() const { return CDS_; }
    Integer PacketSize() const { return CDS_->PacketRecords(); }
    void SetPacketSize(Integer Value) { CDS_->SetPacketRecords(Value); }
    TCustomRemoteServer* RemoteServer() const { return CDS_->RemoteServer(); }
    void SetRemoteServer(TCustomRemoteServer* Value) { CDS_->SetRemoteServer(Value); }
    TDataSet* LocalDataSet() const { return LocalDataSet_; }
    void SetLocalDataSet(TDataSet* Value);
    // The TCDS's and the manager's own application server.
    void SetAppServer(const ComPtr<IAppServer>& Value);
    // The manager's own when set, else the TCDS's.
    ComPtr<IAppServer> AppServer() const;
    ComPtr<IDBSupport> DBSupport() const;

    TDataSet* GetSource() override { return CDS_; }
    TParams* GetParams() override { return CDS_->Params(); }
    TParam* ParamByName(const AnsiString& Name) const { return CDS_->Params()->ParamByName(Name); }
    Integer RowsAffected() override { return CDS_->RowsAffected(); }
    bool GetUpdateError() override;
    void SetUpdateError(bool Value) override;
    bool StartTransaction() override;
    bool EndTransaction(bool Commit) override;
    bool InTransaction() override;
    // The data server's answer (ICommitOutcome) where it gives one, else -1.
    Integer CommitOutcome() override;
    bool BeginUpdates() override;
    bool EndUpdates() override;
    bool ProcessQueryResult(bool Open, const AnsiString& SQL,
                            const TErrorHandlerProc& Handler) override;
    Integer GenerateKey(const AnsiString& Generator) override;
    void GetDataObject(ComPtr<IUnknown>& Obj, Integer& Kind) override;
    void SetOnPacket(TNotifyEvent Value) override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TCDS* CDS_;
    ComPtr<IAppServer> AppServer_;
    TDataSet* LocalDataSet_ = nullptr;
    TDataSetProvider* Provider_ = nullptr;
};

// A TMidasQueryManager owned by Owner for a Variant holding an interface (varDispatch or
// varUnknown) that supports IAppServer; nil otherwise.
TQueryManager* NewMidasQueryManager(const Variant& Connection, TComponent* Owner);

void MidasQMan_Init();
void MidasQMan_Done();
