// StaticsSave: the save list of a static dataset (TSaveList) and its delta set
// (TStaticDeltaSet).
//
// Save-list entry (one relation record, the entries ordered by KeyID):
//   | KeyID  | int32   | the record ID of the changed record                          |
//   | Buffer | pointer | the live record in the data list; nil for a deleted record   |
//   |        |         | that left the data list                                      |
//   | Index  | int32   | the record's list index when the change was entered          |
//   | Status | int32   | 2 inserted, 4 modified, 8 deleted                            |
//   | Pocket | pointer | a copy of the record before the change (as inserted for an   |
//   |        |         | insert), a record of the data list's layout                  |
//   | Skip   | Boolean | the last apply skipped the entry (its rows did not match)    |
// Every entry owns its Pocket: freeing an entry frees it through the data list, and moving
// an entry gives the destination a copy of its own. Buffer never outlives its record: the
// data list drops the entry of a record it frees.
#pragma once

#include "relation/Statics.h"
#include "relation/zvDeltaSet.h"

class TSaveList : public TDataList {
public:
    ZV_CLASS(TSaveList, TDataList)
    // Companion: the data list whose records Buffer and Pocket are.
    explicit TSaveList(TDataList* Companion);
    ~TSaveList() override;

    TDataList* Companion() const { return companion_; }
    Integer KeyID(Pointer Entry) { return keyID_->GetBufInteger(Entry); }
    Pointer Buffer(Pointer Entry) { return buffer_->GetBufPointer(Entry); }
    void SetBuffer(Pointer Entry, Pointer Value) { buffer_->SetBufPointer(Entry, Value); }
    Integer Index(Pointer Entry) { return index_->GetBufInteger(Entry); }
    void SetIndex(Pointer Entry, Integer Value) { index_->SetBufInteger(Entry, Value); }
    Integer Status(Pointer Entry) { return status_->GetBufInteger(Entry); }
    void SetStatus(Pointer Entry, Integer Value) { status_->SetBufInteger(Entry, Value); }
    Pointer Pocket(Pointer Entry) { return pocket_->GetBufPointer(Entry); }
    // The entry takes Value (nil: it gives up its Pocket without freeing it).
    void SetPocket(Pointer Entry, Pointer Value) { pocket_->SetBufPointer(Entry, Value); }
    bool Skip(Pointer Entry) { return skip_->GetBufBoolean(Entry); }
    void SetSkip(Pointer Entry, bool Value) { skip_->SetBufBoolean(Entry, Value); }

    // The list index of the entry of ID, or -1; Insert gets where it would go.
    Integer FindEntry(Integer ID, Integer* Insert = nullptr) const;
    Pointer EntryOf(Integer ID) const {
        Integer i = FindEntry(ID);
        return i >= 0 ? RecordAt(i) : nullptr;
    }
    // A new entry in KeyID order; the caller fills it.
    Pointer AddEntry(Integer ID);
    void DeleteEntry(Pointer Entry);

    void DoneRecord(Pointer Entry) override;
    void MoveRecord(Pointer Source, Pointer Dest, bool Full) override;

private:
    TDataList* companion_;
    TSector* keyID_ = nullptr;
    TSector* buffer_ = nullptr;
    TSector* index_ = nullptr;
    TSector* status_ = nullptr;
    TSector* pocket_ = nullptr;
    TSector* skip_ = nullptr;
};

// The delta set of a static dataset: the save-list entries as old/new pairs (new: the live
// record, or the Pocket of a record that left the data list; old: the Pocket).
class TStaticDeltaSet : public TCustomDeltaSet {
public:
    ZV_CLASS(TStaticDeltaSet, TCustomDeltaSet)
    explicit TStaticDeltaSet(TStaticSet* Source);
    TStaticSet* StaticSet() const { return static_cast<TStaticSet*>(Source()); }
    TFieldClass GetFieldClass(TFieldType FieldType) const override;
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

protected:
    Integer GetRecordCount() const override;
    bool GetRecData(const TDeltaRec& Rec, TField* Field, void* Buffer) const override;
    TGetResult GetRec(Integer Index, TDeltaRec& Rec) override;
};
