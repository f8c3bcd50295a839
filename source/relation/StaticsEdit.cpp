// Statics: the direct editing path of the record-buffer protocol (edit, post, cancel,
// delete, whole-record add). Cached updates record their changes on top of it.
#include "relation/Statics.h"

namespace {
// The record status bit of a record completed by fetching.
constexpr Byte kFetchedBit = 0x10;
}  // namespace

void TStaticSet::InternalEdit() {
    Pointer live = Header(ActiveBuffer())->Record;
    if (!live) DatabaseError(SRecordNotFound, this);
    DoneEditBuf();
    Pointer copy = DataList_->InitTempRecord();
    try {
        DataList_->MoveRecord(live, copy, true);
    } catch (...) {
        DataList_->DoneTempRecord(copy);
        throw;
    }
    EditRecord_ = copy;
    EditBuffer_ = ActiveBuffer();
}

void TStaticSet::InternalPost() {
    char* buf = EditBuffer_ ? EditBuffer_ : ActiveBuffer();
    TRecHeader* h = Header(buf);
    if (State() == dsInsert) {
        Pointer rec = EditRecord_;
        if (!rec) DatabaseError(SRecordNotFound, this);
        if (h->Record && h->Record != rec) DataList_->MoveRecord(h->Record, rec, false);
        EditRecord_ = nullptr;
        EditBuffer_ = nullptr;
        h->Record = rec;
        Integer index = DataList_->RecordIndex();
        if (index < 0) index = 0;
        Integer at = DataList_->InsertRecord(rec, index);
        if (!DataList_->RecordIndexValid(at) || DataList_->List()[at] != rec)
            at = DataList_->IndexOf(rec);
        h->PostMark = 2;
        if (Options_.Contains(sdoAutoFetch) && at >= 0)
            DataList_->SetRecordStatus(rec, Byte(DataList_->GetRecordStatus(rec) | kFetchedBit));
        if (at >= 0) DataList_->SetRecordIndex(at);
    } else {
        Pointer live = h->Record;
        if (!live || !EditRecord_) DatabaseError(SRecordNotFound, this);
        if (Options_.Contains(sdoKeepPrevValue)) {
            if (!PrevRecord_) PrevRecord_ = DataList_->InitTempRecord();
            DataList_->MoveRecord(live, PrevRecord_, true);
        }
        // Values only: the live record keeps its ID and status (a cleared edit record has
        // an ID of its own).
        DataList_->MoveRecord(EditRecord_, live, false);
        DoneEditBuf();
        if (h->PostMark == 0) h->PostMark = 1;
    }
    DataModified_ = true;
    ResetRecordCaches();
}

void TStaticSet::InternalCancel() {
    DoneEditBuf();
}

void TStaticSet::InternalDelete() {
    Pointer rec = Header(ActiveBuffer())->Record;
    if (!rec) DatabaseError(SRecordNotFound, this);
    // Left deleted records stay unless they were never stored.
    if (!LeaveDeletedRecords() || (DataList_->GetRecordStatus(rec) & 0x0F) == usmInserted)
        DoneRecord(rec, true, true);
    DataModified_ = true;
    ResetRecordCaches();
}

void TStaticSet::InternalAddRecord(const void* Buffer, bool Append) {
    const TRecHeader* h = Header(static_cast<const char*>(Buffer));
    Pointer rec = h->Record;
    if (!rec) DatabaseError(SRecordNotFound, this);
    if (rec == EditRecord_) {
        EditRecord_ = nullptr;
        EditBuffer_ = nullptr;
    }
    Integer at;
    if (Append) {
        at = DataList_->InsertRecord(rec, -1);
    } else {
        Integer index = DataList_->RecordIndex();
        at = DataList_->InsertRecord(rec, index < 0 ? 0 : index);
    }
    if (!DataList_->RecordIndexValid(at) || DataList_->List()[at] != rec)
        at = DataList_->IndexOf(rec);
    if (at >= 0) DataList_->SetRecordIndex(at);
    DataModified_ = true;
    ResetRecordCaches();
}

TUpdateStatus TStaticSet::UpdateStatus() const {
    Pointer rec = GetDataBuffer();
    if (!rec) return usUnmodified;
    switch (DataList_->GetRecordStatus(rec) & 0x0F) {
        case usmInserted:
            return usInserted;
        case usmModified:
            return usModified;
        case usmDeleted:
            return usDeleted;
        default:
            return usUnmodified;
    }
}
