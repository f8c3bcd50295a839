// Statics: the editing path of the record-buffer protocol (edit, post, cancel, delete,
// whole-record add), which records each change through SaveUpdatedData, and the post with
// its required-field and constraint checks.
#include <memory>
#include <vector>

#include "data/zvDBUtils.h"
#include "relation/Statics.h"
#include "relation/StaticsSave.h"

namespace {
// The record status bit of a record completed by fetching.
constexpr Byte kFetchedBit = 0x10;

// Takes a record out of the list again (it stays its caller's) without the list reporting
// the removal.
void TakeBack(TDataList* List, Pointer Rec) {
    if (List->IndexOf(Rec) < 0) return;
    List->LockListOperation();
    List->Extract(Rec);
    List->UnlockListOperation();
}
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
        const Byte mark = h->PostMark;
        h->PostMark = 2;
        try {
            // The change is recorded for the record at the cursor: the new record, also when
            // its key puts it outside the range.
            if (at >= 0) DataList_->SetToRecord(at);
            SaveUpdatedData(rec, usmInserted);
        } catch (...) {
            // The record leaves the list again and stays the one being inserted.
            TakeBack(DataList_, rec);
            h->Record = rec;
            h->PostMark = mark;
            EditRecord_ = rec;
            EditBuffer_ = buf;
            ResetRecordCaches();
            throw;
        }
        PlaceInOrder(DataList_->IndexOf(rec));
        DataList_->SetRecordIndex(DataList_->RecordIndex());
        if (Options_.Contains(sdoAutoFetch) && at >= 0)
            DataList_->SetRecordStatus(rec, Byte(DataList_->GetRecordStatus(rec) | kFetchedBit));
    } else {
        Pointer live = h->Record;
        if (!live || !EditRecord_) DatabaseError(SRecordNotFound, this);
        Integer at = h->Index;
        if (!DataList_->RecordIndexValid(at) || DataList_->RecordAt(at) != live)
            at = DataList_->IndexOf(live);
        if (at >= 0) DataList_->SetToRecord(at);
        if (Options_.Contains(sdoKeepPrevValue)) {
            if (!PrevRecord_) PrevRecord_ = DataList_->InitTempRecord();
            DataList_->MoveRecord(live, PrevRecord_, true);
        }
        // Recorded while the live record still holds the old values; a failure keeps the edit.
        SaveUpdatedData(EditRecord_, usmModified);
        // Values only: the live record keeps its ID and status (a cleared edit record has
        // an ID of its own).
        DataList_->MoveRecord(EditRecord_, live, false);
        DoneEditBuf();
        if (h->PostMark == 0) h->PostMark = 1;
        // Writing the record may have moved it (a re-read keeps it in order).
        PlaceInOrder(DataList_->FindRecordIndex(live, at));
        DataList_->SetRecordIndex(DataList_->RecordIndex());
    }
    DataModified_ = true;
    ResetRecordCaches();
    if (Pointer rec = h->Record) ReportChanged(rec);
    if (DataList_) DataList_->CheckRange();
}

void TStaticSet::PlaceInOrder(Integer Index) {
    if (!DataList_->RecordIndexValid(Index)) return;
    // The record itself moves, also when it lies outside the range (a clamped cursor would
    // point at another record).
    DataList_->SetToRecord(Index);
    AjustCurrentRecord();
    DataList_->CheckRange();
}

void TStaticSet::InternalCancel() {
    DoneEditBuf();
}

