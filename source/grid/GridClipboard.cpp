// Record commands of the grid: records through the clipboard (as rows of a static set under
// "Static_Data" and as tab-separated text), deletion of the current or the selected records
// with the question, the cached-update commands and the key missions that reach them.
// Every command works on the active dataset.
#include <algorithm>
#include <memory>
#include <vector>

#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "data/ClipData.h"
#include "data/zvDBUtils.h"
#include "grid/CoolGrid.h"
#include "platform/db/Fields.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/Statics.h"

namespace {

// What a copy needs per destination field: the active dataset's field of the same name and
// type (nil: the value is cleared).
struct TClipboardData {
    // Runs parallel to the destination's fields: entry i feeds destination field i, so the
    // destination's field list must not change while records are copied.
    std::vector<TField*> Fields;
    TDataSet* DataSet = nullptr;
};

// The tool-button kind of the cached-update buttons (the second kind of the tool buttons).
const TGridToolKind kUpdatesTools = static_cast<TGridToolKind>(1);

}  // namespace

// ---- guards ----

bool TCustomCoolGrid::CheckClipboardOperation(TClipboardOperation Operation) {
    // True means that the host has dealt with the operation and the grid's own handling is
    // skipped. Without a handler the grid goes on by itself.
    return OnClipboardOperation ? OnClipboardOperation(this, Operation) : false;
}

void TCustomCoolGrid::DoCopyRecords() {
    if (options_.Contains(goClipBoardOperations)) CopyRecords();
}

void TCustomCoolGrid::DoCutRecords() {
    if (options_.Contains(goClipBoardOperations) && CanModify(mfDelete)) CutRecords();
}

void TCustomCoolGrid::DoPasteRecords() {
    // Pasting adds records, so the right to insert is needed besides the right to paste.
    if (options_.Contains(goClipBoardOperations) && CanModify(mfInsert) && CanModify(mfPaste))
        PasteRecords();
}

void TCustomCoolGrid::BeginPaste() {
    // Pastes nest: PasteRecords opens one and PasteRecordsFromDataSet opens another inside it. The
    // count goes 1, 2, 1, 0, and the notifications are sent only on reaching 1 from below and on
    // returning to 0.
    if (++pasteNesting_ == 1) NotifyGrid(nfBeginPaste);
}

void TCustomCoolGrid::EndPaste() {
    // An EndPaste without its BeginPaste is ignored, which keeps the count from dropping below
    // zero.
    if (pasteNesting_ == 0) return;
    if (--pasteNesting_ == 0) NotifyGrid(nfEndPaste);
}

// ---- copying ----

void TCustomCoolGrid::CopyRecords() {
    InternalCopyRecords(false);
}

void TCustomCoolGrid::CopyRecord() {
    InternalCopyRecords(true);
}

void TCustomCoolGrid::CutRecords() {
    // The copy is made before DeleteRecords asks its question, so a user who declines the deletion
    // still has the records on the clipboard.
    CopyRecords();
    DeleteRecords();
}

void TCustomCoolGrid::InternalCopyRecords(bool Single) {
    // An empty dataset leaves the clipboard as it was. Past this test the clipboard is cleared
    // before the host is asked, so a handler that takes over the copy fills a cleared clipboard.
    if (IsEmptyDataSet(GetActiveDataSet())) return;
    ClearClipBoard();
    if (CheckClipboardOperation(Single ? coCopyRecord : coCopyRecords)) return;
    std::unique_ptr<TStaticSet> set(CreateClipboard());
    CopyRecordsToDataSet(set.get(), Single, true);
    SaveClipData(set.get());
}

namespace {

// A field of the same class, name and size, with the source's text handler; numeric display
// formats lose their group separators.
TField* CopyField(TField* Source, TDataSet* Dest, bool Visible) {
    // The copy is created from the source's own class with Dest as its owner. The same class on
    // both sides is what makes the unchecked cast to TNumericField below valid.
    auto* f = static_cast<TField*>(CreateComponent(Source->ClassType(), Dest));
    f->SetFieldName(Source->FieldName());
    f->SetSize(Source->Size());
    f->OnGetText = Source->OnGetText;
    f->SetVisible(Visible);
    auto noCommas = [](AnsiString s) {
        // A display format of "#,##0.00" becomes "###0.00", so copied numbers carry no separators
        // inside them.
        s.erase(std::remove(s.begin(), s.end(), ','), s.end());
        return s;
    };
    if (auto* n = dynamic_cast<TNumericField*>(Source))
        static_cast<TNumericField*>(f)->SetDisplayFormat(noCommas(n->DisplayFormat()));
    f->SetDataSet(Dest);
    return f;
}

}  // namespace

