/*
 * Connects client datasets to an application server found through interface queries. TCDSExt
 * steers the provider's life: it sends a name made unique, applies edits after each post or delete
 * unless they are cached, and releases the provider on closing. TMidasQuery builds on it and keeps
 * a string list, the command text and the parameters in step through the list's change event.
 * TCDSUtil forwards generic dataset operations to TClientDataSet and works for callers between
 * LocalConnection_Init and LocalConnection_Done.
 */
#include "data/LocalConnection.h"

#include <cstdint>

#include "core/zvLog.h"
#include "core/zvSysFile.h"
#include "platform/db/Params.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/Numbers.h"

namespace {

// A null object and a refused interface both give an empty pointer, so queries can be chained and
// only the last result tested, as DBSupport does.
template <typename I>
ComPtr<I> Query(IUnknown* Obj) {
    ComPtr<I> r;
    if (Obj && Obj->QueryInterface(I::IID(), r.PutVoid()) != S_OK) r = nullptr;
    return r;
}

// An unchecked downcast: the dataset must be a TClientDataSet, the class that DSClass names.
TClientDataSet* Cds(TDataSet* DataSet) {
    return static_cast<TClientDataSet*>(DataSet);
}

}  // namespace

TReconcileMessageProc ReconcileMessageProc;

// ---- TLocalConnection ---------------------------------------------------------------------

ComPtr<IAppServer> TLocalConnection::GetServer() {
    ComPtr<IAppServer> r = Query<IAppServer>(Server.Get());
    // Nothing is cached. Each transaction call asks again, so StartTransaction and Commit meet on
    // one server only if OnGetServer keeps giving the same answer.
    if (OnGetServer)
        if (ComPtr<IUnknown> answer = OnGetServer()) r = Query<IAppServer>(answer.Get());
    return r;
}

ComPtr<IDBSupport> TLocalConnection::DBSupport() {
    ComPtr<IAppServer> s = GetServer();
    return Query<IDBSupport>(s.Get());
}

void TLocalConnection::StartTransaction() {
    if (ComPtr<IDBSupport> db = DBSupport()) db->StartTransaction(0);
}

void TLocalConnection::Commit() {
    if (ComPtr<IDBSupport> db = DBSupport()) db->Commit();
}

void TLocalConnection::RollBack() {
    if (ComPtr<IDBSupport> db = DBSupport()) db->RollBack();
}

bool TLocalConnection::InTransaction() {
    ComPtr<IDBSupport> db = DBSupport();
    return db ? db->InTransaction() : false;
}

// Both sources go together; with one left, GetServer could still answer from it.
void TLocalConnection::Done() {
    Server = nullptr;
    OnGetServer = nullptr;
}

// ---- TCDSExt ------------------------------------------------------------------------------

TCDSExt::TCDSExt(TComponent* AOwner) : TClientDataSet(AOwner) {
    // UniqueName_ is already true here, so the name sent is the suffix alone, for example "4096"
    // for an object at address 4096.
    SetProviderName(AnsiString());
    OnReconcileError = [](TClientDataSet*, EReconcileError& E, TUpdateKind,
                          TReconcileAction& Action) {
        // Both conditions are read when the error arrives, so a host may set the procedure after
        // the dataset was created.
        if (AppFlag(2) || !ReconcileMessageProc)
            Log("Ошибка: "_a + E.Message(), LogLevelError);
        else
            ReconcileMessageProc(E.Message(), "Ошибка"_a);
        Action = raCancel;
    };
}

TCDSExt::~TCDSExt() {
    Destroying();
    // Closing must happen here, while virtual calls still reach TCDSExt::CloseCursor; from the
    // base destructor the provider would not be released. An inactive dataset has no cursor to
    // close and releases directly. Exceptions are swallowed because one leaving a destructor ends
    // the program.
    if (Active()) {
        try {
            Close();
        } catch (...) {
        }
    } else {
        try {
            ReleaseProvider();
        } catch (...) {
        }
    }
}

AnsiString TCDSExt::Suffix() const {
    return IntToStr(Int64(reinterpret_cast<std::uintptr_t>(this)));
}

AnsiString TCDSExt::ProviderName() const {
    AnsiString name = TClientDataSet::ProviderName();
    if (UniqueName_) {
        // For an object at address 4096 the stored "Orders4096" reads as "Orders".
        size_t p = name.find(Suffix());
        if (p != AnsiString::npos) name.erase(p);
    }
    return name;
}

void TCDSExt::SetProviderName(const AnsiString& Value) {
    // Typing a name in the designer turns uniqueness off, so that name is stored exactly as given.
    if (UniqueName_ && ComponentState().Contains(csDesigning) && !Value.empty())
        UniqueName_ = false;
    TClientDataSet::SetProviderName(UniqueName_ ? Value + Suffix() : Value);
}

