/*
 * Runs SQL on a client dataset the manager owns, whose rows come from an application server, and
 * passes transactions, update brackets and key generation to that server's IDBSupport when it has
 * one. The server comes from SetAppServer, which the factory calls with the connection's
 * interface, or from SetLocalDataSet, which puts a provider and a local server over a dataset.
 * DBSupport asks the current server anew on each call, so a change of server takes effect at once.
 * The factory can be registered only after QueryMan_Init has created the registry.
 */
#include "data/MidasQMan.h"

#include "platform/db/Provider.h"
#include "platform/rtl/CodePage.h"

namespace {

template <typename I>
ComPtr<I> Query(IUnknown* Obj) {
    ComPtr<I> r;
    // A null object and a refused interface both give a null pointer, so callers need a single
    // test.
    if (Obj && Obj->QueryInterface(I::IID(), r.PutVoid()) != S_OK) r = nullptr;
    return r;
}

}  // namespace

// ---- TCDS ---------------------------------------------------------------------------------

TCDS::~TCDS() {
    Destroying();
    // Closing can raise, and an exception that leaves a destructor ends the program, so it is
    // swallowed here.
    try {
        Close();
    } catch (...) {
    }
}

Variant TCDS::DoGetRecords(Integer Count, Integer& RecsOut, Integer Options,
                           const AnsiString& CommandText, Variant Params) {
    // Any count but 0 fires the event, negative ones included. It runs before the fetch, so a
    // handler that raises stops the request.
    if (Count != 0 && OnPacket) OnPacket(this);
    return TCDSExt::DoGetRecords(Count, RecsOut, Options, CommandText, std::move(Params));
}

// ---- TMidasQueryManager -------------------------------------------------------------------

TMidasQueryManager::TMidasQueryManager(TComponent* AOwner)
    : TImplQueryManager(AOwner), CDS_(new TCDS(nullptr)) {
    CDS_->Params()->BeginUpdate();
    CDS_->SetUniDirectional(true);
    // With this size a result of 2,500 rows arrives as packets of 1,000, 1,000 and 500.
    CDS_->SetPacketRecords(1000);
}

TMidasQueryManager::~TMidasQueryManager() {
    // The dataset goes first, because its destructor closes it and may still need the server; the
    // provider goes last, because a local server was built on its raw pointer.
    delete CDS_;
    CDS_ = nullptr;
    AppServer_ = nullptr;
    delete Provider_;
}

void TMidasQueryManager::SetAppServer(const ComPtr<IAppServer>& Value) {
    CDS_->SetAppServer(Value);
    AppServer_ = Value;
}

ComPtr<IAppServer> TMidasQueryManager::AppServer() const {
    // The fallback serves a manager set up through SetRemoteServer, which leaves AppServer_ empty.
    return AppServer_ ? AppServer_ : CDS_->AppServer();
}

ComPtr<IDBSupport> TMidasQueryManager::DBSupport() const {
    ComPtr<IAppServer> s = AppServer();
    return Query<IDBSupport>(s.Get());
}

void TMidasQueryManager::SetLocalDataSet(TDataSet* Value) {
    if (Value == LocalDataSet_) return;
    if (LocalDataSet_) LocalDataSet_->RemoveFreeNotification(this);
    // The old provider is only set aside here: the server in use may still point to it until
    // SetAppServer has replaced that server.
    TDataSetProvider* old = Provider_;
    Provider_ = nullptr;
    LocalDataSet_ = Value;
    if (Value) {
        Value->FreeNotification(this);
        Provider_ = new TDataSetProvider(nullptr);
        Provider_->SetDataSet(Value);
        Provider_->SetOptions({poNoReset, poAllowCommandText});
        SetAppServer(ComPtr<IAppServer>(new TLocalAppServer(Provider_)));
    } else {
        // The TCDS keeps no server over the provider that goes.
        CDS_->Close();
        SetAppServer(nullptr);
    }
    delete old;
}

void TMidasQueryManager::Notification(TComponent* AComponent, TOperation Operation) {
    TImplQueryManager::Notification(AComponent, Operation);
    // The served dataset is being destroyed, so the provider and server built over it must go
    // before they can touch it again.
    if (Operation == opRemove && AComponent == LocalDataSet_) SetLocalDataSet(nullptr);
}

bool TMidasQueryManager::GetUpdateError() {
    if (ComPtr<IDBSupport> db = DBSupport()) return db->Get_UpdateError();
    return TImplQueryManager::GetUpdateError();
}

void TMidasQueryManager::SetUpdateError(bool Value) {
    // The flag lives either on the server or in the base, never in both, so setting and reading it
    // agree only while the server stays the same.
    if (ComPtr<IDBSupport> db = DBSupport())
        db->Set_UpdateError(Value);
    else
        TImplQueryManager::SetUpdateError(Value);
}

