/*
 * Ties several datasets together so that their cached changes are applied, committed or cancelled
 * as a group, and builds the shared popup menu for such updates. Each collection item watches its
 * dataset through a data source, whose change events go to TLinkedData::DataChange and on to the
 * collection's OnDataChange. The group methods loop over the items and call the dataset routines,
 * which look up a TDSUtil for the dataset's class. DBTools_Init must run before UpdatesMenu is
 * used.
 */
#include "controls/DBTools.h"

#include <vector>

#include "data/zvDBUtils.h"
#include "platform/rtl/CodePage.h"
#include "relation/Statics.h"

const TResString _SApplyUpdates{65477, "Сохранить изменения"_z};
const TResString _SCancelUpdates{65478, "Отменить изменения"_z};
const TResString _SViewRecordTypes{65479, "Просмотр записей"_z};
const TResString _SInsertedRecords{65480, "Добавленные"_z};
const TResString _SDeletedRecords{65481, "Удаленные"_z};
const TResString _SModifiedRecords{65482, "Измененные"_z};
const TResString _SUnmodifiedRecords{65483, "Неизмененные"_z};
const TResString _SCrashing{65484, "Аварийное сохранение"_z};
const TResString _SCrashSave{65485, "Сохранить"_z};
const TResString _SCrashLoad{65486, "Восстановить"_z};

TImageDrawInfo DBToolsImages[2] = {
    {nullptr, 16, 14, TColor(0x808000), "DIAMONDS"},
    {nullptr, 16, 14, TColor(0x808000), "UPDATES"},
};
TPopupMenu* UpdatesMenu = nullptr;

// ---- TLinkedDataItem ----

const TPropTable& TLinkedDataItem::StaticPropTable() {
    static const TPropTable t{
        &TCollectionItem::StaticPropTable(),
        {PublishedProp<&TLinkedDataItem::DataSet, &TLinkedDataItem::SetDataSet>("DataSet")}};
    return t;
}

TLinkedDataItem::TLinkedDataItem(TCollection* Collection) : TCollectionItem(Collection) {
    MakeDataSource();
}

// Called both from the constructor and when the item is added, and creates the source at most
// once. Without a TLinkedData collection that has an owner, it does nothing.
void TLinkedDataItem::MakeDataSource() {
    auto* linked = dynamic_cast<TLinkedData*>(Collection());
    if (!dataSource_ && linked && linked->Owner()) {
        dataSource_ = new TDataSource(linked->Owner());
        dataSource_->OnDataChange = [linked](TObject* Sender, TField* Field) {
            linked->DataChange(Sender, Field);
        };
    }
}

TLinkedDataItem::~TLinkedDataItem() {
    // The data source stays the owner's; it no longer reports to this collection.
    if (dataSource_) {
        // The handler holds a plain pointer to the collection, so it must be removed before the
        // item goes; the source itself may live on.
        dataSource_->OnDataChange = nullptr;
        dataSource_->SetDataSet(nullptr);
    }
}

void TLinkedDataItem::SetDataSet(TDataSet* Value) {
    // An item without a data source ignores the call, which happens when its collection has no
    // owner.
    if (dataSource_) dataSource_->SetDataSet(Value);
}

void TLinkedDataItem::Assign(const TPersistent* Source) {
    if (auto* src = dynamic_cast<const TLinkedDataItem*>(Source)) {
        TCollection* c = Collection();
        if (c) c->BeginUpdate();
        try {
            SetDataSet(src->DataSet());
        } catch (...) {
            // EndUpdate has to match BeginUpdate on the failing path as well, or the collection
            // would stay in its updating state.
            if (c) c->EndUpdate();
            throw;
        }
        if (c) c->EndUpdate();
        return;
    }
    TCollectionItem::Assign(Source);
}

AnsiString TLinkedDataItem::GetDisplayName() const {
    if (TDataSet* ds = DataSet()) return ds->Name() + " [" + ds->ClassName() + "]";
    return TCollectionItem::GetDisplayName();
}

// ---- TLinkedData ----

