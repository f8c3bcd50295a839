// Bookmarks, the multi-record selection and aggregates over it.
//
// The grid keeps both kinds of marks in one relation, one record per marked dataset record:
//
//   sector     type             meaning
//   Bookmark   pointer (0x101)  a bookmark of a dataset, owned by the record (pointer-sized)
//   Index      integer          the bookmark number 0..9, or -1 when not numbered
//   Selected   boolean          the record belongs to the selection
//   Info       string, 150 chars  the caption made when the number was placed
//   View       boolean          the mark was made in the rotated one-record view
//
// Ordered by View;Bookmark (bookmarks compare through the dataset) and always scoped to the
// current view. A record lives only while it is numbered or selected; at most one holds each
// number. Every call that takes a bookmark takes it over: it stores it or frees it.
#include <memory>
#include <vector>

#include "core/zvSysStr.h"
#include "core/zvSysText.h"
#include "data/zvDBUtils.h"
#include "grid/CoolGrid.h"
#include "grid/GridRotation.h"
#include "platform/rtl/ScopeExit.h"
#include "relation/SectorClasses.h"
#include "relation/Statics.h"

namespace {

// The values are sector positions passed to GetSector through Sec, so their order must match the
// order of the AddSector calls in CreateBookmarks. Inserting a sector in one place only would make
// each later constant read the wrong sector.
enum : Integer { kBookmark, kIndex, kSelected, kInfo, kView };
constexpr Integer kInfoSize = 150;

TSector* Sec(TDataList* List, Integer Which) {
    return List->GetSector(Which);
}

}  // namespace

// ---- the relation ----

TDataList* TCustomCoolGrid::CreateBookmarks() {
    // The list stays in a unique_ptr until the end, so a throw during setup frees it. The caller
    // owns the released pointer, and both callbacks capture this, so the list must not be used
    // after the grid is gone.
    auto list = std::make_unique<TDataList>();
    list->AddSector("Bookmark", sdtPointer);
    list->AddSector("Index", sdtInteger);
    list->AddSector("Selected", sdtBoolean);
    // A string sector's size counts its terminating zero: one more holds 150 characters.
    list->AddSector("Info", sdtString, kInfoSize + 1);
    list->AddSector("View", sdtBoolean);
    list->Open();
    list->SetOrder("View;Bookmark");
    // The scope covers the leading sector of the order, View, so range walks and key searches stay
    // inside the marks of one view.
    list->SetScope({planeView_});
    list->OnListOperation = [this](TRelation* R, Pointer Item, Integer, TListOperation Op) {
        // A changed record is stamped with the view the grid is in at that moment, whatever its
        // View sector held before.
        if (Op == loChange && Item) R->GetSector(kView)->SetBufBoolean(Item, planeView_);
    };
    list->AssignCompareSectors([this](TSector* S, const void* A, const void* B) -> Integer {
        auto* a = const_cast<void*>(A);
        auto* b = const_cast<void*>(B);
        switch (S->DataType) {
            case sdtInteger: {
                const Integer x = S->GetBufInteger(a), y = S->GetBufInteger(b);
                // Comparing instead of subtracting keeps the sign right for values far apart,
                // where a difference could overflow.
                return x < y ? -1 : x > y ? 1 : 0;
            }
            case sdtBoolean:
                // False sorts before true (0 - 1 = -1), so marks of the normal view come ahead of
                // those of the rotated view.
                return Integer(S->GetBufBoolean(a)) - Integer(S->GetBufBoolean(b));
            case sdtPointer: {
                Pointer x = S->GetBufPointer(a), y = S->GetBufPointer(b);
                // The dataset is asked for on each comparison, not captured, so the order follows
                // whatever dataset the grid has now. Without one, plain addresses decide, which
                // matches only the very same pointer.
                TDataSet* ds = GetDataSet();
                if (ds) return ds->CompareBookmarks(x, y);
                return x < y ? -1 : x > y ? 1 : 0;
            }
            default:
                return 0;
        }
    });
    return list.release();
}

void TCustomCoolGrid::CompareBookmarksSector() {
    // The compare procedure is installed by CreateBookmarks; this re-installs it after the
    // relation's sectors changed.
    if (bookmarks_) bookmarks_->InitCompares();
}

void TCustomCoolGrid::BookmarkTrigger() {
    if (bookmarks_ && bookmarks_->GetRecord()) Sec(bookmarks_, kView)->SetAsBoolean(planeView_);
}

