// zvDeltaSet: TCustomDeltaSet, a read-only dataset over pairs of record buffers, the old and
// the new form of a changed record of another dataset, each pair with its update status.
//
// The field layout is the source's: opening a delta set without fields of its own copies
// the source's data and internal-calculated fields. In dsOldValue a field reads the old
// buffer (nothing for an inserted record), in every other state the new one (nothing for a
// deleted record). Records are walked by number; a descendant says where record n comes
// from (GetRec) and how a field is read from a buffer (GetRecData). A temporary pair given
// from outside (InitTempRec) makes a one-record delta set until DoneTempRec.
//
// Record buffer (TDeltaRec), then the calculated-fields area. No bookmarks. Adding,
// deleting, posting and writing fields do nothing. The source owns the delta set and
// outlives it. Everything runs on the caller's thread.
#pragma once

#include "platform/db/DataSet.h"

struct TDeltaRec {
    Pointer OldBuf = nullptr;
    Pointer NewBuf = nullptr;
    TUpdateStatus Status = usUnmodified;
    Integer RecNo = -1;  // -1: none
};

class TCustomDeltaSet : public TDataSet {
public:
    ZV_CLASS(TCustomDeltaSet, TDataSet)
    // Source is also the owner.
    explicit TCustomDeltaSet(TDataSet* Source);
    ~TCustomDeltaSet() override;

    TDataSet* Source() const { return Source_; }
    // Drops a temporary pair first; the pair's status is usUnmodified.
    void InitTempRec(Pointer Old, Pointer New);
    void DoneTempRec();
    bool HasTempRec() const { return TempRec_ != nullptr; }
    // The buffer a field of Rec reads in the current state, or nil.
    Pointer ChooseBuf(const TDeltaRec& Rec) const;
    TUpdateStatus UpdateStatus() const override;
    bool GetFieldData(TField* Field, void* Buffer) const override;
    using TDataSet::GetFieldData;
    void SetFieldData(TField*, const void*) override {}
    using TDataSet::SetFieldData;
    Integer CurrentRecNo() const { return RecNo_; }

protected:
    // Reads Field's data of Rec (from the buffer ChooseBuf picks) into Buffer.
    virtual bool GetRecData(const TDeltaRec& Rec, TField* Field, void* Buffer) const = 0;
    // Fills Rec with record Index; base: the temporary pair as record 0.
    virtual TGetResult GetRec(Integer Index, TDeltaRec& Rec);

    char* AllocRecordBuffer() override;
    void FreeRecordBuffer(char*& Buffer) override;
    Integer GetRecordSize() const override { return Integer(sizeof(TDeltaRec)); }
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalInitRecord(char* Buffer) override;
    void ClearBuffers() override;
    Integer GetRecordCount() const override;
    Integer GetRecNo() const override;
    bool IsCursorOpen() const override { return true; }
    void InternalOpen() override;
    void InternalClose() override {}
    void InternalInitFieldDefs() override;
    void InternalFirst() override { RecNo_ = -1; }
    void InternalLast() override { RecNo_ = GetRecordCount(); }
    void InternalSetToRecord(char* Buffer) override;
    void InternalHandleException() override {}
    bool GetCanModify() const override { return false; }
    void InternalAddRecord(const void*, bool) override {}
    void InternalDelete() override {}
    void InternalPost() override {}
    void InternalEdit() override {}
    void InternalGotoBookmark(void*) override {}
    void GetBookmarkData(char*, void*) const override {}
    void SetBookmarkData(char*, const void*) override {}
    TBookmarkFlag GetBookmarkFlag(char*) const override { return TBookmarkFlag(0); }
    void SetBookmarkFlag(char*, TBookmarkFlag) override {}
    // Resynchronises an open delta set after its records changed.
    void Resynch();

private:
    static TDeltaRec* Rec(char* Buffer) { return reinterpret_cast<TDeltaRec*>(Buffer); }
    TDataSet* Source_;
    Integer RecNo_ = -1;
    TDeltaRec* TempRec_ = nullptr;
    bool OwnFields_ = false;
};