void TCDSExt::SetUniqueName(bool Value) {
    if (Value == UniqueName_) return;
    // The name must be read before the flag changes, since ProviderName strips the suffix only
    // while the flag is on. Switching off turns "Orders4096" into "Orders"; with the flag cleared
    // first, the digits would stay.
    const AnsiString name = ProviderName();
    UniqueName_ = Value;
    SetProviderName(name);
}

void TCDSExt::SetCheckRowsAffected(bool Value) {
    CheckRowsAffected_ = Value;
    if (!Value) {
        BeforeExecute = nullptr;
        AfterExecute = nullptr;
        return;
    }
    BeforeExecute = [](TObject*, Variant& OwnerData) {
        Variant* pairs = nullptr;
        Variant* pair = nullptr;
        OwnerData = VariantArray(1, pairs);
        pairs[0] = VariantArray(2, pair);
        pair[0] = Variant("RowsAffected");
        pair[1] = Variant(Integer(0));
    };
    AfterExecute = [this](TObject*, Variant& OwnerData) {
        // Reset first, so an answer without a count does not leave the previous one standing.
        RowsAffected_ = 0;
        if (!CheckRowsAffected_ || !VarIsArray(OwnerData)) return;
        // The pairs are read where they are (VarArrayGet would copy each one whole).
        Integer count = 0;
        const Variant* pairs = VariantElements(OwnerData, count);
        const Integer low = VarArrayLowBound(OwnerData, 1);
        // Elements count from 0 but the array's bounds may not: with bounds 1 to 2, i = 1 reads
        // pairs[0] and i = 2 reads pairs[1].
        for (Integer i = low; i <= VarArrayHighBound(OwnerData, 1); ++i) {
            Variant held;
            // Assigning to held keeps both branches lvalues, so the reference binds without
            // copying a directly readable pair, and a fetched one lives until the pass ends.
            const Variant& pair = pairs ? pairs[i - low] : (held = VarArrayGet(OwnerData, {i}));
            // Name and value need two items: bounds 0 to 1 differ by 1 and pass, 0 to 0 is
            // skipped.
            if (!VarIsArray(pair) || VarArrayHighBound(pair, 1) - VarArrayLowBound(pair, 1) < 1)
                continue;
            const Integer lo = VarArrayLowBound(pair, 1);
            Integer n = 0;
            const Variant* items = VariantElements(pair, n);
            if (!SameText(VarToStr(items ? items[0] : VarArrayGet(pair, {lo})), "RowsAffected"))
                continue;
            try {
                RowsAffected_ = (items ? items[1] : VarArrayGet(pair, {lo + 1})).AsInteger();
            } catch (const Exception&) {
                RowsAffected_ = 0;
            }
            return;
        }
    };
}

// Uses the base class's ProviderName, suffix included, because that is the name the server was
// given. Without a server or IProviderControl it does nothing.
void TCDSExt::ReleaseProvider() {
    if (ComPtr<IAppServer> s = AppServer())
        if (ComPtr<IProviderControl> pc = Query<IProviderControl>(s.Get()))
            pc->ReleaseProvider(WideOf(TClientDataSet::ProviderName()));
}

void TCDSExt::CloseCursor() {
    // The provider is released whether or not closing succeeds, and the closing error then travels
    // on.
    try {
        TClientDataSet::CloseCursor();
    } catch (...) {
        ReleaseProvider();
        throw;
    }
    ReleaseProvider();
}

void TCDSExt::DoAfterPost() {
    // Zero tolerates no errors. If ApplyUpdates raises, the inherited step is not reached.
    if (!CachedUpdates_ && AppServer()) ApplyUpdates(0);
    TClientDataSet::DoAfterPost();
}

void TCDSExt::DoAfterDelete() {
    if (!CachedUpdates_ && AppServer()) ApplyUpdates(0);
    TClientDataSet::DoAfterDelete();
}

void TCDSExt::AddDataPacket(const Variant& Data, bool HitEOF) {
    // Rows must go before the new packet is added; dropping them afterwards would discard it too.
    if (UniDirectional_) DropHeldRows();
    TClientDataSet::AddDataPacket(Data, HitEOF);
}

void TCDSExt::DoExecute(Variant Params) {
    // Parameters supplied by the caller pass through unchanged. The qualified this->Params() is
    // needed because the argument hides the method.
    if (VarIsEmpty(Params))
        Params =
            Params2Var(this->Params(), {ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult});
    TClientDataSet::DoExecute(std::move(Params));
}