// Returns a newly obtained bookmark, or null without an active dataset. The caller must release it
// with DropBookmark or hand it to a method that takes it over.
Pointer TCustomCoolGrid::CurrentBookmark() {
    TDataSet* ds = GetDataSet();
    return ds && ds->Active() ? ds->GetBookmark() : nullptr;
}

// Releases a bookmark that is not, or is no longer, held by a record. Null is accepted, so callers
// can pass the result of CurrentBookmark unchecked.
void TCustomCoolGrid::DropBookmark(Pointer Bookmark) {
    if (!Bookmark) return;
    if (TDataSet* ds = GetActiveDataSet())
        ds->FreeBookmark(Bookmark);
    else
        delete[] static_cast<char*>(Bookmark);
}

namespace {

// Frees a stored bookmark: the rotated view's by the grid's own dataset, the normal view's
// by the active one; without either the memory goes directly.
void FreeStored(TCustomCoolGrid* Grid, bool View, Pointer Bookmark) {
    // The record's own View flag is passed in, not the grid's current view, because
    // InternalClearSelection releases the marks of both views in one pass.
    if (!Bookmark) return;
    TDataSet* ds = View ? Grid->GetDataSet() : Grid->GetActiveDataSet();
    if (ds)
        ds->FreeBookmark(Bookmark);
    else
        delete[] static_cast<char*>(Bookmark);
}

}  // namespace

bool TCustomCoolGrid::FindBookmark(Pointer Bookmark) {
    if (!Bookmark || !bookmarks_) return false;
    // The two key values follow the order View;Bookmark. A hit leaves the list standing on the
    // record, and callers rely on that when they read or edit its sectors right after.
    return bookmarks_->FindKey({planeView_, TVarRec::Ptr(Bookmark)});
}

// Adds a record that takes over the bookmark. The number is written as -1 explicitly because 0 is
// a valid bookmark number. Callers search with FindBookmark first, which keeps one record per
// dataset record.
void TCustomCoolGrid::NewBookmarkRec(Pointer Bookmark, bool Selected) {
    bookmarks_->Append();
    Sec(bookmarks_, kBookmark)->SetAsPointer(Bookmark);
    Sec(bookmarks_, kIndex)->SetAsInteger(-1);
    Sec(bookmarks_, kSelected)->SetAsBoolean(Selected);
    Sec(bookmarks_, kView)->SetAsBoolean(planeView_);
    bookmarks_->Post();
}

// ---- numbered bookmarks ----

bool TCustomCoolGrid::FindBookmarkIndex(Integer Index) {
    if (!bookmarks_) return false;
    bookmarks_->First();
    return bookmarks_->Locate("Index", Variant(Index), 0);
}

// Tries 0 to 9 in turn: with 0, 1 and 3 taken it returns 2. When all ten are in use it returns 0,
// and PlaceBookmarkIndex then takes that number away from its present holder.
Integer TCustomCoolGrid::FindVacantBookmarkIndex() {
    for (Integer n = 0; n <= 9; ++n)
        if (!FindBookmarkIndex(n)) return n;
    return 0;
}

// Supplies the text for one bracketed name in the caption. An unknown field or a missing dataset
// gives an empty string.
AnsiString TCustomCoolGrid::GetBookmarkInfo(const AnsiString& FieldName) {
    TDataSet* ds = GetDataSet();
    TField* f = ds ? ds->FindField(FieldName) : nullptr;
    return f ? f->DisplayText() : AnsiString();
}