TStaticSet* TCustomCoolGrid::CreateClipboard() {
    auto set = std::make_unique<TStaticSet>(nullptr);
    TDataSet* ds = GetActiveDataSet();
    TCoolGridColumns* cols = GetActiveColumns();
    // Columns go first, so the set's fields follow the order of the columns. When two columns show
    // the same field, the first one decides whether the copy is visible.
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        TField* f = c->Field();
        if (f && !set->FindField(f->FieldName())) CopyField(f, set.get(), !c->GetHidden());
    }
    // Dataset fields without a column are added as invisible ones, so their values travel with the
    // record too.
    for (Integer i = 0; ds && i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()->Fields(i);
        if (!set->FindField(f->FieldName())) CopyField(f, set.get(), false);
    }
    set->Open();
    // Ownership passes to the caller; InternalCopyRecords keeps the set in a unique_ptr until it
    // has been saved.
    return set.release();
}

void TCustomCoolGrid::CopyRecordsToDataSet(TDataSet* Dest, bool Single, bool KeepOrder) {
    TDataSet* ds = GetActiveDataSet();
    TClipboardData data;
    data.DataSet = Dest;
    for (Integer i = 0; i < Dest->FieldCount(); ++i) {
        TField* d = Dest->Fields()->Fields(i);
        TField* s = ds ? ds->FindField(d->FieldName()) : nullptr;
        // Fields are matched by name and then by data type. A field of the same name but another
        // type gets no source, and CopyRecordProc clears it instead of converting.
        data.Fields.push_back(s && s->DataType() == d->DataType() ? s : nullptr);
    }
    if (Single) {
        // A single copy reads the record the active dataset stands on, whatever is selected.
        // CopyRecordProc ignores its first argument, so null will do.
        CopyRecordProc(nullptr, &data);
        return;
    }
    auto* from = dynamic_cast<TStaticSet*>(ds);
    auto* to = dynamic_cast<TStaticSet*>(Dest);
    if (KeepOrder && from && to) {
        // The copy keeps the set's order when it has every field of it.
        const AnsiString order = from->IndexFieldNames();
        bool all = !order.empty();
        // ExtractFieldName moves pos past each name, hence the loop without a step. For
        // "-Date;Name" the sign is stripped and Date and Name are looked up; one missing field is
        // enough to leave the destination's order alone.
        for (Integer pos = 1; all && pos <= Integer(order.size());) {
            AnsiString name = Trim(ExtractFieldName(order, pos));
            if (!name.empty() && (name[0] == '+' || name[0] == '-')) name.erase(0, 1);
            if (!name.empty() && !to->FindField(name)) all = false;
        }
        if (all) to->SetIndexFieldNames(order);
    }
    ForSelection(
        true, [this](Pointer B, Pointer D) { return CopyRecordProc(B, D); }, &data);
}

bool TCustomCoolGrid::CopyRecordProc(Pointer, Pointer Data) {
    auto* data = static_cast<TClipboardData*>(Data);
    if (!data) return false;
    TDataSet* dest = data->DataSet;
    // The source fields belong to the active dataset and give the values of its current record, so
    // the dataset must already stand on the record to copy when this runs.
    dest->Append();
    for (Integer i = 0; i < dest->FieldCount(); ++i) {
        TField* d = dest->Fields()->Fields(i);
        TField* s = data->Fields[size_t(i)];
        if (s)
            d->Assign(s);
        else
            d->Clear();
    }
    dest->Post();
    return true;
}

void TCustomCoolGrid::CopyFieldValue() {
    TGridColumn* c = GetSelectedColumn();
    if (!c) return;
    ClearClipBoard();
    SaveClipText(c->ViewText());
}

// ---- pasting ----

