// Statics: writing the cached changes back (ApplyUpdates, ApplyCache, ApplyData), committing
// them (CommitCache, CommitUpdates) and the set's own transaction of the query manager.
#include <memory>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/StaticsSave.h"

namespace {
// Text of the exception ApplyData raises when the written row count differs and the action ends up
// as qaFail.
const char* const kRecordChanged = "Запись изменена другим пользователем"_z;
}  // namespace

// ---- the section hooks -----------------------------------------------------------------------

TStaticSet::TSectionRun TStaticSet::RunUpdateSections(TSwapDataStatus Kind, Pointer Record) {
    // ProcessSQLIdent has to run first: RunIndex_ and RowsDiffer() are read afterwards as the
    // outcome of that run. RunIndex_ is taken back by one to give the index that ApplyData hands
    // to OnSQLError.
    ProcessSQLIdent(Kind, Record, false);
    TSectionRun run;
    run.Index = RunIndex_ - 1;
    run.RowsDiffer = RowsDiffer();
    return run;
}

bool TStaticSet::RepumpWrittenRecord(Pointer Record) {
    // Without swRepumpData sections the record is left alone and false is returned, so ApplyCache
    // has no reason to recheck the range for it.
    if (GetSQLCount(swRepumpData) == 0) return false;
    RepumpRecord(Record);
    return true;
}

// ---- transactions ----------------------------------------------------------------------------

void TStaticSet::StartTransaction() {
    // OwnTransaction_ takes the result of the query manager's StartTransaction, and Commit and
    // RollBack do nothing while it is false. A transaction the set did not start is therefore
    // never ended here.
    if (Options_.Contains(sdoUseTransaction) && QueryManager_)
        OwnTransaction_ = QueryManager_->StartTransaction();
}

void TStaticSet::Commit() {
    if (!OwnTransaction_) return;
    // The flag stays until the commit succeeded: a commit refused by the server leaves the
    // transaction open, and the rollback that follows has to end it.
    if (QueryManager_) {
        try {
            QueryManager_->Commit();
        } catch (...) {
            // A commit whose connection broke may have landed: then the changes are written
            // and must not stay pending (applied again they would be written twice).
            if (QueryManager_->CommitOutcome() != 1) throw;
        }
    }
    OwnTransaction_ = false;
}

void TStaticSet::RollBack() {
    if (!OwnTransaction_) return;
    // Cleared before the call, so a rollback that throws is not tried a second time by a later
    // RollBack.
    OwnTransaction_ = false;
    if (QueryManager_) QueryManager_->RollBack();
}

// ---- applying --------------------------------------------------------------------------------