void TStaticSet::InternalDelete() {
    Pointer rec = Header(ActiveBuffer())->Record;
    if (!rec) DatabaseError(SRecordNotFound, this);
    Integer at = Header(ActiveBuffer())->Index;
    at = DataList_->FindRecordIndex(rec, at);
    if (at >= 0) DataList_->SetRecordIndex(at);
    SaveUpdatedData(rec, usmDeleted);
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
    PlaceInOrder(at);
    ResetRecordCaches();
    try {
        SaveUpdatedData(rec, usmInserted);
        DataList_->SetRecordIndex(DataList_->RecordIndex());
    } catch (...) {
        // A record that could not be recorded or written leaves the list again; it goes
        // with the insert's buffers.
        TakeBack(DataList_, rec);
        EditRecord_ = rec;
        ResetRecordCaches();
        throw;
    }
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

// ---- posting and the record checks -------------------------------------------------------

namespace {
// The field flag word bit of a Required flag parked while a post runs.
constexpr LongInt kFlagRequired = 2;

bool TextField(const TField* F) {
    switch (F->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftTypedBinary:
            return true;
        default:
            return false;
    }
}

// Binds every identifier of a constraint to a field: the constraint's own field, or the
// set's field of that name.
struct TConstraintBinder {
    TDataSet* Set;
    TField* Own;
    void Bind(TValRec& Value, const AnsiString& Ident) {
        TField* f = Own ? Own : Set->FieldByName(Ident);
        Value.Data = f;
        if (Value.ValType == vtNumber && TextField(f)) Value.ValType = vtChars;
    }
    void Eval(TValRec& Value) {
        auto* f = static_cast<TField*>(Value.Data);
        if (!f) return;
        switch (Value.ValType) {
            case vtNumber:
                Value.Number = f->IsNull() ? 0 : f->AsFloat();
                break;
            case vtChars:
                Value.Text = f->AsString();
                break;
            case vtNull:
                Value.Number = f->IsNull() ? 1 : 0;
                break;
            default:
                break;
        }
    }
};

// True when Text is empty or evaluates to true (False when it gives no value).
bool ConstraintHolds(TConstraintBinder& B, const AnsiString& Text) {
    if (Text.empty()) return true;
    std::unique_ptr<TExpressionList> list(
        CreateExpressionList(Text, TExpBindEvent::Of<&TConstraintBinder::Bind>(&B)));
    if (!list) return true;
    const TValRec* v = list->Evaluate(TExpEvent::Of<&TConstraintBinder::Eval>(&B));
    return v && ValRec2Bool(*v);
}

[[noreturn]] void ConstraintFailed(TDataSet* Set, TField* Field, const AnsiString& Message,
                                   const AnsiString& Text) {
    TField* focus = Field;
    AnsiString msg = FieldsMsg(Set, focus, Message.empty() ? Text : Message);
    if (focus) focus->FocusControl();
    DatabaseError(msg);
}
}  // namespace

void TStaticSet::SetFieldFlag(TField* Field, LongInt Bit, bool Value) {
    LongInt v = Field->DesignInfo();
    Field->SetDesignInfo(Value ? (v | Bit) : (v & ~Bit));
}

void TStaticSet::Post() {
    if (Posting_) {
        TDataSet::Post();
        return;
    }
    std::vector<TField*> parked;
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        if (!f->Required()) continue;
        SetFieldFlag(f, kFlagRequired, true);
        f->SetRequired(false);
        parked.push_back(f);
    }
    struct Restore {
        TStaticSet* set;
        std::vector<TField*>& fields;
        ~Restore() {
            set->Posting_ = false;
            for (TField* f : fields) {
                f->SetRequired(true);
                set->SetFieldFlag(f, kFlagRequired, false);
            }
        }
    } restore{this, parked};
    Posting_ = true;
    if (State() == dsInsert)
        for (Integer i = 0; i < FieldCount(); ++i) {
            TField* f = Fields()->Fields(i);
            const AnsiString& d = f->DefaultExpression();
            if (d.empty() || !f->IsNull()) continue;
            if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'')
                f->SetAsString(d.substr(1, d.size() - 2));
            else
                f->SetAsString(d);
        }
    TDataSet::Post();
}

void TStaticSet::CheckRequiredFields() {
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        if (f->DesignInfo() & kFlagRequired) FieldCheckRequired(f, false);
        TConstraintBinder b{this, f};
        if (!ConstraintHolds(b, f->CustomConstraint()))
            ConstraintFailed(this, f, f->ConstraintErrorMessage(), f->CustomConstraint());
        if (!ConstraintHolds(b, f->ImportedConstraint()))
            ConstraintFailed(this, f, f->ConstraintErrorMessage(), f->ImportedConstraint());
    }
    TCheckConstraints* cc = Constraints();
    for (Integer i = 0; i < cc->Count(); ++i) {
        TCheckConstraint* c = cc->Items(i);
        TConstraintBinder b{this, nullptr};
        if (!ConstraintHolds(b, c->CustomConstraint()))
            ConstraintFailed(this, nullptr, c->ErrorMessage(), c->CustomConstraint());
        if (!ConstraintHolds(b, c->ImportedConstraint()))
            ConstraintFailed(this, nullptr, c->ErrorMessage(), c->ImportedConstraint());
    }
}
