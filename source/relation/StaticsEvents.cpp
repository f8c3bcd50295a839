// Statics: operation events, event suppression, the data-changed and data-scrolled
// notifications, the platform's notification overrides and the update bracket.
#include <cstring>

#include "relation/Statics.h"

// ---- operations and suppression ---------------------------------------------------------

void TStaticSet::DoBeforeOperation(TRecordOperation Operation) {
    if (BeforeOperation && !EventDisabled(evBeforeOperation)) BeforeOperation(this, Operation);
}

void TStaticSet::DoAfterOperation(TRecordOperation Operation) {
    // The scroll notification goes out before AfterOperation and does not depend on
    // evAfterOperation: disabling that event still lets OnDataScrolled through, which has its own
    // counter, evDataScrolled.
    if (Operation == roOpen || Operation == roRange || Operation == roScroll ||
        Operation == roFilter)
        DoOnDataScrolled();
    if (AfterOperation && !EventDisabled(evAfterOperation)) AfterOperation(this, Operation);
}

// Suppression is counted per event, so brackets nest: after two DisableEvents calls for one event,
// the first EnableEvents leaves it off and the second turns it on.
void TStaticSet::DisableEvents(std::initializer_list<TEventVacancy> Events) {
    for (TEventVacancy e : Events) ++Vacancy_[e];
}

void TStaticSet::EnableEvents(std::initializer_list<TEventVacancy> Events) {
    // The zero check keeps an unmatched enable from taking the counter below zero, which would
    // read as disabled again.
    for (TEventVacancy e : Events)
        if (Vacancy_[e] != 0) --Vacancy_[e];
}

// ---- notifications -----------------------------------------------------------------------

void TStaticSet::DoOnDataChanged() {
    if (!DataList_ || EventDisabled(evDataChanged) || !OnDataChanged) return;
    // The handler may walk the data list. The destructor puts its cursor index and status back
    // when the handler returns and also when it raises.
    struct Restore {
        TDataList* list;
        Integer index;
        TRelationStatus status;
        ~Restore() { list->SetCursor(index, status); }
    } restore{DataList_, DataList_->RecordIndex(), DataList_->Status()};
    OnDataChanged(this);
}

void TStaticSet::DoOnDataScrolled() {
    if (!DataList_ || !OnDataScrolled) return;
    Integer id = -1;
    if (Active() && !IsEmpty())
        if (Pointer rec = Header(ActiveBuffer())->Record) id = DataList_->GetRecordID(rec);
    // The last ID is stored even when nothing is reported. If the set moves from record 5 to 7
    // while evDataScrolled is off, a later scroll that ends on 7 stays silent. An empty or closed
    // set gives -1, which is not reported but makes the next real record count as new.
    bool report = id != LastScrolledID_ && id != -1 && !EventDisabled(evDataScrolled);
    LastScrolledID_ = id;
    if (report) OnDataScrolled(this);
}

void TStaticSet::DoBeforeOpen() {
    TDataSet::DoBeforeOpen();
    RefreshMarks_.clear();
    DoBeforeOperation(roOpen);
}

void TStaticSet::DoAfterOpen() {
    TDataSet::DoAfterOpen();
    DoAfterOperation(roOpen);
}

void TStaticSet::DoBeforeClose() {
    TDataSet::DoBeforeClose();
    DoBeforeOperation(roClose);
}

void TStaticSet::DoAfterClose() {
    TDataSet::DoAfterClose();
    DoAfterOperation(roClose);
}

void TStaticSet::DoBeforeInsert() {
    TDataSet::DoBeforeInsert();
    DoBeforeOperation(roInsert);
}

void TStaticSet::DoAfterInsert() {
    TDataSet::DoAfterInsert();
    DoAfterOperation(roInsert);
}

void TStaticSet::DoBeforeEdit() {
    TDataSet::DoBeforeEdit();
    DoBeforeOperation(roEdit);
}

void TStaticSet::DoAfterEdit() {
    TDataSet::DoAfterEdit();
    DoAfterOperation(roEdit);
}

void TStaticSet::DoBeforeScroll() {
    TDataSet::DoBeforeScroll();
    DoBeforeOperation(roScroll);
}

void TStaticSet::DoAfterScroll() {
    TDataSet::DoAfterScroll();
    DoAfterOperation(roScroll);
}

void TStaticSet::DoBeforeCancel() {
    TDataSet::DoBeforeCancel();
    DoBeforeOperation(roCancel);
}

void TStaticSet::DoAfterCancel() {
    TDataSet::DoAfterCancel();
    DoAfterOperation(roCancel);
    ResetFieldModified(false);
}

void TStaticSet::DoBeforeDelete() {
    // An edit in progress is dropped before the base class and the BeforeOperation handler run, so
    // both work with the stored record. An insert in progress is not cancelled here.
    if (State() == dsEdit) Cancel();
    TDataSet::DoBeforeDelete();
    DoBeforeOperation(roDelete);
}