void TStaticSet::ApplyData(Integer Status, Pointer NewData, Pointer OldData) {
    // The check runs before any section, so an exception from the handler stops the record before
    // it is written. The query manager is told of the error first, then the exception goes on to
    // the caller.
    if (OnCheckUpdate) {
        try {
            OnCheckUpdate(this, Status, OldData, NewData);
        } catch (...) {
            if (QueryManager_) QueryManager_->SetUpdateError(true);
            throw;
        }
    }
    TSwapDataStatus kind;
    Pointer data = NewData;
    switch (Status) {
        case usmInserted:
            kind = swInsertData;
            break;
        case usmModified:
            kind = swModifyData;
            break;
        case usmDeleted:
            kind = swDeleteData;
            // A deleted record is identified by its saved copy; inserts and modifications send the
            // new data.
            data = OldData;
            break;
        default:
            return;
    }
    TSectionRun run = RunUpdateSections(kind, data);
    if (run.RowsDiffer) {
        // The default depends on the mode: with cached updates a mismatch skips the record and the
        // apply goes on, without them it raises an exception. OnSQLError can replace the action,
        // and any value other than qaSkip or qaFail ends in Abort().
        TQueryAction action = CachedUpdates_ ? qaSkip : qaFail;
        if (OnSQLError) OnSQLError(this, nullptr, kind, run.Index, action);
        switch (action) {
            case qaSkip:
                // The entry at the current index is marked only when its buffer or pocket is one
                // of the records passed in, so a call for some other record does not flag an
                // unrelated entry. The mark is what makes CommitCache keep the entry pending.
                if (SaveList_ && SaveList_->RecordIndexValid()) {
                    Pointer e = SaveList_->RecordAt(SaveList_->RecordIndex());
                    Pointer rec =
                        SaveList_->Buffer(e) ? SaveList_->Buffer(e) : SaveList_->Pocket(e);
                    if (rec == NewData || rec == OldData) SaveList_->SetSkip(e, true);
                }
                ++SkipCount_;
                break;
            case qaFail:
                throw Exception(kRecordChanged);
            default:
                Abort();
        }
    } else if (Status != usmDeleted) {
        // The copy is taken before RepumpWrittenRecord can overwrite the record, since a rollback
        // in ApplyUpdates needs the values from before it. ApplyUndo_ is set only while
        // ApplyUpdates runs inside a transaction.
        if (ApplyUndo_) {
            Pointer copy = DataList_->CopyRecord(NewData, true);
            try {
                ApplyUndo_->emplace_back(NewData, copy);
            } catch (...) {
                // The undo list has not taken the copy yet, so it is released here or nobody would
                // release it.
                DataList_->DoneRecord(copy);
                throw;
            }
        }
        if (RepumpWrittenRecord(NewData)) Repumped_ = true;
    }
    // Reached after a skip as well as after a successful write; only an exception or Abort()
    // bypasses it.
    if (OnDataApplied) OnDataApplied(this, Status, OldData, NewData);
}

void TStaticSet::ApplyCache(bool InTransaction) {
    SkipCount_ = 0;
    if (!UpdatesPending()) return;
    Repumped_ = false;
    // The sections' expansions are kept for this apply only (see ExpandSection).
    const Integer outerRun = ExpandRun_;
    // Each apply gets its own run number, and the counter goes from MaxInt back to 1 rather than
    // overflowing. ExpandRun_ returns to its outer value on every exit, exceptions included, so a
    // nested apply does not disturb the one around it.
    ApplyRuns_ = ApplyRuns_ == MaxInt ? 1 : ApplyRuns_ + 1;
    ExpandRun_ = ApplyRuns_;
    TScopeExit endRun([this, outerRun] { ExpandRun_ = outerRun; });
    Integer i = 0;
    while (i < SaveList_->Count()) {
        SaveList_->SetRecordIndex(i);
        Pointer e = SaveList_->RecordAt(i);
        // A mark left by an earlier apply is dropped, so a record skipped last time is tried
        // again.
        SaveList_->SetSkip(e, false);
        Pointer rec = SaveList_->Buffer(e);
        // An entry without a buffer passes its pocket as both new and old data.
        ApplyData(SaveList_->Status(e), rec ? rec : SaveList_->Pocket(e), SaveList_->Pocket(e));
        if (InTransaction) {
            ++i;
        } else {
            // Written outside a transaction: committed at once; a skipped entry stays.
            SaveList_->SetRecordIndex(i);
            // A committed entry is deleted from the list and the next one slides into position i,
            // so i moves only past an entry that stayed. With entries A, B, C and B skipped, i
            // goes 0 (A removed), 0 (B stays), 1 (C removed), and B is left.
            if (!CommitCache(false)) ++i;
        }
    }
    if (Repumped_) {
        DataList_->CheckRange();
        DataEvent(deDataSetChange, 0);
    }
    if (OnCacheApplied) OnCacheApplied(this);
}

