// Statics: dataset record buffers, the active record of a field access, field data,
// calculated fields, record numbers, bookmarks, the temporary-record stack and the value
// helpers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "relation/Statics.h"
#include "relation/StaticsSave.h"

namespace {

// Field flag word bits (the field's DesignInfo).
constexpr LongInt kFlagModified = 1;

// Raised by SectorOf for a field that is null or belongs to another kind of dataset.
const char* const kNeedStaticSet = "Требуется набор типа TStaticSet"_z;

// Puts the relation's current-record override back when a field access ends.
class TOverrideScope {
public:
    // Remembers the override at construction; a null relation is allowed and makes the scope do
    // nothing. GetActiveRecBuf changes TempBuffer as a side effect, which is why its callers hold
    // one of these.
    explicit TOverrideScope(TRelation* Relation)
        : relation_(Relation), saved_(Relation ? Relation->TempBuffer : nullptr) {}
    ~TOverrideScope() {
        if (relation_) relation_->TempBuffer = saved_;
    }
    // A copy would put the same override back twice, the second time possibly over a newer one.
    TOverrideScope(const TOverrideScope&) = delete;
    TOverrideScope& operator=(const TOverrideScope&) = delete;

private:
    TRelation* relation_;
    Pointer saved_;
};

TStaticSet::TStaticBookmark ReadBookmark(const void* Data) {
    TStaticSet::TStaticBookmark b;
    // Copied bytewise because bookmark memory comes from outside and need not be aligned for the
    // structure.
    std::memcpy(&b, Data, sizeof b);
    return b;
}

}  // namespace

// ---- buffers ---------------------------------------------------------------------------

char* TStaticSet::AllocRecordBuffer() {
    // A buffer is a TRecHeader followed by the calculated fields area. Zeroing gives a null Record
    // and clears each calculated field's leading presence byte, so those fields read as empty
    // until they are calculated.
    size_t n = sizeof(TRecHeader) + size_t(CalcFieldsSize());
    char* b = new char[n];
    std::memset(b, 0, n);
    return b;
}

void TStaticSet::FreeRecordBuffer(char*& Buffer) {
    // EditBuffer_ is compared with buffer addresses to choose the edit record, so it must not keep
    // the address of freed memory.
    if (Buffer == EditBuffer_) EditBuffer_ = nullptr;
    delete[] Buffer;
    Buffer = nullptr;
}

void TStaticSet::ClearCalcFields(char* Buffer) {
    if (Buffer && CalcFieldsSize() > 0)
        std::memset(Buffer + sizeof(TRecHeader), 0, size_t(CalcFieldsSize()));
}

void TStaticSet::ClearBufferRecord(Pointer Record) {
    // Called before a record is released: every buffer that points at it, and the direct read
    // state, must let go or a later field read would follow a dead pointer. The loop includes
    // index BufferCount() itself and passes over null buffers.
    for (Integer i = 0; i <= BufferCount(); ++i)
        if (char* b = Buffers(i); b && Header(b)->Record == Record) Header(b)->Record = nullptr;
    if (TempDSBuffer_ && Header(TempDSBuffer_)->Record == Record)
        Header(TempDSBuffer_)->Record = nullptr;
    if (FilterBuffer_ && Header(FilterBuffer_)->Record == Record)
        Header(FilterBuffer_)->Record = nullptr;
    if (DirectRead().Record == Record) SetDirectRead(TDirectRead{});
}

void TStaticSet::ClearDataBuffers() {
    for (Integer i = 0; i <= BufferCount(); ++i)
        if (char* b = Buffers(i)) Header(b)->Record = nullptr;
    if (TempDSBuffer_) Header(TempDSBuffer_)->Record = nullptr;
    if (FilterBuffer_) Header(FilterBuffer_)->Record = nullptr;
    SetDirectRead(TDirectRead{});
}

void TStaticSet::ResetRecordCaches() {
    // Must follow any change to which records exist or pass the filter. With RecNoIndex_ at -1,
    // GetRecord counts again from the first record instead of adjusting an outdated count.
    RecordCountValid_ = false;
    RecNoIndex_ = -1;
    RecNoFiltered_ = 0;
}

// ---- GetRecord and record numbers -------------------------------------------------------