bool TMidasQueryManager::StartTransaction() {
    ComPtr<IDBSupport> db = DBSupport();
    if (!db) return false;
    if (db->Get_TransLock() > 0) return false;
    if (db->InTransaction()) return false;
    db->StartTransaction(0);
    // Marked after the start, so a start that raises leaves the owner mark as it was.
    db->Set_TransOwner(1);
    return true;
}

bool TMidasQueryManager::EndTransaction(bool Commit) {
    ComPtr<IDBSupport> db = DBSupport();
    if (!db) return false;
    // The mark is cleared before the check, hence also when no transaction is open and the answer
    // is false.
    db->Set_TransOwner(0);
    if (!db->InTransaction()) return false;
    if (Commit)
        db->Commit();
    else
        db->RollBack();
    return true;
}

bool TMidasQueryManager::InTransaction() {
    ComPtr<IDBSupport> db = DBSupport();
    return db ? db->InTransaction() : false;
}

Integer TMidasQueryManager::CommitOutcome() {
    ComPtr<IAppServer> s = AppServer();
    ComPtr<ICommitOutcome> o = Query<ICommitOutcome>(s.Get());
    return o ? o->CommitOutcome() : -1;
}

bool TMidasQueryManager::BeginUpdates() {
    // The server counts the nesting here and this object's UpdateLevel does not move, so both ends
    // of a bracket must meet the same server.
    if (ComPtr<IDBSupport> db = DBSupport()) return db->BeginUpdates();
    return TImplQueryManager::BeginUpdates();
}

bool TMidasQueryManager::EndUpdates() {
    if (ComPtr<IDBSupport> db = DBSupport()) return db->EndUpdates();
    return TImplQueryManager::EndUpdates();
}

bool TMidasQueryManager::ProcessQueryResult(bool Open, const AnsiString& SQL,
                                            const TErrorHandlerProc& Handler) {
    CDS_->Close();
    // Given again for each run, since the dataset's server can be changed without the manager, for
    // example through SetRemoteServer.
    if (AppServer_) CDS_->SetAppServer(AppServer_);
    CDS_->SetCheckRowsAffected(CheckRowsAffected());
    try {
        // No parameters are passed because GetParams already answers the dataset's own collection.
        return RunQuery(Open, CDS_, SQL, Handler, nullptr);
    } catch (...) {
        // Any exception sets the flag, the EAbort of a qaAbort answer included. A qaSkip answer
        // returns false without raising and leaves the flag alone.
        SetUpdateError(true);
        throw;
    }
}

Integer TMidasQueryManager::GenerateKey(const AnsiString& Generator) {
    if (OnGenerateKey) return OnGenerateKey(this, Generator);
    ComPtr<IDBSupport> db = DBSupport();
    if (!db) throw Exception("Нет генератора"_a);
    return db->GenerateKey(WideOf(Generator));
}

void TMidasQueryManager::GetDataObject(ComPtr<IUnknown>& Obj, Integer& Kind) {
    Obj = nullptr;
    Kind = qdoNone;
    if (!CDS_->Active()) return;
    // The new server reads the live dataset, not a copy of its rows, so the next
    // ProcessQueryResult closes it under the receiver.
    auto* server = new TLocalAppServer(static_cast<TDataSet*>(CDS_));
    server->Provider()->SetOptions({poNoReset, poAllowCommandText});
    Obj = ComPtr<IUnknown>(static_cast<IAppServer*>(server));
    Kind = qdoAppServer;
}

void TMidasQueryManager::SetOnPacket(TNotifyEvent Value) {
    TImplQueryManager::SetOnPacket(Value);
    // The base is given its copy first, because the move leaves Value unspecified.
    CDS_->OnPacket = std::move(Value);
}

// ---- factory --------------------------------------------------------------------------------

TQueryManager* NewMidasQueryManager(const Variant& Connection, TComponent* Owner) {
    const TVarType t = VarType(Connection);
    // AsUnknown is reached only for the two interface types; any other connection is left to the
    // next factory.
    if (t != varDispatch && t != varUnknown) return nullptr;
    ComPtr<IAppServer> server = Query<IAppServer>(Connection.AsUnknown());
    if (!server) return nullptr;
    // Created only once the server is known, so a refused connection leaves no stray component
    // with Owner.
    auto* m = new TMidasQueryManager(Owner);
    m->SetAppServer(server);
    return m;
}

void MidasQMan_Init() {
    RegQMInit(NewMidasQueryManager);
}
void MidasQMan_Done() {
    UnRegQMInit(NewMidasQueryManager);
}
