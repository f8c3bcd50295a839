// Statics: row enumerators over the data list that also see the record being edited,
// value lists and mass assignment, the field aliases, provider support, the dataset
// adapter and its detached batches.
#include "relation/StaticsEnum.h"

#include <algorithm>

#include "platform/rtl/CodePage.h"

namespace {

// Reads and fills rows of a set through its data list, and gives outside code one adapter to drive
// a set. NewRowsEnum builds an enumerator that the data list consumes for value lists and fills;
// it yields the base class's rows first and then at most one more, the row still being edited or
// inserted. A detached batch runs from BeginBatch to EndBatch: the first returns the old settings
// in a Variant and parks the query manager in BatchHolds_, the second needs that same Variant to
// put them back.
const char* const kBatchManagerGone =
    "Менеджер запросов набора данных был освобожден во время пакетной операции"_z;

}  // namespace

// ---- TSSRowsEnum -------------------------------------------------------------------------

TSSRowsEnum::TSSRowsEnum(TRelation* ARelation, Pointer ASkipRecord, Integer AStatus,
                         const AnsiString& Filter)
    : TRelRowsEnum(ARelation, ASkipRecord, AStatus, Filter) {
    // The base constructor set the mask through its own slot.
    SetStatus(AStatus);
    Reset();
}

// Null when the relation is not a TDataList; the enumerator then yields the base class's rows
// only.
TStaticSet* TSSRowsEnum::Set() const {
    auto* list = dynamic_cast<TDataList*>(Relation);
    return list ? list->GetStaticSet() : nullptr;
}

// A skip record that is already set wins. Without the skip, an edited record would come twice
// under a mask with usmModified, once with its old values and once with the new ones.
void TSSRowsEnum::SetStatus(Integer AStatus) {
    TRelRowsEnum::SetStatus(AStatus);
    if (Skipped || AStatus <= 0 || !(AStatus & usmModified)) return;
    TStaticSet* set = Set();
    // The stored version of the record under edit: its edited copy comes at the end.
    if (set && set->State() == dsEdit) Skipped = set->EditSourceRecord();
}

bool TSSRowsEnum::Next(void*& Rec) {
    if (TRelRowsEnum::Next(Rec)) return true;
    if (Offered) return false;
    // Set before the tests below, so a rejected row is not tried again on a later call.
    Offered = true;
    TStaticSet* set = Set();
    if (!set || Status <= 0) return false;
    // A row being inserted joins the list only on post, so the base pass cannot yield it. An
    // edited row counts as modified whatever its stored status: with usmInserted alone, a stored
    // inserted record under edit comes with its old values and the copy is left out.
    bool wanted = ((Status & usmInserted) && set->State() == dsInsert) ||
                  ((Status & usmModified) && set->State() == dsEdit);
    if (!wanted) return false;
    Pointer row = set->GetDataBuffer();
    if (!row) return false;
    // This row did not come through the base pass, so the checks are applied here. AllRecords
    // lifts the relation's check but not Match.
    if (!AllRecords && !Relation->CheckRecord(row)) return false;
    if (Match && !Match(row)) return false;
    Rec = row;
    return true;
}

// ---- the set: enumerations, lists and fills --------------------------------------------

Pointer TStaticSet::EditSourceRecord() const {
    // During an edit the buffer header still points to the live record, while InternalEdit put the
    // editable copy in EditRecord_.
    if (State() != dsEdit || !DataList_ || IsEmpty()) return nullptr;
    return Header(ActiveBuffer())->Record;
}

ComPtr<IEnumPointer> TStaticSet::NewRowsEnum(Integer Status, const AnsiString& Filter) {
    if (!Active() || !DataList_) return ComPtr<IEnumPointer>();
    return ComPtr<IEnumPointer>(new TSSRowsEnum(DataList_, nullptr, Status, Filter));
}

Variant TStaticSet::ListRows(const std::vector<AnsiString>& Names,
                             const std::vector<TAggregation>& Aggregations, IEnumPointer* Rows) {
    if (!Active() || !DataList_) return Null;
    return DataList_->ListValues(Names, Aggregations, Rows);
}

