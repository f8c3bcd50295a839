// StaticsEnum: the row enumerator of a static dataset's data list, which also offers the
// record being inserted or edited, and TSSUtil, the dataset adapter of TStaticSet.
#pragma once

#include "data/zvDBUtils.h"
#include "relation/RowsEnum.h"
#include "relation/Statics.h"

// Rows of a data list by status mask (1 unmodified, 2 inserted, 4 modified, 8 deleted) and
// filter. While the set inserts (mask with 2) or edits (mask with 4) a record, its edited
// copy is offered once after the stored rows, and the stored version of an edited record
// is skipped. It holds the data list, not the set: it must not outlive the set's open.
class TSSRowsEnum : public TRelRowsEnum {
public:
    ZV_CLASS(TSSRowsEnum, TRelRowsEnum)
    TSSRowsEnum(TRelation* ARelation, Pointer ASkipRecord, Integer AStatus,
                const AnsiString& Filter);
    void SetStatus(Integer AStatus) override;
    bool Next(void*& Rec) override;
    void Reset() override {
        TRelRowsEnum::Reset();
        Offered = false;
    }
    // Whether the edited copy was offered in this enumeration.
    bool Offered = false;

private:
    TStaticSet* Set() const;
};

// The adapter of TStaticSet: the cached-update operations are the set's own (ApplyUpdates
// without a commit of the caller's transaction; MaxErrors is not used). The command text
// stays the base adapter's.
class TSSUtil : public TDSUtil {
public:
    ZV_CLASS(TSSUtil, TDSUtil)
    static TSSUtil* Instance();
    TClass DSClass() const override;
    Integer ApplyUpdates(TDataSet* DataSet, Integer MaxErrors) const override;
    void CommitUpdates(TDataSet* DataSet) const override;
    void CancelUpdates(TDataSet* DataSet) const override;
    void RevertRecord(TDataSet* DataSet) const override;
    bool UpdatesPending(TDataSet* DataSet) const override;
    bool CachedUpdates(TDataSet* DataSet) const override;
    TUpdateRecordTypes GetUpdateRecordTypes(TDataSet* DataSet) const override;
    void SetUpdateRecordTypes(TDataSet* DataSet, TUpdateRecordTypes Value) const override;
    void SetIndexFields(TDataSet* DataSet, const AnsiString& Fields) const override;
    // With Detach the state is {CachedUpdates, Options as an integer, the query manager's
    // address}: cached updates go off, the manager is taken off (and held), sdoForceUpdates
    // goes and sdoIgnoreInc comes. Without Detach the state is Unassigned. Then BeginUpdate.
    Variant BeginBatch(TDataSet* DataSet, bool Detach) const override;
    // EndUpdate; a state array restores CachedUpdates, Options and the query manager, in that
    // order (a manager freed during the batch raises after the other two are back).
    void EndBatch(TDataSet* DataSet, const Variant& State) const override;

protected:
    TSSUtil() = default;
};
