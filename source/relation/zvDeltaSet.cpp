// zvDeltaSet: the read-only dataset over old/new record pairs.
#include "relation/zvDeltaSet.h"

#include <cstring>
#include <new>

#include "data/zvDBUtils.h"

// Walks pairs of record buffers by number: GetRecord moves the cursor RecNo_, asks GetRec for the
// pair and copies it into the dataset's record buffer. GetFieldData later takes the pair from the
// active buffer and passes it to the descendant's GetRecData. RecNo_ is -1 before the first
// record, and TempRec_ is an owned pair that stands in as record 0.
TCustomDeltaSet::TCustomDeltaSet(TDataSet* Source) : TDataSet(Source), Source_(Source) {}

TCustomDeltaSet::~TCustomDeltaSet() {
    delete TempRec_;
    TempRec_ = nullptr;
    // Closed here, while the overrides of this class still apply; in a base destructor virtual
    // calls no longer reach them.
    Destroying();
    Close();
}

void TCustomDeltaSet::Resynch() {
    if (Active()) {
        First();
        Resync(TResyncMode{});
    }
}

void TCustomDeltaSet::InitTempRec(Pointer Old, Pointer New) {
    delete TempRec_;
    TempRec_ = new TDeltaRec{Old, New, usUnmodified, -1};
    RecNo_ = -1;
    Resynch();
}

void TCustomDeltaSet::DoneTempRec() {
    delete TempRec_;
    TempRec_ = nullptr;
    RecNo_ = -1;
    Resynch();
}

Pointer TCustomDeltaSet::ChooseBuf(const TDeltaRec& R) const {
    if (State() == dsOldValue) return R.Status == usInserted ? nullptr : R.OldBuf;
    return R.Status == usDeleted ? nullptr : R.NewBuf;
}

TUpdateStatus TCustomDeltaSet::UpdateStatus() const {
    if (!Active() || IsEmpty()) return usUnmodified;
    return Rec(ActiveBuffer())->Status;
}

bool TCustomDeltaSet::GetFieldData(TField* Field, void* Buffer) const {
    if (!Active()) return false;
    TDataSetState st = State();
    if (st != dsBrowse && st != dsNewValue && st != dsOldValue) return false;
    if (IsEmpty()) return false;
    const TDeltaRec* r = Rec(ActiveBuffer());
    // A buffer that GetRecord has not filled still holds RecNo -1 and gives no data.
    if (r->RecNo < 0 && !TempRec_) return false;
    return GetRecData(*r, Field, Buffer);
}

TGetResult TCustomDeltaSet::GetRec(Integer Index, TDeltaRec& R) {
    if (TempRec_ && Index == 0) {
        R = *TempRec_;
        return grOK;
    }
    return grEOF;
}

char* TCustomDeltaSet::AllocRecordBuffer() {
    size_t size = sizeof(TDeltaRec) + size_t(CalcFieldsSize());
    char* b = new char[size];
    std::memset(b, 0, size);
    // Constructed over the zeroed memory because an empty pair needs RecNo -1, not 0.
    new (b) TDeltaRec{};
    return b;
}

void TCustomDeltaSet::FreeRecordBuffer(char*& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

void TCustomDeltaSet::InternalInitRecord(char* Buffer) {
    *Rec(Buffer) = TDeltaRec{};
}

void TCustomDeltaSet::ClearBuffers() {
    TDataSet::ClearBuffers();
    for (Integer i = 0; i < BufferCount(); ++i)
        if (char* b = Buffers(i)) *Rec(b) = TDeltaRec{};
}

TGetResult TCustomDeltaSet::GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) {
    Integer saved = RecNo_;
    Integer n = RecNo_;
    if (GetMode == gmNext)
        ++n;
    else if (GetMode == gmPrior)
        --n;
    TDeltaRec r;
    TGetResult res = GetRec(n, r);
    if (res != grOK) {
        RecNo_ = saved;
        if (res == grError && DoCheck) DatabaseError(SRecordNotFound, this);
        return res;
    }
    RecNo_ = n;
    // The temporary pair itself carries -1, so the number is stamped here; InternalSetToRecord
    // returns the cursor to it and GetRecNo shows it plus one.
    r.RecNo = n;
    *Rec(Buffer) = r;
    GetCalcFields(Buffer);
    return grOK;
}

Integer TCustomDeltaSet::GetRecordCount() const {
    // The 1 also serves InternalLast: from there gmPrior steps back to record 0.
    return TempRec_ ? 1 : -1;
}

Integer TCustomDeltaSet::GetRecNo() const {
    if (!Active() || IsEmpty()) return -1;
    return Rec(ActiveBuffer())->RecNo + 1;
}

void TCustomDeltaSet::InternalSetToRecord(char* Buffer) {
    RecNo_ = Rec(Buffer)->RecNo;
}

void TCustomDeltaSet::InternalInitFieldDefs() {
    FieldDefs()->Clear();
    for (Integer i = 0; i < FieldCount(); ++i) {
        TField* f = Fields()->Fields(i);
        FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
    }
}

void TCustomDeltaSet::InternalOpen() {
    if (FieldCount() == 0 && Source_)
        for (Integer i = 0; i < Source_->FieldCount(); ++i) {
            TField* f = Source_->Fields()->Fields(i);
            if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc)
                CopyField(this, f, f->FieldName(), {fcClass, fcRequired, fcVisual});
        }
    // The definitions are built from the fields, so the copying above must come first.
    InternalInitFieldDefs();
    BindFields(true);
    RecNo_ = -1;
}