void TCustomCoolGrid::PasteRecords() {
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    // Records in the grid's own format win over text when the clipboard offers both.
    if (ClipDataAvailable()) {
        BeginPaste();
        // The scope exit closes the paste on the early return below and when loading or pasting
        // throws.
        TScopeExit end([this] { EndPaste(); });
        if (CheckClipboardOperation(coPasteRecords)) return;
        TStaticSet set(nullptr);
        set.SetOptions(set.Options() << sdoSmallint);
        LoadClipData(&set);
        PasteRecordsFromDataSet(&set);
    } else if (ClipTextAvaible()) {
        PasteClipboardText();
    }
}

void TCustomCoolGrid::PasteClipboardText() {
    TDataSet* ds = GetActiveDataSet();
    const AnsiString text = GetClipboardText();
    // Blank text is refused before BeginPaste and DisableControls, so the exception leaves nothing
    // to undo.
    if (Trim(text).empty()) throw Exception("Данные в буфере обмена имеют неверный формат"_a);
    // Taken once, before the first row: later rows move the dataset, and the whole paste must
    // either append or insert.
    const bool atEof = ds->Eof();
    BeginPaste();
    ds->DisableControls();
    TScopeExit done([&] {
        ds->EnableControls();
        EndPaste();
    });
    TCoolGridColumns* cols = GetActiveColumns();
    const char* p = text.c_str();
    auto skipLine = [&] {
        while (*p && *p != '\n') ++p;
        if (*p) ++p;
    };
    while (*p) {
        if (atEof)
            ds->Append();
        else
            ds->Insert();
        bool lineEnded = false;
        for (Integer i = 0; i < cols->GetCount() && !lineEnded; ++i) {
            TGridColumn* c = cols->GetColumn(i);
            // A hidden column takes no cell from the text, while a coNoPaste column further down
            // reads its cell and drops it. With the second of three visible columns marked
            // coNoPaste, the third column still reads the third cell.
            if (c->GetHidden()) continue;
            AnsiString v;
            if (CSVNext(p, '\t', &v)) {
                lineEnded = true;
                break;
            }
            if (c->Options().Contains(coNoPaste)) continue;
            if (c->CanEditing() && c->CanModify(mfPaste)) {
                try {
                    c->SetViewText(v);
                } catch (const Exception&) {
                    // A value the column refuses is left out; the paste goes on.
                }
            }
        }
        ds->Post();
        // When the columns run out before the row does, the surplus cells are skipped, so the next
        // record starts on the next line of text.
        if (!lineEnded) skipLine();
        // Insert places a record before the current one, so the dataset steps past the new record
        // first. Rows A and B pasted at X thus end up as A, B, X.
        if (*p) ds->Next();
    }
}

