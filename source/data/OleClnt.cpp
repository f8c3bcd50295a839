/*
 * Lets callers use a query manager that lives behind a COM interface as if it were local.
 * ProcessQueryResult carries the main path: it streams the parameters, wraps the error handler as
 * a callback, runs the statement on the server, then fetches the result object and opens it in a
 * dataset of the class its kind needs. If the server proves to be of the same process and build,
 * its dataset is read directly and nothing is transferred. Most other methods are plain calls on
 * Server_, which the factory sets and which may be null.
 */
#include "data/OleClnt.h"

#include <cstdint>
#include <memory>

#include "core/zvCom.h"
#include "core/zvIntf.h"
#include "core/zvStm.h"
#include "data/IMDTools.h"
#include "data/ImplQMan.h"
#include "data/zvDBUtils.h"
#include "platform/db/AppServer.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Numbers.h"

namespace {

// Reference-counted and holding its own copy of the handler, so it stays valid while the server
// keeps a reference. Whatever the handler captured must live as long.
class TErrorHandler : public TSafeInterfacedObject, public IErrorHandler {
public:
    ZV_CLASS(TErrorHandler, TSafeInterfacedObject)
    ZV_IUNKNOWN_IMPL
    explicit TErrorHandler(TErrorHandlerProc Proc) : Proc_(std::move(Proc)) {}

    bool GetInterface(const TIID& IID, void** Obj) override {
        if (IID == IErrorHandler::IID()) {
            *Obj = static_cast<IErrorHandler*>(this);
            // COM hands out counted references, so the receiver owes one Release.
            AddRef();
            return true;
        }
        return TSafeInterfacedObject::GetInterface(IID, Obj);
    }

    HRESULT raw_HandleError(Integer, const WideString& Message, Integer* Action) override {
        // Action gets qaAbort before anything can raise, so the server finds a defined answer even
        // when the handler fails. Otherwise the ordinal crosses: qaSkip as 1, qaRetry as 3.
        return SafeCallBody(this, [&] {
            *Action = qaAbort;
            if (!Proc_) return;
            // Only the text crosses COM, so the handler sees a plain Exception and cannot tell
            // errors apart by class.
            Exception e(AnsiOf(Message));
            *Action = Integer(Proc_(e));
        });
    }

private:
    TErrorHandlerProc Proc_;
};

template <typename I>
ComPtr<I> Query(IUnknown* Obj) {
    ComPtr<I> r;
    if (Obj && Obj->QueryInterface(I::IID(), r.PutVoid()) != S_OK) r = nullptr;
    return r;
}

}  // namespace

ComPtr<IErrorHandler> NewErrorHandler(const TErrorHandlerProc& Handler) {
    return ComPtr<IErrorHandler>(new TErrorHandler(Handler));
}

// ---- TOleQueryManager -----------------------------------------------------------------------

TOleQueryManager::TOleQueryManager(TComponent* AOwner)
    : TQueryManager(AOwner),
      Result_(new TClientDataSet(nullptr)),
      ParamStm_(new TAutoStream()),
      Params_(new TParams()) {
    Params_->BeginUpdate();
}

TOleQueryManager::~TOleQueryManager() {
    delete Result_;
    delete ParamStm_;
    delete Params_;
}

bool TOleQueryManager::GetInProcSource(TDataSet*& DataSet) {
    DataSet = nullptr;
    if (!Server_) return false;
    // A raw dataset pointer can be used across modules only when both share the same class layout,
    // so the token is compared first. The success values differ: 1 for Cmd 3, 0 for Cmd 2.
    if (Server_->Cmd(3, const_cast<void*>(InProcClassToken())) != 1) return false;
    TDataSet* ds = nullptr;
    if (Server_->Cmd(2, &ds) != 0 || !ds) return false;
    DataSet = ds;
    return true;
}

TDataSet* TOleQueryManager::GetSource() {
    TDataSet* ds = nullptr;
    // Decided anew on each call, so the answer can change with the server. The server's dataset is
    // borrowed and must not be freed by the caller.
    if (GetInProcSource(ds)) return ds;
    return Result_;
}

bool TOleQueryManager::GetUpdateError() {
    return Server_ ? Server_->Get_UpdateError() : false;
}

void TOleQueryManager::SetUpdateError(bool Value) {
    // The flag is kept by the server; the base's own field is bypassed by both accessors.
    if (Server_) Server_->Set_UpdateError(Value);
}

bool TOleQueryManager::StartTransaction() {
    return Server_ ? Server_->StartTransaction() : false;
}
bool TOleQueryManager::EndTransaction(bool Commit) {
    return Server_ ? Server_->EndTransaction(Commit) : false;
}
bool TOleQueryManager::InTransaction() {
    return Server_ ? Server_->InTransaction() : false;
}
Integer TOleQueryManager::GenerateKey(const AnsiString& Generator) {
    return Server_ ? Server_->GenerateKey(WideOf(Generator)) : 0;
}
bool TOleQueryManager::BeginUpdates() {
    // Nesting is counted on the server, so UpdateLevel of this object stays 0 inside a bracket.
    return Server_ ? Server_->BeginUpdates() : false;
}
bool TOleQueryManager::EndUpdates() {
    return Server_ ? Server_->EndUpdates() : false;
}
Integer TOleQueryManager::PrepareQuery(const AnsiString& SQL) {
    return Server_ ? Server_->PrepareQuery(WideOf(SQL)) : 0;
}
void TOleQueryManager::UnPrepareQuery(Integer Handle) {
    if (Server_) Server_->UnPrepareQuery(Handle);
}
void TOleQueryManager::BeginExec(TUpdateStatus Status, Integer Handle) {
    if (Server_) Server_->BeginExec(Integer(Status), Handle);
}
void TOleQueryManager::EndExec(TUpdateStatus Status, Integer Handle) {
    if (Server_) Server_->EndExec(Integer(Status), Handle);
}
Integer TOleQueryManager::RowsAffected() {
    return Server_ ? Server_->RowsAffected() : -1;
}

