/*
 * Keeps a sliding window of record buffers over a cursor that descendants supply through GetRecord
 * and the Internal methods, and builds navigation, editing, calculated fields, bookmarks and
 * search on it. RecordCount_ buffers are filled, ActiveRecord_ is the user's row, CurrentRecord_
 * is the row the cursor stands on (-1 when unknown), and the buffer at index RecordCount_ is the
 * spare that the next fetch fills. Moving rotates buffer pointers instead of copying records.
 * Edits change the state, run a descendant's operation through CheckOperation and end in Resync,
 * which rebuilds the window around the cursor. DataEvent tells the data sources, except while
 * controls are disabled or records are read in blocks.
 */
#include "platform/db/DataSet.h"

#include <cstring>
#include <utility>

#include "platform/db/DataLinks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ResStrings.h"
#include "platform/rtl/VtableEntries.h"

namespace {

// TDataSet's own vtable, taken by the first constructor (whose object is a TDataSet then).
const void* BaseVtable = nullptr;

}  // namespace

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner),
      Fields_(new TFields(this)),
      FieldDefs_(new TFieldDefs(this)),
      Constraints_(new TCheckConstraints(this)) {
    // While this base constructor runs the object's dynamic type is TDataSet, whatever class is
    // being built, so its vtable is the base's own. The static initializer runs once for the whole
    // program.
    static const bool baseTaken = [this] {
        BaseVtable = VtableOf(this);
        return true;
    }();
    (void)baseTaken;
    // One null slot stays in the list even while closed, so Buffers_[RecordCount_] is a valid
    // index with RecordCount_ 0.
    Buffers_.assign(1, nullptr);
}

// Finds out whether a class still uses the base DataEvent by comparing its vtable entry with the
// base's. A null entry counts as overridden. The answer is stored with the vtable it was read
// from, because it holds for that class only.
void TDataSet::ReadKeptVirtuals(const void* Vtable) const {
    auto kept = [Vtable](auto Member) {
        const void* own = VtableEntryIn(Vtable, Member);
        return own && own == VtableEntryIn(BaseVtable, Member);
    };
    unsigned k = 0;
    if (kept(&TDataSet::DataEvent)) k |= kvDataEvent;
    Kept_ = k;
    KeptVtable_ = Vtable;
}

TDataSet::~TDataSet() {
    Destroying();
    // A descendant has closed itself already (see the header); what is left is the base's.
    State_ = dsInactive;
    while (!DataSources_.empty()) DataSources_.back()->SetDataSet(nullptr);
    // Runs while FieldDefs_ still exists, because a deFieldListChange event would reach it through
    // FieldEvent.
    DestroyFields();
    delete Fields_;
    delete FieldDefs_;
    delete Constraints_;
}

// ---- state ------------------------------------------------------------------------------

void TDataSet::SetActive(bool Value) {
    // During streaming the wish to open is only remembered; Loaded acts on it once the component
    // has been read in.
    if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
        StreamedActive_ = Value;
        return;
    }
    if (Active() == Value) return;
    if (Value) {
        DoBeforeOpen();
        try {
            OpenCursor(false);
            SetState(dsBrowse);
        } catch (...) {
            // Covers a failure both in opening and in a listener told of dsBrowse. CloseCursor
            // frees the buffers, and calls InternalClose only if InternalOpen had finished.
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        DoAfterOpen();
    } else {
        bool destroying = ComponentState().Contains(csDestroying);
        if (!destroying) DoBeforeClose();
        // The links hear dsInactive before the buffers and the cursor go, so they stop reading
        // records that are about to be freed.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying) DoAfterClose();
    }
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (!StreamedActive_) return;
    // Cleared before opening, so a failed open is not tried again by a later call.
    StreamedActive_ = false;
    try {
        SetActive(true);
    } catch (...) {
        // At design time a failed open is reported, not raised into the loading form.
        if (!ComponentState().Contains(csDesigning)) throw;
        InternalHandleException();
    }
}

void TDataSet::SetBlockReadSize(Integer Value) {
    if (Value > 0) {
        CheckActive();
        // DataEvent passes nothing on in dsBlockRead, not even this state change, because State_
        // is already set when the event is sent.
        SetState(dsBlockRead);
    } else if (State_ == dsBlockRead) {
        SetState(dsBrowse);
        // The links heard nothing while reading in blocks: show them where the cursor is.
        DataEvent(deDataSetChange, 0);
    }
    BlockReadSize_ = Value;
}

void TDataSet::SetState(TDataSetState Value) {
    if (State_ == Value) return;
    State_ = Value;
    // The modified mark belongs to one edit session, so each change of state starts clean. It is
    // reset before the event, and listeners see the new state and the new mark together.
    Modified_ = false;
    DataEvent(deUpdateState, 0);
}