// ---- TMidasQuery --------------------------------------------------------------------------

TMidasQuery::TMidasQuery(TComponent* AOwner) : TCDSExt(AOwner), SQL_(new TStringList()) {
    SQL_->OnChange = [this](TObject*) { SQLChanged(); };
}

TMidasQuery::~TMidasQuery() {
    // Detached first, so the list cannot call SQLChanged on a query that is being destroyed.
    SQL_->OnChange = nullptr;
    delete SQL_;
}

TStrings* TMidasQuery::SQL() {
    // Setting the text can fire SQLChanged, which returns at its comparison when the list gives
    // back the same text.
    SQL_->SetText(CommandText());
    return SQL_;
}

void TMidasQuery::SetSQL(const TStrings* Value) {
    // The list's change event carries the new text on to the command text and parameters.
    SQL_->Assign(Value);
}

TParam* TMidasQuery::ParamByName(const AnsiString& Name) const {
    return Params()->ParamByName(Name);
}

void TMidasQuery::SQLChanged() {
    const AnsiString text = SQL_->Text();
    if (text == CommandText()) return;
    SetCommandText(text);
    // While the component is loading, only the text is taken over and the parameters are left
    // alone.
    if (ComponentState().Contains(csReading)) return;
    if (!ParamCheck_ && !ComponentState().Contains(csDesigning)) return;
    TParams fresh;
    ParamsParse(text, &fresh);
    // Values survive by name. With old parameters id = 5 and name, a text using :id and :d gives
    // id = 5 and a new d, while name disappears.
    for (Integer i = 0; i < fresh.Count(); ++i)
        if (TParam* old = Params()->FindParam(fresh.Items(i)->Name())) fresh.Items(i)->Assign(old);
    Params()->Assign(&fresh);
    DataEvent(dePropertyChange, 0);
}

// ---- TCDSUtil -----------------------------------------------------------------------------

TCDSUtil* TCDSUtil::Instance() {
    static TCDSUtil instance;
    return &instance;
}

TClass TCDSUtil::DSClass() const {
    return TClientDataSet::StaticClass();
}

Integer TCDSUtil::ApplyUpdates(TDataSet* DataSet, Integer MaxErrors) const {
    TClientDataSet* cds = Cds(DataSet);
    if (cds->AppServer()) return cds->ApplyUpdates(MaxErrors);
    // Merging folds the logged changes into the data, so CancelUpdates can no longer undo them.
    cds->MergeChangeLog();
    return 0;
}

void TCDSUtil::CommitUpdates(TDataSet* DataSet) const {
    DataSet->Resync(TResyncMode{});
}
void TCDSUtil::CancelUpdates(TDataSet* DataSet) const {
    Cds(DataSet)->CancelUpdates();
}
void TCDSUtil::RevertRecord(TDataSet* DataSet) const {
    Cds(DataSet)->RevertRecord();
}
bool TCDSUtil::UpdatesPending(TDataSet* DataSet) const {
    return Cds(DataSet)->ChangeCount() > 0;
}
bool TCDSUtil::CachedUpdates(TDataSet* DataSet) const {
    // Reports whether a change log is kept, which is separate from the CachedUpdates flag of
    // TCDSExt.
    return Cds(DataSet)->LogChanges();
}
AnsiString TCDSUtil::GetCommandText(TDataSet* DataSet) const {
    return Cds(DataSet)->CommandText();
}
void TCDSUtil::SetCommandText(TDataSet* DataSet, const AnsiString& Text) const {
    Cds(DataSet)->SetCommandText(Text);
}
void TCDSUtil::ExecSql(TDataSet* DataSet) const {
    Cds(DataSet)->Execute();
}

void TCDSUtil::SetIndexFields(TDataSet* DataSet, const AnsiString& Fields) const {
    AnsiString names;
    // Index field names carry no direction marks: "+Name;-Date" becomes "Name;Date".
    for (char c : Fields)
        if (c != '+' && c != '-') names += c;
    Cds(DataSet)->SetIndexFieldNames(names);
}

void TCDSUtil::SetParams(TDataSet* DataSet, TParams* Params) const {
    Cds(DataSet)->Params()->Assign(Params);
}
TParams* TCDSUtil::GetParams(TDataSet* DataSet) const {
    // This is the dataset's own list, so changes to it take effect directly.
    return Cds(DataSet)->Params();
}

void LocalConnection_Init() {
    RegisterDSUtil(TCDSUtil::Instance());
}
void LocalConnection_Done() {
    // Instance returns the same object each time, so this removes exactly what
    // LocalConnection_Init registered.
    UnRegisterDSUtil(TCDSUtil::Instance());
}