Variant TStaticSet::ListValues(const std::vector<AnsiString>& Names,
                               const std::vector<TAggregation>& Aggregations, Integer Status,
                               const AnsiString& Filter) {
    if (!Active() || !DataList_) return Null;
    // The local pointer owns the enumerator for the whole call, as ListRows gets only a bare
    // pointer.
    ComPtr<IEnumPointer> rows = NewRowsEnum(Status, Filter);
    return ListRows(Names, Aggregations, rows.Get());
}

Integer TStaticSet::FillValues(const std::vector<AnsiString>& Names, TVarRecs Values,
                               Integer Status, const AnsiString& Filter) {
    if (!Active() || !DataList_) return 0;
    ComPtr<IEnumPointer> rows = NewRowsEnum(Status, Filter);
    Integer n = DataList_->FillValues(Names, Values, rows.Get());
    // With nothing filled, the modified flag and the view stay untouched.
    if (n <= 0) return n;
    DataModified_ = true;
    AnsiString joined;
    // Names A and B give "A;B"; the first gets no separator because joined is still empty.
    for (const AnsiString& name : Names) joined += (joined.empty() ? "" : ";") + name;
    // New values in index fields can break the row order, so that case goes first. Outside browse
    // state the active row may hold unposted values, so a change event is sent in place of a
    // resync.
    if (IsIndexFields(joined))
        CheckDataOrder();
    else if (State() == dsBrowse)
        Resync(TResyncMode{});
    else
        DataEvent(deRecordChange, 0);
    return n;
}

void TStaticSet::SetFieldAliases(const TStrings* Value) {
    if (Value)
        FieldAliases_->Assign(Value);
    else
        FieldAliases_->Clear();
}

// ---- provider support -----------------------------------------------------------------

void TStaticSet::PSEndTransaction(bool Commit) {
    // Without a manager, starting and ending a transaction do nothing and PSInTransaction answers
    // false.
    if (QueryManager_) QueryManager_->EndTransaction(Commit);
}

bool TStaticSet::PSInTransaction() const {
    return QueryManager_ && QueryManager_->InTransaction();
}

void TStaticSet::PSSetParams(TParams* AParams) {
    if (AParams)
        StdParams_->Assign(AParams);
    else
        StdParams_->Clear();
}

void TStaticSet::PSStartTransaction() {
    if (QueryManager_) QueryManager_->StartTransaction();
}

// ---- the query manager of a detached batch --------------------------------------------

void TStaticSet::HoldBatchManager(TQueryManager* Manager) {
    if (!Manager) return;
    // Ref keeps the address as a plain key, which still identifies the entry after Manager has
    // been set to null.
    BatchHolds_.push_back({Int64(reinterpret_cast<NativeInt>(Manager)), Manager});
    Manager->FreeNotification(this);
}

TQueryManager* TStaticSet::TakeBatchManager(Int64 Ref) {
    if (Ref == 0) return nullptr;
    // Searches from the newest hold, so nested batches on one manager release their holds in
    // reverse order.
    auto it = std::find_if(BatchHolds_.rbegin(), BatchHolds_.rend(),
                           [Ref](const TBatchHold& h) { return h.Ref == Ref; });
    // A reference this set does not hold is never turned back into a pointer.
    if (it == BatchHolds_.rend()) throw Exception(kBatchManagerGone);
    TQueryManager* manager = it->Manager;
    // A reverse iterator's base lies one past its element. With three holds and a match on the
    // last, it.base() is the end and std::next(it).base() is index 2.
    BatchHolds_.erase(std::next(it).base());
    // The entry is already erased here, so a batch whose manager was freed leaves no hold behind.
    if (!manager) throw Exception(kBatchManagerGone);
    bool held = std::any_of(BatchHolds_.begin(), BatchHolds_.end(),
                            [manager](const TBatchHold& h) { return h.Manager == manager; });
    // The free notification must stay while another hold or the set itself still refers to this
    // manager.
    if (!held && manager != QueryManager_) manager->RemoveFreeNotification(this);
    return manager;
}