void TCustomCoolGrid::PasteRecordsFromDataSet(TDataSet* Source) {
    // pasteBuffer_ doubles as the mark of a running paste: a call made from a handler during the
    // paste returns at once.
    if (pasteBuffer_) return;
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !Source) return;
    auto buffer = std::make_unique<TFieldsBuf>(false);
    buffer->FirstMark = 1;
    for (Integer i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields()->Fields(i);
        TFieldBufRec* rec = buffer->NewFieldBuf(f->FieldName());
        // The destination field serves as the key of the entry; the column pass below and
        // SetPasteOrder find entries by it.
        rec->Owner = f;
        if (TField* s = Source->FindField(f->FieldName())) {
            rec->Index = Source->Fields()->IndexOf(s);
            rec->SourceType = s->DataType();
        }
    }
    // A field shown only in columns that take no paste is not filled.
    TCoolGridColumns* cols = GetActiveColumns();
    for (Integer i = 0; i < cols->GetCount(); ++i) {
        TGridColumn* c = cols->GetColumn(i);
        TField* f = c->Field();
        const Integer at = f ? buffer->IndexOfObject(f) : -1;
        if (at < 0) continue;
        // One column that accepts pastes outweighs those that do not: a field in one column of
        // each kind gains -1 + 100 = 99 and stays, while a lone coNoPaste column adds -1.
        buffer->GetFieldBuf(at)->Priority += c->Options().Contains(coNoPaste) ? -1 : 100;
    }
    for (Integer i = 0; i < buffer->Count(); ++i)
        if (buffer->GetFieldBuf(i)->Priority < 0) buffer->GetFieldBuf(i)->Excluded = 1;

    // The member only borrows the buffer, so that SetPasteOrder can reach it from handlers. The
    // scope exit clears it before the buffer is freed and calls EndPaste last.
    pasteBuffer_ = buffer.get();
    BeginPaste();
    ds->DisableControls();
    TScopeExit done([&] {
        ds->EnableControls();
        pasteBuffer_ = nullptr;
        buffer.reset();
        EndPaste();
    });
    const bool atEof = ds->Eof();
    for (Source->First(); !Source->Eof();) {
        if (atEof)
            ds->Append();
        else
            ds->Insert();
        pasteBuffer_->CopyData(Source);
        // The row is already open and the buffer filled when the host is asked. A true result
        // means that the host filled the row, and the grid's own assignment is skipped.
        if (!CheckClipboardOperation(coPasteRow)) {
            // Passes until one has no failure or assigns nothing: a field that takes its
            // value only after another one was set gets it in a later pass, and values the
            // new record already holds are never overwritten.
            for (;;) {
                // If B is refused until A is set, the first pass fails on B but assigns A, and the
                // second assigns B and ends the loop. Each repeated pass has used up at least one
                // value, so the loop is finite.
                bool failed = false;
                Integer assigned = 0;
                for (Integer i = 0; i < pasteBuffer_->Count(); ++i) {
                    TFieldBufRec* rec = pasteBuffer_->GetFieldBuf(i);
                    if (rec->Excluded || VarIsEmpty(rec->Value) || VarIsNull(rec->Value)) continue;
                    auto* f = static_cast<TField*>(rec->Owner);
                    bool candidate =
                        f->IsNull() && f->CanModify() &&
                        (rec->SourceType == ftUnknown || rec->SourceType == f->DataType());
                    DoCanModify(f, mfPaste, candidate);
                    if (!candidate) continue;
                    try {
                        f->SetAsVariant(rec->Value);
                        // Emptying the value marks it as used, so later passes skip it.
                        rec->Value = Variant();
                        ++assigned;
                    } catch (const Exception&) {
                        failed = true;
                    }
                }
                if (!failed || assigned == 0) break;
            }
        }
        // The coPasteRow handler may have posted or cancelled the row itself, so the state is
        // checked again.
        if (dsEditModes.Contains(ds->State())) ds->Post();
        Source->Next();
        if (!Source->Eof()) ds->Next();
        pasteBuffer_->FirstMark = 0;
    }
}

bool TCustomCoolGrid::SetPasteOrder(TObject* Obj, Integer Index) {
    if (!pasteBuffer_) return false;
    const Integer at = pasteBuffer_->IndexOfObject(Obj);
    if (at < 0) return false;
    // The position is clamped: with 5 entries an Index of 9 moves the entry to 4. An entry was
    // found above, so Count is at least 1 and the upper bound cannot fall below 0.
    return pasteBuffer_->Move(at, std::clamp<Integer>(Index, 0, pasteBuffer_->Count() - 1));
}

// ---- deletion ----

