// DBTools: several datasets treated as one unit of cached updates, and the shared updates
// menu.
//
// TLinkedData is a collection of datasets (one data source per item, owned by the
// collection's owner component) whose cached updates are applied, committed, cancelled or
// tested together. The work on each dataset goes through the dataset adapters of the data
// layer (DsUtil), so every dataset class with an adapter takes part.
//
// Applying together lands all changes or none: the datasets apply inside one transaction
// (started through the first dataset that has changes and is not in one yet); a failure in
// any of them rolls back what the others sent, and every dataset keeps its pending changes
// for a retry. Only after the commit are the caches committed, so nothing is sent twice.
// Datasets already in a transaction of the caller apply into it and keep their caches until
// the caller commits it and calls CommitUpdates.
//
// Unit state (DBTools_Init .. DBTools_Done): the image lists DBToolsImages ("DIAMONDS",
// "UPDATES") and UpdatesMenu, the popup menu the grid's tool button and the pending-updates
// button drop down. User-interface thread only.
#pragma once

#include "controls/ExtMenu.h"
#include "platform/classes/Components.h"
#include "platform/db/DataLinks.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/ResStrings.h"

class TLinkedData;

class TLinkedDataItem : public TCollectionItem {
public:
    ZV_COLLECTION_ITEM(TLinkedDataItem, TCollectionItem)
    ZV_PUBLISHED()
    explicit TLinkedDataItem(TCollection* Collection);
    ~TLinkedDataItem() override;
    void Assign(const TPersistent* Source) override;

    // Nil when the collection is no TLinkedData with an owner.
    TDataSource* DataSource() const { return dataSource_; }
    TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
    void SetDataSet(TDataSet* Value);

protected:
    AnsiString GetDisplayName() const override;

private:
    friend class TLinkedData;
    // Makes the data source once the item is in a TLinkedData with an owner.
    void MakeDataSource();
    TDataSource* dataSource_ = nullptr;
};

class TLinkedData : public TCollection {
public:
    ZV_CLASS(TLinkedData, TCollection)
    TLinkedData(TCollectionItemClass ItemClass, TComponent* AOwner);

    TComponent* Owner() const { return owner_; }
    void DataChange(TObject* Sender, TField* Field);
    TDataChangeEvent OnDataChange;

    // Answers the sum of the datasets' counts (entries skipped).
    Integer ApplyUpdates();
    void CommitUpdates();
    void CancelUpdates();
    bool UpdatesPending() const;
    bool GetUpdatesPending() const { return UpdatesPending(); }

    TLinkedDataItem* Items(Integer Index) const {
        return static_cast<TLinkedDataItem*>(TCollection::Items(Index));
    }
    TDataSet* GetDataSet(Integer Index) const;
    void SetDataSet(Integer Index, TDataSet* DataSet);
    TLinkedDataItem* AddDataSet(TDataSet* DataSet);
    Integer IndexOfDataSet(TDataSet* DataSet) const;

protected:
    TPersistent* GetOwner() const override { return owner_; }
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
    TComponent* owner_;
};

// The cached-update operations of any dataset through its adapter; nil and closed datasets
// are skipped (0 applied).
bool GetDataSetUpdatesPending(TDataSet* DataSet);
Integer ApplyDataSetUpdates(TDataSet* DataSet);
void CommitDataSetUpdates(TDataSet* DataSet);
void CancelDataSetUpdates(TDataSet* DataSet);
// Re-reads the current record of a TStaticSet in full; nothing for other datasets.
void RefreshDataSetRecord(TDataSet* DataSet);

using TDBToolsImage = Integer;
constexpr TDBToolsImage dtiDiamonds = 0, dtiUpdates = 1;
extern TImageDrawInfo DBToolsImages[2];
extern TPopupMenu* UpdatesMenu;

// The menu's texts (numbered resource strings).
extern const TResString _SApplyUpdates, _SCancelUpdates, _SViewRecordTypes, _SInsertedRecords,
    _SDeletedRecords, _SModifiedRecords, _SUnmodifiedRecords, _SCrashing, _SCrashSave, _SCrashLoad;

void DBTools_Init();
void DBTools_Done();