void TStaticSet::DoAfterDelete() {
    TDataSet::DoAfterDelete();
    ResetFieldModified(false);
    DoOnDataChanged();
    DoAfterOperation(roDelete);
    if (ForceUpdates()) SaveToFileStorage();
}

void TStaticSet::DoBeforePost() {
    TDataSet::DoBeforePost();
    {
        // The handler sees the record without calculated fields being recomputed.
        struct Restore {
            TStaticSet* set;
            bool saved;
            ~Restore() { set->SetAutoCalcFields(saved); }
        } restore{this, AutoCalcFields()};
        SetAutoCalcFields(false);
        DoBeforeOperation(roPost);
    }
    // Checked after the handler, so that a BeforeOperation handler for roPost can still fill in
    // required fields.
    CheckRequiredFields();
}

void TStaticSet::DoAfterPost() {
    TDataSet::DoAfterPost();
    DoOnDataChanged();
    DoAfterOperation(roPost);
    // Reset only after both notifications, unlike DoAfterDelete, so the field-modified state is
    // still there while the roPost handlers run.
    ResetFieldModified(false);
    if (ForceUpdates()) SaveToFileStorage();
}

// ---- the update bracket -------------------------------------------------------------------

void TStaticSet::BeginUpdate() {
    // Only the outermost bracket saves the option, bookmark and row and turns the events off.
    // Inner brackets just add to the count and to the disabled controls.
    if (UpdateCount_ == 0) {
        UpdateCalcRecNo_ = Options_.Contains(sdoCalcRecNoOnFilter);
        Options_ >> sdoCalcRecNoOnFilter;
        // A closed set leaves an empty bookmark, which RestoreUpdateRow takes as having no
        // position to restore.
        UpdateBookmark_ = Active() ? Bookmark() : TBookmarkStr();
        UpdateRow_ = ActiveRecord();
        DisableEvents({evDataChanged, evDataScrolled});
    }
    DisableControls();
    ++UpdateCount_;
}

void TStaticSet::EndUpdate() {
    if (UpdateCount_ == 0) return;
    if (--UpdateCount_ != 0) {
        EnableControls();
        return;
    }
    bool valid = false;
    // The bookmark goes, the events return and the notifications run also after a failure.
    auto finish = [this, &valid] {
        UpdateBookmark_.clear();
        EnableEvents({evDataChanged, evDataScrolled});
        DoOnDataChanged();
        // Valid stays false when the set is closed, had no bookmark, lost the bookmarked record or
        // failed while restoring. The position may then be a different one, so the last ID is
        // forgotten and the current record is reported afresh.
        if (!valid) {
            LastScrolledID_ = -1;
            DoOnDataScrolled();
        }
    };
    try {
        RestoreUpdateRow(valid);
    } catch (...) {
        // A second exception from the notifications is swallowed so that the first one, from
        // restoring the row, reaches the caller. The controls are enabled on every way out, to
        // match the DisableControls of BeginUpdate.
        try {
            finish();
        } catch (...) {
        }
        EnableControls();
        throw;
    }
    try {
        finish();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TStaticSet::RestoreUpdateRow(bool& Valid) {
    if (UpdateCalcRecNo_) Options_ << sdoCalcRecNoOnFilter;
    ResetRecordCaches();
    if (!Active() || UpdateBookmark_.empty()) return;
    // This points into UpdateBookmark_ itself, so the string must stay unchanged until the row is
    // restored; EndUpdate clears it only afterwards.
    TBookmark bm = UpdateBookmark_.data();
    Valid = BookmarkValid(bm);
    if (!Valid) return;
    GotoBookmark(bm);
    if (ActiveRecord() == UpdateRow_) return;
    TStaticBookmark b;
    std::memcpy(&b, bm, sizeof b);
    auto atRecord = [&] { return !IsEmpty() && Header(ActiveBuffer())->Record == b.Record; };
    // Scroll the window past the record's former row, then step back onto the record.
    if (UpdateRow_ < ActiveRecord()) {
        // With 10 buffers, a former row 2 and the record now in row 6, n is 7: moving 7 down
        // scrolls the window by 4, which brings the record to row 2, and the loop steps back up to
        // it. Near the end of the data fewer rows are passed, so the loop stops as soon as it
        // meets the record.
        Integer n = BufferCount() - UpdateRow_ - 1;
        MoveBy(n);
        for (Integer i = 0; i < n && !atRecord(); ++i) MoveBy(-1);
    } else {
        // The mirror case: with a former row 6 and the record now in row 2, moving 6 up scrolls
        // the window by 4 and puts the record in row 6.
        Integer n = UpdateRow_;
        MoveBy(-n);
        for (Integer i = 0; i < n && !atRecord(); ++i) MoveBy(1);
    }
}