// Gives the number to the bookmark's record, making a record if there is none. An Index of -1 asks
// for a vacant number.
void TCustomCoolGrid::PlaceBookmarkIndex(Pointer Bookmark, Integer Index) {
    if (!dataLink_->Active() || !Bookmark) {
        DropBookmark(Bookmark);
        return;
    }
    if (Index == -1) Index = FindVacantBookmarkIndex();
    // The number is released before the bookmark is searched, for two reasons: no two records may
    // hold it, and this call moves the list, so FindBookmark has to set the position last.
    ClearBookmarkIndex(Index);
    if (FindBookmark(Bookmark)) {
        Pointer stored = Sec(bookmarks_, kBookmark)->GetAsPointer();
        bookmarks_->Edit();
        Sec(bookmarks_, kIndex)->SetAsInteger(Index);
        bookmarks_->Post();
        // The record keeps the bookmark it already has, and the equivalent one passed in is
        // released. If both are the same pointer, it still belongs to the record.
        if (stored != Bookmark) DropBookmark(Bookmark);
    } else {
        // The caption is a template with field names in brackets. With an empty bookmarkInfo_ and
        // a first field named Code it becomes "[Code]", and LookupText asks GetBookmarkInfo for
        // the value of Code.
        AnsiString caption = planeView_ ? AnsiString("[Title]") : bookmarkInfo_;
        if (caption.empty()) {
            TDataSet* ds = GetDataSet();
            if (ds && ds->FieldCount() > 0)
                caption = "[" + ds->Fields()->Fields(0)->FieldName() + "]";
        }
        caption =
            CutStr(LookupText(caption, '[', ']', TLookupValueFunc([this](const AnsiString& N) {
                                  return GetBookmarkInfo(N);
                              })),
                   kInfoSize);
        bookmarks_->Append();
        Sec(bookmarks_, kBookmark)->SetAsPointer(Bookmark);
        Sec(bookmarks_, kIndex)->SetAsInteger(Index);
        Sec(bookmarks_, kSelected)->SetAsBoolean(false);
        Sec(bookmarks_, kInfo)->SetAsString(caption);
        Sec(bookmarks_, kView)->SetAsBoolean(planeView_);
        bookmarks_->Post();
    }
    InvalidateSector(TDrawSector::dsMarker);
}

void TCustomCoolGrid::ClearBookmarkIndex(Integer Index) {
    if (!dataLink_->Active()) return;
    if (FindBookmarkIndex(Index)) {
        // A selected record must outlive its number, so only the number goes back to -1. An
        // unselected one has no reason left to exist and is removed together with its bookmark.
        if (Sec(bookmarks_, kSelected)->GetAsBoolean()) {
            bookmarks_->Edit();
            Sec(bookmarks_, kIndex)->SetAsInteger(-1);
            bookmarks_->Post();
        } else {
            FreeStored(this, Sec(bookmarks_, kView)->GetAsBoolean(),
                       Sec(bookmarks_, kBookmark)->GetAsPointer());
            bookmarks_->Delete();
        }
    }
    InvalidateSector(TDrawSector::dsMarker);
}

void TCustomCoolGrid::SwitchBookmarkIndex(Pointer Bookmark) {
    if (!dataLink_->Active()) {
        DropBookmark(Bookmark);
        return;
    }
    // A numbered record loses its number. A record that is only selected, or not marked at all,
    // gets the first vacant one. A null bookmark fails the search and is turned away by
    // PlaceBookmarkIndex.
    if (FindBookmark(Bookmark) && Sec(bookmarks_, kIndex)->GetAsInteger() >= 0) {
        // The very pointer stored goes (or stays) with its record.
        const bool same = Sec(bookmarks_, kBookmark)->GetAsPointer() == Bookmark;
        ClearBookmarkIndex(Sec(bookmarks_, kIndex)->GetAsInteger());
        if (!same) DropBookmark(Bookmark);
    } else {
        PlaceBookmarkIndex(Bookmark, -1);
    }
}

bool TCustomCoolGrid::GotoBookmarkIndex(Integer Index) {
    if (!FindBookmarkIndex(Index)) return false;
    TDataSet* ds = GetDataSet();
    Pointer b = Sec(bookmarks_, kBookmark)->GetAsPointer();
    // The marked record may have left the dataset since the mark was made, so the bookmark is
    // checked before the jump.
    if (!ds || !ds->BookmarkValid(b)) return false;
    ds->GotoBookmark(b);
    return true;
}

bool TCustomCoolGrid::BookmarkFound() {
    TDataSet* ds = GetDataSet();
    // The empty list is ruled out first, which saves obtaining and releasing a bookmark when
    // nothing can match.
    if (!ds || !ds->Active() || !bookmarks_ || bookmarks_->GetRecordCount() == 0) return false;
    Pointer b = CurrentBookmark();
    const bool found = FindBookmark(b);
    DropBookmark(b);
    return found;
}

// ---- the selection ----

bool TCustomCoolGrid::CanSelectRows() {
    return dataLink_->Active() && !planeView_ && !options_.Contains(goNotMultiSelect);
}