Integer TStaticSet::CountFilteredOut(Integer From, Integer To) {
    // Both ends are included, and From greater than To gives 0. Each record in the range is
    // checked, so the cost grows with its length.
    Integer n = 0;
    for (Integer i = From; i <= To; ++i)
        if (!DataList_->CheckRecord(DataList_->RecordAt(i))) ++n;
    return n;
}

TGetResult TStaticSet::GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) {
    (void)DoCheck;
    TDataList* dl = DataList_;
    if (!dl) return grError;
    TGetResult result;
    switch (GetMode) {
        case gmNext:
            // Next is MoveBy(1) with the common step inline; it would also post an edit of the
            // data list's own, which a scroll of the set leaves alone.
            if (dl->EditRecord())
                dl->MoveBy(1);
            else
                dl->Next();
            // An empty list counts as the end in either direction. Any result other than grOK
            // returns below before Buffer is touched, so the buffer keeps its former contents.
            result = dl->Status() == lsEmpty || dl->Eof() ? grEOF : grOK;
            break;
        case gmPrior:
            dl->MoveBy(-1);
            result = dl->Status() == lsEmpty || dl->Bof() ? grBOF : grOK;
            break;
        default:
            dl->MoveBy(0);
            result = dl->Status() == lsCurrent ? grOK : grError;
            break;
    }
    if (result != grOK) return result;
    Integer index = dl->RecordIndex(), first = dl->GetFirstIndex();
    Integer recNo = index - first + 1;
    if (dl->GetFiltered()) {
        if (Options_.Contains(sdoCalcRecNoOnFilter)) {
            // From the remembered count when the index is nearer to it than to the first.
            if (RecNoIndex_ >= first && RecNoIndex_ < dl->Count() &&
                std::abs(index - RecNoIndex_) < index - first) {
                if (index > RecNoIndex_)
                    RecNoFiltered_ += CountFilteredOut(RecNoIndex_ + 1, index);
                else if (index < RecNoIndex_)
                    RecNoFiltered_ -= CountFilteredOut(index + 1, RecNoIndex_);
            } else {
                RecNoFiltered_ = CountFilteredOut(first, index);
            }
            RecNoIndex_ = index;
            recNo -= RecNoFiltered_;
        } else if (Options_.Contains(sdoNormNo)) {
            // An estimate that scales the position to the filtered count without checking records:
            // 50 visible out of a span of 100 turns position 20 into 10.
            Integer span = dl->GetLastIndex() - first + 1;
            recNo =
                Integer(std::nearbyint(double(GetRecordCount()) / double(span) * double(recNo)));
        }
    }
    // The fetch comes before GetCalcFields, so calculations work on the fetched record.
    if (Options_.Contains(sdoAutoFetch)) FetchRecord(dl->RecordAt(index));
    TRecHeader* h = Header(Buffer);
    h->RecNo = recNo;
    h->Index = index;
    h->Record = dl->RecordAt(index);
    h->BookmarkFlag = bfCurrent;
    GetCalcFields(Buffer);
    if (OnInternalCalc) OnInternalCalc(dl);
    return grOK;
}

Integer TStaticSet::GetRecordCount() const {
    if (!DataList_) return 0;
    // The count is cached until ResetRecordCaches, so code that changes the visible set without
    // calling it would leave an old count here.
    if (!RecordCountValid_) {
        RecordCountCache_ = DataList_->GetRecordCount();
        RecordCountValid_ = true;
    }
    return RecordCountCache_;
}

Integer TStaticSet::GetRecNo() const {
    if (!DataList_ || !Active()) return 0;
    // An empty set still has a number to read while a record is being inserted; otherwise it
    // answers 0. The number is the one GetRecord or InternalInitRecord stored in the buffer, not a
    // fresh count.
    if (IsEmpty() && State() != dsInsert) return 0;
    return Header(ActiveBuffer())->RecNo;
}