void TCustomCoolGrid::DeleteRecords() {
    if (!CanDeleteRecord()) return;
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active() || IsEmptyDataSet(ds)) return;
    auto deleteOne = [&] {
        // A handler that returns true takes over the deletion; the loop below then counts the
        // record as deleted, not as kept.
        if (OnKeyMission && OnKeyMission(this, kmDelete)) return;
        ds->Delete();
    };
    const bool confirm = options_.Contains(goConfirmDelete);
    if (SelectionCount() < 1) {
        if (!confirm || DeletePrompt("Удалить текущую запись?"_a)) deleteOne();
        return;
    }
    // The question is asked once for the whole selection, not for each record.
    if (confirm && !DeletePrompt("Удалить все выбранные записи?"_a)) return;
    std::vector<Pointer> kept;
    {
        ds->DisableControls();
        TScopeExit enable([&] { ds->EnableControls(); });
        TDataList* list = bookmarks_;
        TSector* mark = list->SectorByName("Bookmark");
        TSector* selected = list->SectorByName("Selected");
        TSector* number = list->SectorByName("Index");
        // The marks to visit first: deleting moves the dataset, never the relation's list.
        std::vector<Pointer> records;
        for (Integer i = list->GetFirstIndex(); i <= list->GetLastIndex(); ++i)
            if (selected->GetBufBoolean(list->RecordAt(i))) records.push_back(list->RecordAt(i));
        for (Pointer rec : records) {
            Pointer b = mark->GetBufPointer(rec);
            // A mark whose record is gone is neither deleted nor kept, so it drops out of the
            // selection with the deleted ones.
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                // The right to delete is checked again here because it may differ from record to
                // record; the check at the top saw only the record that was current then.
                if (CanDeleteRecord())
                    deleteOne();
                else
                    kept.push_back(b);
            }
            number->SetBufInteger(rec, -1);
        }
    }
    if (kept.empty()) {
        ClearSelection();
        return;
    }
    // Only the records that could not be deleted stay selected.
    TDataList* list = bookmarks_;
    TSector* mark = list->SectorByName("Bookmark");
    TSector* view = list->SectorByName("View");
    // Going backwards keeps the positions still to be visited valid while entries are removed.
    for (Integer i = list->Count() - 1; i >= 0; --i) {
        Pointer rec = list->RecordAt(i);
        Pointer b = mark->GetBufPointer(rec);
        if (std::find(kept.begin(), kept.end(), b) != kept.end()) continue;
        // A bookmark has to be freed by the dataset it is taken to belong to: the "View" flag
        // selects the grid's own dataset, otherwise the active one. Without a dataset it is freed
        // as a plain char array.
        TDataSet* owner = view->GetBufBoolean(rec) ? GetDataSet() : ds;
        list->SetRecordIndex(i);
        list->Delete();
        if (owner)
            owner->FreeBookmark(b);
        else
            delete[] static_cast<char*>(b);
    }
    Invalidate();
    NotifyGrid(nfSelChanged);
}

// ---- cached updates ----

namespace {

void RefreshUpdateTools(TCustomCoolGrid* Grid, bool HasTools) {
    if (HasTools) Grid->CheckToolButtons(TGridToolKinds{kUpdatesTools});
}

}  // namespace

void TCustomCoolGrid::ApplyUpdates() {
    // Cleared before anything else, so that UpdatesPending no longer reports the host's flag when
    // the tool buttons are checked, even if no dataset is active.
    pendingUpdates_ = false;
    TDataSet* ds = GetActiveDataSet();
    const bool tools = innerToolButtons_->Count() > 0 || linkedToolButtons_->Count() > 0;
    if (!ds || !ds->Active()) {
        RefreshUpdateTools(this, tools);
        return;
    }
    HideEditor(true);
    NotifyGrid(nfBeforeApply);
    // The :: is required: inside the class the plain name finds the grid's own method of the same
    // name.
    if (::CachedUpdates(ds)) {
        ::ApplyUpdates(ds, 0);
        ::CommitUpdates(ds);
    } else {
        RefreshUpdateTools(this, tools);
    }
    NotifyGrid(nfAfterApply);
}

void TCustomCoolGrid::RevertRecords() {
    TDataSet* ds = GetActiveDataSet();
    if (!ds || !ds->Active()) return;
    // An edit in progress is cancelled first, with or without cached updates. Without them this is
    // all that happens to the data, since revertOne then does nothing.
    ds->Cancel();
    NotifyGrid(nfBeforeRevert);
    const bool cached = ::CachedUpdates(ds);
    auto revertOne = [&] {
        if (cached) ::RevertRecord(ds);
    };
    const bool multi = GetMultiAssignMode();
    if ((!planeView_ && HasSelection()) || multi) {
        // The place is remembered because reverting moves the dataset. The bookmark is freed in
        // any case below, but followed only if its record still exists.
        Pointer current = ds->GetBookmark();
        ds->DisableControls();
        {
            TScopeExit enable([&] { ds->EnableControls(); });
            if (multi || planeView_) {
                for (TBookmark b : MultiAssignList()) {
                    if (!ds->BookmarkValid(b)) continue;
                    ds->GotoBookmark(b);
                    revertOne();
                }
                UpdateDataList(true);
            } else {
                TDataList* list = bookmarks_;
                TSector* mark = list->SectorByName("Bookmark");
                TSector* selected = list->SectorByName("Selected");
                for (Integer i = list->GetFirstIndex(); i <= list->GetLastIndex(); ++i) {
                    Pointer rec = list->RecordAt(i);
                    Pointer b = mark->GetBufPointer(rec);
                    if (!selected->GetBufBoolean(rec) || !ds->BookmarkValid(b)) continue;
                    ds->GotoBookmark(b);
                    revertOne();
                    // A reverted insertion is gone: its mark no longer names a record.
                    if (!ds->BookmarkValid(b)) {
                        ds->FreeBookmark(b);
                        mark->SetBufPointer(rec, nullptr);
                    }
                }
            }
        }
        if (ds->BookmarkValid(current)) ds->GotoBookmark(current);
        ds->FreeBookmark(current);
    } else {
        revertOne();
    }
    RefreshUpdateTools(this, innerToolButtons_->Count() > 0 || linkedToolButtons_->Count() > 0);
    NotifyGrid(nfAfterRevert);
}