TLinkedData::TLinkedData(TCollectionItemClass ItemClass, TComponent* AOwner)
    : TCollection(ItemClass), owner_(AOwner) {}

void TLinkedData::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    // Items made by Add join the collection after their constructor.
    if (Action == cnAdded)
        if (auto* i = dynamic_cast<TLinkedDataItem*>(Item)) i->MakeDataSource();
    TCollection::Notify(Item, Action);
}

void TLinkedData::DataChange(TObject* Sender, TField* Field) {
    if (OnDataChange) OnDataChange(Sender, Field);
}

// Works in stages: collect the datasets with pending changes, open transactions where none is
// active, send everything, end the transactions, and only then commit the caches. The result is
// the sum of what the single datasets return.
Integer TLinkedData::ApplyUpdates() {
    // The datasets with something to send, each with whether the caller's transaction
    // already holds it.
    struct TEntry {
        TDataSet* DataSet;
        TDSUtil* Util;
        bool CallerTransaction;
    };
    // Filled completely before started takes pointers to its elements; a later push_back could
    // move them.
    std::vector<TEntry> entries;
    for (Integer i = 0; i < Count(); ++i) {
        TDataSet* ds = GetDataSet(i);
        if (!ds || !ds->Active() || !GetDataSetUpdatesPending(ds)) continue;
        TDSUtil* util = DsUtil(ds->ClassType());
        if (!util) continue;
        // The transaction state is recorded before any is started here, so a caller's own
        // transaction can be told apart and is neither ended nor rolled back.
        entries.push_back({ds, util, util->InTransaction(ds)});
    }
    // One transaction for all (datasets of one connection share it).
    std::vector<TEntry*> started;
    Integer result = 0;
    try {
        for (auto& e : entries) {
            // Asked again because an earlier pass of this loop may have opened the shared
            // transaction. With A and B on one connection, A starts it, B finds it open, and it is
            // ended once.
            if (e.CallerTransaction || e.Util->InTransaction(e.DataSet)) continue;
            e.Util->StartTransaction(e.DataSet);
            // Only a transaction that is reported open after the start is put on the list to be
            // ended.
            if (e.Util->InTransaction(e.DataSet)) started.push_back(&e);
        }
        for (auto& e : entries) result += ApplyDataSetUpdates(e.DataSet);
        while (!started.empty()) {
            started.front()->Util->EndTransaction(started.front()->DataSet, true);
            // Removed only after its commit returned, so the handler below deals just with those
            // that are left.
            started.erase(started.begin());
        }
    } catch (...) {
        // What the datasets sent goes back; their caches are untouched, so they retry.
        for (TEntry* e : started) {
            try {
                // The exception is held back so that the remaining transactions still get their
                // rollback and the first error is the one raised again.
                if (e->Util->InTransaction(e->DataSet)) e->Util->EndTransaction(e->DataSet, false);
            } catch (...) {
                // A lost connection fails the rollback too; the server drops the transaction.
            }
        }
        throw;
    }
    // Landed: the caches are committed (a caller's transaction commits its own later).
    for (auto& e : entries)
        if (!e.CallerTransaction) CommitDataSetUpdates(e.DataSet);
    return result;
}

// Serves callers with their own transaction, whose caches ApplyUpdates leaves uncommitted.
void TLinkedData::CommitUpdates() {
    for (Integer i = 0; i < Count(); ++i) CommitDataSetUpdates(GetDataSet(i));
}

void TLinkedData::CancelUpdates() {
    for (Integer i = 0; i < Count(); ++i) CancelDataSetUpdates(GetDataSet(i));
}

bool TLinkedData::UpdatesPending() const {
    for (Integer i = 0; i < Count(); ++i)
        if (GetDataSetUpdatesPending(GetDataSet(i))) return true;
    return false;
}

TDataSet* TLinkedData::GetDataSet(Integer Index) const {
    // An index out of range gives null, which the dataset routines accept and skip.
    if (Index < 0 || Index >= Count()) return nullptr;
    return Items(Index)->DataSet();
}