void TStaticSet::SetRecNo(Integer Value) {
    CheckBrowseMode();
    if (!DataList_ || Value == GetRecNo()) return;
    DoBeforeScroll();
    TDataList* dl = DataList_;
    Integer first = dl->GetFirstIndex(), last = dl->GetLastIndex();
    Integer target = first + Value - 1;
    if (dl->GetFiltered()) {
        if (Options_.Contains(sdoCalcRecNoOnFilter)) {
            // Walks to the record that is number Value among those passing the filter, and stays
            // on the last index when there are fewer. With indexes 0 to 5 and 1 and 2 filtered
            // out, Value 3 leads to index 4.
            target = last;
            Integer seen = 0;
            for (Integer i = first; i <= last; ++i)
                if (dl->CheckRecord(dl->RecordAt(i)) && ++seen == Value) {
                    target = i;
                    break;
                }
        } else if (Options_.Contains(sdoNormNo) && GetRecordCount() > 0) {
            // The inverse of the scaling in GetRecord: with a span of 100, 50 visible records and
            // a first index of 0, Value 10 gives 20 + 0 - 1 = 19, which GetRecord numbers 10
            // again.
            target = Integer(std::nearbyint(double(last - first + 1) * double(Value) /
                                            double(GetRecordCount()))) +
                     first - 1;
        }
    }
    dl->SetRecordIndex(target);
    Resync(TResyncMode{});
    DoAfterScroll();
}

// ---- the active record of a field access ------------------------------------------------

char* TStaticSet::GetActiveRecBuf(Pointer& Record) const {
    Record = nullptr;
    if (!DataList_) return nullptr;
    // A temporary record takes precedence over the dataset state, so calculations and comparisons
    // read it whatever the set is doing.
    if (TempActive_) {
        Record = TempRecord_;
        DataList_->TempBuffer = Record;
        return TempDSBuffer_;
    }
    char* buf = nullptr;
    switch (State()) {
        case dsBrowse:
        case dsBlockRead:
            buf = IsEmpty() ? nullptr : ActiveBuffer();
            break;
        case dsEdit:
        case dsInsert:
        case dsNewValue:
        case dsOldValue:
            buf = ActiveBuffer();
            break;
        case dsCalcFields:
            buf = CalcBuffer();
            break;
        case dsSetKey:
            buf = KeyBuffer_;
            break;
        case dsFilter:
            buf = FilterBuffer_;
            break;
        default:
            break;
    }
    if (!buf) return nullptr;
    // In the edit buffer the working copy is used, except for dsOldValue, which falls through to
    // the record in the header. InternalInitRecord leaves that header record in place during
    // dsEdit, and this is how old values stay readable.
    if (EditRecord_ && buf == EditBuffer_ && State() != dsOldValue)
        Record = EditRecord_;
    else if (DataList_->Count() > 0 || State() == dsInsert || State() == dsSetKey ||
             State() == dsNewValue)
        Record = Header(buf)->Record;
    // The sectors take their record from TempBuffer, so it is set along with the result. Callers
    // must put the former value back, normally through TOverrideScope.
    DataList_->TempBuffer = Record;
    return buf;
}

bool TStaticSet::GetFieldData(TField* Field, void* Buffer) const {
    if (!DataList_) return false;
    if (!TempActive_ && Field->FieldNo() >= 1) {
        // Browsing or filtering, a stored value of the plain sector class in a plain data
        // list: the record GetActiveRecBuf would choose, its slot read in place (the data
        // list's TempBuffer, which the general path sets and puts back, is left alone).
        size_t no = size_t(Field->FieldNo() - 1);
        // DirectSectors_ is indexed by FieldNo minus one. A missing or null entry, a negative
        // offset or a field of another dataset sends the read to GetFieldDataGeneral.
        const TSector* direct = no < DirectSectors_.size() ? DirectSectors_[no] : nullptr;
        TDataSetState st = State();
        if (direct && direct->Offset >= 0 && Field->DataSet() == this &&
            (st == dsBrowse || st == dsBlockRead || st == dsFilter)) {
            const char* buf = st == dsFilter ? FilterBuffer_ : IsEmpty() ? nullptr : ActiveBuffer();
            if (!buf) return false;
            Pointer rec = EditRecord_ && buf == EditBuffer_ ? EditRecord_
                          : DataList_->Count() > 0          ? Header(buf)->Record
                                                            : nullptr;
            if (!rec) return false;
            // A slot is the value followed by a flag byte: with SlotSize 4 the value takes bytes 0
            // to 3 and the ssPresent bit is in byte 4. A null Buffer only asks whether a value is
            // present.
            const Byte* p = static_cast<const Byte*>(rec) + direct->Offset;
            const Integer size = direct->SlotSize;
            if (!(p[size] & ssPresent)) return false;
            if (Buffer) {
                if (size == 4)
                    std::memcpy(Buffer, p, 4);
                else if (size == 8)
                    std::memcpy(Buffer, p, 8);
                else
                    std::memcpy(Buffer, p, size_t(size));
            }
            return true;
        }
    }
    return GetFieldDataGeneral(Field, Buffer);
}