void TStaticSet::ForgetBatchManager(TComponent* Component) {
    // Compares addresses only and keeps the entry, so the batch that owns it gets the exception
    // from TakeBatchManager.
    for (TBatchHold& h : BatchHolds_)
        if (h.Manager == Component) h.Manager = nullptr;
}

// ---- TSSUtil -------------------------------------------------------------------------------

TSSUtil* TSSUtil::Instance() {
    static TSSUtil adapter;
    return &adapter;
}

TClass TSSUtil::DSClass() const {
    return TStaticSet::StaticClass();
}

// MaxErrors has no effect. The cast is unchecked, here and in the methods below, so DataSet must
// be of the class DSClass returns.
Integer TSSUtil::ApplyUpdates(TDataSet* DataSet, Integer MaxErrors) const {
    (void)MaxErrors;
    return static_cast<TStaticSet*>(DataSet)->ApplyUpdates(false);
}

void TSSUtil::CommitUpdates(TDataSet* DataSet) const {
    static_cast<TStaticSet*>(DataSet)->CommitUpdates();
}

void TSSUtil::CancelUpdates(TDataSet* DataSet) const {
    static_cast<TStaticSet*>(DataSet)->CancelUpdates();
}

void TSSUtil::RevertRecord(TDataSet* DataSet) const {
    static_cast<TStaticSet*>(DataSet)->RevertRecord();
}

bool TSSUtil::UpdatesPending(TDataSet* DataSet) const {
    return static_cast<TStaticSet*>(DataSet)->UpdatesPending();
}

bool TSSUtil::CachedUpdates(TDataSet* DataSet) const {
    return static_cast<TStaticSet*>(DataSet)->CachedUpdates();
}

TUpdateRecordTypes TSSUtil::GetUpdateRecordTypes(TDataSet* DataSet) const {
    return static_cast<TStaticSet*>(DataSet)->UpdateRecordTypes();
}

void TSSUtil::SetUpdateRecordTypes(TDataSet* DataSet, TUpdateRecordTypes Value) const {
    static_cast<TStaticSet*>(DataSet)->SetUpdateRecordTypes(Value);
}

void TSSUtil::SetIndexFields(TDataSet* DataSet, const AnsiString& Fields) const {
    static_cast<TStaticSet*>(DataSet)->SetIndexFieldNames(Fields);
}

Variant TSSUtil::BeginBatch(TDataSet* DataSet, bool Detach) const {
    auto* set = static_cast<TStaticSet*>(DataSet);
    Variant state;
    if (Detach) {
        TQueryManager* manager = set->QueryManager();
        TStaticDataOptions options = set->Options();
        // Captured before the setters below change these values. A null manager is stored as 0,
        // which TakeBatchManager turns back into null.
        state = VarArrayOf({Variant(set->CachedUpdates()), Variant(Integer(options.Bits())),
                            Variant(Int64(reinterpret_cast<NativeInt>(manager)))});
        set->SetCachedUpdates(false);
        set->SetQueryManager(nullptr);
        // Held after the set has let go of the manager, so detaching cannot undo the free
        // notification registered here.
        set->HoldBatchManager(manager);
        set->SetOptions((options - TStaticDataOptions{sdoForceUpdates}) +
                        TStaticDataOptions{sdoIgnoreInc});
    }
    set->BeginUpdate();
    return state;
}

void TSSUtil::EndBatch(TDataSet* DataSet, const Variant& State) const {
    auto* set = static_cast<TStaticSet*>(DataSet);
    set->EndUpdate();
    // A batch begun without Detach returned an unassigned Variant, so ending the update is all it
    // needs.
    if (!VarIsArray(State)) return;
    Integer low = VarArrayLowBound(State, 1);
    set->SetCachedUpdates(VarArrayGet(State, {low}).AsBoolean());
    set->SetOptions(
        TStaticDataOptions::FromBits(Cardinal(VarArrayGet(State, {low + 1}).AsInteger())));
    // Comes last because TakeBatchManager can throw; cached updates and options are restored by
    // then.
    set->SetQueryManager(set->TakeBatchManager(VarArrayGet(State, {low + 2}).AsInt64()));
}
