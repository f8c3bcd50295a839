// TArrayDataSet: a small dataset over rows held in a vector, written against the platform's
// dataset protocol the way a real descendant is (record buffers with a header and a
// calculated-fields area, bookmarks, blob streams, filters through OnFilterRecord). The
// tests and the benchmark drive the base class through it.
//
// Record buffer: a THeader (row id, bookmark flag, the row it shows, and the record being
// edited or inserted) followed by the calculated-fields area. A browsed buffer reads its
// row in place; Edit and Insert work on a copy that Post writes back. Values are kept per
// field definition: the native bytes (or the blob's bytes), a Variant for ftVariant, an
// interface for ftInterface/ftIDispatch; a missing value is null. The bookmark is the row
// id (4 bytes); ids are never reused, so a bookmark of a deleted row stays invalid.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/db/DataSet.h"

// One record's values in three parallel vectors, each with a slot for every column. The field with
// FieldNo n uses index n - 1 of the vector its type selects; its slots in the other two stay
// unused.
struct TArrayRecord {
    std::vector<std::optional<std::string>> Bytes;
    std::vector<Variant> Vars;
    std::vector<ComPtr<IUnknown>> Intfs;
    void Reset(size_t n) {
        Bytes.assign(n, std::nullopt);
        Vars.assign(n, Variant());
        Intfs.assign(n, nullptr);
    }
};

// Rows are held by unique_ptr, so a row keeps its address when the vector grows or shifts. Buffer
// headers rely on this, as they point straight at the row.
struct TArrayRow {
    Integer Id;
    TArrayRecord Rec;
};

struct TArrayColumn {
    AnsiString Name;
    TFieldType Type;
    Integer Size;
    bool Required;
};

class TArrayDataSet : public TDataSet {
public:
    explicit TArrayDataSet(TComponent* AOwner = nullptr) : TDataSet(AOwner) {}
    // Close must run here: once this destructor ends, virtual calls no longer reach this class's
    // InternalClose and FreeRecordBuffer.
    ~TArrayDataSet() override {
        Destroying();
        Close();
    }

    // Add columns before opening. InternalOpen builds the field definitions and sizes the rows
    // from this list, and each buffer's record takes its length from it.
    void AddColumn(const AnsiString& Name, TFieldType Type, Integer Size = 0,
                   bool Required = false) {
        Columns.push_back({Name, Type, Size, Required});
    }

    std::vector<TArrayColumn> Columns;
    std::vector<std::unique_ptr<TArrayRow>> Rows;
    bool ReadOnlySet = false;
    // Counts of the protocol calls a test may look at.
    Integer InternalPostCount = 0;

    // The buffer header; public so that tests can look at a buffer.
    struct THeader {
        // Doubles as the bookmark, so SetBookmarkData overwrites it without touching Row.
        Integer Id;
        TBookmarkFlag Flag;
        bool Own;        // Rec holds the values (editing or inserting); else Row does
        TArrayRow* Row;  // nil once the row is deleted
        TArrayRecord Rec;
        // With the row deleted this falls back to Rec instead of following a null pointer.
        const TArrayRecord& Values() const { return Own || !Row ? Rec : Row->Rec; }
    };
    // Rounds the header size up to a multiple of 16 so that the calculated area starts on such a
    // boundary: 100 bytes would give 115 / 16 = 7, and 7 * 16 = 112.
    static constexpr size_t kCalcOffset = (sizeof(THeader) + 15) / 16 * 16;

    // A linear scan that gives -1 for an unknown id. Bookmark lookups and GetRecNo pay for it on
    // each call.
    Integer RowIndexOf(Integer Id) const {
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i]->Id == Id) return Integer(i);
        return -1;
    }
    Integer CursorIndex() const { return Cur; }
    using TDataSet::ActiveBuffer;
    using TDataSet::Buffers;
    using TDataSet::CalcBuffer;
    using TDataSet::RecordCountInBuffers;
    using TDataSet::RestoreState;
    using TDataSet::SetTempState;
    // Valid only for memory from AllocRecordBuffer, where a THeader has been constructed in the
    // raw bytes.
    static THeader* Header(char* Buffer) {
        return std::launder(reinterpret_cast<THeader*>(Buffer));
    }