bool TStaticSet::GetFieldDataGeneral(TField* Field, void* Buffer) const {
    TOverrideScope scope(DataList_);
    Pointer rec;
    char* buf = GetActiveRecBuf(rec);
    if (!buf || !rec) return false;
    if (Field->FieldNo() >= 1) {
        // A stored value of the plain sector class in a plain data list: what GetSectorData
        // reads, straight from the slot.
        size_t no = size_t(Field->FieldNo() - 1);
        const TSector* direct = no < DirectSectors_.size() ? DirectSectors_[no] : nullptr;
        if (direct && direct->Offset >= 0 && Field->DataSet() == this) {
            const Byte* p = static_cast<const Byte*>(rec) + direct->Offset;
            bool present = (p[direct->SlotSize] & ssPresent) != 0;
            if (present && Buffer) std::memcpy(Buffer, p, size_t(direct->SlotSize));
            return present;
        }
        TSector* s = FieldSector(Field);
        if (!s) return false;
        // Blobs, like calls without a buffer, are only asked whether there is a value; no content
        // is copied.
        if (!Buffer || Field->IsBlob()) return s->GetData(nullptr);
        if (s->DataType == sdtLongString) {
            // The text with its NUL, cut to the field's buffer when a stored one is longer.
            Integer size = Field->DataSize();
            if (size <= 0) return s->GetData(nullptr);
            if (s->GetSectorDataSize() <= size) return s->GetSectorData(Buffer);
            if (s->IsNull()) return false;
            AnsiString text = s->GetAsString();
            // Leaves room for the NUL: with a field size of 11 and a text of 20 bytes, 10 bytes
            // are copied and the NUL goes to position 10. The cut counts bytes, not characters.
            size_t n = std::min(text.size(), size_t(size - 1));
            std::memcpy(Buffer, text.data(), n);
            static_cast<char*>(Buffer)[n] = 0;
            return true;
        }
        return s->GetSectorData(Buffer);
    }
    TDataSetState st = State();
    // Calculated values live in the dataset buffer, not in the record. In states after dsInsert
    // they are readable only during dsCalcFields, unless a temporary record is active.
    if (!TempActive_ && st > dsInsert && st != dsCalcFields) return false;
    // The first byte of a calculated field's area says whether it has a value, and the value
    // starts one byte later. SetFieldData writes the same layout.
    const char* area = buf + sizeof(TRecHeader) + Field->Offset();
    if (!area[0]) return false;
    if (Buffer) std::memcpy(Buffer, area + 1, size_t(Field->DataSize()));
    return true;
}

void TStaticSet::SetFieldData(TField* Field, const void* Buffer) {
    if (!DataList_) return;
    // Outside a temporary record only the platform's write states reach a record: a browse
    // write would change a live row past post and the save list.
    if (!TempActive_ && !dsWriteModes.Contains(State())) DatabaseError(SNotEditing, this);
    TDataSetState st = State();
    {
        // The inner block ends before the notifications below, so handlers run with the relation's
        // override already put back.
        TOverrideScope scope(DataList_);
        Pointer rec;
        char* buf = GetActiveRecBuf(rec);
        if (!buf || !rec) return;
        if (Field->FieldNo() < 1) {
            if (!TempActive_ && st >= dsSetKey && st != dsCalcFields) return;
            char* area = buf + sizeof(TRecHeader) + Field->Offset();
            area[0] = Buffer ? 1 : 0;
            if (Buffer) std::memcpy(area + 1, Buffer, size_t(Field->DataSize()));
        } else {
            TSector* s = FieldSector(Field);
            if (!s) return;
            if (Options_.Contains(sdoValidateFields) && !EventDisabled(evValidate)) {
                Field->Validate(Buffer);
                // Validate can run handlers that change the override, so it is pointed at the
                // target record again; otherwise the sector could write elsewhere.
                DataList_->TempBuffer = rec;
            }
            if (Buffer)
                s->SetSectorData(Buffer);
            else
                s->Clear();
        }
    }
    // Writes in these states fill keys, calculated values or working values and are not edits of
    // the data, so they neither mark the set modified nor send a field change.
    if (st == dsSetKey || st == dsCalcFields || st == dsFilter || st == dsNewValue) return;
    DataModified_ = true;
    if (!EventDisabled(evFieldChange)) DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
    // Values set while fields are being calculated do not count as changes made to the field.
    if (!Calculating_) SetFieldModified(Field, true);
}