void TCustomCoolGrid::SwitchSelectedBookmark(Pointer Bookmark) {
    if (!CanSelectRows()) {
        DropBookmark(Bookmark);
        return;
    }
    if (FindBookmark(Bookmark)) {
        // The record leaves the selection, or a numbered one only toggles its flag.
        Pointer stored = Sec(bookmarks_, kBookmark)->GetAsPointer();
        // Without a number the record exists only by being selected, so unselecting deletes it.
        // The pointer was read beforehand because the record can't be read after Delete.
        if (Sec(bookmarks_, kIndex)->GetAsInteger() < 0) {
            bookmarks_->Delete();
            DropBookmark(stored);
        } else {
            bookmarks_->Edit();
            Sec(bookmarks_, kSelected)->SetAsBoolean(!Sec(bookmarks_, kSelected)->GetAsBoolean());
            bookmarks_->Post();
        }
        if (stored != Bookmark) DropBookmark(Bookmark);
    } else {
        NewBookmarkRec(Bookmark, true);
    }
    InvalidateRow(currentRow_);
    NotifyGrid(nfSelChanged);
}

// Selects without toggling, so repeating it on a selected record changes nothing. It neither
// repaints nor notifies; SelectRange and SelectAll do their part once after the loop.
void TCustomCoolGrid::PlaceSelectedBookmark(Pointer Bookmark) {
    if (!CanSelectRows()) {
        DropBookmark(Bookmark);
        return;
    }
    if (FindBookmark(Bookmark)) {
        Pointer stored = Sec(bookmarks_, kBookmark)->GetAsPointer();
        if (!Sec(bookmarks_, kSelected)->GetAsBoolean()) {
            bookmarks_->Edit();
            Sec(bookmarks_, kSelected)->SetAsBoolean(true);
            bookmarks_->Post();
        }
        if (stored != Bookmark) DropBookmark(Bookmark);
    } else {
        NewBookmarkRec(Bookmark, true);
    }
}

// Unlike the selecting calls, this one does not ask CanSelectRows, so a direct call can still
// unselect while goNotMultiSelect is set.
void TCustomCoolGrid::ClearSelectedBookmark(Pointer Bookmark) {
    if (!dataLink_->Active() || planeView_ || !FindBookmark(Bookmark)) {
        DropBookmark(Bookmark);
        return;
    }
    Pointer stored = Sec(bookmarks_, kBookmark)->GetAsPointer();
    if (Sec(bookmarks_, kIndex)->GetAsInteger() < 0) {
        bookmarks_->Delete();
        DropBookmark(stored);
        // The passed pointer was the stored one and has just been released, so going on to the
        // last line would free it twice.
        if (stored == Bookmark) return;
    } else {
        bookmarks_->Edit();
        Sec(bookmarks_, kSelected)->SetAsBoolean(false);
        bookmarks_->Post();
        // Here the numbered record lives on and still owns the pointer, so it must not be
        // released.
        if (stored == Bookmark) return;
    }
    DropBookmark(Bookmark);
}

bool TCustomCoolGrid::IsBookmarkSelected(Pointer Bookmark) {
    return FindBookmark(Bookmark) && Sec(bookmarks_, kSelected)->GetAsBoolean();
}

bool TCustomCoolGrid::GetRowSelected() {
    Pointer b = CurrentBookmark();
    const bool selected = IsBookmarkSelected(b);
    DropBookmark(b);
    return selected;
}

void TCustomCoolGrid::SetRowSelected(bool Value) {
    if (!CanSelectRows()) return;
    if (Value)
        PlaceSelectedBookmark(CurrentBookmark());
    else
        ClearSelectedBookmark(CurrentBookmark());
}

// Takes over each bookmark in the vector; the caller must not free them or use them afterwards.
// Null entries are skipped.
void TCustomCoolGrid::SelectRange(const std::vector<Pointer>& Bookmarks) {
    for (Pointer b : Bookmarks)
        if (b) PlaceSelectedBookmark(b);
    Invalidate();
}

void TCustomCoolGrid::ClearSelection(const std::vector<Pointer>& Bookmarks) {
    for (Pointer b : Bookmarks)
        if (b) ClearSelectedBookmark(b);
    Invalidate();
}

void TCustomCoolGrid::SwitchSelected(const std::vector<Pointer>& Bookmarks) {
    for (Pointer b : Bookmarks)
        if (b) SwitchSelectedBookmark(b);
    Invalidate();
}

void TCustomCoolGrid::SelectAll() {
    TDataSet* ds = GetDataSet();
    if (!ds || !ds->Active() || !CanSelectRows()) return;
    ds->DisableControls();
    // The view scope is lifted while records are added and put back at the end. The searches still
    // match the right view because FindBookmark puts planeView_ in its key.
    bookmarks_->SaveRange();
    bookmarks_->ResetRange();
    {
        // Runs on a throw as well, so the controls are enabled again and the range comes back. The
        // inner block ends before the notification, so listeners see the restored state.
        TScopeExit done([&] {
            ds->EnableControls();
            bookmarks_->RestoreRange();
            bookmarks_->Resync();
        });
        for (ds->First(); !ds->Eof(); ds->Next()) PlaceSelectedBookmark(CurrentBookmark());
    }
    NotifyGrid(nfSelChanged);
}