protected:
    // ---- buffers
    char* AllocRecordBuffer() override {
        size_t size = kCalcOffset + size_t(CalcFieldsSize());
        char* b = new char[size];
        // Zeroing makes each calculated field start as null, since its flag byte is 0. The header
        // still has to be constructed in place, because it holds vectors.
        std::memset(b, 0, size);
        THeader* h = new (b) THeader{};
        h->Rec.Reset(Columns.size());
        return b;
    }
    void FreeRecordBuffer(char*& Buffer) override {
        // delete[] on a char array frees only the bytes, so the header's destructor has to be
        // called by hand or its vectors would leak.
        Header(Buffer)->~THeader();
        delete[] Buffer;
        Buffer = nullptr;
    }
    Integer GetRecordSize() const override { return Integer(kCalcOffset); }

    // Moves the cursor, then points the buffer at the row without copying values. A row the filter
    // rejects makes gmNext and gmPrior step again. With 3 rows and Cur at -1, gmNext visits 0, 1
    // and 2, then parks at 3 and answers grEOF.
    TGetResult GetRecord(char* Buffer, TGetMode GetMode, bool DoCheck) override {
        const Integer n = Integer(Rows.size());
        for (;;) {
            switch (GetMode) {
                case gmNext:
                    if (Cur < n) ++Cur;
                    if (Cur >= n) {
                        Cur = n;
                        return grEOF;
                    }
                    break;
                case gmPrior:
                    // The cursor stops at -1 however often this is called, so the next gmNext
                    // still lands on row 0.
                    if (Cur >= 0) --Cur;
                    if (Cur < 0) {
                        Cur = -1;
                        return grBOF;
                    }
                    break;
                case gmCurrent:
                    if (Cur < 0 || Cur >= n) {
                        if (DoCheck) DatabaseError(SRecordNotFound, this);
                        return grError;
                    }
                    break;
            }
            // The header must be complete before Accept, because the filter handler reads its
            // fields through this very buffer.
            THeader* h = Header(Buffer);
            h->Row = Rows[size_t(Cur)].get();
            h->Id = h->Row->Id;
            h->Flag = bfCurrent;
            h->Own = false;
            if (Accept(Buffer)) break;
            // gmCurrent does not move, so trying again would test the same row forever.
            if (GetMode == gmCurrent) return grError;
        }
        // Reached only for an accepted row, so skipped rows cost no calculation.
        GetCalcFields(Buffer);
        return grOK;
    }

    void InternalInitRecord(char* Buffer) override {
        THeader* h = Header(Buffer);
        h->Rec.Reset(Columns.size());
        // Makes Values show the fresh nulls instead of the row this buffer pointed at before.
        h->Own = true;
    }
    // Copies the row's values so that field writes leave the stored row alone until InternalPost.
    // RecordFor depends on this to give old values during an edit.
    void InternalEdit() override {
        THeader* h = Header(ActiveBuffer());
        h->Rec = h->Row->Rec;
        h->Own = true;
    }
    void ClearCalcFields(char* Buffer) override {
        std::memset(Buffer + kCalcOffset, 0, size_t(CalcFieldsSize()));
    }

    // ---- cursor
    bool IsCursorOpen() const override { return Open_; }
    void InternalInitFieldDefs() override {
        FieldDefs()->Clear();
        for (const TArrayColumn& c : Columns) FieldDefs()->Add(c.Name, c.Type, c.Size, c.Required);
    }
    // The order matters: definitions first, then the fields made from them, then binding. Cur
    // starts before the first row so that the first gmNext gives row 0.
    void InternalOpen() override {
        InternalInitFieldDefs();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        SetBookmarkSize(Integer(sizeof(Integer)));
        // Rows added by AddRowRaw may carry short vectors. Padding them with nulls keeps every
        // index of FieldNo - 1 in range.
        for (auto& r : Rows) {
            r->Rec.Bytes.resize(Columns.size());
            r->Rec.Vars.resize(Columns.size());
            r->Rec.Intfs.resize(Columns.size());
        }
        Cur = -1;
        Open_ = true;
    }
    void InternalClose() override {
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        Open_ = false;
    }
    void InternalFirst() override { Cur = -1; }
    // One past the last row, so that a following gmPrior lands on the last one.
    void InternalLast() override { Cur = Integer(Rows.size()); }
    void InternalSetToRecord(char* Buffer) override {
        Integer i = RowIndexOf(Header(Buffer)->Id);
        // If the row has been deleted the cursor stays where it was, whereas InternalGotoBookmark
        // raises an error.
        if (i >= 0) Cur = i;
    }
    void InternalGotoBookmark(void* Bookmark) override {
        Integer id;
        std::memcpy(&id, Bookmark, sizeof id);
        Integer i = RowIndexOf(id);
        if (i < 0) DatabaseError(SRecordNotFound, this);
        Cur = i;
    }
    void InternalPost() override {
        // The base step comes first, so if it throws neither the counter nor the rows have
        // changed.
        TDataSet::InternalPost();
        ++InternalPostCount;
        THeader* h = Header(ActiveBuffer());
        if (State() == dsEdit) {
            // Only the values are replaced. The row keeps its id and address, so bookmarks and
            // buffers that refer to it stay valid. Cur must stand on the edited row here.
            Rows[size_t(Cur)]->Rec = h->Rec;
            return;
        }
        auto row = std::make_unique<TArrayRow>(TArrayRow{NextId++, h->Rec});
        // A record flagged bfEOF goes to the end; others go in front of the row at Cur. The clamp
        // turns the before-first position -1 into 0 and allows Rows.size(), which appends.
        Integer at =
            h->Flag == bfEOF ? Integer(Rows.size()) : std::clamp(Cur, 0, Integer(Rows.size()));
        Rows.insert(Rows.begin() + at, std::move(row));
        Cur = at;
    }
    void InternalAddRecord(const void* Buffer, bool Append) override {
        // This path does not go through InternalPost, so it checks the required fields itself.
        CheckRequiredFields();
        const THeader* h = Header(static_cast<char*>(const_cast<void*>(Buffer)));
        auto row = std::make_unique<TArrayRow>(TArrayRow{NextId++, h->Rec});
        Integer at = Append ? Integer(Rows.size()) : std::clamp(Cur, 0, Integer(Rows.size()));
        Rows.insert(Rows.begin() + at, std::move(row));
        Cur = at;
    }
    void InternalDelete() override {
        // No buffer may keep the row that goes.
        TArrayRow* gone = Rows[size_t(Cur)].get();
        // Must run before the erase, which frees the row. The bound is inclusive, so the buffer at
        // index BufferCount() is cleared too.
        for (Integer i = 0; i <= BufferCount(); ++i)
            if (Buffers(i) && Header(Buffers(i))->Row == gone) Header(Buffers(i))->Row = nullptr;
        // Cur now stands on the row that followed, or equals Rows.size() if the last row went.
        Rows.erase(Rows.begin() + Cur);
    }
    bool GetCanModify() const override { return !ReadOnlySet; }
    // With an active filter this calls the handler once for every row on each call, so it is not
    // cheap.
    Integer GetRecordCount() const override {
        if (!Filtered() || !OnFilterRecord()) return Integer(Rows.size());
        Integer n = 0;
        for (const auto& r : Rows) n += AcceptRow(r) ? 1 : 0;
        return n;
    }
    Integer GetRecNo() const override {
        if (!Active() || IsEmpty() || State() == dsInsert) return -1;
        // Looks up the active buffer's id instead of using Cur, which may stand on another row
        // after the buffers were filled. The number counts from 1 over all rows, including those
        // the filter hides.
        return RowIndexOf(Header(ActiveBuffer())->Id) + 1;
    }