// ---- calculated fields ------------------------------------------------------------------

void TStaticSet::CalculateFields(char* Buffer) {
    if (EventDisabled(evCalcFields)) return;
    struct Flag {
        bool& f;
        bool saved;
        ~Flag() { f = saved; }
    } flag{Calculating_, Calculating_};
    Calculating_ = true;
    TDataSet::CalculateFields(Buffer);
}

void TStaticSet::DataListCalcSectors(TRelation* Relation) {
    if (CalcSectors_.empty()) return;
    Pointer rec = Relation->TempBuffer;
    // The override record comes first; the relation's current record is used only when there is
    // none.
    if (!rec && Relation->RecordIndexValid()) rec = Relation->RecordAt(Relation->RecordIndex());
    if (!rec) return;
    Pointer saved = Relation->TempBuffer;
    struct Restore {
        TStaticSet* set;
        TRelation* rel;
        Pointer saved;
        ~Restore() {
            // The order matters: DoneTempBuffer sets TempBuffer to null, so the saved override
            // must be put back after it.
            set->DoneTempBuffer({});
            rel->TempBuffer = saved;
        }
    } restore{this, Relation, saved};
    InitTempBuffer(rec, {tfCalc});
    std::vector<char> data;
    for (const auto& [field, sector] : CalcSectors_) {
        if (sector->Offset == kNoOffset) continue;
        // At least one byte is kept so the pointer is not null, because a null buffer would turn
        // the read into a mere presence test.
        data.assign(size_t(std::max(field->DataSize(), 1)), 0);
        bool has = field->GetData(data.data());
        // Evaluating the field may have moved the override, and the sector has to write into rec.
        Relation->TempBuffer = rec;
        if (has)
            sector->SetSectorData(data.data());
        else
            sector->Clear();
    }
}

// ---- new records --------------------------------------------------------------------------

void TStaticSet::InternalInitRecord(char* Buffer) {
    // The previous edit record is released first, otherwise replacing EditRecord_ would leak it.
    DoneEditBuf();
    EditRecord_ = DataList_->InitRecord();
    TRecHeader* h = Header(Buffer);
    if (State() == dsBrowse) {
        h->BookmarkFlag = bfInserted;
        h->RecNo = 0;
        h->Index = -1;
        h->PostMark = 0;
    }
    // While editing, the header keeps the stored record and only EditRecord_ holds the working
    // copy. In other states the new record is the buffer's only record.
    if (State() != dsEdit) h->Record = EditRecord_;
    EditBuffer_ = Buffer;
}

void TStaticSet::DoneEditBuf() {
    // The members are cleared before the record is released, so nothing reached from here can find
    // it through them. A second call finds no record and returns.
    EditBuffer_ = nullptr;
    if (!EditRecord_) return;
    Pointer rec = EditRecord_;
    EditRecord_ = nullptr;
    ClearBufferRecord(rec);
    if (DataList_) DataList_->DoneRecord(rec);
}

// ---- bookmarks --------------------------------------------------------------------------

void TStaticSet::GetBookmarkData(char* Buffer, void* Data) const {
    const TRecHeader* h = Header(Buffer);
    // The bookmark carries index, ID and record pointer together: the index finds the record
    // quickly, the pointer finds it after a move, and the ID confirms its identity. Without a
    // record the ID stays -1.
    TStaticBookmark b{h->Index, -1, h->Record};
    if (h->Record && DataList_) b.ID = DataList_->GetRecordID(h->Record);
    std::memcpy(Data, &b, sizeof b);
}

void TStaticSet::SetBookmarkData(char* Buffer, const void* Data) {
    // Only the index is taken over; the header's Record stays as it was, and InternalSetToRecord
    // prefers that record when the two disagree.
    Header(Buffer)->Index = ReadBookmark(Data).Index;
}

TBookmarkFlag TStaticSet::GetBookmarkFlag(char* Buffer) const {
    return TBookmarkFlag(Header(Buffer)->BookmarkFlag);
}