// Empties the relation, or rebuilds it with just the numbered records. A record numbered 3 and
// selected keeps its 3 and loses the flag; one with -1 is dropped and its bookmark freed. With
// KeepNumbered false, everything goes.
void TCustomCoolGrid::InternalClearSelection(bool KeepNumbered) {
    if (!bookmarks_ || bookmarks_->Count() == 0) return;
    TDataList* old = bookmarks_;
    std::unique_ptr<TDataList> fresh;
    if (KeepNumbered) fresh.reset(CreateBookmarks());
    bool anySelected = false;
    for (Integer i = 0; i < old->Count(); ++i) {
        Pointer rec = old->RecordAt(i);
        Pointer b = Sec(old, kBookmark)->GetBufPointer(rec);
        const Integer number = Sec(old, kIndex)->GetBufInteger(rec);
        const bool view = Sec(old, kView)->GetBufBoolean(rec);
        anySelected = anySelected || Sec(old, kSelected)->GetBufBoolean(rec);
        if (KeepNumbered && number >= 0) {
            // The bookmark pointer moves to the fresh record instead of being copied, which is why
            // only the other branch frees it.
            fresh->Append();
            Sec(fresh.get(), kBookmark)->SetAsPointer(b);
            Sec(fresh.get(), kIndex)->SetAsInteger(number);
            Sec(fresh.get(), kSelected)->SetAsBoolean(false);
            Sec(fresh.get(), kInfo)->SetAsString(Sec(old, kInfo)->GetBufString(rec));
            Sec(fresh.get(), kView)->SetAsBoolean(view);
            fresh->Post();
        } else {
            FreeStored(this, view, b);
        }
    }
    if (KeepNumbered) {
        bookmarks_ = fresh.release();
        delete old;
    } else {
        // The list object itself is kept in this case, and its order and scope are set again after
        // the reset.
        old->Reset();
        old->SetOrder("View;Bookmark");
        old->SetScope({planeView_});
    }
    // The rotated view's list of records edited together holds bookmarks of its own. They are
    // released here, and the card set is then checked against the emptied list.
    if (GetMultiAssignMode()) {
        for (TBookmark b : viewInfo_->MultiList) DropBookmark(b);
        viewInfo_->MultiList.clear();
        CheckCardSet();
    }
    if (anySelected && HandleAllocated()) {
        InvalidateSector(TDrawSector::dsDatum);
        NotifyGrid(nfSelChanged);
    }
}

void TCustomCoolGrid::ClearSelection() {
    InternalClearSelection(true);
}

void TCustomCoolGrid::ClearBookmarks() {
    InternalClearSelection(false);
}

// Counts within the current scope only, reading record buffers by index. The list's position is
// put back afterwards if it is still valid.
Integer TCustomCoolGrid::SelectionCount() {
    if (!bookmarks_) return 0;
    const Integer at = bookmarks_->RecordIndex();
    Integer n = 0;
    for (Integer i = bookmarks_->GetFirstIndex(); i <= bookmarks_->GetLastIndex(); ++i)
        if (Sec(bookmarks_, kSelected)->GetBufBoolean(bookmarks_->RecordAt(i))) ++n;
    if (bookmarks_->RecordIndexValid(at)) bookmarks_->SetRecordIndex(at);
    return n;
}

bool TCustomCoolGrid::HasSelection() {
    if (!bookmarks_) return false;
    Pointer rec = nullptr;
    return bookmarks_->FindData("Selected", {true}, 0, rec) >= 0;
}

// ---- walks ----