void TLinkedData::SetDataSet(Integer Index, TDataSet* DataSet) {
    if (Index < 0 || Index >= Count()) return;
    Items(Index)->SetDataSet(DataSet);
}

TLinkedDataItem* TLinkedData::AddDataSet(TDataSet* DataSet) {
    // The cast relies on the collection's item class being TLinkedDataItem or derived from it.
    auto* item = static_cast<TLinkedDataItem*>(Add());
    item->SetDataSet(DataSet);
    return item;
}

Integer TLinkedData::IndexOfDataSet(TDataSet* DataSet) const {
    // Items without a dataset also hold null, so a search for null is refused here instead of
    // finding one of them.
    if (!DataSet) return -1;
    for (Integer i = 0; i < Count(); ++i)
        if (GetDataSet(i) == DataSet) return i;
    return -1;
}

// ---- dataset routines ----

bool GetDataSetUpdatesPending(TDataSet* DataSet) {
    return DataSet && ::UpdatesPending(DataSet);
}

// A null or closed dataset, or a class without a TDSUtil, counts as 0 and is not an error.
Integer ApplyDataSetUpdates(TDataSet* DataSet) {
    if (!DataSet || !DataSet->Active()) return 0;
    TDSUtil* util = DsUtil(DataSet->ClassType());
    return util ? util->ApplyUpdates(DataSet, 0) : 0;
}

void CommitDataSetUpdates(TDataSet* DataSet) {
    if (!DataSet || !DataSet->Active()) return;
    TDSUtil* util = DsUtil(DataSet->ClassType());
    if (util && util->CachedUpdates(DataSet)) util->CommitUpdates(DataSet);
}

void CancelDataSetUpdates(TDataSet* DataSet) {
    if (!DataSet || !DataSet->Active()) return;
    if (TDSUtil* util = DsUtil(DataSet->ClassType())) util->CancelUpdates(DataSet);
}

void RefreshDataSetRecord(TDataSet* DataSet) {
    // Other kinds of dataset, and null, are left alone.
    if (auto* ss = dynamic_cast<TStaticSet*>(DataSet)) ss->RefreshRecord(true);
}

// ---- the unit ----

namespace {

TImageMenuItem* MenuItem(TMenuItem* Parent, const AnsiString& Caption, int Image, LongInt Code) {
    auto* item = new TImageMenuItem(nullptr);
    item->SetCaption(Caption);
    item->SetImageIndex(Image);
    // The code is kept in DesignInfo. It is not unique, since the top entries and the one for
    // deleted records share 0.
    item->SetDesignInfo(Code);
    item->SetImagesHandle(DBToolsImages[dtiUpdates].Handle);
    Parent->Add(item);
    return item;
}

}  // namespace

void DBTools_Init() {
    // Comes first because MenuItem copies the image handle into each entry; loaded later, the
    // entries would keep the old value.
    InitImages(DBToolsImages, 1);
    UpdatesMenu = new TPopupMenu(nullptr);
    TMenuItem* root = UpdatesMenu->Items();
    MenuItem(root, _SApplyUpdates, 0, 0);
    MenuItem(root, _SCancelUpdates, 1, 0);
    // A caption of "-" makes a separator line.
    MenuItem(root, "-", 0, 0);
    TMenuItem* view = MenuItem(root, _SViewRecordTypes, 0, 0);
    MenuItem(view, _SDeletedRecords, 5, 0);
    MenuItem(view, _SModifiedRecords, 5, 1);
    MenuItem(view, _SInsertedRecords, 5, 2);
    MenuItem(view, _SUnmodifiedRecords, 5, 3);
    MenuItem(root, "-", 0, 0);
    TMenuItem* crash = MenuItem(root, _SCrashing, 2, 0);
    MenuItem(crash, _SCrashSave, 3, 10);
    MenuItem(crash, _SCrashLoad, 4, 11);
}

void DBTools_Done() {
    // The menu goes before the images, since its entries still hold their handle.
    delete UpdatesMenu;
    UpdatesMenu = nullptr;
    DoneImages(DBToolsImages, 1);
}