IStream* TOleQueryManager::GetParamsStm() {
    // Emptied first, or a shorter parameter set would leave the tail of the previous one behind
    // it.
    ParamStm_->SetSize(0);
    StmWriteParams(Params_, ParamStm_);
    // Writing leaves the position at the end; the server reads from the start.
    ParamStm_->SetPosition(0);
    return ParamStm_->Stream().Get();
}

void TOleQueryManager::EnsureResult(TClass Class, const TDataSetNotifyEvent& AfterOpen) {
    // A descendant of Class is kept as well. Otherwise the dataset is deleted, so a pointer taken
    // earlier from GetSource or ResultDataSet dangles: this happens when a client dataset result
    // is followed by an IMD stream.
    if (Result_->InheritsFrom(Class)) return;
    delete Result_;
    // Cleared before the creation, so if that raises, the destructor does not delete the old
    // dataset twice.
    Result_ = nullptr;
    Result_ = static_cast<TDataSet*>(CreateComponent(Class, nullptr));
    Result_->AfterOpen = AfterOpen;
}

bool TOleQueryManager::ProcessQueryResult(bool Open, const AnsiString& SQL,
                                          const TErrorHandlerProc& Handler) {
    // Closed before the server check, so old rows disappear even when there is no server to run
    // the statement.
    Result_->Close();
    // A copy is needed because EnsureResult may delete the dataset that holds the event.
    const TDataSetNotifyEvent afterOpen = Result_->AfterOpen;
    if (!Server_) return false;
    ComPtr<IErrorHandler> handler;
    // Without a handler the server gets null, not an empty TErrorHandler, which would answer
    // qaAbort to every failure.
    if (Handler) handler = NewErrorHandler(Handler);
    const bool done = Server_->ProcessQueryResult(Open, WideOf(SQL), GetParamsStm(), handler.Get());
    handler = nullptr;
    TDataSet* inProc = nullptr;
    // A statement without rows has nothing to fetch, and an in-process result is read through
    // GetSource, so both end here.
    if (!Open || GetInProcSource(inProc)) return done;
    Integer kind = qdoNone;
    ComPtr<IUnknown> obj = Server_->GetDataObject(kind);
    switch (kind) {
        case qdoIMDStream:
            // If the object lacks the interface its kind promises, the result stays closed and the
            // run's answer is still returned.
            if (ComPtr<IStream> stm = Query<IStream>(obj.Get())) {
                EnsureResult(TTransporter::StaticClass(), afterOpen);
                static_cast<TTransporter*>(Result_)->OpenStream(new TAxStream(stm), true);
            }
            break;
        case qdoAppServer:
            if (ComPtr<IAppServer> srv = Query<IAppServer>(obj.Get())) {
                EnsureResult(TClientDataSet::StaticClass(), afterOpen);
                auto* cds = static_cast<TClientDataSet*>(Result_);
                cds->SetAppServer(srv);
                // The platform's client dataset asks a server by provider name.
                if (cds->ProviderName().empty())
                    cds->SetProviderName(IntToStr(Int64(reinterpret_cast<std::uintptr_t>(cds))));
                cds->Open();
            }
            break;
        case qdoIMDMemory:
            if (ComPtr<IMemory> mem = Query<IMemory>(obj.Get())) {
                EnsureResult(TTransporter::StaticClass(), afterOpen);
                // The stream holds the block for as long as the transporter reads it.
                IMemory* held = mem.Detach();
                std::shared_ptr<const void> keep(held, [](const void* p) {
                    const_cast<IMemory*>(static_cast<const IMemory*>(p))->Release();
                });
                static_cast<TTransporter*>(Result_)->OpenStream(
                    new TSharedStream(held->Memory(), held->Size(), 0, keep), true);
            }
            break;
        default:
            break;
    }
    return done;
}

// ---- factory --------------------------------------------------------------------------------

TQueryManager* NewOleQueryManager(const Variant& Connection, TComponent* Owner) {
    const TVarType t = VarType(Connection);
    if (t != varDispatch && t != varUnknown) return nullptr;
    IUnknown* unk = Connection.AsUnknown();
    ComPtr<IQueryManager> r;
    if (ComPtr<IMainQueryManager> main = Query<IMainQueryManager>(unk))
        r = ComPtr<IQueryManager>(main.Get());
    else
        r = Query<IQueryManager>(unk);
    if (!r) return nullptr;
    auto* m = new TOleQueryManager(Owner);
    m->SetServer(r);
    return m;
}

void OleClnt_Init() {
    // Registration order decides between factories when a connection supports the interfaces of
    // more than one.
    RegQMInit(NewOleQueryManager);
}
void OleClnt_Done() {
    UnRegQMInit(NewOleQueryManager);
}