public:
    void SetRecNo(Integer Value) override {
        CheckBrowseMode();
        // A number out of range is ignored before any scroll event fires. Otherwise record 3 means
        // Cur = 2.
        if (Value < 1 || Value > Integer(Rows.size())) return;
        DoBeforeScroll();
        Cur = Value - 1;
        Resync(TResyncMode{rmCenter});
        DoAfterScroll();
    }

protected:
    // ---- bookmarks
    void GetBookmarkData(char* Buffer, void* Data) const override {
        std::memcpy(Data, &Header(Buffer)->Id, sizeof(Integer));
    }
    void SetBookmarkData(char* Buffer, const void* Data) override {
        std::memcpy(&Header(Buffer)->Id, Data, sizeof(Integer));
    }
    TBookmarkFlag GetBookmarkFlag(char* Buffer) const override { return Header(Buffer)->Flag; }
    void SetBookmarkFlag(char* Buffer, TBookmarkFlag Value) override {
        Header(Buffer)->Flag = Value;
    }

public:
    bool BookmarkValid(TBookmark Bookmark) const override {
        if (!Bookmark || !Active()) return false;
        Integer id;
        std::memcpy(&id, Bookmark, sizeof id);
        return RowIndexOf(id) >= 0;
    }
    // Compares positions, not ids: a row with id 4 inserted at the top sorts before id 1. A null
    // bookmark or one of a deleted row counts as -1, ahead of all rows, and two such bookmarks
    // compare equal.
    Integer CompareBookmarks(TBookmark B1, TBookmark B2) const override {
        auto pos = [&](TBookmark b) {
            if (!b) return -1;
            Integer id;
            std::memcpy(&id, b, sizeof id);
            return RowIndexOf(id);
        };
        Integer a = pos(B1), c = pos(B2);
        return a < c ? -1 : a > c ? 1 : 0;
    }

    // ---- field data
    bool GetFieldData(TField* Field, void* Buffer) const override {
        // Browsing reads the active buffer's row in place.
        if (State() == dsBrowse && Field->FieldNo() > 0) {
            if (IsEmpty()) return false;
            return ReadValue(Header(ActiveBuffer())->Values(), Field, Buffer);
        }
        char* rb = ActiveRecBuf();
        if (!rb) return false;
        if (Field->FieldNo() > 0) return ReadValue(RecordFor(rb), Field, Buffer);
        if (State() > dsInsert && State() != dsCalcFields && State() != dsFilter) return false;
        // A calculated field is stored as a flag byte, 0 for null, followed by its value. A null
        // Buffer only asks whether there is a value.
        const char* area = rb + kCalcOffset + Field->Offset();
        if (!area[0]) return false;
        if (Buffer) std::memcpy(Buffer, area + 1, size_t(Field->DataSize()));
        return true;
    }
    using TDataSet::GetFieldData;

    void SetFieldData(TField* Field, const void* Buffer) override {
        if (!dsWriteModes.Contains(State())) DatabaseError(SNotEditing, this);
        char* rb = ActiveRecBuf();
        if (!rb) return;
        if (Field->FieldNo() > 0) {
            // A calculation handler may write calculated fields only, not stored ones.
            if (State() == dsCalcFields) DatabaseError(SNotEditing, this);
            if (Field->ReadOnly() && State() != dsSetKey && State() != dsFilter)
                DatabaseErrorFmt(SFieldReadOnly, {Field->DisplayName()});
            // Runs before anything is stored, so a validation that throws leaves the record as it
            // was.
            Field->Validate(Buffer);
            // Without Own the buffer shows its row in place, and a write to Rec would not be seen
            // by Values.
            if (!Header(rb)->Own) DatabaseError(SNotEditing, this);
            TArrayRecord& rec = Header(rb)->Rec;
            size_t i = size_t(Field->FieldNo() - 1);
            switch (Field->DataType()) {
                case ftVariant:
                    rec.Vars[i] = Buffer ? *static_cast<const Variant*>(Buffer) : Variant();
                    // ReadValue tests only for an empty Variant, so a Null one is turned into
                    // empty to read as missing too.
                    if (VarIsNull(rec.Vars[i])) rec.Vars[i] = Variant();
                    break;
                case ftInterface:
                case ftIDispatch: {
                    IUnknown* p = nullptr;
                    if (Buffer) std::memcpy(&p, Buffer, sizeof p);
                    rec.Intfs[i] = p;
                    break;
                }
                default:
                    if (Buffer)
                        rec.Bytes[i] = std::string(static_cast<const char*>(Buffer),
                                                   size_t(Field->DataSize()));
                    else
                        rec.Bytes[i] = std::nullopt;
                    break;
            }
        } else {
            char* area = rb + kCalcOffset + Field->Offset();
            area[0] = Buffer ? 1 : 0;
            if (Buffer) std::memcpy(area + 1, Buffer, size_t(Field->DataSize()));
        }
        if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
            DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
    }
    using TDataSet::SetFieldData;

    // The caller must free a written stream while the record is still being edited, because only
    // the destructor stores the bytes.
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override {
        return new TBlobStream(this, Field, Mode);
    }