void TStaticSet::SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) {
    TRecHeader* h = Header(Buffer);
    h->BookmarkFlag = Value;
    if (Value == bfBOF)
        h->Index = 0;
    else if (Value == bfEOF && DataList_)
        h->Index = DataList_->Count() - 1;
}

bool TStaticSet::BookmarkValid(TBookmark Bookmark) const {
    if (!Bookmark || !DataList_) return false;
    TStaticBookmark b = ReadBookmark(Bookmark);
    if (!b.Record) return false;
    Integer index = b.Index;
    // The pointer is compared, never followed, until the list shows the record is alive.
    if (!DataList_->RecordIndexValid(index) || DataList_->List()[index] != b.Record) {
        index = DataList_->IndexOf(b.Record);
        if (index < 0) return false;
    }
    // The ID is compared as well because a new record may have been allocated at the address of a
    // freed one.
    if (DataList_->GetRecordID(b.Record) != b.ID) return false;
    if (index != b.Index) {
        // The caller's bookmark is updated in place after a move. InternalGotoBookmark depends on
        // this when it reads the index again after the check.
        b.Index = index;
        std::memcpy(Bookmark, &b, sizeof b);
    }
    return DataList_->CheckIndex(index);
}

Integer TStaticSet::CompareBookmarks(TBookmark Bookmark1, TBookmark Bookmark2) const {
    // Resolves a bookmark to its record's ID, or to -1 when it is null, its record has left the
    // list or the ID no longer matches. The order is therefore by ID, not by position: IDs 7 and
    // 12 give -1 wherever the records stand, and two unresolvable bookmarks compare equal.
    auto idOf = [this](TBookmark bm) -> Integer {
        if (!bm || !DataList_) return -1;
        TStaticBookmark b = ReadBookmark(bm);
        if (!b.Record) return -1;
        bool inList =
            (DataList_->RecordIndexValid(b.Index) && DataList_->List()[b.Index] == b.Record) ||
            DataList_->IndexOf(b.Record) >= 0;
        if (!inList) return -1;
        Integer id = DataList_->GetRecordID(b.Record);
        return id == b.ID ? id : -1;
    };
    Integer a = idOf(Bookmark1), c = idOf(Bookmark2);
    return a < c ? -1 : (a > c ? 1 : 0);
}

void TStaticSet::InternalGotoBookmark(void* Bookmark) {
    if (!BookmarkValid(Bookmark)) return;
    DataList_->SetRecordIndex(ReadBookmark(Bookmark).Index);
}

void TStaticSet::InternalSetToRecord(char* Buffer) {
    if (!DataList_) return;
    const TRecHeader* h = Header(Buffer);
    Integer index = h->Index;
    // A buffer whose record moved is found by its record.
    if (h->Record &&
        (!DataList_->RecordIndexValid(index) || DataList_->List()[index] != h->Record)) {
        Integer at = DataList_->IndexOf(h->Record);
        if (at >= 0) index = at;
    }
    // When SetToRecord refuses the index, the cursor is still placed there by SetRecordIndex.
    if (!DataList_->SetToRecord(index)) DataList_->SetRecordIndex(index);
}

void TStaticSet::InternalFirst() {
    // The cursor stands one before the first record, so the next gmNext read lands on the first.
    // InternalLast mirrors this for gmPrior.
    if (DataList_) DataList_->SetCursor(DataList_->GetFirstIndex() - 1, lsBof);
}

void TStaticSet::InternalLast() {
    if (DataList_) DataList_->SetCursor(DataList_->GetLastIndex() + 1, lsEof);
}

// ---- the temporary-record stack ---------------------------------------------------------

void TStaticSet::InitTempBuffer(Pointer Record, TTempFlags Flags) {
    if (!DataList_ || !TempDSBuffer_) return;
    if (Flags.Contains(tfReset))
        TempStack_.clear();
    else
        TempStack_.push_back({TempRecord_, TempActive_});
    TempRecord_ = Record;
    TempActive_ = true;
    // Field reads go to the temporary record now.
    SetDirectRead(TDirectRead{});
    Header(TempDSBuffer_)->Record = Record;
    if (Flags.Contains(tfCalc)) {
        // The area still holds the previous record's values, so it is cleared before the fields
        // are calculated for this one.
        ClearCalcFields(TempDSBuffer_);
        GetCalcFields(TempDSBuffer_);
    }
}