bool TCustomCoolGrid::CachedUpdates() {
    TDataSet* ds = GetActiveDataSet();
    return ds && ::CachedUpdates(ds);
}

bool TCustomCoolGrid::UpdatesPending() {
    TDataSet* ds = GetActiveDataSet();
    // Either source is enough: the flag set by the host through SetUpdatesPending, or the
    // dataset's own pending changes.
    return pendingUpdates_ || (ds && ::UpdatesPending(ds));
}

void TCustomCoolGrid::SetUpdatesPending(bool Value) {
    pendingUpdates_ = Value;
    RefreshUpdateTools(this, innerToolButtons_->Count() > 0 || linkedToolButtons_->Count() > 0);
}

TUpdateRecordTypes TCustomCoolGrid::UpdateRecordTypes() {
    TDataSet* ds = GetActiveDataSet();
    // The utility is looked up by the dataset's class. Without one the getter returns an empty set
    // and the setter does nothing.
    TDSUtil* util = ds ? DsUtil(ds->ClassType()) : nullptr;
    return util ? util->GetUpdateRecordTypes(ds) : TUpdateRecordTypes{};
}

void TCustomCoolGrid::SetUpdateRecordTypes(TUpdateRecordTypes Value) {
    TDataSet* ds = GetActiveDataSet();
    if (TDSUtil* util = ds ? DsUtil(ds->ClassType()) : nullptr)
        util->SetUpdateRecordTypes(ds, Value);
}

// ---- record commands the key missions use ----

void TCustomCoolGrid::PostRecord() {
    TDataSet* ds = GetActiveDataSet();
    if (ds && dsEditModes.Contains(ds->State())) ds->Post();
}

void TCustomCoolGrid::CancelRecord() {
    // Both the grid's own and the active dataset are cancelled. When they are the same one, the
    // second Cancel finds no edit left.
    if (TDataSet* ds = GetDataSet(); ds && ds->Active()) ds->Cancel();
    if (TDataSet* ds = GetActiveDataSet(); ds && ds->Active()) ds->Cancel();
}

// ---- key missions ----

bool TCustomCoolGrid::HandleKeyMission(TKeyMission KeyMission) {
    // False is returned only for a mission that is not enabled. An enabled one counts as handled
    // even if its command had nothing to do.
    if (!keyMissions_.Contains(KeyMission)) return false;
    if (OnKeyMission && OnKeyMission(this, KeyMission)) return true;
    switch (KeyMission) {
        case kmApply:
            ApplyUpdates();
            break;
        case kmPost:
            PostRecord();
            break;
        case kmRevert:
            RevertRecords();
            break;
        case kmHandBook:
            // An editor that is open or can be opened gets the double click; otherwise the value
            // is shown in the viewer.
            if (EditorMode() || ShowEditor(true))
                EditorDblClick(nullptr);
            else
                ShowViewer(GetSelectedColumn());
            break;
        case kmRefresh:
            // Refreshes the dataset of the data link, which need not be the active one.
            if (dataLink_->Active()) dataLink_->DataSet()->Refresh();
            break;
        case kmRotation:
            SetPlaneView(!PlaneView());
            break;
        // Nothing is deleted here: only the host's handler above acts on this mission, yet the key
        // still counts as handled.
        case kmDelete:
            break;
    }
    return true;
}
