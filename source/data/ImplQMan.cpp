/*
 * Wraps a query manager's operations as interface methods that return an HRESULT. A TFace
 * operation runs its body in SafeCallBody on the owner, converts the wide strings and WordBools on
 * the way in, calls the owner's method and converts the answer back. Handler_ and Busy_ are the
 * state shared between calls: raw_ProcessQueryResult sets them for its own span, and
 * InternalErrorHandler reads Handler_ when a statement fails inside it.
 */
#include "data/ImplQMan.h"

#include <memory>

#include "core/zvStm.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"

namespace {
// True becomes -1, all bits set, which is COM's VARIANT_TRUE, so a client comparing with that
// constant gets a match. Incoming flags are tested with != 0 instead, so any nonzero value counts
// as true.
WordBool WB(bool v) {
    return v ? WordBool(-1) : WordBool(0);
}

TUpdateStatus StatusOf(Integer v) {
    // The check must come before the cast, because the cast would accept any integer. The
    // exception is raised inside a SafeCallBody body, so the client sees a COM error.
    if (v < usUnmodified || v > usDeleted)
        throw EConvertError("Неверный вид изменения: "_a + IntToStr(v));
    return TUpdateStatus(v);
}
}  // namespace

const void* InProcClassToken() {
    // A class address belongs to one loaded copy of the library in one process, so an equal
    // pointer shows that both sides share the same class.
    return TDataSet::StaticClass();
}

TImplQueryManager::TImplQueryManager(TComponent* AOwner) : TQueryManager(AOwner) {}

bool TImplQueryManager::GetInterface(const TIID& IID, void** Obj) {
    // Both IIDs get the same pointer, as COM identity demands. No AddRef is needed, since the
    // face's count is constant.
    if (IID == IUnknown::IID() || IID == IQueryManager::IID()) {
        *Obj = static_cast<IQueryManager*>(&Face_);
        return true;
    }
    return TQueryManager::GetInterface(IID, Obj);
}

int32_t TImplQueryManager::SafeCallException(const TObject* ExceptObject) {
    return HandleSafeCallException(ExceptObject, IUnknown::IID(), WideString(), WideString());
}

Integer TImplQueryManager::GenerateKey(const AnsiString& Generator) {
    return OnGenerateKey ? OnGenerateKey(this, Generator) : 0;
}

void TImplQueryManager::CreateParams(IStream* Params) {
    // A nil stream leaves the parameters as they were; they are not cleared.
    if (!Params) return;
    TAxStream s{ComPtr<IStream>(Params)};
    // A client that has just written the stream leaves its position at the end, where reading
    // would find nothing.
    s.SetPosition(0);
    ReadParams(&s);
}

void TImplQueryManager::Cmd(Integer Code, void* P, Integer& R) {
    switch (Code) {
        case 3:
            // P is only compared here, never dereferenced, so any address may be passed.
            R = P == InProcClassToken() ? 1 : 0;
            break;
        case 2:
            if (!P) {
                R = -1;
                break;
            }
            *static_cast<TDataSet**>(P) = GetSource();
            R = 0;
            break;
        default:
            R = -1;
    }
}

TQueryAction TImplQueryManager::InternalErrorHandler(Exception& E) {
    // Outside a raw_ProcessQueryResult call, or when it got no handler, there is nobody to ask and
    // the answer is abort.
    if (!Handler_) return qaAbort;
    switch (Handler_->HandleError(0, WideOf(E.Message()))) {
        case 1:
            return qaSkip;
        case 2:
            return qaFail;
        case 3:
            return qaRetry;
        default:
            return qaAbort;
    }
}

// ---- the COM face -------------------------------------------------------------------------

HRESULT TImplQueryManager::TFace::QueryInterface(const TIID& iid, void** obj) {
    if (!obj) return E_POINTER;
    return Owner_->GetInterface(iid, obj) ? S_OK : E_NOINTERFACE;
}

HRESULT TImplQueryManager::TFace::raw_StartTransaction(WordBool* Started) {
    // The out value is stored only after the owner's call has returned, so an operation that
    // raises leaves it untouched. The similar methods below work the same way.
    return SafeCallBody(Owner_, [&] { *Started = WB(Owner_->StartTransaction()); });
}

HRESULT TImplQueryManager::TFace::raw_EndTransaction(WordBool Commit, WordBool* Ended) {
    return SafeCallBody(Owner_, [&] { *Ended = WB(Owner_->EndTransaction(Commit != 0)); });
}