void TStaticSet::DoneTempBuffer(TTempFlags Flags) {
    if (!DataList_) return;
    if (Flags.Contains(tfReset)) TempStack_.clear();
    // Reached after tfReset or when there is no saved level; temporary mode is then switched off
    // entirely.
    if (TempStack_.empty()) {
        TempActive_ = false;
        TempRecord_ = nullptr;
    } else {
        TempRecord_ = TempStack_.back().Record;
        TempActive_ = TempStack_.back().Active;
        TempStack_.pop_back();
    }
    if (TempDSBuffer_) Header(TempDSBuffer_)->Record = TempRecord_;
    // The override is dropped, not restored, so a caller that had one of its own must save it and
    // put it back, as DataListCalcSectors does.
    DataList_->TempBuffer = nullptr;
}

// ---- value helpers ----------------------------------------------------------------------

bool FieldModified(const TField* Field) {
    return (Field->DesignInfo() & kFlagModified) != 0;
}

void SetFieldModified(TField* Field, bool Value) {
    LongInt v = Field->DesignInfo();
    // Only the modified bit changes and the others are kept: 6 becomes 7 when set and 6 again when
    // cleared.
    Field->SetDesignInfo(Value ? (v | kFlagModified) : (v & ~kFlagModified));
}

Variant TStaticSet::GetFieldValues(const std::vector<TField*>& Fields) {
    if (Fields.empty()) return Null;
    // A single field gives its plain value, not an array of one element; several give an array in
    // the order of the list.
    if (Fields.size() == 1) return Fields[0]->AsVariant();
    std::vector<Variant> values;
    values.reserve(Fields.size());
    for (TField* f : Fields) values.push_back(f->AsVariant());
    return VarArrayOf(values);
}

Variant TStaticSet::BufFieldValues(Pointer Record, const std::vector<TField*>& Fields) {
    bool calc = false;
    // Calculation is requested only when some field is not plain data, which spares stored fields
    // the cost of running the calculations.
    for (TField* f : Fields) calc = calc || f->FieldKind() != fkData;
    InitTempBuffer(Record, calc ? TTempFlags{tfCalc} : TTempFlags{});
    Variant v;
    try {
        v = GetFieldValues(Fields);
    } catch (...) {
        // The level pushed by InitTempBuffer must come off on failure too, or later field reads
        // would keep going to this record.
        DoneTempBuffer({});
        throw;
    }
    DoneTempBuffer({});
    return v;
}

Variant TStaticSet::BufFieldValue(Pointer Record, TField* Field) {
    return BufFieldValues(Record, std::vector<TField*>{Field});
}

Variant TStaticSet::BufFieldValues(Pointer Record, const AnsiString& Names) {
    return BufFieldValues(Record, CreateFieldList(Names));
}

Variant TStaticSet::PrevFieldValue(TField* Field) {
    if (!DataList_ || !Field || Field->DataSet() != this || State() == dsInsert) return Null;
    if (State() == dsEdit) return Field->OldValue();
    Pointer current = GetDataBuffer();
    // PrevRecord_ is used only if its ID matches the current record's; otherwise it belongs to
    // another row, and the saved copy in the cache is tried.
    if (PrevRecord_ && current &&
        DataList_->GetRecordID(PrevRecord_) == DataList_->GetRecordID(current))
        return BufFieldValue(PrevRecord_, Field);
    if (current) {
        // The kind of change is in the low four bits of the status, so the high bits are masked
        // off before comparing.
        Byte kind = DataList_->GetRecordStatus(current) & 0x0F;
        if (kind == usmModified || kind == usmDeleted) return GetCacheValue(Field);
    }
    return Null;
}

Variant GetCacheValue(TField* Field) {
    auto* ss = Field ? dynamic_cast<TStaticSet*>(Field->DataSet()) : nullptr;
    // Without a save list there is no saved copy of any record.
    if (!ss || Field->FieldKind() != fkData || !ss->SaveList_) return Null;
    Pointer rec = ss->GetDataBuffer();
    // The save list is searched by record ID. No current record, no entry or an entry without a
    // pocket all give Null.
    Pointer e = rec ? ss->SaveList_->EntryOf(ss->DataList_->GetRecordID(rec)) : nullptr;
    Pointer pocket = e ? ss->SaveList_->Pocket(e) : nullptr;
    return pocket ? ss->BufFieldValue(pocket, Field) : Null;
}