bool TCustomCoolGrid::DoForBookmarks(Integer Kind, bool GotoBookmark, TBookmarkProc Proc,
                                     Pointer Data) {
    TDataSet* ds = GetActiveDataSet();
    if (!Proc || !ds || ds->State() != dsBrowse || IsEmptyDataSet(ds)) return false;
    auto call = [&](Pointer B) {
        // An assigned OnBookmarkProc takes the place of the direct call and receives Proc to run
        // itself. Walks over numbered bookmarks bypass it.
        if (Kind != 0 && OnBookmarkProc) return OnBookmarkProc(this, Proc, GotoBookmark, B, Data);
        return Proc(B, Data);
    };
    ds->DisableControls();
    const bool scoped = Kind == 1 && planeView_;
    // Selected records belong to the normal view, so a walk from the rotated view switches the
    // scope first and restores it in the exit block.
    if (scoped) bookmarks_->SetScope({false});
    Pointer current = ds->GetBookmark();
    // Bookmarks in made were obtained here and are freed on exit. Those taken from the relation
    // appear in walk alone, as their records own them.
    std::vector<Pointer> walk, made;
    TScopeExit done([&] {
        ds->FreeBookmark(current);
        for (Pointer b : made) ds->FreeBookmark(b);
        if (scoped) bookmarks_->SetScope({planeView_});
        ds->EnableControls();
    });
    if (Kind == 2) {
        for (ds->First(); !ds->Eof(); ds->Next()) made.push_back(ds->GetBookmark());
        walk = made;
    } else {
        // With nothing selected, the current record stands in for the selection, so callers such
        // as ListField work on that one record.
        if (Kind == 1 && !HasSelection()) {
            call(current);
            return true;
        }
        const Integer field = Kind == 1 ? kSelected : kIndex;
        for (Integer i = bookmarks_->GetFirstIndex(); i <= bookmarks_->GetLastIndex(); ++i) {
            Pointer rec = bookmarks_->RecordAt(i);
            const bool take = field == kSelected ? Sec(bookmarks_, kSelected)->GetBufBoolean(rec)
                                                 : Sec(bookmarks_, kIndex)->GetBufInteger(rec) >= 0;
            if (take) walk.push_back(Sec(bookmarks_, kBookmark)->GetBufPointer(rec));
        }
    }
    // The bookmarks were gathered beforehand, so this loop does not depend on list indexes while
    // Proc runs. When moving is asked for, bookmarks no longer valid are skipped and the walk goes
    // on.
    for (Pointer b : walk) {
        if (GotoBookmark) {
            if (!ds->BookmarkValid(b)) continue;
            ds->GotoBookmark(b);
        }
        if (!call(b)) break;
    }
    if (GotoBookmark && ds->BookmarkValid(current)) ds->GotoBookmark(current);
    return true;
}

bool TCustomCoolGrid::ForBookmarks(bool GotoBookmark, TBookmarkProc Proc, Pointer Data) {
    return DoForBookmarks(0, GotoBookmark, std::move(Proc), Data);
}

bool TCustomCoolGrid::ForSelection(bool GotoBookmark, TBookmarkProc Proc, Pointer Data) {
    return DoForBookmarks(1, GotoBookmark, std::move(Proc), Data);
}

bool TCustomCoolGrid::ForRecords(bool GotoBookmark, TBookmarkProc Proc, Pointer Data) {
    return DoForBookmarks(2, GotoBookmark, std::move(Proc), Data);
}

// ---- aggregates ----

namespace {

TAggregation AggregationOf(TColumnGroupKind Kind) {
    switch (Kind) {
        case gkAverage:
            return agAvg;
        case gkCount:
            return agCount;
        case gkMax:
            return agMax;
        case gkMin:
            return agMin;
        case gkSum:
            return agSum;
        default:
            return agList;
    }
}

}  // namespace

// Aggregates one field over the selection, or over the current record if nothing is selected. The
// walk moves the dataset to each record before the lister handles it.
Variant TCustomCoolGrid::ListField(TField* Field, TColumnGroupKind GroupKind) {
    TFieldLister lister(GetActiveDataSet());
    lister.Add(Field, AggregationOf(GroupKind));
    DoForBookmarks(
        1, true, [&](Pointer B, Pointer D) { return lister.HandleBmk(B, D); }, nullptr);
    return lister.GetValue();
}

Variant TCustomCoolGrid::ListField(const std::vector<AnsiString>& FieldNames,
                                   const std::vector<TAggregation>& Aggregations) {
    TDataSet* ds = GetActiveDataSet();
    TFieldLister lister(ds);
    for (size_t i = 0; i < FieldNames.size(); ++i) {
        if (!ds) break;
        // Fields beyond the end of Aggregations are listed: three names with just {agSum} give a
        // sum of the first and lists of the other two.
        lister.Add(ds->FieldByName(FieldNames[i]),
                   i < Aggregations.size() ? Aggregations[i] : agList);
    }
    DoForBookmarks(
        1, true, [&](Pointer B, Pointer D) { return lister.HandleBmk(B, D); }, nullptr);
    return lister.GetValue();
}