HRESULT TImplQueryManager::TFace::raw_InTransaction(WordBool* Active) {
    return SafeCallBody(Owner_, [&] { *Active = WB(Owner_->InTransaction()); });
}

HRESULT TImplQueryManager::TFace::raw_ProcessQueryResult(WordBool Open, const WideString& SQL,
                                                         IStream* Params, IErrorHandler* Handler,
                                                         WordBool* Done) {
    return SafeCallBody(Owner_, [&] {
        TImplQueryManager* m = Owner_;
        m->Busy_ = true;
        // Set up before the parameters are read, so that a failing stream also resets Busy_ and
        // drops the handler.
        TScopeExit end([m] {
            m->Handler_ = nullptr;
            m->Busy_ = false;
        });
        m->CreateParams(Params);
        m->Handler_ = ComPtr<IErrorHandler>(Handler);
        // Without a caller's handler h stays empty. Passing the lambda regardless would turn every
        // failure into qaAbort, because InternalErrorHandler finds Handler_ null.
        TErrorHandlerProc h;
        if (Handler) h = [m](Exception& E) { return m->InternalErrorHandler(E); };
        *Done = WB(m->ProcessQueryResult(Open != 0, AnsiOf(SQL), h));
    });
}

HRESULT TImplQueryManager::TFace::raw_GetDataObject(IUnknown** Obj, Integer* Kind) {
    // Cleared before the guarded body, so a client never finds a stale pointer to release after a
    // failure.
    if (Obj) *Obj = nullptr;
    return SafeCallBody(Owner_, [&] {
        // The local pointer releases the object if GetDataObject raises. On success Detach passes
        // the reference to the client, which must release it.
        ComPtr<IUnknown> o;
        Integer k = qdoNone;
        Owner_->GetDataObject(o, k);
        *Kind = k;
        *Obj = o.Detach();
    });
}

HRESULT TImplQueryManager::TFace::raw_GenerateKey(const WideString& Generator, Integer* Key) {
    return SafeCallBody(Owner_, [&] { *Key = Owner_->GenerateKey(AnsiOf(Generator)); });
}

HRESULT TImplQueryManager::TFace::raw_Cmd(Integer Code, void* P, Integer* R) {
    return SafeCallBody(Owner_, [&] {
        // Preset to the "unknown code" answer, so an override of Cmd that leaves R alone still
        // reports -1.
        Integer r = -1;
        Owner_->Cmd(Code, P, r);
        *R = r;
    });
}

HRESULT TImplQueryManager::TFace::raw_BeginUpdates(WordBool* Result) {
    return SafeCallBody(Owner_, [&] { *Result = WB(Owner_->BeginUpdates()); });
}

HRESULT TImplQueryManager::TFace::raw_EndUpdates(WordBool* Result) {
    return SafeCallBody(Owner_, [&] { *Result = WB(Owner_->EndUpdates()); });
}

HRESULT TImplQueryManager::TFace::raw_Get_UpdateError(WordBool* Value) {
    return SafeCallBody(Owner_, [&] { *Value = WB(Owner_->GetUpdateError()); });
}

HRESULT TImplQueryManager::TFace::raw_Set_UpdateError(WordBool Value) {
    return SafeCallBody(Owner_, [&] { Owner_->SetUpdateError(Value != 0); });
}

HRESULT TImplQueryManager::TFace::raw_RowsAffected(Integer* Count) {
    return SafeCallBody(Owner_, [&] { *Count = Owner_->RowsAffected(); });
}

HRESULT TImplQueryManager::TFace::raw_PrepareQuery(const WideString& SQL, Integer* Handle) {
    return SafeCallBody(Owner_, [&] { *Handle = Owner_->PrepareQuery(AnsiOf(SQL)); });
}

HRESULT TImplQueryManager::TFace::raw_UnPrepareQuery(Integer Handle) {
    return SafeCallBody(Owner_, [&] { Owner_->UnPrepareQuery(Handle); });
}

HRESULT TImplQueryManager::TFace::raw_BeginExec(Integer Status, Integer Handle) {
    // StatusOf runs first, so an out-of-range status never reaches the owner.
    return SafeCallBody(Owner_, [&] { Owner_->BeginExec(StatusOf(Status), Handle); });
}

HRESULT TImplQueryManager::TFace::raw_EndExec(Integer Status, Integer Handle) {
    return SafeCallBody(Owner_, [&] { Owner_->EndExec(StatusOf(Status), Handle); });
}