TSector* SectorOf(TField* Field) {
    auto* ss = Field ? dynamic_cast<TStaticSet*>(Field->DataSet()) : nullptr;
    if (!ss) throw Exception(kNeedStaticSet);
    return ss->FieldSector(Field);
}

AnsiString FieldsMsg(TDataSet* DataSet, TField*& Field, const AnsiString& Msg) {
    AnsiString out;
    TField* last = nullptr;
    bool star = false;
    size_t i = 0;
    while (i < Msg.size()) {
        size_t open = Msg.find('{', i);
        size_t close = open == AnsiString::npos ? AnsiString::npos : Msg.find('}', open + 1);
        // A brace without its closing partner ends the parsing, and the rest of the text is copied
        // as it stands.
        if (close == AnsiString::npos) {
            out.append(Msg, i, AnsiString::npos);
            break;
        }
        out.append(Msg, i, open - i);
        AnsiString name = Msg.substr(open + 1, close - open - 1);
        if (name == "*") {
            // {*} stands for the field passed in and also keeps Field from being replaced at the
            // end.
            star = true;
            out += Field ? Field->DisplayLabel() : AnsiString();
        } else {
            TField* f = DataSet ? DataSet->FindField(name) : nullptr;
            if (f) last = f;
            // An unknown name is printed without its braces. For a field Code labelled Item code,
            // "Fill {Code}" becomes "Fill Item code", and Field then points to that field unless
            // {*} occurred.
            out += f ? f->DisplayLabel() : name;
        }
        i = close + 1;
    }
    if (!star && last) Field = last;
    return out;
}

Pointer TStaticSet::GetDataBuffer() const {
    if (!DataList_) return nullptr;
    // GetActiveRecBuf moves the override; the scope puts it back, so asking for the record has no
    // lasting effect.
    TOverrideScope scope(DataList_);
    Pointer rec;
    GetActiveRecBuf(rec);
    return rec;
}

void TStaticSet::SetDataBuffer(Pointer Record) {
    Pointer target = GetDataBuffer();
    // The contents go from Record into the active record, whose address stays the same, so buffers
    // pointing at it remain valid.
    if (target && Record) DataList_->MoveRecord(Record, target, false);
}

Byte TStaticSet::GetDataStatus() const {
    Pointer rec = GetDataBuffer();
    return rec ? DataList_->GetRecordStatus(rec) : 0;
}

void TStaticSet::SetDataStatus(Byte Status) {
    if (Pointer rec = GetDataBuffer()) DataList_->SetRecordStatus(rec, Status);
}

Integer TStaticSet::GetDataID() const {
    Pointer rec = GetDataBuffer();
    return rec ? DataList_->GetRecordID(rec) : -1;
}

Integer TStaticSet::GetRecordIndex() const {
    if (!DataList_ || !Active() || IsEmpty()) return -1;
    return Header(ActiveBuffer())->Index;
}

void TStaticSet::SetRecordIndex(Integer Index) {
    if (!DataList_) return;
    // Leaves any edit in progress before the cursor moves; Resync then refills the buffers around
    // the new position.
    CheckBrowseMode();
    DataList_->SetRecordIndex(Index);
    Resync(TResyncMode{});
}

void TStaticSet::DoneRecord(Pointer Record, bool Free, bool Remove) {
    // The record currently serving as the temporary one is never released here, because field
    // reads still go to it.
    if (!Record || !DataList_ || Record == TempRecord()) return;
    if (DataList_->IndexOf(Record) >= 0) {
        // A record still in the list is left untouched unless Remove is set. With Remove but
        // without Free it is only taken out of the list, and the caller has to release it.
        if (!Remove) return;
        DataList_->Extract(Record);
        ResetRecordCaches();
    }
    if (!Free) return;
    // Buffers, refresh marks and the edit and previous record pointers all forget the record
    // before it is released, so none of them is left pointing at freed memory.
    ClearBufferRecord(Record);
    RefreshMarks_.erase(std::remove(RefreshMarks_.begin(), RefreshMarks_.end(), Record),
                        RefreshMarks_.end());
    if (Record == EditRecord_) {
        EditRecord_ = nullptr;
        EditBuffer_ = nullptr;
    }
    if (Record == PrevRecord_) PrevRecord_ = nullptr;
    DataList_->DoneRecord(Record);
}