Integer TStaticSet::ApplyUpdates(bool CommitAll) {
    if (!Active() || !CachedUpdates_) return 0;
    CheckBrowseMode();
    if (!UpdatesPending()) return 0;
    DoBeforeOperation(roApplyUpdates);
    StartTransaction();
    // Asked of the query manager rather than taken from OwnTransaction_, because a transaction
    // opened elsewhere also means the writes can still be undone.
    const bool inTransaction = QueryManager_ && QueryManager_->InTransaction();

    // What an apply in a transaction changes in memory, kept until the transaction ends.
    const Integer skipCount = SkipCount_;
    std::vector<std::pair<Integer, bool>> skips;
    std::vector<std::pair<Pointer, Pointer>> undo;
    auto freeUndo = [&] {
        for (auto& u : undo) DataList_->DoneRecord(u.second);
        undo.clear();
    };
    try {
        if (inTransaction) {
            for (Integer i = 0; i < SaveList_->Count(); ++i) {
                Pointer e = SaveList_->RecordAt(i);
                // Marks are stored by KeyID and looked up through EntryOf on failure, so the
                // restore does not depend on positions in the list.
                skips.emplace_back(SaveList_->KeyID(e), SaveList_->Skip(e));
            }
            ApplyUndo_ = &undo;
        }
        ApplyCache(inTransaction);
        ApplyUndo_ = nullptr;
        Commit();
    } catch (...) {
        ApplyUndo_ = nullptr;
        try {
            RollBack();
        } catch (...) {
            // A lost connection fails the rollback too; the server drops the transaction.
            OwnTransaction_ = false;
        }
        if (inTransaction) {
            // Copies go back in reverse order, so a record saved twice ends with its earliest
            // values. Records no longer in the data list are passed over.
            for (auto it = undo.rbegin(); it != undo.rend(); ++it)
                if (DataList_->IndexOf(it->first) >= 0)
                    DataList_->MoveRecord(it->second, it->first, true);
            for (auto& sk : skips)
                if (Pointer e = SaveList_->EntryOf(sk.first)) SaveList_->SetSkip(e, sk.second);
            SkipCount_ = skipCount;
        }
        freeUndo();
        throw;
    }
    freeUndo();
    if (inTransaction) {
        // With CommitAll false and a transaction still open, the entries stay pending until
        // CommitUpdates is called. Outside a transaction ApplyCache has already committed them one
        // by one, and only the notification remains.
        if (CommitAll || !QueryManager_->InTransaction()) CommitUpdates();
    } else {
        DataEvent(deDataSetChange, 0);
    }
    return SkipCount_;
}

// ---- committing ------------------------------------------------------------------------------

bool TStaticSet::CommitCache(bool All) {
    if (!UpdatesPending()) return false;
    bool done = false;
    if (All) {
        // All entries are committed before the first is deleted. Deleting then runs from the end,
        // so the indexes still to be visited do not shift: with entries 0, 1, 2 and 1 skipped, 2
        // goes first, then 0.
        for (Integer i = 0; i < SaveList_->Count(); ++i) {
            Pointer e = SaveList_->RecordAt(i);
            if (SaveList_->Skip(e)) continue;
            CommitEntry(e);
            done = true;
        }
        for (Integer i = SaveList_->Count() - 1; i >= 0; --i)
            if (!SaveList_->Skip(SaveList_->RecordAt(i))) SaveList_->DeleteRecord(i);
    } else if (SaveList_->RecordIndexValid()) {
        Pointer e = SaveList_->RecordAt(SaveList_->RecordIndex());
        if (!SaveList_->Skip(e)) {
            CommitEntry(e);
            SaveList_->DeleteEntry(e);
            done = true;
        }
    }
    // Skipped entries keep the set modified. The record number caches are dropped because a commit
    // can change which records are visible.
    DataModified_ = UpdatesPending();
    ResetRecordCaches();
    return done;
}

void TStaticSet::CommitUpdates() {
    if (!CachedUpdates_ || !Active()) return;
    CommitCache(true);
    // The visible records depend on the statuses: the window is read again.
    Resync(TResyncMode{});
    // The data file is written only when SaveToFileStorage() reports false and the set keeps its
    // data in a file.
    if (!SaveToFileStorage() && KeepDataInFile()) DataList_->SaveToFile(FileName_);
    DoOnDataScrolled();
    DoAfterOperation(roApplyUpdates);
}