private:
    // A blob's bytes in memory; a written stream stores them into the record when freed.
    class TBlobStream : public TMemoryStream {
    public:
        TBlobStream(TArrayDataSet* ds, TField* f, TBlobStreamMode mode)
            : ds_(ds), field_(f), mode_(mode) {
            char* rb = ds->ActiveRecBuf();
            if (mode == bmWrite) {
                if (!dsWriteModes.Contains(ds->State())) DatabaseError(SNotEditing, ds);
                // Marked as modified at once, so a write stream freed without any data sets the
                // blob to null.
                modified_ = true;
                return;
            }
            if (rb) {
                const std::optional<std::string>& v =
                    ds->RecordFor(rb).Bytes[size_t(f->FieldNo() - 1)];
                if (v && !v->empty()) Write(v->data(), Integer(v->size()));
            }
            // Loading left the position at the end; reading has to start at the first byte.
            SetPosition(0);
        }
        ~TBlobStream() override {
            if (!modified_) return;
            char* rb = ds_->ActiveRecBuf();
            if (!rb) return;
            // If the buffer no longer holds its own copy there is nothing to write into, and the
            // bytes are dropped.
            if (!TArrayDataSet::Header(rb)->Own) return;
            std::optional<std::string>& v =
                TArrayDataSet::Header(rb)->Rec.Bytes[size_t(field_->FieldNo() - 1)];
            // An empty stream is stored as null, so a blob written with zero length reads back as
            // missing.
            if (Size() == 0)
                v = std::nullopt;
            else
                v = std::string(static_cast<const char*>(Memory()), size_t(Size()));
            // An exception leaving a destructor would end the program, so errors from the change
            // event are swallowed.
            try {
                ds_->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(field_));
            } catch (...) {
            }
        }
        Integer Write(const void* buffer, Integer count) override {
            if (mode_ != bmRead) modified_ = true;
            return TMemoryStream::Write(buffer, count);
        }

    private:
        TArrayDataSet* ds_;
        TField* field_;
        TBlobStreamMode mode_;
        bool modified_ = false;
    };

    // Returns false for a missing value and leaves Buffer untouched. Buffer may be null when only
    // presence matters.
    static bool ReadValue(const TArrayRecord& rec, TField* Field, void* Buffer) {
        size_t i = size_t(Field->FieldNo() - 1);
        switch (Field->DataType()) {
            case ftVariant:
                if (VarIsEmpty(rec.Vars[i])) return false;
                if (Buffer) *static_cast<Variant*>(Buffer) = rec.Vars[i];
                return true;
            case ftInterface:
            case ftIDispatch:
                if (!rec.Intfs[i]) return false;
                if (Buffer) {
                    IUnknown* p = rec.Intfs[i].Get();
                    // The pointer leaves as raw bytes, so the reference is added by hand; the
                    // caller has to release it.
                    p->AddRef();
                    std::memcpy(Buffer, &p, sizeof p);
                }
                return true;
            default:
                if (!rec.Bytes[i]) return false;
                // Copies as many bytes as are stored, so Buffer must have room for all of them.
                if (Buffer) CopyBytes(Buffer, *rec.Bytes[i]);
                return true;
        }
    }
    // Values of 4 and 8 bytes (integers, floats, dates) are copied without a library call.
    static void CopyBytes(void* Dest, const std::string& Src) {
        switch (Src.size()) {
            case 4:
                std::memcpy(Dest, Src.data(), 4);
                break;
            case 8:
                std::memcpy(Dest, Src.data(), 8);
                break;
            default:
                std::memcpy(Dest, Src.data(), Src.size());
                break;
        }
    }

    // The buffer field reads and writes go to in the current state.
    char* ActiveRecBuf() const {
        switch (State()) {
            case dsBrowse:
            case dsBlockRead:
                return IsEmpty() ? nullptr : ActiveBuffer();
            case dsEdit:
            case dsInsert:
            case dsNewValue:
            case dsOldValue:
            case dsCurValue:
                return ActiveBuffer();
            case dsCalcFields:
                return CalcBuffer();
            case dsFilter:
                return FilterBuffer;
            default:
                return nullptr;
        }
    }
    // The values a buffer shows: old and current values come from the stored row.
    const TArrayRecord& RecordFor(char* rb) const {
        const THeader* h = Header(rb);
        // While 5 is being edited to 7, the row still holds 5 and Rec holds 7, so dsOldValue reads
        // 5. A buffer without a row or not flagged bfCurrent falls through to Values.
        if ((State() == dsOldValue || State() == dsCurValue) && h->Row && h->Flag == bfCurrent)
            return h->Row->Rec;
        return h->Values();
    }
    bool Accept(char* Buffer) { return !Filtered() || !OnFilterRecord() || AcceptFiltered(Buffer); }
    // Kept out of line: an unfiltered fetch stays a few tests.
    [[gnu::noinline]] bool AcceptFiltered(char* Buffer) {
        // Kept so that a nested evaluation, such as a handler asking for the record count, returns
        // to the outer row.
        char* saved = FilterBuffer;
        FilterBuffer = Buffer;
        // This state makes ActiveRecBuf hand out FilterBuffer, so field reads in the handler reach
        // the tested row.
        TDataSetState s = SetTempState(dsFilter);
        bool accept = true;
        try {
            OnFilterRecord()(this, accept);
        } catch (...) {
            // Without this a throwing handler would leave the dataset in dsFilter with a stale
            // buffer.
            RestoreState(s);
            FilterBuffer = saved;
            throw;
        }
        RestoreState(s);
        FilterBuffer = saved;
        return accept;
    }
    // Tests a row through a temporary buffer, so counting moves neither the cursor nor the
    // dataset's own buffers. Calculated fields are not computed here and read as null in the
    // handler.
    bool AcceptRow(const std::unique_ptr<TArrayRow>& r) const {
        TArrayDataSet* self = const_cast<TArrayDataSet*>(this);
        char* b = self->AllocRecordBuffer();
        THeader* h = Header(b);
        h->Id = r->Id;
        h->Flag = bfCurrent;
        h->Row = r.get();
        h->Own = false;
        bool ok;
        try {
            ok = self->Accept(b);
        } catch (...) {
            self->FreeRecordBuffer(b);
            throw;
        }
        self->FreeRecordBuffer(b);
        return ok;
    }

    // Runs from -1, before the first row, to Rows.size(), after the last. Check it before using it
    // as an index.
    Integer Cur = -1;
    // Starting at 1 keeps 0, the id in a newly allocated header, from matching a row numbered
    // here.
    Integer NextId = 1;
    bool Open_ = false;
    char* FilterBuffer = nullptr;

public:
    // Rows added before opening get ids here.
    void AddRowRaw(TArrayRecord rec) {
        // Appends without any event or resync, so an open dataset's buffers do not learn of the
        // row.
        Rows.push_back(std::make_unique<TArrayRow>(TArrayRow{NextId++, std::move(rec)}));
    }
};