void TDataSet::RaiseClosed() const {
    DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
    if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::CheckBiDirectional() const {
    if (UniDirectional_) DatabaseError(SDataSetUnidirectional, this);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Listeners hear this first, so that detail datasets can finish their own edits before this
    // one leaves its record.
    PassOn(deCheckBrowseMode, 0);
    switch (State_) {
        case dsEdit:
        case dsInsert:
            // Controls hand over pending text here. That write sets Modified_ through FieldEvent,
            // so testing the mark any earlier would cancel a change still sitting in a control.
            UpdateRecord();
            if (Modified_)
                Post();
            else
                Cancel();
            break;
        case dsSetKey:
            Post();
            break;
        default:
            break;
    }
}

// Runs an operation until it succeeds or the error handler gives up. The action starts as daFail,
// so without a handler the error is raised again; any answer other than daFail or daAbort tries
// once more. Exceptions that are not EDatabaseError pass straight through.
void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            // Repeated on every attempt, since a failed operation may have left the cursor
            // elsewhere.
            UpdateCursorPos();
            (this->*Operation)();
            return;
        } catch (EDatabaseError& E) {
            TDataAction action = daFail;
            if (ErrorEvent) ErrorEvent(this, E, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

// Called by Loaded inside its handler at design time; this base version lets the error drop.
void TDataSet::InternalHandleException() {}

// ---- cursor -----------------------------------------------------------------------------

void TDataSet::OpenCursor(bool InfoQuery) {
    // An info query only reads the field definitions. In dsOpening the cursor is not opened here.
    if (InfoQuery)
        InternalInitFieldDefs();
    else if (State_ != dsOpening)
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    // Must be noted before InternalOpen, which may create fields: a list that is empty now means
    // that no fields were defined beforehand.
    DefaultFields_ = Fields_->Count() == 0;
    InternalOpen();
    // From here on CloseCursor owes an InternalClose. If InternalOpen raises, the flag stays false
    // and a cursor that never opened is not closed.
    InternalOpenComplete_ = true;
    UpdateBufferCount();
    // Set after the buffers are filled, because ActivateBuffers clears it on the first fetched
    // record.
    Bof_ = true;
}

void TDataSet::CloseCursor() {
    // Buffers are released before InternalClose, while whatever the descendant needs for freeing
    // them is still there.
    SetBufListSize(0);
    BufferCount_ = 0;
    RecordCount_ = 0;
    ActiveRecord_ = 0;
    CurrentRecord_ = -1;
    if (InternalOpenComplete_) {
        // Cleared first, so a raise inside InternalClose does not lead to a second close.
        InternalOpenComplete_ = false;
        InternalClose();
    }
    Bof_ = Eof_ = true;
}

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        // On a closed dataset the definitions are read by an info query, and CloseCursor clears up
        // after it on both paths. A cursor that is already open is asked directly and stays open.
        OpenCursor(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

// ---- buffers ----------------------------------------------------------------------------

char* TDataSet::AllocRecordBuffer() {
    return nullptr;
}

void TDataSet::FreeRecordBuffer(char*& Buffer) {
    Buffer = nullptr;
}

TGetResult TDataSet::GetRecord(char*, TGetMode, bool) {
    // With this base answer each fetch fails and the window stays empty; a descendant must supply
    // the records.
    return grError;
}

// Value counts the spare buffer too. Zero frees all buffers and keeps the single null slot.
void TDataSet::SetBufListSize(Integer Value) {
    Integer old = Integer(Buffers_.size());
    if (Value == 0) {
        for (char*& b : Buffers_)
            if (b) FreeRecordBuffer(b);
        Buffers_.assign(1, nullptr);
        return;
    }
    if (Value < old) {
        // The tail is freed before the vector shrinks, as the pointers would be lost otherwise.
        for (Integer i = Value; i < old; ++i)
            if (Buffers_[i]) FreeRecordBuffer(Buffers_[i]);
        Buffers_.resize(Value);
    } else {
        Buffers_.resize(Value, nullptr);
        // Starts at 0 rather than at the old size, because the slot kept while closed is null. New
        // slots are null until allocated, so a raise midway leaves a list that can still be freed.
        for (Integer i = 0; i < Value; ++i)
            if (!Buffers_[i]) Buffers_[i] = AllocRecordBuffer();
    }
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    Integer maxCount = 1;
    // Links of inactive sources are counted as well. Without any links the window is a single
    // record.
    for (TDataSource* ds : DataSources_)
        for (TDataLink* link : ds->DataLinks_)
            if (link->BufferCount_ > maxCount) maxCount = link->BufferCount_;
    SetBufferCount(maxCount);
}

void TDataSet::SetBufferCount(Integer Value) {
    if (Value < 1) Value = 1;
    if (BufferCount_ == Value) return;
    Integer shift = 0;  // records dropped from the front of the window
    if (Value < BufferCount_ && RecordCount_ > Value) {
        // Keep the active record inside the smaller window: drop from the front while it
        // would fall out, then from the back.
        shift = ActiveRecord_ - (Value - 1);
        if (shift < 0) shift = 0;
        for (Integer i = 0; i < shift; ++i) MoveBuffer(0, RecordCount_ - 1);
        ActiveRecord_ -= shift;
        RecordCount_ = Value;
        // The rotation has changed which record each index names, so the remembered cursor row no
        // longer holds.
        if (CurrentRecord_ >= 0) CurrentRecord_ = -1;
    }
    // One more than the window: the fetch target Buffers_[RecordCount_] must exist even when the
    // window is full.
    SetBufListSize(Value + 1);
    BufferCount_ = Value;
    // FirstRecord_ is a buffer index and has to follow the rotation. In the example above, a link
    // that began at buffer 5 now begins at 2 and shows the same records.
    if (shift != 0)
        for (TDataSource* ds : DataSources_)
            for (TDataLink* link : ds->DataLinks_)
                if (link->Active()) link->FirstRecord_ -= shift;
    // Fill the window: at open this fetches the first records; a grown window takes the
    // records below, then (near the end) those above.
    if (RecordCount_ < BufferCount_) {
        GetNextRecords();
        if (RecordCount_ > 0) GetPriorRecords();
    }
}

// Takes one pointer out and puts it in at the new index, sliding those between. At most one loop
// runs: [a,b,c,d] becomes [b,c,d,a] for 0 to 3 and [d,a,b,c] for 3 to 0.
void TDataSet::MoveBuffer(Integer CurIndex, Integer NewIndex) {
    // The window is a few buffers long (one for a plain cursor): a loop beats a memmove call.
    char** p = Buffers_.data();
    char* b = p[CurIndex];
    for (Integer i = CurIndex; i < NewIndex; ++i) p[i] = p[i + 1];
    for (Integer i = CurIndex; i > NewIndex; --i) p[i] = p[i - 1];
    p[NewIndex] = b;
}

// Marks the window empty without freeing a buffer; Bof and Eof both true is how an empty dataset
// looks.
void TDataSet::ClearBuffers() {
    RecordCount_ = 0;
    ActiveRecord_ = 0;
    CurrentRecord_ = -1;
    Bof_ = true;
    Eof_ = true;
}

// Starts a window from the one record the caller has just placed in buffer 0.
void TDataSet::ActivateBuffers() {
    RecordCount_ = 1;
    ActiveRecord_ = 0;
    CurrentRecord_ = 0;
    Bof_ = false;
    Eof_ = false;
}

void TDataSet::MoveCursorTo(Integer Index) {
    // A one-way cursor cannot be sent back to a record, so only the index is noted for it.
    if (!UniDirectional_) {
        char* b = Buffers_[Index];
        switch (GetBookmarkFlag(b)) {
            // Real and inserted records carry a bookmark to go to. A buffer flagged bfBOF or bfEOF
            // was added at an end of the table, so the cursor goes to that end instead.
            case bfCurrent:
            case bfInserted:
                InternalSetToRecord(b);
                break;
            case bfBOF:
                InternalFirst();
                break;
            case bfEOF:
                InternalLast();
                break;
        }
    }
    // Set last, so a raise during positioning does not record a move that never happened.
    CurrentRecord_ = Index;
}

void TDataSet::UpdateCursorPos() {
    if (RecordCount_ > 0) SetCurrentRecord(ActiveRecord_);
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (RecordCount_ > 0) {
        SetCurrentRecord(RecordCount_ - 1);
        // When the row being inserted is the last one and is flagged bfCurrent, the record at the
        // cursor position itself has to be read; gmNext would step over it.
        if (State_ == dsInsert && CurrentRecord_ == ActiveRecord_ &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    bool ok = GetRecord(Buffers_[RecordCount_], mode, true) == grOK;
    if (ok) {
        // An empty window starts with this record. A window with room takes the spare in as its
        // last row, and the next slot becomes the spare. A full one gives its oldest row back as
        // the spare. ActiveRecord_ is not adjusted for that shift here; MoveBy does it.
        if (RecordCount_ == 0)
            ActivateBuffers();
        else if (RecordCount_ < BufferCount_)
            ++RecordCount_;
        else if (RecordCount_ == 1)
            std::swap(Buffers_[0], Buffers_[1]);  // a one-record window: the spare takes turns
        else
            MoveBuffer(0, RecordCount_);
        CurrentRecord_ = RecordCount_ - 1;
    } else {
        // After a failed fetch the cursor's place is uncertain, so the remembered row must not be
        // relied on.
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord() {
    CheckBiDirectional();
    if (RecordCount_ > 0) SetCurrentRecord(0);
    bool ok = GetRecord(Buffers_[RecordCount_], gmPrior, true) == grOK;
    if (ok) {
        if (RecordCount_ == 0) {
            ActivateBuffers();
        } else {
            // The spare goes on top and the other rows move down. With room left, both counters
            // grow so that the active row still names the same record. In a full window the last
            // row becomes the spare and ActiveRecord_ keeps its number, so the caller has to
            // settle the active row.
            MoveBuffer(RecordCount_, 0);
            if (RecordCount_ < BufferCount_) {
                ++RecordCount_;
                ++ActiveRecord_;
            }
        }
        CurrentRecord_ = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

// Fills the free rows below and answers how many records came. A full window makes no fetch at
// all.
Integer TDataSet::GetNextRecords() {
    Integer n = 0;
    while (RecordCount_ < BufferCount_ && GetNextRecord()) ++n;
    return n;
}

Integer TDataSet::GetPriorRecords() {
    Integer n = 0;
    while (RecordCount_ < BufferCount_ && GetPriorRecord()) ++n;
    return n;
}

// Rebuilds the window around the record at the cursor. With rmExact that record must still be
// there, or an error is raised; otherwise the next record and then the prior one may take its
// place. If none can be read, the dataset is shown empty.
void TDataSet::Resync(TResyncMode Mode) {
    char* spare = Buffers_[RecordCount_];
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK &&
               GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        PassOn(deDataSetChange, 0);
        return;
    }
    // The number of rows wanted above the record: with rmCenter 10 buffers give 4, otherwise the
    // record keeps its present row. Read now, because ActivateBuffers resets ActiveRecord_.
    Integer count = Mode.Contains(rmCenter) ? (BufferCount_ - 1) / 2 : ActiveRecord_;
    MoveBuffer(RecordCount_, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord()) --count;
        // Rows below are filled next; if the table ends early, the remaining room is filled from
        // above.
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        // The old window is already gone, so listeners must be told even when refilling failed.
        PassOn(deDataSetChange, 0);
        throw;
    }
    PassOn(deDataSetChange, 0);
}

// ---- navigation -------------------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    // With no row loaded, GetNextRecord does not move the cursor back to a buffer, and so reads
    // from where InternalFirst left it.
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        Bof_ = true;
        PassOn(deDataSetChange, 0);
        throw;
    }
    // Set again because fetching the first record cleared it.
    Bof_ = true;
    PassOn(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBiDirectional();
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        // Each further prior record pushes this one down and raises ActiveRecord_, so the last
        // record stays active: after two more fetches it is row 2.
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        Eof_ = true;
        PassOn(deDataSetChange, 0);
        throw;
    }
    Eof_ = true;
    PassOn(deDataSetChange, 0);
    DoAfterScroll();
}

// Answers the signed number of rows really moved, which is smaller than asked at either end. With
// 5 full buffers, active row 3 and Distance 3, the first step goes to row 4 and the next two each
// fetch a record and shift the window. The result is 3 and the links receive Info -2.
Integer TDataSet::MoveBy(Integer Distance) {
    // Browsing with nobody to tell, the browse check has nothing to do.
    const unsigned kept = KeptVirtuals();
    if (State_ != dsBrowse || !SilentEvent(kept)) CheckBrowseMode();
    Integer result = 0;
    DoBeforeScroll();
    if ((Distance > 0 && !Eof_) || (Distance < 0 && !Bof_)) {
        Bof_ = false;
        Eof_ = false;
        // Buffers shifted out of the window: what the links need to keep their rows.
        Integer scrolled = 0;
        auto finish = [&] {
            if (!SilentEvent(kept)) DataEvent(deDataSetScroll, -scrolled);
        };
        try {
            while (Distance > 0) {
                if (ActiveRecord_ < RecordCount_ - 1) {
                    ++ActiveRecord_;
                } else {
                    // Worked out before the fetch, since a successful fetch can raise
                    // RecordCount_. Only a full window loses a row from the front.
                    Integer shifts = RecordCount_ < BufferCount_ ? 0 : 1;
                    if (GetNextRecord()) {
                        scrolled += shifts;
                        ActiveRecord_ = RecordCount_ - 1;
                    } else {
                        Eof_ = true;
                        break;
                    }
                }
                --Distance;
                ++result;
            }
            while (Distance < 0) {
                if (ActiveRecord_ > 0) {
                    --ActiveRecord_;
                } else {
                    Integer shifts = RecordCount_ < BufferCount_ ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrolled -= shifts;
                        ActiveRecord_ = 0;
                    } else {
                        Bof_ = true;
                        break;
                    }
                }
                ++Distance;
                --result;
            }
        } catch (...) {
            // Rows moved before the failure have already changed the window, so the links must
            // hear about them.
            finish();
            throw;
        }
        finish();
        DoAfterScroll();
    }
    return result;
}

void TDataSet::Refresh() {
    CheckBrowseMode();
    DoBeforeRefresh();
    // Puts the cursor on the active record before the data is reread, so that Resync comes back to
    // it, or to a neighbour if it has gone.
    UpdateCursorPos();
    InternalRefresh();
    Resync(TResyncMode{});
    DoAfterRefresh();
}

// ---- editing ----------------------------------------------------------------------------

void TDataSet::UpdateRecord() {
    if (!dsEditModes.Contains(State_)) DatabaseError(SNotEditing, this);
    // Makes the links write what their controls hold into the fields.
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::InitRecord(char* Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    // The default for a new record; Insert and Append replace it when the record goes in at an end
    // of the table.
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::Edit() {
    if (State_ == dsEdit || State_ == dsInsert) return;
    // There is no record to edit, so editing an empty dataset starts a new one.
    if (RecordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // The record is prepared while still browsing, so a failure leaves the state as it was.
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // If OnNewRecord raises, the new record is dropped and the window is rebuilt in browse
        // state.
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync(TResyncMode{});
        throw;
    }
    // Defaults filled in by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new
    // record that nobody touched instead of posting it.
    Modified_ = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The new record takes the active row; the one there moves down.
    TBookmarkStr current = Bookmark();
    // With 5 full buffers and active row 2, the spare becomes row 2, the old rows 2 and 3 move to
    // 3 and 4, and the old row 4 becomes the spare. The bookmark had to be read before this, while
    // the active row still held the old record.
    MoveBuffer(RecordCount_, ActiveRecord_);
    char* b = ActiveBuffer();
    InitRecord(b);
    if (RecordCount_ == 0)
        SetBookmarkFlag(b, bfBOF);
    else if (!current.empty())
        SetBookmarkData(b, current.data());
    if (RecordCount_ < BufferCount_) ++RecordCount_;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    char* b = Buffers_[0];
    InitRecord(b);
    // The flag stands in for a bookmark: when GetPriorRecords positions the cursor on this row it
    // goes to the end of the table, and the records above are read backwards from there.
    SetBookmarkFlag(b, bfEOF);
    RecordCount_ = 1;
    Bof_ = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    for (Integer i = 0; i < Fields_->Count(); ++i) {
        TField* f = Fields_->Fields(i);
        // Only stored fields the user can fill are checked. The focus moves to the empty field
        // before the error is raised.
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseErrorFmt(SFieldRequired, {f->DisplayName()});
        }
    }
}

void TDataSet::Post() {
    UpdateRecord();
    // Other edit-like states have handed over their control values by now, but have no record to
    // store.
    if (State_ != dsEdit && State_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    // If this raises, the state and the buffer are kept, so the user can correct the record and
    // post again.
    CheckOperation(&TDataSet::InternalPost, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    // Not exact: a posted record may no longer be found at its place, and a neighbour is then
    // accepted.
    Resync(TResyncMode{});
    DoAfterPost();
}

void TDataSet::Cancel() {
    if (State_ != dsEdit && State_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // The operation in InternalCancel applies to the active record, so the cursor is put there
    // first.
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode{});
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A record being inserted is not in the table yet, so deleting it means dropping the edit.
    if (State_ == dsInsert || State_ == dsSetKey) {
        Cancel();
        return;
    }
    if (RecordCount_ == 0) DatabaseError(SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    // Shows the record now at the cursor, else the next, else the prior; after the last record is
    // deleted the window is empty.
    Resync(TResyncMode{});
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::ClearFields() {
    if (!dsEditModes.Contains(State_)) DatabaseError(SNotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    // Descendants clear their record through InternalInitRecord.
    InternalInitRecord(ActiveBuffer());
    // Calculated values depend on the fields just cleared.
    if (State_ != dsSetKey) GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange, 0);
}

// Values are matched to fields by position. Surplus values are ignored and fields beyond the list
// keep their content. An Empty value skips its field, while Null is assigned and clears it.
void TDataSet::FieldsToRecord(std::initializer_list<Variant> Values) {
    Integer i = 0;
    for (const Variant& v : Values) {
        if (i >= Fields_->Count()) break;
        TField* f = Fields_->Fields(i++);
        if (f->CanModify() && !VarIsEmpty(v)) f->SetAsVariant(v);
    }
}

void TDataSet::SetFields(std::initializer_list<Variant> Values) {
    if (!dsEditModes.Contains(State_)) DatabaseError(SNotEditing, this);
    FieldsToRecord(Values);
}

// Adds and stores a record in one call. Rows are arranged as in Insert and Append, but
// OnNewRecord, InternalInsert and the after-insert event are left out, and AddActiveRecord stores
// the record.
void TDataSet::DoInsertAppendRecord(std::initializer_list<Variant> Values, bool AppendIt) {
    BeginInsertAppend();
    if (AppendIt) {
        ClearBuffers();
        char* b = Buffers_[0];
        InitRecord(b);
        SetBookmarkFlag(b, bfEOF);
        RecordCount_ = 1;
        Bof_ = false;
        GetPriorRecords();
    } else {
        TBookmarkStr current = Bookmark();
        MoveBuffer(RecordCount_, ActiveRecord_);
        char* b = ActiveBuffer();
        InitRecord(b);
        if (RecordCount_ == 0)
            SetBookmarkFlag(b, bfBOF);
        else if (!current.empty())
            SetBookmarkData(b, current.data());
        if (RecordCount_ < BufferCount_) ++RecordCount_;
    }
    SetState(dsInsert);
    try {
        FieldsToRecord(Values);
        DoBeforePost();
        // Passed through a member because CheckOperation accepts only operations without
        // parameters.
        AddAppend_ = AppendIt;
        CheckOperation(&TDataSet::AddActiveRecord, OnPostError);
    } catch (...) {
        // Unlike Post, a failure here does not leave the record open for editing: it is discarded.
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync(TResyncMode{});
        throw;
    }
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode{});
    DoAfterPost();
    DoAfterScroll();
}

void TDataSet::InsertRecord(std::initializer_list<Variant> Values) {
    DoInsertAppendRecord(Values, false);
}

void TDataSet::AppendRecord(std::initializer_list<Variant> Values) {
    DoInsertAppendRecord(Values, true);
}

// ---- controls and events ----------------------------------------------------------------

void TDataSet::DisableControls() {
    // Calls nest; only the outermost one remembers the state to compare with later.
    if (DisableCount_ == 0) {
        DisableState_ = State_;
        EnableEvent_ = deDataSetChange;
    }
    ++DisableCount_;
}

void TDataSet::EnableControls() {
    // A surplus call is ignored, so the count never drops below zero.
    if (DisableCount_ == 0) return;
    if (--DisableCount_ != 0) return;
    // Everything missed is summed up in at most two events: the state if it differs, then one
    // refresh if the dataset was open before and is open now.
    if (DisableState_ != State_) DataEvent(deUpdateState, 0);
    if (DisableState_ != dsInactive && State_ != dsInactive) DataEvent(EnableEvent_, 0);
}

void TDataSet::DataEvent(TDataEvent Event, NativeInt Info) {
    // Scrolling sends two events a row: the common case (no field event, nobody listening)
    // stays a few tests, the rest is out of line.
    if (Event == deFieldChange || Event == deFieldListChange) FieldEvent(Event, Info);
    if (DisableCount_ == 0 && State_ != dsBlockRead) {
        if (!DataSources_.empty()) NotifySources(Event, Info);
    } else if ((Event == deUpdateState && State_ == dsInactive) || Event == deLayoutChange) {
        // Closing may bring other fields on reopening. A close and reopen while disabled ends in
        // the same state, so only this layout event makes the links look up their fields again.
        EnableEvent_ = deLayoutChange;
    }
}

void TDataSet::FieldEvent(TDataEvent Event, NativeInt Info) {
    if (Event == deFieldChange) {
        TField* field = reinterpret_cast<TField*>(Info);
        // Calculated and lookup fields are not stored, so changing them gives nothing to post.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) Modified_ = true;
        if (State_ != dsSetKey) {
            // Recalculated before Change runs, so that handlers of the field already see matching
            // calculated values.
            if (field->FieldKind() == fkData && (CalcFieldsSize_ != 0 || InternalCalcFields_) &&
                AutoCalcFields_)
                CalculateFields(ActiveBuffer());
            field->Change();
        }
    } else {
        // The field list has changed, so the definitions are marked to be read again.
        FieldDefs_->SetUpdated(false);
    }
}

void TDataSet::NotifySources(TDataEvent Event, NativeInt Info) {
    if (DataSources_.size() == 1) {
        DataSources_[0]->DataEvent(Event, Info);
        return;
    }
    // A source may detach itself while hearing the event: walk a copy.
    std::vector<TDataSource*> sources = DataSources_;
    for (TDataSource* ds : sources) ds->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
    DataSources_.push_back(DataSource);
    // The new source's links may want more buffers than the window has; removing a source can
    // shrink it again.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
    for (size_t i = 0; i < DataSources_.size(); ++i)
        if (DataSources_[i] == DataSource) {
            DataSources_.erase(DataSources_.begin() + Integer(i));
            break;
        }
    UpdateBufferCount();
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    for (Integer i = 0; i < Fields_->Count(); ++i) {
        TField* f = Fields_->Fields(i);
        // A lookup dataset being freed must not stay referenced by the fields here.
        if (f->LookupDataSet_ == AComponent) f->LookupDataSet_ = nullptr;
    }
}

// ---- calculated fields ------------------------------------------------------------------

void TDataSet::CalculateFields(char* Buffer) {
    // Set even in dsInternalCalc, where field access needs the buffer but no calculation is to
    // run.
    CalcBuffer_ = Buffer;
    if (State_ == dsInternalCalc) return;
    TDataSetState saved = SetTempState(dsCalcFields);
    try {
        // Cleared first, so a field the handler leaves alone does not keep the previous record's
        // value.
        ClearCalcFields(CalcBuffer_);
        // Lookup fields are filled before OnCalcFields, whose handler may therefore read them.
        for (Integer i = 0; i < Fields_->Count(); ++i) {
            TField* f = Fields_->Fields(i);
            if (f->FieldKind() == fkLookup) f->CalcLookupValue();
        }
        DoOnCalcFields();
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

void TDataSet::GetCalcFields(char* Buffer) {
    if (CalcFieldsSize_ > 0 || InternalCalcFields_) CalculateFields(Buffer);
}

void TDataSet::DoOnCalcFields() {
    if (OnCalcFields) OnCalcFields(this);
}

// ---- fields -----------------------------------------------------------------------------

TField* TDataSet::FindField(const AnsiString& FieldName) const {
    return Fields_->FindField(FieldName);
}

namespace {
[[noreturn, gnu::noinline, gnu::cold]] void RaiseFieldNotFound(const AnsiString& FieldName,
                                                               const TComponent* DataSet) {
    DatabaseErrorFmt(SFieldNotFound, {FieldName}, DataSet);
}
}  // namespace

TField* TDataSet::FieldByName(const AnsiString& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) RaiseFieldNotFound(FieldName, this);
    return f;
}

// Adds to List without clearing it. An unknown name raises and leaves the fields found so far in
// the list, which is why a caller that keeps the list must empty it on failure.
void TDataSet::GetFieldList(std::vector<TField*>& List, const AnsiString& FieldNames) const {
    Integer pos = 1;
    while (pos <= Integer(FieldNames.size())) {
        AnsiString name = ExtractFieldName(FieldNames, pos);
        List.push_back(FieldByName(name));
    }
}

void TDataSet::GetFieldNames(std::vector<AnsiString>& List) const {
    if (Fields_->Count() > 0) {
        for (Integer i = 0; i < Fields_->Count(); ++i)
            List.push_back(Fields_->Fields(i)->FieldName());
        return;
    }
    // Without field objects the names come from the definitions, brought up to date first.
    FieldDefs_->Update();
    for (Integer i = 0; i < FieldDefs_->Count(); ++i) List.push_back(FieldDefs_->Items(i)->Name());
}

Variant TDataSet::FieldValues(const AnsiString& FieldNames) const {
    std::vector<TField*> list;
    GetFieldList(list, FieldNames);
    // One name gives a plain value, several give an array in the order of the names.
    if (list.size() == 1) return list[0]->AsVariant();
    std::vector<Variant> values;
    values.reserve(list.size());
    for (TField* f : list) values.push_back(f->AsVariant());
    return VarArrayOf(values);
}

void TDataSet::SetFieldValues(const AnsiString& FieldNames, const Variant& Value) {
    std::vector<TField*> list;
    GetFieldList(list, FieldNames);
    if (list.size() == 1 && !VarIsArray(Value)) {
        list[0]->SetAsVariant(Value);
        return;
    }
    // Elements are taken from index 0 upwards. A single field given an array also comes here and
    // receives element 0.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetAsVariant(VarArrayGet(Value, {Integer(i)}));
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) const {
    return DefaultFieldClass(FieldType);
}

void TDataSet::CreateFields() {
    for (Integer i = 0; i < FieldDefs_->Count(); ++i) {
        TFieldDef* def = FieldDefs_->Items(i);
        if (def->DataType() != ftUnknown &&
            !(def->Attributes().Contains(faHiddenCol) && !FieldDefs_->HiddenFields()))
            def->CreateField(this);
    }
}

void TDataSet::DestroyFields() {
    Fields_->Clear();
}

// Ties each field to its place in the record. The totals are reset first, so calling this again
// does not add to the old ones; unbinding leaves them at zero.
void TDataSet::BindFields(bool Binding) {
    CalcFieldsSize_ = 0;
    BlobFieldCount_ = 0;
    InternalCalcFields_ = false;
    for (Integer i = 0; i < Fields_->Count(); ++i) {
        TField* f = Fields_->Fields(i);
        if (!Binding) {
            f->Bind(false);
            f->FieldNo_ = 0;
            continue;
        }
        if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
            f->FieldNo_ = -1;
            f->Offset_ = CalcFieldsSize_;
            // Each calculated field takes one byte more than its data: sizes 4 and 8 give offsets
            // 0 and 5 and a total of 14.
            CalcFieldsSize_ += f->DataSize() + 1;
        } else if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) {
            TFieldDef* def = FieldDefs_->Find(f->FieldName());
            // Types must agree, except that an integer field may read an autoincrement column and
            // a string field a fixed-length one.
            if (def->DataType() != f->DataType() &&
                !(def->DataType() == ftAutoInc && f->DataType() == ftInteger) &&
                !(def->DataType() == ftFixedChar && f->DataType() == ftString))
                DatabaseErrorFmt(SFieldTypeMismatch,
                                 {f->DisplayName(), FieldTypeNames[f->DataType()],
                                  FieldTypeNames[def->DataType()]},
                                 this);
            // Only these types have a declared size that must match the definition; blob fields
            // take theirs over below.
            if ((f->DataType() == ftString || f->DataType() == ftFixedChar ||
                 f->DataType() == ftWideString || f->DataType() == ftBytes ||
                 f->DataType() == ftVarBytes) &&
                f->Size() != def->Size())
                DatabaseErrorFmt(SFieldSizeMismatch, {f->DisplayName(), f->Size(), def->Size()},
                                 this);
            if (f->FieldKind() == fkInternalCalc) InternalCalcFields_ = true;
            f->FieldNo_ = def->FieldNo();
            if (f->IsBlob()) {
                f->Size_ = def->Size();
                // For a blob this is its ordinal among the blob fields, not a byte offset.
                f->Offset_ = BlobFieldCount_++;
            }
        }
        f->Bind(true);
    }
}

void TDataSet::FreeFieldBuffers() {
    for (Integer i = 0; i < Fields_->Count(); ++i) Fields_->Fields(i)->FreeBuffers();
}

bool TDataSet::GetFieldData(TField*, void*) const {
    // False means that the field has no value.
    return false;
}

namespace {
// The native value of one field between conversions: on the stack when it is short (every
// fixed-size type), on the heap only for long strings and bytes.
class TConvertBuffer {
public:
    explicit TConvertBuffer(const TField* f) {
        // At least one byte, so Data() is valid even for a field without a fixed size. 64 bytes
        // still fit on the stack, 65 go to the heap.
        size_t n = size_t(f->DataSize() > 0 ? f->DataSize() : 1);
        if (n > sizeof small_) big_.resize(n);
        // May point into this very object, so a TConvertBuffer must not be copied or moved.
        data_ = n > sizeof small_ ? big_.data() : small_;
    }
    char* Data() { return data_; }

private:
    alignas(8) char small_[64];
    std::vector<char> big_;
    char* data_;
};
}  // namespace

bool TDataSet::GetExternalFieldData(TField* Field, void* Buffer) const {
    TConvertBuffer temp(Field);
    // A field without a value leaves Buffer untouched.
    if (!GetFieldData(Field, temp.Data())) return false;
    DataConvert(Field, temp.Data(), Buffer, false);
    return true;
}

void TDataSet::SetFieldData(TField*, const void*) {}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    // A null Buffer clears the field, so there is nothing to convert.
    if (NativeFormat || !Buffer) {
        SetFieldData(Field, Buffer);
        return;
    }
    TConvertBuffer temp(Field);
    DataConvert(Field, Buffer, temp.Data(), true);
    SetFieldData(Field, temp.Data());
}

// Converts between TDateTime and the record's own form: a 4-byte day number for dates, 4 bytes of
// milliseconds since midnight for times, and a double of milliseconds for both together. Values
// are copied with memcpy because the buffers need not be aligned.
void TDataSet::DataConvert(const TField* Field, const void* Source, void* Dest,
                           bool ToNative) const {
    switch (Field->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime: {
            if (ToNative) {
                TDateTime dt;
                std::memcpy(&dt, Source, sizeof dt);
                TTimeStamp ts = DateTimeToTimeStamp(dt);
                if (Field->DataType() == ftDate) {
                    std::memcpy(Dest, &ts.Date, 4);
                } else if (Field->DataType() == ftTime) {
                    Integer t = TimeOfDayMSecs(dt);
                    std::memcpy(Dest, &t, 4);
                } else {
                    double ms = double(TimeStampToMSecs(ts));
                    std::memcpy(Dest, &ms, 8);
                }
            } else {
                TTimeStamp ts{0, 0};
                if (Field->DataType() == ftDate) {
                    std::memcpy(&ts.Date, Source, 4);
                    // A day outside the range raises instead of turning into a false date.
                    if (ts.Date < 1 || ts.Date > MaxNativeDay)
                        throw EConvertError(SDateEncodeError);
                } else if (Field->DataType() == ftTime) {
                    std::memcpy(&ts.Time, Source, 4);
                    // A time has no day of its own; this date makes the day part of the result
                    // zero.
                    ts.Date = DateDelta;
                } else {
                    double ms;
                    std::memcpy(&ms, Source, 8);
                    ts = NativeMSecsToTimeStamp(ms);
                }
                TDateTime dt = TimeStampToDateTime(ts);
                std::memcpy(Dest, &dt, sizeof dt);
            }
            break;
        }
        default:
            // Other types look the same in both forms.
            std::memcpy(Dest, Source, size_t(Field->DataSize()));
            break;
    }
}

TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode) {
    return nullptr;
}

Variant TDataSet::GetStateFieldValue(TDataSetState State, const TField* Field) const {
    // Only stored fields and internally calculated ones are read in another state; the rest answer
    // Null.
    if (Field->FieldKind() != fkData && Field->FieldKind() != fkInternalCalc) return Null;
    TDataSet* self = const_cast<TDataSet*>(this);
    TDataSetState saved = self->SetTempState(State);
    try {
        Variant v = Field->AsVariant();
        self->RestoreState(saved);
        return v;
    } catch (...) {
        // The borrowed state must be put back on failure too, or later reads would go to the wrong
        // buffer.
        self->RestoreState(saved);
        throw;
    }
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
    TDataSetState saved = SetTempState(State);
    try {
        Field->SetAsVariant(Value);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

Integer TDataSet::Translate(const char* Src, char* Dest, bool) {
    size_t n = std::strlen(Src);
    // The base translates nothing. memmove allows overlapping buffers, and the extra byte is the
    // terminator, which the returned length leaves out.
    if (Src != Dest) std::memmove(Dest, Src, n + 1);
    return Integer(n);
}

// ---- bookmarks --------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
    return (State_ == dsBrowse || State_ == dsEdit || State_ == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
    if (!BookmarkAvailable() || BookmarkSize_ <= 0) return nullptr;
    // The caller owns this memory and returns it through FreeBookmark.
    char* b = new char[size_t(BookmarkSize_)];
    GetBookmarkData(ActiveBuffer(), b);
    return b;
}

void TDataSet::FreeBookmark(TBookmark Bookmark) const {
    delete[] static_cast<char*>(Bookmark);
}

TBookmarkStr TDataSet::Bookmark() const {
    // An empty string means no bookmark, and SetBookmark ignores it.
    if (!BookmarkAvailable() || BookmarkSize_ <= 0) return TBookmarkStr();
    TBookmarkStr s(size_t(BookmarkSize_), '\0');
    GetBookmarkData(ActiveBuffer(), s.data());
    return s;
}

void TDataSet::SetBookmark(const TBookmarkStr& Value) {
    if (Value.empty()) return;
    GotoBookmark(const_cast<char*>(Value.data()));
}

void TDataSet::GotoBookmark(TBookmark Bookmark) {
    if (!Bookmark) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark);
    // The bookmarked record must still exist, or this raises; it is shown in the middle of the
    // window.
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
}

Integer TDataSet::CompareBookmarks(TBookmark, TBookmark) const {
    // The base cannot tell bookmarks apart, so a descendant has to supply an order.
    return 0;
}

// ---- search -----------------------------------------------------------------------------

namespace {

bool IsTextField(const TField* f) {
    switch (f->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftGuid:
            return true;
        default:
            return false;
    }
}

bool MatchValue(const TField* f, const Variant& key, TLocateOptions options) {
    // A Null or Empty key finds only fields without a value, and such fields match no other key.
    if (VarIsNull(key) || VarIsEmpty(key)) return f->IsNull();
    if (f->IsNull()) return false;
    if (IsTextField(f)) {
        AnsiString value = f->AsString();
        AnsiString k = VarToStr(key);
        if (options.Contains(loCaseInsensitive)) {
            value = AnsiUpperCase(value);
            k = AnsiUpperCase(k);
        }
        // A partial key must match from the start: key Smi finds Smith but not Goldsmith. Case
        // folding, if asked for, is already done on both sides.
        if (options.Contains(loPartialKey)) return value.compare(0, k.size(), k) == 0;
        return value == k;
    }
    return VarCompareValue(f->AsVariant(), key) == vrEqual;
}

}  // namespace

// Scans from the first record and stops at the first match. The rows of the window are left alone;
// the found record stays in the spare buffer with the cursor on it, and the caller decides what to
// do with them.
bool TDataSet::LocateRecord(const AnsiString& KeyFields, const Variant& KeyValues,
                            TLocateOptions Options) {
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetFieldList(fields, KeyFields);
    // Two key fields need an array of exactly two values; this is checked before the cursor is
    // moved.
    if (fields.size() > 1 &&
        (!VarIsArray(KeyValues) ||
         VarArrayHighBound(KeyValues, 1) - VarArrayLowBound(KeyValues, 1) + 1 !=
             Integer(fields.size())))
        DatabaseErrorFmt(SFieldValueError, {KeyFields}, this);
    std::vector<Variant> keys;
    if (fields.size() == 1 && !VarIsArray(KeyValues)) {
        keys.push_back(KeyValues);
    } else {
        // The array's own lower bound is honoured: with bounds 1 to 2 the elements read are 1 and
        // 2.
        Integer lo = VarArrayLowBound(KeyValues, 1);
        for (size_t i = 0; i < fields.size(); ++i)
            keys.push_back(VarArrayGet(KeyValues, {lo + Integer(i)}));
    }
    // Field reads in dsCalcFields go to CalcBuffer, so the spare buffer is read in place.
    char* spare = Buffers_[RecordCount_];
    // The scan takes the cursor away from the row CurrentRecord_ names, so later calls must
    // position it anew.
    CursorPosChanged();
    bool found = false;
    TDataSetState saved = SetTempState(dsCalcFields);
    try {
        CalcBuffer_ = spare;
        InternalFirst();
        while (GetRecord(spare, gmNext, true) == grOK) {
            bool all = true;
            for (size_t i = 0; i < fields.size() && all; ++i)
                all = MatchValue(fields[i], keys[i], Options);
            if (all) {
                found = true;
                break;
            }
        }
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return found;
}

bool TDataSet::Locate(const AnsiString& KeyFields, const Variant& KeyValues,
                      TLocateOptions Options) {
    DoBeforeScroll();
    bool found = LocateRecord(KeyFields, KeyValues, Options);
    Found_ = found;
    if (found) {
        // Only a match rebuilds the window; otherwise the active record stays the same.
        Resync(TResyncMode{rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

Variant TDataSet::Lookup(const AnsiString& KeyFields, const Variant& KeyValues,
                         const AnsiString& ResultFields) {
    if (!LocateRecord(KeyFields, KeyValues, TLocateOptions{})) return Null;
    TDataSetState saved = SetTempState(dsCalcFields);
    Variant result;
    try {
        // The values are read from the spare buffer where LocateRecord left the record. There is
        // no Resync, so the user's row does not move.
        CalcBuffer_ = Buffers_[RecordCount_];
        result = FieldValues(ResultFields);
    } catch (...) {
        RestoreState(saved);
        CursorPosChanged();
        throw;
    }
    RestoreState(saved);
    // The cursor still stands on the found record; dropping its position makes the next operation
    // return to the window's rows.
    CursorPosChanged();
    return result;
}

// ---- provider support -------------------------------------------------------------------

void TDataSet::PSExecute() {
    // A dataset that cannot act for a provider says so with its class name; PSExecuteStatement
    // does the same.
    DatabaseErrorFmt(SProviderExecuteNotSupported, {ClassName()}, this);
}

Integer TDataSet::PSExecuteStatement(const AnsiString&, TParams*, TDataSet**) {
    DatabaseErrorFmt(SProviderSQLNotSupported, {ClassName()}, this);
}

AnsiString TDataSet::PSGetKeyFields() const {
    AnsiString r;
    for (Integer i = 0; i < Fields_->Count(); ++i) {
        TField* f = Fields_->Fields(i);
        if (f->ProviderFlags().Contains(pfInKey)) {
            // The separator goes between names only, so two key fields ID and LINE give ID;LINE.
            if (!r.empty()) r += ';';
            r += f->FieldName();
        }
    }
    return r;
}

bool TDataSet::PSUpdateRecord(TUpdateKind, TDataSet*) {
    // The base applies no update of its own.
    return false;
}
